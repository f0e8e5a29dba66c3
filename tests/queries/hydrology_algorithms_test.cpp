// Flow paths, flooded areas and the intersection of two models, called
// directly: the small cases of each command, the hostile models, and properties on a
// model of real size checked against the plain scans of the oracles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "oracles/hydrology_literal.h"
#include "queries/ecoulement.h"
#include "queries/inonde.h"
#include "queries/intersectmnt.h"
#include "queries_support.h"
#include "rendering/courbesniveau.h"

using namespace vx;
using namespace vx::queries;
using namespace vx::queries::fixtures;
using geometry::IsNullPoint;

namespace {

// Checks three algorithms on small triangle lists built by hand and on larger generated grids.
// Load turns the triangles into a TTriangleList, which TEcoulement and TInonde take at
// construction and then answer many questions about, while IntersectionMNT takes two such lists at
// once. Results are judged in three ways: against figures worked out by hand, against properties
// such as plan length and lying on the model, and against the slower literal versions in oracles.
// Random generators have fixed seeds, so every run sees the same points.
double Length2D(const TPointList& l) {
  double s = 0;
  for (std::int32_t i = 1; i < l.Count(); ++i) s += geometry::Distance2D(l[i - 1], l[i]);
  return s;
}

double Length2D(const PolylineList& ls) {
  double s = 0;
  for (const auto& l : ls) s += Length2D(l);
  return s;
}

// The altitude of the model at p is within tol of p.z on some triangle
// holding p.
bool OnModel(const TTriangleList& model, const TUnPoint3D& p, double tol) {
  // Several triangles may hold p, on an edge or where faces overlap, so one that agrees is enough.
  // The box test leaves 1e-6 of slack for points on a border, and an infinite altitude counts as
  // none.
  for (const TUnTriangle& t : model.Items()) {
    if (p.x < t.Xmin - 1e-6 || p.x > t.Xmax + 1e-6 || p.y < t.Ymin - 1e-6 || p.y > t.Ymax + 1e-6) continue;
    const double z = geometry::ZInTriangle(t, p);
    if (!std::isinf(z) && std::fabs(z - p.z) <= tol) return true;
  }
  return false;
}

// Order matters, both of the triangles and of the three vertices in each, so two searches agree
// here only if they also list their finds in the same sequence.
bool SameTriangles(const TTriangleList& a, const TTriangleList& b) {
  if (a.Count() != b.Count()) return false;
  for (std::int32_t i = 0; i < a.Count(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (!geometry::IdenticalPoints(a[i].Pts[k], b[i].Pts[k])) return false;
    }
  }
  return true;
}

// --- Flow paths ---------------------------------------------------------------------------

TEST(Ecoulement, ATiltedPlaneGivesOneStraightPathToTheEdge) {
  const TEcoulement e(Load(GridModel(10, 100, [](double x, double) { return 100 - 0.5 * x; })));
  const TTraceEcoulement r = e.Trace(20.3, 50.7);
  ASSERT_TRUE(r.Depart);
  ASSERT_EQ(r.Branches.size(), 1u);
  const TPointList& b = r.Branches[0];
  // With cells 10 wide, a path from x = 20.3 meets at least the lines x = 30, 40 and so on to 100.
  // Those eight points and the start make nine, and diagonals can only add more.
  ASSERT_GE(b.Count(), 9);
  for (std::int32_t i = 0; i < b.Count(); ++i) {
    EXPECT_NEAR(b[i].y, 50.7, 1e-9);
    EXPECT_NEAR(b[i].z, 100 - 0.5 * b[i].x, 1e-9);
    if (i > 0) {
      EXPECT_GT(b[i].x, b[i - 1].x);
    }
  }
  EXPECT_NEAR(b.LastPoint().x, 100, 1e-9);
}

TEST(Ecoulement, AValleyEdgeLeadsToItsLowerVertex) {
  // Two faces falling towards the edge (0,0)-(10,0), which itself falls to (0,0).
  const TEcoulement e(Load({{{{0, 0, 0}, {10, 0, 2}, {5, 10, 12}}}, {{{0, 0, 0}, {10, 0, 2}, {5, -10, 12}}}}));
  // The upper face is z = 0.2 x + 1.1 y, so the start is at altitude 5 and the drop goes along
  // (-0.2, -1.1). It reaches y = 0 at x = 3 - 0.2 * 4 / 1.1, about 2.27, then follows the edge to
  // the origin: three points in all.
  const TTraceEcoulement r = e.Trace(3, 4);
  ASSERT_EQ(r.Branches.size(), 1u);
  const TPointList& b = r.Branches[0];
  ASSERT_EQ(b.Count(), 3);
  EXPECT_NEAR(b[1].y, 0, 1e-9);  // on the valley edge
  EXPECT_GT(b[1].x, 0);
  EXPECT_TRUE(geometry::IdenticalPoints(b[2], TUnPoint3D{0, 0, 0, 0, 0}));
}

TEST(Ecoulement, AStartOnARidgeGivesTwoBranchesFromTheStart) {
  const TEcoulement e(Load({{{{0, 0, 10}, {10, 0, 8}, {5, 10, 0}}}, {{{0, 0, 10}, {10, 0, 8}, {5, -10, 0}}}}));
  // The start is the middle of the shared edge, at altitude 9. Both faces fall away from it, by
  // 0.9 per unit of y, so neither side can be preferred.
  const TTraceEcoulement r = e.Trace(5, 0);
  ASSERT_EQ(r.Branches.size(), 2u);
  double side = 0;
  for (const TPointList& b : r.Branches) {
    EXPECT_EQ(b[0].x, 5);
    EXPECT_EQ(b[0].y, 0);
    EXPECT_NEAR(b[0].z, 9, 1e-12);
    EXPECT_LT(b.LastPoint().z, b[0].z);
    // Adds +1 for a branch ending north and -1 for one ending south; with two branches, 0 means
    // one of each.
    side += std::copysign(1.0, b.LastPoint().y);
  }
  EXPECT_EQ(side, 0);  // one on each side
}

TEST(Ecoulement, ABowlBottomAFlatFaceAndAStartOffTheModelGiveNoBranch) {
  std::vector<Tri> bowl;
  for (int k = 0; k < 6; ++k) {
    const double a0 = k * std::numbers::pi / 3, a1 = (k + 1) * std::numbers::pi / 3;
    // Six faces around a centre at altitude 0, with the rim at 5, so the centre has no face that
    // leads down from it.
    bowl.push_back({{{0, 0, 0}, {10 * std::cos(a0), 10 * std::sin(a0), 5}, {10 * std::cos(a1), 10 * std::sin(a1), 5}}});
  }
  const TEcoulement b(Load(bowl));
  TTraceEcoulement r = b.Trace(0, 0);
  // Depart tells that the start has ground under it. It stays true at a bottom or on a flat face,
  // where there is simply nowhere to go, and is false only off the model.
  EXPECT_TRUE(r.Depart);
  EXPECT_TRUE(r.Branches.empty());
  // Off the centre, the drop runs to the bottom and stops there.
  r = b.Trace(3, 1);
  ASSERT_EQ(r.Branches.size(), 1u);
  EXPECT_NEAR(geometry::Distance2D(r.Branches[0].LastPoint(), TUnPoint3D{}), 0, 1e-9);

  const TEcoulement flat(Load({{{{0, 0, 5}, {10, 0, 5}, {0, 10, 5}}}}));
  r = flat.Trace(2, 2);
  EXPECT_TRUE(r.Depart);
  EXPECT_TRUE(r.Branches.empty());
  r = flat.Trace(20, 20);
  EXPECT_FALSE(r.Depart);
}

TEST(Ecoulement, ADescentThroughAVertexHasNoExit) {
  TUnTriangle t;
  t.Pts = {TUnPoint3D{-5, -5, 0}, TUnPoint3D{10, 0, 0}, TUnPoint3D{-5, 5, 0}};
  t.Pente = 1;
  // Slope and direction are set by hand and do not come from the altitudes, which are all 0. The
  // ray from the origin along y = 0 then strikes the vertex (10, 0) exactly.
  t.AngRad = -std::numbers::pi / 2;  // descent along +x, exactly
  EXPECT_TRUE(IsNullPoint(SortieTriangle(t, TUnPoint3D{0, 0, 0})));
  // Moving the vertex by 0.001 is enough for the same ray to cross the inside of an edge, which
  // does give an exit.
  t.Pts[1].y = 0.001;
  const TUnPoint3D X = SortieTriangle(t, TUnPoint3D{0, 0, 0});
  ASSERT_FALSE(IsNullPoint(X));
  EXPECT_EQ(X.y, 0);
  // A slope of zero has no direction of descent, so there is no exit even though the shape still
  // offers one.
  t.Pente = 0;
  EXPECT_TRUE(IsNullPoint(SortieTriangle(t, TUnPoint3D{0, 0, 0})));
}

TEST(Ecoulement, PathsOnARealSizedModelDescendAndLieOnIt) {
  const TTriangleList model = Load(GridModel(120, 600, Hills, 0.3, 7));
  const TEcoulement e(model);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 600);
  int branches = 0;
  for (int k = 0; k < 40; ++k) {
    const TTraceEcoulement r = e.Trace(u(rng), u(rng));
    ASSERT_TRUE(r.Depart);
    EXPECT_FALSE(r.Tronque);
    for (const TPointList& b : r.Branches) {
      ++branches;
      for (std::int32_t i = 0; i < b.Count(); ++i) {
        if (i > 0) {
          // Equal altitudes are allowed, since a path may run level for a step, but it may never
          // climb.
          EXPECT_LE(b[i].z, b[i - 1].z);
        }
        EXPECT_TRUE(OnModel(e.Model(), b[i], 1e-9)) << b[i].x << " " << b[i].y << " " << b[i].z;
        // The triangles found at every point are those of the plain scan.
        EXPECT_TRUE(SameTriangles(e.FindTrisAtPoint(b[i]), oracles::FindTrisAtPointLiteral(e.Model(), b[i])));
      }
    }
  }
  // Guards against a run that passes because there was nothing to check: it asks for one branch
  // per start on average.
  EXPECT_GE(branches, 40);
}

