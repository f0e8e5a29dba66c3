/*
 * Checks triangle records end to end: loading from flat coordinate arrays, slope, altitude at a
 * point, areas and volumes, intersections, list orderings, and range scans through an index.
 * Simple cases compare against values worked out by hand, and random cases compare against a plane
 * equation or a slower routine that must agree exactly. Small builders make the records, either
 * with vertices sorted as loading leaves them or in the order given, since winding matters to
 * slope and normal. The scan tests at the end build lists, sort most of them, and run the same
 * queries through the index and a literal scan. Many expectations sit just inside or just outside
 * a tolerance, so a changed constant shows up as a failed case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "geometry/fonctions_cao.h"
#include "geometry/fonctions_cao_internal.h"
#include "oracles/triangle_scan_literal.h"
#include "platform/engine_error.h"

namespace vx::geometry {
namespace {

using platform::MakeDoubleArray;
using platform::SafeArray;
using platform::Variant;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

// With z left out a point serves as a plan position, which is how the altitude and strict-inside
// checks use it.
TUnPoint3D P(double x, double y, double z = 0) { return TUnPoint3D{x, y, z, 0.0, 0}; }

// A triangle as loading makes it.
TUnTriangle T(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& c) {
  TUnTriangle t;
  t.Pts = {a, b, c};
  PrepareTriangle(t);
  return t;
}

// Vertices exactly as given, bounds as loading would set them.
TUnTriangle Unsorted(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& c) {
  // Going through T fills the bounds, which a record needs to be consistent. Writing Pts back
  // afterwards restores the caller's winding, which the sort may have reversed.
  TUnTriangle t = T(a, b, c);
  t.Pts = {a, b, c};
  return t;
}

// --- Loading and saving ------------------------------------------------------------------

TEST(TTriangleListVar, LoadingSortsVerticesAndSetsBounds) {
  TTriangleList list(CompareTrianglesXY);
  // Nine doubles make one triangle, x, y, z for each vertex. Here (10,0,1), (0,0,2), (5,5,3) must
  // come back ordered by x as 0, 5, 10, each z moving with its vertex.
  list.LoadFromVar(MakeDoubleArray({10, 0, 1, 0, 0, 2, 5, 5, 3}));
  ASSERT_EQ(list.Count(), 1);
  const TUnTriangle& t = list[0];
  EXPECT_EQ(t.Pts[0].x, 0);
  EXPECT_EQ(t.Pts[0].z, 2);
  EXPECT_EQ(t.Pts[1].x, 5);
  EXPECT_EQ(t.Pts[2].x, 10);
  EXPECT_EQ(t.Xmin, 0);
  EXPECT_EQ(t.Xmax, 10);
  EXPECT_EQ(t.Ymin, 0);
  EXPECT_EQ(t.Ymax, 5);
  EXPECT_EQ(t.Zmin, 1);
  EXPECT_EQ(t.Zmax, 3);
  // This triangle is not level, so a computed slope would differ from zero. Loading leaves slope
  // and angle at zero; TriangleSlope is what fills them.
  EXPECT_EQ(t.Pente, 0);
  EXPECT_EQ(t.AngRad, 0);
  EXPECT_TRUE(t.HD.empty());
  EXPECT_TRUE(list.IsValid());

  Variant out;
  list.SaveToVar(out);
  // Saving writes the vertices in their sorted order, so a load followed by a save does not
  // reproduce the input array.
  EXPECT_EQ(*out.Array()->Doubles(), (vx::platform::DoubleVector{0, 0, 2, 5, 5, 3, 10, 0, 1}));
}

// The first vertex in XY order can lie up to 1e-6 right of the last one;
// Xmin and Xmax are taken from those two vertices all the same.
TEST(TTriangleListVar, BoundsComeFromTheSortedVertices) {
  // The three x values differ by at most 2e-7 and count as equal. The vertex at 1.0000002 ends up
  // first and one at 1.0 last, so Xmin exceeds Xmax. Code that reads the bounds must not assume
  // Xmin <= Xmax.
  const TUnTriangle t = T(P(1.0, 3), P(1.0, 3.0000005), P(1.0000002, 3));
  EXPECT_EQ(t.Xmin, t.Pts[0].x);
  EXPECT_EQ(t.Xmax, t.Pts[2].x);
  EXPECT_GT(t.Xmin, t.Xmax);
}

TEST(TTriangleListVar, AppendsAndTrailingElementsAreIgnored) {
  TTriangleList list(CompareTrianglesXY);
  // Eleven values hold one whole triangle and two left over, which are dropped without an error.
  // The second load adds to the list instead of replacing it, and an empty array adds nothing.
  list.LoadFromVar(MakeDoubleArray({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5}));
  list.LoadFromVar(MakeDoubleArray({0, 0, 0, 2, 0, 0, 0, 2, 0}));
  EXPECT_EQ(list.Count(), 2);
  list.LoadFromVar(MakeDoubleArray({}));
  EXPECT_EQ(list.Count(), 2);
}

TEST(TTriangleListVar, ReadsHandlesFromTheArrayPassedIn) {
  TTriangleList list(CompareTrianglesXY);
  const Variant points = MakeDoubleArray({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 0, 6, 5, 0, 5, 6, 0});
  // Handles are matched to triangles by position, and a numeric element becomes its decimal text:
  // 42 gives "42".
  list.LoadFromVar(points, true, Variant(SafeArray::FromVariants({Variant("2A"), Variant(42)})));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].HD, "2A");
  EXPECT_EQ(list[1].HD, "42");
}

TEST(TTriangleListVar, AMissingHandleFailsAtItsTriangle) {
  const Variant points = MakeDoubleArray({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 0, 6, 5, 0, 5, 6, 0});
  TTriangleList list(CompareTrianglesXY);
  try {
    // One handle for two triangles: triangle 0 is complete, then the load stops at index 1, and
    // the message carries that zero-based index.
    list.LoadFromVar(points, true, Variant(SafeArray::FromStrings({"2A"})));
    FAIL();
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("triangle 1"), std::string::npos) << e.what();
  }
  // A load that fails on a handle is not rolled back; triangles made before the failure stay in
  // the list.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].HD, "2A");

  TTriangleList none(CompareTrianglesXY);
  EXPECT_THROW(none.LoadFromVar(points, true, Variant()), EngineError);
  EXPECT_EQ(none.Count(), 0);
  // Without handles asked for, AXData is not looked at.
  none.LoadFromVar(points, false, Variant());
  EXPECT_EQ(none.Count(), 2);
}

TEST(TTriangleListVar, RefusesCoordinatesThatAreNotFinite) {
  TTriangleList list(CompareTrianglesXY);
  // One good triangle goes in first, so the final count of 1 shows that the three refused loads
  // neither added anything nor removed what was there.
  list.LoadFromVar(MakeDoubleArray({0, 0, 0, 1, 0, 0, 0, 1, 0}));
  EXPECT_THROW(list.LoadFromVar(MakeDoubleArray({0, 0, 0, 1, 0, 0, 0, std::nan(""), 0})), EngineError);
  EXPECT_THROW(list.LoadFromVar(MakeDoubleArray({0, 0, 0, 1, 0, 0, 0, 1, -kInf})), EngineError);
  EXPECT_THROW(list.LoadFromVar(Variant("no array")), EngineError);
  EXPECT_EQ(list.Count(), 1);
}

// Large enough that the load is shared between threads. With handles the
// triangles are made one after the other: both must give the same records.
TEST(TTriangleListVar, ALargeLoadGivesTheRecordsOfTheOneByOneLoad) {
  // Fixed seeds make a failing random case repeatable with the same standard library.
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> lattice(0, 300);
  const std::size_t n = 200'000;
  // Each coordinate is a multiple of 0.5 plus 0, 4e-7 or 8e-7. Two values on the same half step
  // therefore differ by less than 1e-6 and tie without being equal, so the result depends on how
  // the vertex sort treats ties.
  std::vector<double> flat(9 * n);
  // Coarse coordinates: many vertices tie in x within the tolerance.
  for (double& v : flat) v = lattice(rng) * 0.5 + (lattice(rng) % 3) * 4e-7;
  std::vector<std::string> names(n);
  for (std::size_t i = 0; i < n; ++i) names[i] = std::to_string(i);
  const Variant points = MakeDoubleArray(flat);
  TTriangleList fast(CompareTrianglesXY);
  fast.LoadFromVar(points);
  TTriangleList oneByOne(CompareTrianglesXY);
  // Asking for handles forces the sequential path, which makes this list the reference for the
  // threaded one.
  oneByOne.LoadFromVar(points, true, Variant(SafeArray::FromStrings(names)));
  ASSERT_EQ(fast.Count(), static_cast<std::int32_t>(n));
  ASSERT_EQ(oneByOne.Count(), static_cast<std::int32_t>(n));
  for (std::int32_t i = 0; i < fast.Count(); ++i) {
    const TUnTriangle& a = fast[i];
    const TUnTriangle& b = oneByOne[i];
    for (std::size_t k = 0; k < 3; ++k) {
      ASSERT_EQ(a.Pts[k].x, b.Pts[k].x) << i;
      ASSERT_EQ(a.Pts[k].y, b.Pts[k].y) << i;
      ASSERT_EQ(a.Pts[k].z, b.Pts[k].z) << i;
    }
    ASSERT_EQ(a.Xmin, b.Xmin);
    ASSERT_EQ(a.Ymin, b.Ymin);
    ASSERT_EQ(a.Ymax, b.Ymax);
    ASSERT_EQ(a.Zmin, b.Zmin);
    ASSERT_EQ(a.Zmax, b.Zmax);
  }
  std::string problem;
  EXPECT_TRUE(fast.IsValid(&problem)) << problem;
}

// The threaded sort must leave ties exactly where the plain one does, with
// a tolerant comparison as well as an exact one.
TEST(ParallelQuickSort, GivesTheOrderOfQuickSort) {
  // The index records where an item started. Items that compare equal can then still be told apart
  // after sorting.
  struct Item {
    double a;
    std::int32_t index;
  };
  const auto exact = [](const Item& L, const Item& R) { return L.a < R.a ? -1 : (L.a > R.a ? 1 : 0); };
  // This comparison is not transitive. With 0, 0.7e-6 and 1.4e-6, neighbours tie but the first is
  // less than the third. The final order then depends on which pairs are compared and when, so the
  // threaded sort has to make the same partitioning decisions as the plain one.
  const auto tolerant = [](const Item& L, const Item& R) {
    if (R.a > L.a + 1e-6) return -1;
    return EqualTol(L.a, R.a, 1e-6) ? 0 : 1;
  };
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> lattice(0, 5000);
  // With 5001 possible values, even the smaller size of 524,288 items has about a hundred items
  // per value, so ties are everywhere.
  for (const std::size_t n : {std::size_t{1} << 19, std::size_t{1} << 21}) {
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = Item{lattice(rng) * 1e-6 * 0.7, static_cast<std::int32_t>(i)};
    for (int form = 0; form < 2; ++form) {
      std::vector<Item> plain = items, threaded = items;
      if (form == 0) {
        QuickSort(std::span<Item>(plain), exact);
        detail::ParallelQuickSort(std::span<Item>(threaded), exact);
      } else {
        QuickSort(std::span<Item>(plain), tolerant);
        detail::ParallelQuickSort(std::span<Item>(threaded), tolerant);
      }
      // Comparing indices rather than values is what checks the order inside a tie.
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(plain[i].index, threaded[i].index) << n << " " << form << " " << i;
    }
  }
}

// --- Slope ------------------------------------------------------------------------------------

TEST(TriangleSlope, FollowsTheAngleConventions) {
  // For a plane z = ax + by, counter-clockwise vertices give atan2(a, -b). Clockwise ones flip
  // both arguments and add pi. Pente is the unsigned slope, while Pente0 takes a minus sign for
  // clockwise vertices.
  struct Case {
    TUnPoint3D a, b, c;
    double pente, pente0, angRad;
    const char* why;
  };
  const Case cases[] = {
      {P(0, 0, 0), P(1, 0, 0), P(0, 1, 1), 1, 1, kPi, "counter-clockwise: atan2(0, -1)"},
      {P(0, 0, 0), P(0, 1, 1), P(1, 0, 0), 1, -1, kPi, "clockwise: atan2(0, 1) + pi"},
      {P(0, 0, 0), P(1, 0, 1), P(0, 1, 0), 1, 1, kPi / 2, "rising towards +x"},
      {P(0, 0, 5), P(2, 0, 5), P(0, 3, 5), 0, 0, 0, "level"},
  };
  for (const Case& c : cases) {
    // The vertices must stay unsorted here: the first two cases hold the same points and differ
    // only in winding, so sorting would make them identical.
    TUnTriangle t = Unsorted(c.a, c.b, c.c);
    TriangleSlope(t);
    EXPECT_EQ(t.Pente, c.pente) << c.why;
    EXPECT_EQ(t.Pente0, c.pente0) << c.why;
    EXPECT_EQ(t.AngRad, c.angRad) << c.why;
    EXPECT_EQ(SlopeMagnitude(t), c.pente) << c.why;
  }
  // In plan these points lie on one line while their heights 0, 1, 5 do not, so no finite slope
  // exists. The values 7 and 3 are planted to show what gets written: the angle is reset to 0, but
  // Pente0 keeps its old value.
  TUnTriangle flat = Unsorted(P(0, 0, 0), P(1, 1, 1), P(2, 2, 5));
  flat.Pente0 = 7;
  flat.AngRad = 3;
  TriangleSlope(flat);
  EXPECT_EQ(flat.Pente, kInf);
  EXPECT_EQ(flat.AngRad, 0);
  EXPECT_EQ(flat.Pente0, 7);
  EXPECT_EQ(SlopeMagnitude(flat), kInf);
}

// On z = a x + b y the slope is the gradient's length, and with the vertices
// counter-clockwise the angle points along the level lines with the downhill
// side on the left; clockwise vertices turn it by pi.
TEST(TriangleSlope, MatchesThePlaneOnRandomTriangles) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(-50, 50);
  std::uniform_real_distribution<double> gradient(-3, 3);
  for (int i = 0; i < 2000; ++i) {
    const double a = gradient(rng), b = gradient(rng);
    const auto on = [&](double x, double y) { return P(x, y, a * x + b * y + 7); };
    TUnPoint3D p0 = on(coord(rng), coord(rng)), p1 = on(coord(rng), coord(rng)), p2 = on(coord(rng), coord(rng));
    // Twice the signed plan area, positive for counter-clockwise vertices. Thin triangles are
    // skipped because rounding in their gradient could exceed the 1e-9 allowed below.
    const double turn = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (std::fabs(turn) < 1) continue;
    TUnTriangle t = Unsorted(p0, p1, p2);
    TriangleSlope(t);
    const double g = std::hypot(a, b);
    ASSERT_NEAR(t.Pente, g, 1e-9 * (1 + g));
    ASSERT_NEAR(t.Pente0, turn > 0 ? g : -g, 1e-9 * (1 + g));
    // Comparing cosine and sine ignores whole turns, so both windings can be held to the same
    // direction (-b/g, a/g). For a = 0, b = 1 that is pi either way: atan2(0, -1), or atan2(0, 1)
    // + pi. Only the range differs, which the branches below check.
    ASSERT_NEAR(std::cos(t.AngRad), -b / g, 1e-9);
    ASSERT_NEAR(std::sin(t.AngRad), a / g, 1e-9);
    if (turn > 0) {
      ASSERT_GE(t.AngRad, -kPi);
      ASSERT_LE(t.AngRad, kPi);
    } else {
      ASSERT_GE(t.AngRad, 0);
      ASSERT_LE(t.AngRad, 2 * kPi);
    }
  }
}

// --- Altitude on a triangle ------------------------------------------------------------------

TEST(ZInTriangle, AnswersOnVerticesEdgesAndInside) {
  const TUnTriangle t = T(P(0, 0, 0), P(4, 0, 4), P(0, 4, 8));  // z = x + 2y
  struct Case {
    TUnPoint3D p;
    double z;
    const char* why;
  };
  const Case cases[] = {
      {P(4, 0), 4, "vertex"},
      {P(4 + 5e-7, -5e-7), 4, "within 1e-6 of a vertex: its z"},
      {P(2, 0), 2, "edge midpoint"},
      {P(2, 2), 6, "midpoint of the long edge"},
      {P(1, 1), 3, "inside"},
      {P(0.5, 3), 6.5, "inside, near an edge"},
      {P(0.001, -2e-6), kInf, "2e-6 outside an edge near its end"},
      {P(4 + 2e-6, 0), kInf, "2e-6 past a vertex"},
      {P(3, 3), kInf, "outside"},
      // The edge test compares lengths within 1e-9, which on a 4-unit edge
      // accepts a point 2e-6 off its middle.
      {P(2, -2e-6), 2, "2e-6 off the middle of a long edge"},
  };
  for (const Case& c : cases) {
    // Infinity is the answer for "not on the triangle". It is compared exactly because the
    // difference of two infinities is NaN, which no tolerance accepts.
    if (c.z == kInf) {
      EXPECT_EQ(ZInTriangle(t, c.p), kInf) << c.why;
    } else {
      // The tolerance is tight enough to tell a vertex hit from interpolation. At (4 + 5e-7,
      // -5e-7) the plane would give 3.9999995, but the expected answer is the vertex's own 4.
      EXPECT_NEAR(ZInTriangle(t, c.p), c.z, 1e-9) << c.why;
    }
  }

  // The same 2e-6 offset fails on a short edge. Distances to the two ends add up to about 8e-9
  // more than the 0.001 length, over the 1e-9 limit; on the 4-unit edge above the excess was only
  // about 2e-12.
  const TUnTriangle tiny = T(P(0, 0, 0), P(0.001, 0, 1), P(0, 0.001, 2));
  EXPECT_EQ(ZInTriangle(tiny, P(0.0005, -2e-6)), kInf);
}

TEST(ZInTriangle, DegenerateTrianglesAnswerOnVerticesAndEdgesOnly) {
  // Collinear vertices enclose no area, so there is no plane to interpolate. Edges still answer:
  // halfway between z = 1 and z = 2 gives 1.5. With all three vertices in one place, only that
  // place answers.
  const TUnTriangle t = T(P(0, 0, 1), P(1, 1, 2), P(2, 2, 3));
  EXPECT_EQ(ZInTriangle(t, P(1, 1)), 2);
  EXPECT_EQ(ZInTriangle(t, P(0.5, 0.5)), 1.5);
  EXPECT_EQ(ZInTriangle(t, P(1, 1.1)), kInf);
  const TUnTriangle point = T(P(3, 3, 9), P(3, 3, 9), P(3, 3, 9));
  EXPECT_EQ(ZInTriangle(point, P(3, 3)), 9);
  EXPECT_EQ(ZInTriangle(point, P(3, 3.1)), kInf);
}

TEST(ZInTriangle, InterpolatesThePlaneAtRandomInsidePoints) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  // Near 1e7 neighbouring doubles are about 2e-9 apart, so the 1e-6 allowed below leaves room for
  // rounding but not for much loss in the interpolation.
  const double base = 1e7;  // survey coordinates keep sub-millimetre detail
  const TUnTriangle t = T(P(base, base, 0), P(base + 30, base + 2, 3), P(base + 7, base + 25, 12));
  for (int i = 0; i < 1000; ++i) {
    double u = unit(rng), v = unit(rng);
    // Folds the outer half of the unit square back onto the triangle, keeping the points evenly
    // spread inside. For example (0.9, 0.4) becomes (0.1, 0.6), whose sum 0.7 is within 1.
    if (u + v > 1) {
      u = 1 - u;
      v = 1 - v;
    }
    const double px = base + 30 * u + 7 * v;
    const double py = base + 2 * u + 25 * v;
    const double expected = 3 * u + 12 * v;
    ASSERT_NEAR(ZInTriangle(t, P(px, py)), expected, 1e-6);
  }
}

// --- Areas, volumes, predicates ------------------------------------------------------------------

TEST(TriangleMeasures, AreasAndPrisms) {
  // The plane is z = 1 + x/2 + y, so the plan area 2 grows by sqrt(1 + 0.25 + 1) = 1.5 to 3 in
  // space. Volumes are plan area times the distance from the mean height 2 to the plane: 2 * 2 = 4
  // for level 0, 2 * 1 = 2 for level 3, unsigned although the triangle's mean lies below it.
  const TUnTriangle t = T(P(0, 0, 1), P(2, 0, 2), P(0, 2, 3));
  EXPECT_EQ(Area2D(t), 2);
  EXPECT_EQ(Area3D(t), 3);
  EXPECT_EQ(VolumeToPlane(t, 0), 4);
  EXPECT_EQ(VolumeToPlane(t, 3), 2);
  EXPECT_EQ(VolumeAboveLowest(t), 2);
  const TUnPoint3D centre = TriangleCentre(t);
  EXPECT_DOUBLE_EQ(centre.x, 2.0 / 3);
  EXPECT_EQ(centre.z, 2);
  TUnTriangle n = T(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
  // Restores counter-clockwise order so that the normal points up. Sorting puts (0, 1) before (1,
  // 0), which reverses the winding.
  n.Pts = {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)};
  EXPECT_EQ(TriangleNormal(n).z, 1);
  EXPECT_EQ(TriangleNormal(n).x, 0);
}

TEST(TrianglePredicates, SameFlatAndStrictlyInside) {
  const TUnTriangle a = T(P(0, 0, 1), P(4, 0, 2), P(0, 4, 3));
  // Heights differ completely and one y is off by 5e-7, yet the two count as the same triangle:
  // only plan positions are compared, within a tolerance. The 1e-5 shift in the next check is too
  // much.
  const TUnTriangle b = T(P(0, 0, 9), P(4, 0.0000005, 9), P(0, 4, 9));
  EXPECT_TRUE(SameTriangle(a, b));
  EXPECT_FALSE(SameTriangle(a, T(P(0, 0), P(4, 0), P(0, 4.00001))));
  EXPECT_FALSE(IsFlatInPlan(a));
  // Twice the plan area is 1e-4 here and 1e-2 in the next line, so the flatness limit must fall
  // between the two.
  EXPECT_TRUE(IsFlatInPlan(T(P(0, 0), P(1, 1), P(2, 2.0001))));
  EXPECT_FALSE(IsFlatInPlan(T(P(0, 0), P(1, 1), P(2, 2.01))));
  EXPECT_TRUE(PointInTriangleStrict(P(0, 0), P(4, 0), P(0, 4), P(1, 1)));
  // The same triangle with reversed winding, since the answer must not depend on vertex order.
  // Points on an edge are refused below, and a collinear triangle has no inside at all.
  EXPECT_TRUE(PointInTriangleStrict(P(0, 0), P(0, 4), P(4, 0), P(1, 1)));
  EXPECT_FALSE(PointInTriangleStrict(P(0, 0), P(4, 0), P(0, 4), P(2, 0)));
  EXPECT_FALSE(PointInTriangleStrict(P(0, 0), P(4, 0), P(0, 4), P(2, 2)));
  EXPECT_FALSE(PointInTriangleStrict(P(0, 0), P(1, 1), P(2, 2), P(1, 1)));
}

// --- Intersections ----------------------------------------------------------------------------

TEST(SegmentCutsTriangle, MeetsThePlaneInsideTheTriangle) {
  const TUnTriangle t = T(P(0, 0, 0), P(4, 0, 0), P(0, 4, 0));
  TUnPoint3D X;
  EXPECT_TRUE(SegmentCutsTriangle(t, P(1, 1, -5), P(1, 1, 5), X));
  EXPECT_EQ(X.x, 1);
  EXPECT_EQ(X.y, 1);
  EXPECT_EQ(X.z, 0);
  EXPECT_FALSE(SegmentCutsTriangle(t, P(1, 1, 1), P(1, 1, 5), X)) << "does not reach the plane";
  EXPECT_FALSE(SegmentCutsTriangle(t, P(3, 3, -5), P(3, 3, 5), X)) << "outside the triangle";
  // A segment lying in the plane has no single crossing point, so it counts as no cut even though
  // it passes over the triangle.
  EXPECT_FALSE(SegmentCutsTriangle(t, P(1, 1, 0), P(2, 1, 0), X)) << "in the plane";
  EXPECT_TRUE(SegmentCutsTriangle(t, P(0, 0, -1), P(0, 0, 1), X)) << "through a vertex";
}

TEST(TriangleIntersection, CrossingTouchingAndCoplanar) {
  const TUnTriangle flat = T(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
  // The two triangles share only the origin. Several edges end there, yet the result must hold the
  // point once.
  const TUnTriangle tilted = T(P(0, 0, 0), P(-1, 0, 1), P(0, -1, 1));
  TPointList touch = TriangleIntersection(flat, tilted);
  ASSERT_EQ(touch.Count(), 1);
  EXPECT_EQ(touch[0].x, 0);
  EXPECT_EQ(touch[0].y, 0);

  // These overlap over an area in one plane, which has no intersection segment, so an empty list
  // is the expected answer.
  const TUnTriangle sameLevel = T(P(0.2, 0.2, 0), P(3, 0, 0), P(0, 3, 0));
  EXPECT_EQ(TriangleIntersection(flat, sameLevel).Count(), 0);

  const TUnTriangle big = T(P(-10, -10, 0), P(10, -10, 0), P(0, 10, 0));
  // The wall stands in the plane x = 0, with a base 10 wide at z = -1 and its tip at z = 1. At z =
  // 0 it is halfway up and half as wide, which gives y from -2.5 to 2.5.
  const TUnTriangle wall = T(P(0, -5, -1), P(0, 5, -1), P(0, 0, 1));
  TPointList cut = TriangleIntersection(big, wall);
  ASSERT_EQ(cut.Count(), 2);
  // The order of the two end points is not part of the expectation, so y is sorted before
  // comparing.
  std::vector<double> ys = {cut[0].y, cut[1].y};
  std::sort(ys.begin(), ys.end());
  EXPECT_NEAR(ys[0], -2.5, 1e-12);
  EXPECT_NEAR(ys[1], 2.5, 1e-12);
  EXPECT_NEAR(cut[0].x, 0, 1e-12);
  EXPECT_NEAR(cut[0].z, 0, 1e-12);
}

TEST(SegmentTriangleCrossings, TakesAltitudesOnTheEdges) {
  const TUnTriangle t = T(P(0, 0, 0), P(4, 0, 4), P(0, 4, 8));
  // The segment's own height of 100 must not appear in the result. On z = x + 2y it enters at (0,
  // 1) with z = 2 and leaves through the long edge at (3, 1) with z = 5.
  TPointList crossings = SegmentTriangleCrossings(t, P(-1, 1, 100), P(5, 1, 100));
  ASSERT_EQ(crossings.Count(), 2);
  EXPECT_EQ(crossings[0].x, 0);
  EXPECT_EQ(crossings[0].y, 1);
  EXPECT_EQ(crossings[0].z, 2);
  EXPECT_EQ(crossings[1].x, 3);
  EXPECT_EQ(crossings[1].z, 5);
  EXPECT_EQ(SegmentTriangleCrossings(t, P(10, 10), P(11, 11)).Count(), 0);
  // Ending inside: one crossing.
  EXPECT_EQ(SegmentTriangleCrossings(t, P(-1, 1), P(1, 1)).Count(), 1);
}

// --- Lists and orderings ---------------------------------------------------------------------

TEST(TriangleOrderings, TiesAndTolerances) {
  TUnTriangle L, R;
  // Fills just the fields the comparisons read; these records have no matching vertices and are
  // not valid triangles.
  const auto set = [](TUnTriangle& t, double xmin, double ymin, double zmin, double pente) {
    t.Xmin = xmin;
    t.Ymin = ymin;
    t.Zmin = zmin;
    t.Pente = pente;
  };
  set(L, 1.0000004, 5, 1, 0.5);
  set(R, 1.0, 3, 1, 0.5);
  // Xmin differs by 4e-7 and ties, so Ymin decides, 5 against 3. An exact comparison of x would
  // give the same sign here, but the case with equal y below would no longer return 0.
  EXPECT_EQ(CompareTrianglesXY(L, R), 1);
  EXPECT_EQ(CompareTrianglesXY(R, L), -1);
  set(R, 1.0, 5.0000009, 2, 0.25);
  EXPECT_EQ(CompareTrianglesXY(L, R), 0);
  EXPECT_EQ(CompareTrianglesZ(L, R), -1);
  EXPECT_EQ(CompareTrianglesZ(R, L), 1);
  EXPECT_EQ(CompareTrianglesPente(L, R), 1);
  R.Zmin = 1;
  EXPECT_EQ(CompareTrianglesZ(L, R), 0);
}

// These forward unchanged but have their own addresses, so a list given one of them does not hold
// the built-in function and sorts whole records instead of keys.
int CompareXYThroughRecords(const TUnTriangle& L, const TUnTriangle& R) { return CompareTrianglesXY(L, R); }
int CompareZThroughRecords(const TUnTriangle& L, const TUnTriangle& R) { return CompareTrianglesZ(L, R); }
int ComparePenteThroughRecords(const TUnTriangle& L, const TUnTriangle& R) { return CompareTrianglesPente(L, R); }

// The built-in orderings sort keys and move the triangles once; the result
// must be the very order that sorting the records gives.
TEST(TTriangleListSort, KeySortGivesTheRecordSortsOrder) {
  const std::pair<TriangleComparison, TriangleComparison> orderings[] = {
      {CompareTrianglesXY, CompareXYThroughRecords},
      {CompareTrianglesZ, CompareZThroughRecords},
      {CompareTrianglesPente, ComparePenteThroughRecords},
  };
  std::mt19937_64 rng(3);
  // Xmin and Ymin fall on steps of 1e-6 with up to 1.2e-6 of jitter, so chains of near ties are
  // common and the order depends on the exact comparisons made. Zmin and Pente take 31 values each
  // over 3000 items, giving many exact ties.
  std::uniform_int_distribution<int> lattice(0, 30);
  std::uniform_real_distribution<double> jitter(-1.2e-6, 1.2e-6);
  for (int round = 0; round < 30; ++round) {
    std::vector<TUnTriangle> items;
    for (int i = 0; i < 3000; ++i) {
      TUnTriangle t;
      t.Xmin = lattice(rng) * 1e-6 + jitter(rng);
      t.Ymin = lattice(rng) * 1e-6 + jitter(rng);
      t.Zmin = lattice(rng);
      t.Pente = lattice(rng) / 4.0;
      // The insertion number travels in HD and identifies each record, which the keys cannot do
      // when they tie.
      t.HD = std::to_string(i);
      items.push_back(t);
    }
    for (const auto& [fast, plain] : orderings) {
      TTriangleList a(fast), b(plain);
      for (const TUnTriangle& t : items) {
        a.Add(t);
        b.Add(t);
      }
      a.Sort();
      b.Sort();
      for (std::int32_t i = 0; i < a.Count(); ++i) ASSERT_EQ(a[i].HD, b[i].HD) << "round " << round;
    }
  }
}

TEST(TTriangleList, EditsSearchAndRanges) {
  TTriangleList list(CompareTrianglesZ);
  for (double z : {5.0, 2.0, 1.0, 2.0, 2.0}) list.Add(T(P(0, 0, z), P(1, 0, z + 1), P(0, 1, z + 2)));
  list.SortByZ();
  EXPECT_TRUE(list.IsSorted());
  std::int32_t index = -1;
  TUnTriangle key;
  key.Zmin = 2;
  // The sorted Zmin values are 1, 2, 2, 2, 5. A hit returns the first of the equal entries, index
  // 1. A miss returns the position where the key would go: 4 for 3, 0 for 0, and 5, one past the
  // end, for 9.
  EXPECT_TRUE(list.BinarySearch(key, index));
  EXPECT_EQ(index, 1);
  key.Zmin = 3;
  EXPECT_FALSE(list.BinarySearch(key, index));
  EXPECT_EQ(index, 4);
  key.Zmin = 0;
  EXPECT_FALSE(list.BinarySearch(key, index));
  EXPECT_EQ(index, 0);
  key.Zmin = 9;
  EXPECT_FALSE(list.BinarySearch(key, index));
  EXPECT_EQ(index, 5);

  double zmi = 0, zma = 0;
  list.FindMinZMaxZ(zmi, zma);
  EXPECT_EQ(zmi, 1);
  EXPECT_EQ(zma, 7);
  // The shift has to move vertices and stored bounds together; otherwise the IsValid check below
  // would fail.
  list.AddZValue(10);
  list.FindMinZMaxZ(zmi, zma);
  EXPECT_EQ(zmi, 11);
  EXPECT_EQ(zma, 17);
  EXPECT_EQ(list[0].Pts[0].z, 11);
  EXPECT_TRUE(list.IsValid());

  for (std::int32_t i = 0; i < list.Count(); ++i) {
    TUnTriangle t = list[i];
    t.Pente = i * 0.5;
    list.Set(i, t);
  }
  double pmi = 0, pma = 0;
  list.FindPenteMinMax(pmi, pma);
  EXPECT_EQ(pmi, 0);
  EXPECT_EQ(pma, 2);

  // Copies the triangle with the highest Zmin to the front, which breaks the order. Insert puts a
  // record where it is told and does not keep the list sorted.
  list.Insert(0, list[4]);
  EXPECT_FALSE(list.IsSorted());
  list.Delete(0);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_THROW(list.Get(5), EngineError);
  EXPECT_THROW(list.Insert(7, TUnTriangle{}), EngineError);

  TUnTriangle broken = list[0];
  // Xmax no longer equals the x of the last vertex. Set accepts the record as it is, and only
  // IsValid reports the mismatch, naming the zero-based index.
  broken.Xmax += 1;
  list.Set(0, broken);
  std::string problem;
  EXPECT_FALSE(list.IsValid(&problem));
  EXPECT_NE(problem.find("triangle 0"), std::string::npos);

  TTriangleList empty(CompareTrianglesXY);
  // An empty list has no minimum or maximum, so both range queries throw. Searching it is legal
  // and gives insertion position 0.
  EXPECT_THROW(empty.FindMinZMaxZ(zmi, zma), EngineError);
  EXPECT_THROW(empty.FindPenteMinMax(pmi, pma), EngineError);
  EXPECT_FALSE(empty.BinarySearch(key, index));
  EXPECT_EQ(index, 0);
}

// --- Scans ---------------------------------------------------------------------------------------

// A model of n x n cells, two triangles each, vertices jittered.
TTriangleList GridModel(int n, std::mt19937_64& rng, double origin = 0) {
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::uniform_real_distribution<double> height(0, 50);
  std::vector<TUnPoint3D> nodes(static_cast<std::size_t>((n + 1) * (n + 1)));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      // Border nodes stay on the grid, so the model keeps a square outline. Inner nodes move by at
      // most 0.3, which leaves grid neighbours at least 0.4 apart along their axis.
      const bool inner = i > 0 && j > 0 && i < n && j < n;
      nodes[static_cast<std::size_t>(i * (n + 1) + j)] =
          P(origin + i + (inner ? jitter(rng) : 0), origin + j + (inner ? jitter(rng) : 0), height(rng));
    }
  }
  std::vector<double> flat;
  const auto put = [&](int i, int j) {
    const TUnPoint3D& p = nodes[static_cast<std::size_t>(i * (n + 1) + j)];
    flat.insert(flat.end(), {p.x, p.y, p.z});
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1). The list is
      // returned in cell order, so callers sort it themselves.
      for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}) put(i + di, j + dj);
    }
  }
  TTriangleList list(CompareTrianglesXY);
  list.LoadFromVar(MakeDoubleArray(std::move(flat)));
  return list;
}

// Small and huge triangles, slivers, x values within 1e-6 of each other
// (so that Xmin is not monotone along the sorted list and can exceed Xmax).
TTriangleList RandomTriangles(int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> where(0, 40);
  std::uniform_real_distribution<double> size(0, 3);
  std::uniform_int_distribution<int> lattice(0, 40);
  std::uniform_real_distribution<double> jitter(-1e-6, 1e-6);
  std::uniform_int_distribution<int> kind(0, 9);
  TTriangleList list(CompareTrianglesXY);
  for (int i = 0; i < n; ++i) {
    TUnTriangle t;
    // Out of ten, six are small, two are nearly vertical slivers within 1e-6 of a whole x, one is
    // of arbitrary size, and one is 30 wide but only 0.02 high. The wide ones start far left of
    // many queries that still reach them.
    const int k = kind(rng);
    if (k < 6) {
      const double x = where(rng), y = where(rng), s = size(rng);
      t.Pts = {P(x, y, 1), P(x + s * size(rng), y + s * size(rng), 2), P(x - s * size(rng), y + s, 3)};
    } else if (k < 8) {
      const double x = lattice(rng);
      t.Pts = {P(x + jitter(rng), where(rng), 1), P(x + jitter(rng), where(rng), 2), P(x + jitter(rng), where(rng), 3)};
    } else if (k < 9) {
      t.Pts = {P(where(rng), where(rng), 1), P(where(rng), where(rng), 2), P(where(rng), where(rng), 3)};
    } else {
      const double x = where(rng), y = where(rng);
      t.Pts = {P(x, y, 1), P(x + 30, y + 0.01, 2), P(x + 15, y + 0.02, 4)};
    }
    t.HD = std::to_string(i);
    // Must follow the choice of vertices, because the bounds are derived from them.
    PrepareTriangle(t);
    list.Add(t);
  }
  return list;
}

void ExpectScansAgree(const TTriangleList& list, std::mt19937_64& rng, int queries) {
  // The index is built after the caller has put the list in its final order. A fatal assertion in
  // this helper returns from the helper only, so a calling loop carries on with its next round.
  const TriangleScanIndex index(list);
  std::string problem;
  ASSERT_TRUE(index.IsValid(&problem)) << problem;
  std::uniform_real_distribution<double> where(-2, 45);
  std::uniform_real_distribution<double> unit(0, 1);
  // The upper limit is held at 0 because a distribution from 0 to -1 is not allowed; the Count
  // check below keeps an empty list from being read.
  std::uniform_int_distribution<int> pick(0, std::max(0, list.Count() - 1));
  const double margins[] = {0, 0, 0.01, 0.5, 3, 60};
  for (int q = 0; q < queries; ++q) {
    TUnPoint3D p = P(where(rng), where(rng));
    if (list.Count() > 0 && q % 4 == 0) {
      // Random positions almost never hit a bound exactly. Taking a vertex, or Xmin itself on
      // every eighth query, tests whether equality counts as inside in both scans.
      const TUnTriangle& t = list[pick(rng)];  // exactly on bounds and vertices
      p = t.Pts[static_cast<std::size_t>(q % 3)];
      if (q % 8 == 0) p.x = t.Xmin;
    }
    // The x margin changes with each query and the y margin every six, so 36 queries cover all the
    // pairs. Zero gives a single line, and 60 reaches past the whole model.
    const double mx = margins[q % 6];
    const double my = margins[(q / 6) % 6];
    double xSkip = p.x - mx, xStop = p.x + mx;
    // Now and then the limits are reversed, so the skip limit lies right of the stop limit. The
    // index must still agree with the literal scan.
    if (q % 13 == 0) std::swap(xSkip, xStop);
    const double yLow = p.y - my, yHigh = p.y + my;
    const auto test = [&p](const TUnTriangle& t) { return ZInTriangle(t, p) != std::numeric_limits<double>::infinity(); };
    ASSERT_EQ(index.FirstPassing(xSkip, xStop, test), FirstPassingLiteral(list, xSkip, xStop, test)) << "query " << q;
    ASSERT_EQ(index.FirstPassingInWindow(xSkip, xStop, yLow, yHigh, test),
              FirstPassingInWindowLiteral(list, xSkip, xStop, yLow, yHigh, test))
        << "query " << q;
    // Every triangle the scans offer, in order.
    std::vector<std::int32_t> literal, fast, literalWindow, fastWindow;
    ForEachInScanLiteral(list, xSkip, xStop, [&](std::int32_t i, const TUnTriangle& t) {
      literal.push_back(i);
      // The expected window result is the literal x scan filtered by overlap in y, with touching
      // bounds included.
      if (t.Ymin <= yHigh && t.Ymax >= yLow) literalWindow.push_back(i);
      return true;
    });
    index.ForEachInScan(xSkip, xStop, [&](std::int32_t i, const TUnTriangle&) {
      fast.push_back(i);
      return true;
    });
    index.ForEachInWindow(xSkip, xStop, yLow, yHigh, [&](std::int32_t i, const TUnTriangle&) {
      fastWindow.push_back(i);
      return true;
    });
    // Comparing whole sequences catches a triangle that is missed, offered twice or offered out of
    // order, which comparing only the first hit could hide.
    ASSERT_EQ(fast, literal) << "query " << q;
    ASSERT_EQ(fastWindow, literalWindow) << "query " << q;
  }
}

TEST(TriangleScanIndex, MatchesTheLiteralScanOnAModel) {
  std::mt19937_64 rng(17);
  TTriangleList model = GridModel(40, rng);
  model.SortByXY();
  EXPECT_TRUE(model.IsSorted());
  EXPECT_TRUE(model.IsValid());
  ExpectScansAgree(model, rng, 3000);
}

TEST(TriangleScanIndex, MatchesTheLiteralScanOnAwkwardTriangles) {
  std::mt19937_64 rng(23);
  for (int round = 0; round < 20; ++round) {
    TTriangleList list = RandomTriangles(400, rng);
    // Rounds 3, 7, 11, 15 and 19 keep insertion order, so the index may not rely on the list being
    // sorted.
    if (round % 4 != 3) list.SortByXY();  // and some lists left unsorted
    ExpectScansAgree(list, rng, 300);
  }
}

TEST(TriangleScanIndex, HandlesEmptyListsAndOneTriangle) {
  std::mt19937_64 rng(1);
  TTriangleList empty(CompareTrianglesXY);
  const TriangleScanIndex none(empty);
  // The predicate accepts everything, so -1 can only mean that no triangle was offered.
  EXPECT_EQ(none.FirstPassing(0, 0, [](const TUnTriangle&) { return true; }), -1);
  EXPECT_EQ(none.FirstPassingInWindow(0, 0, 0, 0, [](const TUnTriangle&) { return true; }), -1);
  TTriangleList one(CompareTrianglesXY);
  // A triangle shrunk to one point has equal lower and upper bounds, and the zero-size window at 5
  // below must still find it.
  one.Add(T(P(5, 5, 1), P(5, 5, 1), P(5, 5, 1)));
  ExpectScansAgree(one, rng, 50);
  const TriangleScanIndex single(one);
  EXPECT_EQ(single.FirstPassingInWindow(5, 5, 5, 5, [](const TUnTriangle&) { return true; }), 0);
  // Left of every triangle: the scan ends at once.
  EXPECT_EQ(single.ScanEnd(4), 0);
  // A query right of the triangle starts past it, at index 1, which equals the count and leaves
  // nothing to visit.
  EXPECT_EQ(single.ScanStart(6), 1);
}

}  // namespace
}  // namespace vx::geometry
