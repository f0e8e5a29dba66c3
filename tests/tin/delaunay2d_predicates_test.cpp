/*
 * Checks the engine's geometric predicates, first on small cases with known answers, then against
 * a second implementation used as an oracle. Tables of function pointers run one set of cases
 * through both, so a case fails if either side gives another answer. EdgeCrossed is tried on the
 * engine alone. The last test feeds both sides the same nearly degenerate coordinates and wants
 * identical results. The predicates are called without an object, so no triangulation is built
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "oracles/delaunay2d_literal.h"
#include "tin/Delaunay2D.h"

namespace vx::tin {
namespace {

using D = Delaunay2D;
namespace oracle = test::literal_predicates;

// Each table holds for the engine's predicates and for the oracle's own.
constexpr auto kInCircle = {&D::InCircle, &oracle::InCircle};
// The braces deduce a std::initializer_list, so this compiles only while both functions have
// exactly the same type; changing the signature on one side breaks the build here.
constexpr auto kPointInTriangle = {&D::PointInTriangle, &oracle::PointInTriangle};
constexpr auto kConvexQuad = {&D::ConvexQuad, &oracle::ConvexQuad};

struct CircleCase {
  const char* name;
  double s[2];
  // InCircle returns true for a point outside the circle, the opposite of what its name suggests.
  bool outside;
};

// Circle through (0,0), (2,0), (0,2): centre (1,1), squared radius 2.
TEST(Delaunay2DPredicates, InCircleCountsTheMarginAsInside) {
  // The last two points lie at squared distances 2 + 4e-11 and 2 + 1e-9 from the centre, so for
  // this circle the margin must fall between those two excesses.
  const CircleCase cases[] = {
      {"far outside", {5, 5}, true},
      {"inside", {1, 1.2}, false},
      {"on the circle", {2, 2}, false},
      {"outside within the margin", {1 + std::sqrt(2 + 4e-11), 1}, false},
      {"outside beyond the margin", {1 + std::sqrt(2 + 1e-9), 1}, true},
  };
  for (const auto inCircle : kInCircle) {
    for (const auto& c : cases) EXPECT_EQ(inCircle(0, 0, 2, 0, 0, 2, c.s[0], c.s[1]), c.outside) << c.name;
  }
}

TEST(Delaunay2DPredicates, InCircleOfCollinearCornersIsNeverOutside) {
  for (const auto inCircle : kInCircle) {
    EXPECT_FALSE(inCircle(0, 0, 1, 1, 2, 2, 100, -100));
    EXPECT_FALSE(inCircle(0, 0, 1, 1, 2, 2, 1, 1.5));
    EXPECT_FALSE(inCircle(0, 0, 0, 0, 2, 2, 100, -100)) << "two corners on one point";
  }
}

TEST(Delaunay2DPredicates, PointInTriangleExcludesEdgesButTakesCorners) {
  struct Case {
    const char* name;
    double q[2];
    // The corner tolerance is bracketed: an offset of 0.9e-6 on both axes from (0,0) still counts
    // as the corner, 2e-6 does not.
    bool inside;
  } const cases[] = {
      {"inside", {1, 1}, true},
      {"on an edge", {2, 0}, false},
      {"outside", {5, 5}, false},
      {"corner", {0, 0}, true},
      {"near a corner, just outside", {-0.9e-6, -0.9e-6}, true},
      {"beyond the corner tolerance", {-2e-6, -2e-6}, false},
  };
  for (const auto inTriangle : kPointInTriangle) {
    for (const auto& c : cases) EXPECT_EQ(inTriangle(0, 0, 4, 0, 0, 4, c.q[0], c.q[1]), c.inside) << c.name;
    EXPECT_FALSE(inTriangle(0, 0, 1, 1, 2, 2, 0.5, 0.7)) << "flat triangle";
  }
}

TEST(Delaunay2DPredicates, EdgeCrossedOnlyStrictlyInsideBothSegments) {
  struct Case {
    const char* name;
    // Ends of the second segment as x, y, x, y; the first is always (0,0)-(2,0). The first two
    // cases both meet it at (1,0), but in the second that point is an end, so it is no crossing.
    double b[4];
    bool crossed;
  } const cases[] = {
      {"proper crossing", {1, -1, 1, 1}, true},
      {"touches the segment at its end", {1, 0, 1, 1}, false},
      {"shares the start point", {0, 0, 1, 1}, false},
      {"passes through the far end", {2, -1, 2, 1}, false},
      {"parallel", {0, 1, 2, 1}, false},
      {"crossing beyond the segment", {3, -1, 3, 1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D::EdgeCrossed(0, 0, 2, 0, c.b[0], c.b[1], c.b[2], c.b[3]), c.crossed) << c.name;
  }
}

TEST(Delaunay2DPredicates, ConvexQuadNamesTheFirstBadCornerFromB) {
  struct Case {
    const char* name;
    double p[8];
    // 0 to 3 stand for A to D, and -1 for a convex quadrilateral. A straight corner counts as bad.
    int corner;
  } const cases[] = {
      {"square", {0, 0, 1, 0, 1, 1, 0, 1}, -1},
      {"dent at B", {0, 0, 0.5, 0.8, 1, 1, 0, 1}, 1},
      {"dent at C", {0, 0, 1, 0, 0.3, 0.3, 0, 1}, 2},
      {"dent at D", {0, 0, 1, 0, 1, 1, 0.7, 0.3}, 3},
      {"dent at A", {0.8, 0.8, 1, 0, 1, 1, 0, 1}, 0},
      {"straight at C", {0, 0, 1, 0, 1, 1, 1, 2}, 2},
  };
  for (const auto convexQuad : kConvexQuad) {
    for (const auto& c : cases) {
      EXPECT_EQ(convexQuad(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7]), c.corner) << c.name;
    }
  }
}

// The two sets agree on every rounding: near-degenerate corners on a fine
// lattice, where the tolerances decide.
TEST(Delaunay2DPredicates, OracleAndEngineAgreeNearTheTolerances) {
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> lattice(-4, 4);
  const double steps[] = {1, 1e-3, 3e-8, 5e-11};
  int flat = 0;
  for (int i = 0; i < 200000; ++i) {
    const double h = steps[i % 4];
    double v[8];
    // Twice a triangle's area is then about a whole number times h squared: units of 1, 1e-6,
    // 9e-16 and 2.5e-21 for the four steps.
    for (double& x : v) x = 1000 + lattice(rng) * h;
    const double a = D::TwiceArea(v[0], v[1], v[2], v[3], v[4], v[5]);
    // Compared without a tolerance, so both sides must round alike.
    ASSERT_EQ(a, oracle::TwiceArea(v[0], v[1], v[2], v[3], v[4], v[5])) << i;
    if (D::IsFlat(a)) ++flat;
    ASSERT_EQ(D::InCircle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]),
              oracle::InCircle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
        << i;
    ASSERT_EQ(D::PointInTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]),
              oracle::PointInTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
        << i;
    ASSERT_EQ(D::ConvexQuad(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]),
              oracle::ConvexQuad(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
        << i;
  }
  EXPECT_GT(flat, 1000) << "the cases reach the flat tolerance";
}

}  // namespace
}  // namespace vx::tin