TEST(Ecoulement, OnAModelWithoutOverlapsTheTraceIsThatOfThePlainScan) {
  // Integer altitudes on a coarse grid: flat faces, valley edges, corners
  // that several faces drain from.
  const auto tris = GridModel(50, 500, [](double x, double y) { return std::round(Hills(x, y)); }, 0.2, 12);
  const TEcoulement e(Load(tris));
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(0, 500);
  int divided = 0;
  for (int k = 0; k < 60; ++k) {
    const double x = u(rng), y = u(rng);
    const TTraceEcoulement r = e.Trace(x, y);
    const PolylineList expected = oracles::TraceLiteral(e.Model(), x, y);
    EXPECT_FALSE(r.Tronque);
    ASSERT_EQ(r.Branches.size(), expected.size()) << x << " " << y;
    if (expected.size() > 1) ++divided;
    for (std::size_t b = 0; b < expected.size(); ++b) {
      ASSERT_EQ(r.Branches[b].Count(), expected[b].Count());
      for (std::int32_t i = 0; i < expected[b].Count(); ++i) {
        // Branches are compared by index and point by point, so the order in which a division
        // lists its branches must agree too.
        EXPECT_TRUE(geometry::IdenticalPoints(r.Branches[b][i], expected[b][i]));
      }
    }
  }
  // Starts on corners divide more often than random ones.
  for (std::size_t k = 0; k < tris.size(); k += 97) {
    const double x = tris[k][0][0], y = tris[k][0][1];
    const TTraceEcoulement r = e.Trace(x, y);
    const PolylineList expected = oracles::TraceLiteral(e.Model(), x, y);
    ASSERT_EQ(r.Branches.size(), expected.size());
    if (expected.size() > 1) ++divided;
    for (std::size_t b = 0; b < expected.size(); ++b) {
      ASSERT_EQ(r.Branches[b].Count(), expected[b].Count());
    }
  }
  // Without at least one divided path, the comparisons above would say nothing about branching.
  EXPECT_GT(divided, 0);
}

TEST(Ecoulement, HostileModelsEndWithinTheBound) {
  const auto base = GridModel(30, 300, Hills, 0.2, 5);
  // The model drawn twice, one copy 0.5 higher: every step divides.
  std::vector<Tri> twice = base;
  for (Tri t : base) {
    for (auto& p : t) p[2] += 0.5;
    twice.push_back(t);
  }
  // Tight limits are passed to Trace for the doubled models so that a path that keeps dividing is
  // cut off early.
  const TLimitesEcoulement small{20'000, 2'000};
  const TEcoulement e(Load(twice));
  TTraceEcoulement r = e.Trace(151.3, 148.9, small);
  EXPECT_TRUE(r.Depart);
  EXPECT_FALSE(r.Branches.empty());
  // A branch needs a start and at least one step, even when the trace was cut short.
  for (const auto& b : r.Branches) EXPECT_GE(b.Count(), 2);
  // A long slope drawn twice divides at every step, without end but for
  // the bound.
  std::vector<Tri> slope = GridModel(30, 300, [](double x, double y) { return 100 - 0.5 * x + 0.01 * y; });
  for (Tri t : GridModel(30, 300, [](double x, double y) { return 100.5 - 0.5 * x + 0.01 * y; })) slope.push_back(t);
  const TEcoulement s2(Load(slope));
  r = s2.Trace(3.3, 148.9, small);
  EXPECT_TRUE(r.Tronque);
  EXPECT_FALSE(r.Branches.empty());
  // The same start with the default limits must also stop and report it through Tronque.
  r = s2.Trace(3.3, 148.9);
  EXPECT_TRUE(r.Tronque);

  // A pit, a huge flat area and a model of one triangle end by themselves.
  const std::vector<std::vector<Tri>> models = {
      GridModel(40, 400, [](double x, double y) { return std::hypot(x - 200, y - 200) / 10; }),
      GridModel(200, 2000, [](double, double) { return 10.0; }),
      {{{{0, 0, 0}, {100, 0, 10}, {0, 100, 5}}}}};
  for (const auto& m : models) {
    const TEcoulement f(Load(m));
    // The start lies on all three models; on the last one x + y is 77.7, inside the side x + y =
    // 100.
    const TTraceEcoulement t = f.Trace(33.3, 44.4);
    EXPECT_TRUE(t.Depart);
    EXPECT_FALSE(t.Tronque);
  }
}

// --- Flooded areas ------------------------------------------------------------------------

TEST(Inonde, AHeightOfZeroGivesTheContourThroughThePoint) {
  const TInonde f(Load(GridModel(40, 400, Hills, 0.25, 2)));
  const TInondation r = f.Inonde(123.4, 211.7, 0);
  ASSERT_TRUE(r.Trouve);
  // The water level is the ground altitude plus the height asked for, so a height of 0 gives the
  // ground itself, compared exactly.
  EXPECT_EQ(r.Niveau, r.Sol);
  ASSERT_FALSE(r.Lignes.empty());
  double nearest = 1e300;
  const TUnPoint3D p{123.4, 211.7, 0};
  for (const auto& l : r.Lignes) {
    for (std::int32_t i = 1; i < l.Count(); ++i) {
      EXPECT_EQ(l[i].z, r.Niveau);
      // Distance from p to the segment in plan.
      const double dx = l[i].x - l[i - 1].x, dy = l[i].y - l[i - 1].y;
      // Projects p on the segment and clamps the parameter to 0..1, so that beyond an end the
      // distance is taken to that end and not to the endless line.
      const double s = std::clamp(((p.x - l[i - 1].x) * dx + (p.y - l[i - 1].y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(l[i - 1].x + s * dx - p.x, l[i - 1].y + s * dy - p.y));
    }
  }
  EXPECT_LT(nearest, 1e-6);
}

TEST(Inonde, LevelsOffTheModelAndVerticesAtTheLevel) {
  const TInonde f(Load(GridModel(10, 100, Hills)));
  double lo = 0, hi = 0;
  f.Model().FindMinZMaxZ(lo, hi);
  // The levels are set 0.001 outside the range of altitudes, so no triangle can be cut.
  EXPECT_TRUE(f.LignesEau(hi + 0.001).empty());
  EXPECT_TRUE(f.LignesEau(lo - 0.001).empty());
  // Trouve must be true here: it speaks of the ground at the point, not of the lines. A height of
  // 1e6 finds the ground and still gives no line, as the level is far above the model.
  EXPECT_FALSE(f.Inonde(50, 50, 1e6).Trouve == false);
  EXPECT_TRUE(f.Inonde(50, 50, 1e6).Lignes.empty());
  EXPECT_FALSE(f.Inonde(-1, 50, 0).Trouve);

  TUnSegment s;
  TUnTriangle t;
  t.Pts = {TUnPoint3D{0, 0, 5}, TUnPoint3D{10, 0, 7}, TUnPoint3D{0, 10, 8}};
  // Touching the level at a single vertex gives no segment.
  EXPECT_FALSE(CoupeNiveauEau(t, 5, s));  // one vertex at the level, the others above
  t.Pts = {TUnPoint3D{0, 0, 5}, TUnPoint3D{10, 0, 5}, TUnPoint3D{0, 10, 2}};
  ASSERT_TRUE(CoupeNiveauEau(t, 5, s));  // two at the level, the third below: that edge
  EXPECT_TRUE(geometry::SameXY(s.pOrg, TUnPoint3D{0, 0, 0}, 1e-12));
  EXPECT_TRUE(geometry::SameXY(s.pFin, TUnPoint3D{10, 0, 0}, 1e-12));
  EXPECT_EQ(s.pOrg.z, 5);
}

TEST(Inonde, GroundAndCutsAreThoseOfThePlainScan) {
  const auto tris = GridModel(60, 300, Hills, 0.3, 11);
  const TInonde f(Load(tris));
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-5, 305);
  std::vector<std::pair<double, double>> picks;
  // The range goes 5 units past the model on every side, so some picks have no ground and both
  // searches must agree on that as well.
  for (int k = 0; k < 400; ++k) picks.emplace_back(u(rng), u(rng));
  // Vertices and edge midpoints belong to several triangles at once, which makes the choice of
  // triangle count, not only the altitude.
  for (const Tri& t : std::vector<Tri>(tris.begin(), tris.begin() + 200)) {
    picks.emplace_back(t[0][0], t[0][1]);                                    // vertices
    picks.emplace_back((t[0][0] + t[1][0]) / 2, (t[0][1] + t[1][1]) / 2);  // edges
  }
  for (const auto& [x, y] : picks) {
    double z1 = 0, z2 = 0;
    // The returned number is compared first. The altitudes are compared only when the plain scan
    // found a finite one, and then they must be equal to the last bit.
    ASSERT_EQ(f.Sol(x, y, z1), oracles::SolLiteral(f.Model(), x, y, z2)) << x << " " << y;
    if (!std::isinf(z2)) {
      EXPECT_EQ(z1, z2);
    }
  }
  std::vector<double> levels;
  for (int k = 0; k < 30; ++k) levels.push_back(93 + 0.5 * k);
  // Levels taken from vertices, equal to the last bit, bring out the cases with one or two corners
  // exactly at the level, which the regular levels from 93 to 107.5 are unlikely to meet.
  for (int k = 0; k < 50; ++k) levels.push_back(tris[static_cast<std::size_t>(k * 37)][1][2]);  // vertex altitudes
  for (double L : levels) {
    const TSegmentList a = f.Segments(L), b = oracles::SegmentsLiteral(f.Model(), L);
    ASSERT_EQ(a.Count(), b.Count()) << L;
    for (std::int32_t i = 0; i < a.Count(); ++i) {
      EXPECT_TRUE(geometry::IdenticalPoints(a[i].p1, b[i].p1) && geometry::IdenticalPoints(a[i].p2, b[i].p2));
    }
  }
}

TEST(Inonde, WaterLinesLieOnTheModelAndMatchTheContourCommand) {
  const TTriangleList model = Load(GridModel(150, 750, Hills, 0.3, 9));
  const TInonde f(model);
  rendering::TCourbesNiveau contours(model);
  // An interval of 1 puts contours at whole altitudes, which is why the three levels below are
  // whole numbers.
  contours.Calcul(1.0);
  for (double L : {96.0, 100.0, 104.0}) {
    const PolylineList lines = f.LignesEau(L);
    ASSERT_FALSE(lines.empty());
    double contourLength = 0;
    // Resultat holds the lines of all levels together, so those of level L are picked by the
    // altitude of their first point.
    for (const auto& l : contours.Resultat) {
      if (l.Count() > 0 && l[0].z == L) contourLength += Length2D(l);
    }
    EXPECT_NEAR(Length2D(lines), contourLength, 1e-9 * contourLength) << L;
    for (const auto& l : lines) {
      for (std::int32_t i = 0; i < l.Count(); i += 7) {
        EXPECT_EQ(l[i].z, L);
        double g = 0;
        ASSERT_GE(f.Sol(l[i].x, l[i].y, g), 0);
        EXPECT_TRUE(OnModel(f.Model(), l[i], 1e-9));
      }
    }
  }
}

// --- Intersection of two models ---------------------------------------------------------------

TTriangleList Plane(double x0, double x1, double y0, double y1, double z0, double a, double b) {
  const auto z = [&](double x, double y) { return z0 + a * x + b * y; };
  return Load({{{{x0, y0, z(x0, y0)}, {x1, y0, z(x1, y0)}, {x1, y1, z(x1, y1)}}},
               {{{x0, y0, z(x0, y0)}, {x1, y1, z(x1, y1)}, {x0, y1, z(x0, y1)}}}});
}

TEST(IntersectMNT, AHorizontalModelOverASlopeGivesThatLevelsContour) {
  TTriangleList slope = Load(GridModel(10, 100, [](double x, double) { return 0.5 * x; }));
  TTriangleList flat = Plane(-10, 110, -10, 110, 20.3, 0, 0);
  const PolylineList lines = IntersectionMNT(slope, flat);
  // 0.5 x = 20.3 gives x = 40.6. The flat model reaches 10 units further on every side, so the
  // length is set by the slope alone: 100, in one joined line.
  ASSERT_EQ(lines.size(), 1u);
  for (const auto& p : lines[0].Points()) {
    EXPECT_NEAR(p.x, 40.6, 1e-9);
    EXPECT_NEAR(p.z, 20.3, 1e-9);
  }
  EXPECT_NEAR(Length2D(lines[0]), 100, 1e-9);
}

TEST(IntersectMNT, TouchingSharedAndCoplanarTrianglesGiveNoLine) {
  const std::vector<std::pair<std::vector<Tri>, std::vector<Tri>>> cases = {
      // At a vertex only.
      {{{{{0, 0, 0}, {10, 0, 5}, {0, 10, 5}}}}, {{{{0, 0, 0}, {-10, 0, 5}, {0, -10, 5}}}}},
      // The same plan triangle, crossing in space: never compared.
      {{{{{0, 0, 0}, {10, 0, 10}, {0, 10, 0}}}}, {{{{0, 0, 5}, {10, 0, 5}, {0, 10, 5}}}}},
      // Coplanar.
      {{{{{0, 0, 3}, {10, 0, 3}, {0, 10, 3}}}}, {{{{2, 2, 3}, {12, 2, 3}, {2, 12, 3}}}}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    TTriangleList m1 = Load(cases[k].first), m2 = Load(cases[k].second);
    const PolylineList lines = IntersectionMNT(m1, m2);
    EXPECT_TRUE(lines.empty()) << "case " << k << ": " << lines.size() << " lines, first of "
                               << (lines.empty() ? 0 : lines[0].Count()) << " points";
  }
}

// A band along the line y = 0: for each stretch between two xs, a face pair
// north of the line (to yNorth) and one south of it (to ySouth), every
// vertex on the line shared by the faces of both sides.
std::vector<Tri> Band(const std::vector<double>& xs, double ySouth, double yNorth,
                      const std::function<double(double, double)>& z, bool north = true, bool south = true) {
  // Altitudes come from z(x, y), so faces that share a corner get the same altitude there. Each
  // stretch gives up to four faces, and leaving out north or south makes a model that ends on the
  // line.
  const auto P = [&](double x, double y) { return std::array<double, 3>{x, y, z(x, y)}; };
  std::vector<Tri> tris;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const double a = xs[i], b = xs[i + 1];
    if (north) {
      tris.push_back({P(a, 0), P(b, 0), P(b, yNorth)});
      tris.push_back({P(a, 0), P(b, yNorth), P(a, yNorth)});
    }
    if (south) {
      tris.push_back({P(a, 0), P(a, ySouth), P(b, ySouth)});
      tris.push_back({P(a, 0), P(b, ySouth), P(b, 0)});
    }
  }
  return tris;
}

std::vector<Tri> Level(double z) {
  // Two faces whose diagonal crosses the line y = 0 inside [0, 10].
  return {{{{-20, -25, z}, {30, -25, z}, {30, 30, z}}}, {{{-20, -25, z}, {30, 30, z}, {-20, 30, z}}}};
}

// Models that meet along a line cross there only where one passes from
// above the other to below it across the line; resting on each other along
// it, or meeting there in plan only, gives no line.
TEST(IntersectMNT, ModelsMeetingAlongALineGiveItOnlyWhereTheyCross) {
  const auto abs = [](double v) { return std::fabs(v); };
  // Both cover 0 to 10, but the second has an extra vertex at 4. Where a case uses both, the edges
  // on the line overlap without being equal, and the result must still be one line of 10.
  const std::vector<double> one{0, 10}, split{0, 4, 10};
  struct Case {
    const char* what;
    std::vector<Tri> m1, m2;
    double length;
  };
  // The expected length follows from the sign of the difference on each side of y = 0. For |y|
  // against 2 |y| the first is lower on both sides, giving 0; for |y| against 2 y it is higher to
  // the south and lower to the north, giving 10.
  const std::vector<Case> cases = {
      {"a face rising from the edge of a flat face beside it",
       {{{{0, 0, 0}, {10, 0, 0}, {5, 10, 10}}}},
       {{{{0, 0, 0}, {10, 0, 0}, {5, -10, 0}}}},
       0},
      {"a valley resting on a level along a shared edge", Band(one, -5, 5, [&](double, double y) { return abs(y); }),
       Band(split, -6, 6, [](double, double) { return 0.0; }), 0},
      {"a ridge under a level along a shared edge", Band(one, -5, 5, [&](double, double y) { return -abs(y); }),
       Band(split, -6, 6, [](double, double) { return 0.0; }), 0},
      {"a slope crossing a level at a shared edge", Band(one, -5, 5, [](double, double y) { return y; }),
       Band(split, -6, 6, [](double, double) { return 0.0; }), 10},
      {"a slope falling through a level at a shared edge", Band(one, -5, 5, [](double, double y) { return -y; }),
       Band(split, -6, 6, [](double, double) { return 0.0; }), 10},
      {"two slopes crossing at a rising shared edge", Band(one, -5, 5, [](double x, double y) { return 0.5 * x + y; }),
       Band(split, -6, 6, [](double x, double y) { return 0.5 * x - y; }), 10},
      {"two valleys one inside the other at a rising shared edge",
       Band(one, -5, 5, [&](double x, double y) { return 0.5 * x + abs(y); }),
       Band(split, -6, 6, [&](double x, double y) { return 0.5 * x + 2 * abs(y); }), 0},
      {"a valley crossed by a slope at a rising shared edge",
       Band(one, -5, 5, [&](double x, double y) { return 0.5 * x + abs(y); }),
       Band(split, -6, 6, [](double x, double y) { return 0.5 * x + 2 * y; }), 10},
      {"a level lying on an edge of a slope that crosses it",
       Band(split, -5, 5, [](double, double y) { return 20 + y; }), Level(20), 10},
      {"a level lying on a valley edge", Band(split, -5, 5, [&](double, double y) { return 20 + abs(y); }), Level(20),
       0},
      {"a level lying on a ridge edge", Band(split, -5, 5, [&](double, double y) { return 20 - abs(y); }), Level(20),
       0},
      {"a slope lying on a level along an edge of the slope's model 2", Level(20),
       Band(split, -5, 5, [](double, double y) { return 20 - y; }), 10},
      {"a valley of model 2 resting on a level", Level(20),
       Band(split, -5, 5, [&](double, double y) { return 20 + abs(y); }), 0},
      {"a slope that ends on a level",
       Band(
           split, -5, 5, [](double, double y) { return 20 + y; }, true, false),
       Level(20), 0},
      {"a slope passing through a level along no edge", Band(one, -5, 5, [](double, double y) { return 20 + y - 1; }),
       Level(20), 10},
  };
  // In the last case the models meet at y = 1, where 20 + y - 1 is 20, so the line runs through
  // the inside of faces and not along their edges.
  for (const Case& c : cases) {
    TTriangleList m1 = Load(c.m1), m2 = Load(c.m2);
    const PolylineList lines = IntersectionMNT(m1, m2);
    EXPECT_NEAR(Length2D(lines), c.length, 1e-9) << c.what;
    // The pieces on either side of a cut must come back joined, so a crossing counts as exactly
    // one line.
    EXPECT_EQ(lines.size(), c.length > 0 ? 1u : 0u) << c.what;
    for (const auto& l : lines) {
      for (const auto& p : l.Points()) EXPECT_TRUE(OnModel(m1, p, 1e-9) && OnModel(m2, p, 1e-9)) << c.what;
    }
  }
}

// A surface and its copy raised or lowered by columns: the columns left on
// the surface are lines where the two meet, crossed where the copy goes from
// above to below and only touched where it stays on one side.
TEST(IntersectMNT, OnAModelOfRealSizeOnlyTheColumnsWhereTheModelsCrossAreLines) {
  // One value per column, x = 0 to 100 by tens. The sign changes across x = 10 and x = 50, while
  // around 30, 70 and 90 it is the same on both sides, so those columns are only touched.
  const std::vector<double> offset{1, 0, -1, 0, -2, 0, 1, 0, 2, 0, 1};  // crossing at x = 10 and x = 50
  // The two sets of rows share only 0 and 100, so along a common column the vertices of one model
  // fall inside the edges of the other.
  const std::vector<double> rows{0, 7, 15, 31, 40, 52, 70, 81, 100}, otherRows{0, 12, 33, 47, 66, 90, 100};
  const auto columns = [](const std::vector<double>& ys,
                          const std::function<double(std::size_t, std::size_t, double, double)>& z) {
    std::vector<Tri> tris;
    for (std::size_t i = 0; i + 1 < 11; ++i) {
      for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        const auto P = [&](std::size_t a, std::size_t b) {
          const double x = 10.0 * static_cast<double>(a), y = ys[b];
          return std::array<double, 3>{x, y, z(a, b, x, y)};
        };
        // The diagonal turns from one cell to the next, so the faces do not all meet a column in
        // the same way.
        if ((i + j) % 2 == 0) {
          tris.push_back({P(i, j), P(i + 1, j), P(i + 1, j + 1)});
          tris.push_back({P(i, j), P(i + 1, j + 1), P(i, j + 1)});
        } else {
          tris.push_back({P(i, j), P(i + 1, j), P(i, j + 1)});
          tris.push_back({P(i + 1, j), P(i + 1, j + 1), P(i, j + 1)});
        }
      }
    }
    return tris;
  };
  const std::vector<std::function<double(double, double)>> bases = {
      [](double, double) { return 50.0; }, [](double x, double y) { return 50 + 0.01 * x + 0.02 * y; }};
  for (std::size_t k = 0; k < bases.size(); ++k) {
    const auto& base = bases[k];
    const std::vector<Tri> copy = columns(rows, [&](std::size_t i, std::size_t j, double x, double y) {
      // The factor grows from 1 on the first row to 3.4 on the ninth, so the copy is not parallel
      // to the surface. Where the offset is 0 the product stays 0 and the column stays on the
      // surface.
      return base(x, y) + offset[i] * (1 + 0.3 * static_cast<double>(j));
    });
    const std::vector<Tri> faces =
        columns(otherRows, [&](std::size_t, std::size_t, double x, double y) { return base(x, y); });
    const auto b = [&](double x, double y) { return std::array<double, 3>{x, y, base(x, y)}; };
    // The same surface as two large faces that stick out past the columns on every side, so each
    // column lies inside faces and not on edges.
    const std::vector<Tri> big = {{b(-5, -7), b(105, -7), b(105, 104)}, {b(-5, -7), b(105, 104), b(-5, 104)}};
    for (const auto& surface : {faces, big}) {
      for (bool swapped : {false, true}) {
        TTriangleList m1 = Load(swapped ? surface : copy), m2 = Load(swapped ? copy : surface);
        const PolylineList lines = IntersectionMNT(m1, m2);
        const std::string what = "base " + std::to_string(k) + (surface.size() == 2 ? ", two faces" : ", columns") +
                                 (swapped ? ", swapped" : "");
        EXPECT_EQ(lines.size(), 2u) << what;
        // Two columns of 100 each. Lengths are taken in plan, so the sloping base gives the same
        // figure as the level one.
        EXPECT_NEAR(Length2D(lines), 200, 1e-9) << what;
        for (const auto& l : lines) {
          for (const auto& p : l.Points()) {
            EXPECT_TRUE(std::fabs(p.x - 10) < 1e-9 || std::fabs(p.x - 50) < 1e-9) << what << ": x " << p.x;
            EXPECT_TRUE(OnModel(m1, p, 1e-9) && OnModel(m2, p, 1e-9)) << what;
          }
        }
      }
    }
  }
}

// Terraces on one lattice, the two models cut along opposite diagonals:
// shared edges, faces resting on each other and flat stretches everywhere.
// The lines must lie on both models and must not depend on which model is
// first, nor on turning both upside down.
TEST(IntersectMNT, TerracedModelsOnOneLatticeGiveTheSameLinesWhicheverWayTheyAreTaken) {
  std::mt19937 rng(17);
  // Only three altitudes for 15 by 15 vertices, so equal neighbours and equal heights in both
  // models are frequent.
  std::uniform_int_distribution<int> level(0, 2);
  const int n = 14;
  // The flag travels with the altitudes and chooses the diagonal in faces. Each call draws new
  // altitudes from the shared generator, so a and b differ.
  const auto lattice = [&](bool flip) {
    std::vector<std::vector<double>> z(n + 1, std::vector<double>(n + 1));
    for (auto& row : z) {
      for (double& v : row) v = level(rng);
    }
    return std::pair{flip, z};
  };
  const auto faces = [&](const std::pair<bool, std::vector<std::vector<double>>>& m, double sign) {
    const auto P = [&](int i, int j) {
      // A sign of -1 mirrors the altitudes and so exchanges above and below without moving
      // anything in plan.
      return std::array<double, 3>{static_cast<double>(i), static_cast<double>(j),
                                   sign * m.second[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]};
    };
    std::vector<Tri> tris;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (m.first) {
          tris.push_back({P(i, j), P(i + 1, j), P(i + 1, j + 1)});
          tris.push_back({P(i, j), P(i + 1, j + 1), P(i, j + 1)});
        } else {
          tris.push_back({P(i, j), P(i + 1, j), P(i, j + 1)});
          tris.push_back({P(i + 1, j), P(i + 1, j + 1), P(i, j + 1)});
        }
      }
    }
    return tris;
  };
  double total = 0;
  for (int round = 0; round < 5; ++round) {
    const auto a = lattice(false), b = lattice(true);
    const auto run = [&](const std::vector<Tri>& first, const std::vector<Tri>& second) {
      TTriangleList m1 = Load(first), m2 = Load(second);
      const PolylineList lines = IntersectionMNT(m1, m2);
      for (const auto& l : lines) {
        for (const auto& p : l.Points()) EXPECT_TRUE(OnModel(m1, p, 1e-9) && OnModel(m2, p, 1e-9)) << round;
      }
      return Length2D(lines);
    };
    const double forward = run(faces(a, 1), faces(b, 1));
    // Only total lengths are compared, so the lines may come out in another order or direction
    // when the models are exchanged or turned over.
    EXPECT_NEAR(run(faces(b, 1), faces(a, 1)), forward, 1e-9) << round;
    EXPECT_NEAR(run(faces(a, -1), faces(b, -1)), forward, 1e-9) << round;
    total += forward;
  }
  // Makes sure that the equal lengths above are not all zero.
  EXPECT_GT(total, 0);
}

TEST(IntersectMNT, ThePairScanFindsThePointsOfThePlainScan) {
  TTriangleList m1 = Load(GridModel(50, 500, Hills, 0.3, 4));
  TTriangleList m2 = Load(GridModel(
      37, 520, [](double x, double y) { return 98 + 0.01 * x + 6 * std::sin(y / 40); }, 0.3, 8));
  // Both lists are sorted before either scan is called, so the two scans go through the pairs in
  // the same order and their points can be compared by index.
  m1.SortByXY();
  m2.SortByXY();
  const TPointList a = CroisementsMNT(m1, m2), b = oracles::CroisementsMNTLiteral(m1, m2);
  ASSERT_GT(a.Count(), 100);
  ASSERT_EQ(a.Count(), b.Count());
  for (std::int32_t i = 0; i < a.Count(); ++i) EXPECT_TRUE(geometry::IdenticalPoints(a[i], b[i])) << i;
  // Faces that only touch in altitude (a shared corner altitude, a face
  // resting on a level) are still asked: the filter on altitudes must
  // leave the touching pairs to TriangleIntersection.
  for (double dz : {0.0, 1e-7, -1e-7}) {
    // The faces meet where 0.1 x = 20 + dz - 0.1 y, which for dz = 0 is x + y = 200. A dz of 1e-7
    // either way moves them just apart or just into each other.
    TTriangleList low = Load(GridModel(20, 200, [](double x, double) { return 0.1 * x; }, 0.2, 3));
    TTriangleList top = Load(GridModel(13, 210, [&](double, double y) { return 20.0 + dz - 0.1 * y; }, 0.2, 4));
    low.SortByXY();
    top.SortByXY();
    const TPointList c = CroisementsMNT(low, top), d = oracles::CroisementsMNTLiteral(low, top);
    ASSERT_EQ(c.Count(), d.Count()) << dz;
    for (std::int32_t i = 0; i < c.Count(); ++i) EXPECT_TRUE(geometry::IdenticalPoints(c[i], d[i]));
  }
}

TEST(IntersectMNT, LinesLieOnBothModelsAndMatchTheZeroContourOfTheDifference) {
  const double z0 = 99, a = 0.012, b = -0.004;
  const auto plane = [&](double x, double y) { return z0 + a * x + b * y; };
  const auto tris = GridModel(120, 600, Hills, 0.3, 6);
  TTriangleList m1 = Load(tris);
  // The plane reaches one unit past the grid on each side, so no part of the line is lost at the
  // border.
  TTriangleList m2 = Plane(-1, 601, -1, 601, z0, a, b);
  const PolylineList lines = IntersectionMNT(m1, m2);
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) {
    for (const auto& p : l.Points()) {
      EXPECT_TRUE(OnModel(m1, p, 1e-9));
      EXPECT_NEAR(p.z, plane(p.x, p.y), 1e-9);
    }
  }
  // The difference model over model 1's vertices is linear on every
  // triangle, so its zero contour is the crossing line.
  std::vector<Tri> diff = tris;
  for (Tri& t : diff) {
    // Subtracting the plane at each vertex leaves altitude 0 exactly where the two models meet, so
    // the water line at level 0 has the same course in plan.
    for (auto& p : t) p[2] -= plane(p[0], p[1]);
  }
  const TInonde d(Load(diff));
  const double expected = Length2D(d.LignesEau(0.0));
  // The tolerance is a millionth of the length, since the two results are added up from pieces
  // computed in different ways.
  EXPECT_NEAR(Length2D(lines), expected, 1e-6 * expected);
}

}  // namespace
