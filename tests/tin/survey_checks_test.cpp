// The check algorithms on their own: outline, model control,
// statistics, drawing verification, high and low points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "oracles/checks_literal.h"
#include "oracles/outline_dig_literal.h"
#include "platform/engine_error.h"
#include "tin/contour.h"
#include "tin/controlemnt.h"
#include "tin/pointshautbas.h"
#include "tin/statsmnt.h"
#include "tin/verifdessin.h"

using namespace vx;
using namespace vx::tin;
using geometry::TUnPoint3D;

namespace {

// Builds a point from its plan coordinates. The height defaults to 0 for tests that only look at
// the plan, and the two trailing members are zeroed.
TUnPoint3D P(double x, double y, double z = 0) { return TUnPoint3D{x, y, z, 0, 0}; }

// Scatters n points over a w by h rectangle whose low corner is (1000, 5000), so the algorithms
// also meet coordinates away from the origin. Heights cycle through 0 to 6. The generator is
// seeded by the caller, so a failing seed can be run again.
std::vector<TUnPoint3D> Cloud(unsigned seed, int n, double w, double h) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ux(0, w), uy(0, h);
  std::vector<TUnPoint3D> pts;
  for (int i = 0; i < n; ++i) pts.push_back(P(1000 + ux(rng), 5000 + uy(rng), i % 7));
  return pts;
}

// Proper crossings or a vertex on another edge, by brute force.
bool IsSimple(const std::vector<TUnPoint3D>& poly) {
  // The ring is closed, its last point repeating the first, so there is one edge fewer than
  // points. The subtraction is unsigned, so the ring must hold at least one point.
  const std::size_t n = poly.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      // Neighbouring edges are compared too, so this relies on SegmentsCross not counting a shared
      // end point as a crossing.
      if (geometry::SegmentsCross(poly[i], poly[i + 1], poly[j], poly[j + 1])) return false;
    }
  }
  // A ring may also touch itself at a vertex without two edges crossing, which a repeated (x, y)
  // gives away. The loop stops before the closing point, which would otherwise repeat the first
  // one in each ring.
  std::set<std::pair<double, double>> seen;
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen.insert({poly[i].x, poly[i].y}).second) return false;
  }
  return true;
}

// Tells whether p lies on one of the ring's edges, ends included. Digging turns cloud points into
// vertices, and an inside test alone gives no dependable answer for a point on the border.
bool OnBoundary(const std::vector<TUnPoint3D>& poly, const TUnPoint3D& p) {
  for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
    if (geometry::IsBetween(poly[i], poly[i + 1], p)) return true;
  }
  return false;
}

}  // namespace

// --- Outline ----------------------------------------------------------------------------

TEST(Outline, HullDropsSidePointsAndDuplicatesAndKeepsThemInside) {
  // A square with points on its sides, a duplicate corner and a centre point.
  const std::vector<TUnPoint3D> pts = {P(10, 10, 1), P(20, 10, 2), P(20, 20, 3), P(10, 20, 4), P(15, 10, 5),
                                       P(20, 15, 6), P(10, 10, 9), P(15, 15, 7), P(10.0000001, 20, 4)};
  const TContourState st = ContourConvexe(pts);
  const auto hull = HullInDrawing(st);
  // Four corners plus the closing point.
  ASSERT_EQ(hull.size(), 5u);
  EXPECT_EQ(hull.front().x, hull.back().x);
  std::set<std::pair<double, double>> corners;
  for (std::size_t i = 0; i + 1 < hull.size(); ++i) corners.insert({hull[i].x, hull[i].y});
  EXPECT_EQ(corners, (std::set<std::pair<double, double>>{{10, 10}, {20, 10}, {20, 20}, {10, 20}}));
  EXPECT_DOUBLE_EQ(HullLongestEdge(st), 10.0);
  // The side points are inner points, which digging may use.
  EXPECT_EQ(st.inner.size(), 3u);
  // The sides are 10 long, above the limit of 6, so they qualify for digging. The point (15, 10)
  // would split the bottom side into two pieces of 5, both under the limit.
  const TContourCreuse dug = ContourCreuse(st, 6.0);
  bool usesSide = false;
  for (const auto& p : dug.polygon) usesSide |= (p.x == 15 && p.y == 10) || (p.x == 20 && p.y == 15);
  EXPECT_TRUE(usesSide);
}

// The limit is inclusive: an edge exactly as long as the limit is not dug. Passing the hull's own
// longest edge therefore has to give the hull back point for point, and the longest edge reported
// has to be the same figure.
TEST(Outline, ALengthAtTheLongestEdgeReturnsTheHull) {
  const auto pts = Cloud(3, 400, 100, 60);
  const TContourState st = ContourConvexe(pts);
  const TContourCreuse r = ContourCreuse(st, HullLongestEdge(st));
  const auto hull = HullInDrawing(st);
  ASSERT_EQ(r.polygon.size(), hull.size());
  for (std::size_t i = 0; i < hull.size(); ++i) {
    EXPECT_EQ(r.polygon[i].x, hull[i].x);
    EXPECT_EQ(r.polygon[i].y, hull[i].y);
  }
  EXPECT_DOUBLE_EQ(r.longest, HullLongestEdge(st));
}

// Twelve runs, three clouds by four limits, from 0, which digs as far as the rules allow, to 25,
// which touches only long edges. Each result is compared with the literal form vertex by vertex,
// so the order and the starting vertex must agree, not just the shape.
TEST(Outline, DiggingMatchesTheLiteralFormAndStaysASimplePolygonAroundEveryPoint) {
  for (unsigned seed : {1u, 2u, 7u}) {
    for (double L : {0.0, 2.0, 8.0, 25.0}) {
      const auto pts = Cloud(seed, 600, 120, 50);
      const TContourState st = ContourConvexe(pts);
      const TContourCreuse fast = ContourCreuse(st, L);
      const auto lit = oracles::OutlineDigLiteral(st, L);
      // Stops the test on a different count, because the loop below indexes both rings with the
      // same i.
      ASSERT_EQ(fast.polygon.size(), lit.polygon.size()) << seed << " " << L;
      for (std::size_t i = 0; i < lit.polygon.size(); ++i) {
        ASSERT_EQ(fast.polygon[i].x, lit.polygon[i].x);
        ASSERT_EQ(fast.polygon[i].y, lit.polygon[i].y);
      }
      EXPECT_EQ(fast.valid, lit.valid);
      EXPECT_EQ(fast.longest, lit.longest);
      ASSERT_TRUE(IsSimple(fast.polygon)) << seed << " " << L;
      // Digging may move the border inwards but may not leave a point outside. Points that became
      // vertices are accepted through OnBoundary.
      for (const auto& p : pts) {
        EXPECT_TRUE(geometry::PointInPolygon(p.x, p.y, fast.polygon) || OnBoundary(fast.polygon, p));
      }
      if (L == 0.0) {
        // Without this a digging that did nothing at limit 0 could still pass the checks for
        // simplicity and containment.
        EXPECT_GT(fast.polygon.size(), HullInDrawing(st).size() * 3);
      }
    }
  }
}

TEST(Outline, DegenerateSetsAndLengthsAreRefused) {
  // Three points but only two distinct ones, so the count has to be taken after duplicates are
  // dropped.
  EXPECT_THROW(ContourConvexe(std::vector<TUnPoint3D>{P(0, 0), P(1, 1), P(0, 0)}), EngineError);
  // Points in a line enclose no area. The next case repeats this on a diagonal, so a test for
  // equal x or equal y would not be enough.
  EXPECT_THROW(ContourConvexe(std::vector<TUnPoint3D>{P(0, 0), P(1, 0), P(2, 0), P(3, 0)}), EngineError);
  EXPECT_THROW(ContourConvexe(std::vector<TUnPoint3D>{P(0, 0), P(1, 1), P(2, 2)}), EngineError);
  EXPECT_THROW(ContourConvexe(std::vector<TUnPoint3D>{P(0, 0), P(1, 0), P(NAN, 2)}), EngineError);
  const TContourState st = ContourConvexe(std::vector<TUnPoint3D>{P(0, 0), P(1, 0), P(0, 1)});
  // NaN compares false with everything, so a check written only as "less than zero" would let it
  // through. That is why it is tested apart from -1.
  EXPECT_THROW(ContourCreuse(st, NAN), EngineError);
  EXPECT_THROW(ContourCreuse(st, -1), EngineError);
  // A triangle without inner points: nothing to dig with.
  EXPECT_EQ(ContourCreuse(st, 0.0).polygon.size(), 4u);
  // A state that ContourConvexe never filled has no hull to start from.
  EXPECT_THROW(ContourCreuse(TContourState{}, 1.0), EngineError);
}

// A cloud far taller than wide (found by the fuzzer: 14 points 28 km wide
// and 1e285 tall): the digging's search grid once had cells so small that
// a segment's search never ended. It ends, as the literal form does.
TEST(Outline, ACloudFarTallerThanWideIsDugToTheEnd) {
  const std::vector<TUnPoint3D> pts{
      P(-1.25e-05, 0, 15250), P(1.17e-05, 0), P(2, 0), P(6, 0), P(12.5, 0), P(14.25, 0), P(21.5, 0),
      P(23.25, 0), P(4500, 0), P(6750, 0), P(11500, 0), P(19750, 0), P(23500, -2.3454885947591522e+145),
      P(28000, 3.2594267367617993e+285)};
  const TContourState st = ContourConvexe(pts);
  const TContourCreuse dug = ContourCreuse(st, 0.0);
  // A closed ring needs at least a triangle and its closing point. This also makes front() and
  // back() valid below.
  ASSERT_GE(dug.polygon.size(), 4u);
  EXPECT_TRUE(dug.polygon.front().x == dug.polygon.back().x && dug.polygon.front().y == dug.polygon.back().y);
  // Digging only picks among the points it was given and computes no new ones, so each vertex must
  // equal an input point exactly, even at heights near 1e285.
  for (const TUnPoint3D& q : dug.polygon) {
    bool given = false;
    for (const TUnPoint3D& p : pts) given = given || (p.x == q.x && p.y == q.y);
    EXPECT_TRUE(given) << q.x << " " << q.y;
  }
  const auto lit = oracles::OutlineDigLiteral(st, 0.0);
  ASSERT_EQ(dug.polygon.size(), lit.polygon.size());
  for (std::size_t i = 0; i < lit.polygon.size(); ++i) {
    EXPECT_EQ(dug.polygon[i].x, lit.polygon[i].x);
    EXPECT_EQ(dug.polygon[i].y, lit.polygon[i].y);
  }
  EXPECT_EQ(dug.valid, lit.valid);
}

// The digging's search grid over extents a survey never has (found by the
// fuzzer: products that overflow or underflow, an infinite side): a few
// cells, never a grid of a million by a million.
TEST(Outline, TheSearchGridStaysSmallWhateverTheExtent) {
  // The pairs cover an ordinary extent, products that overflow (1e200 by 1e200) or underflow
  // (1e-200 by 1e-200), extreme ratios, infinite sides, a single spot and a flat line.
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> extents[] = {{100, 80},      {1e200, 1e200}, {1e-200, 1e-200}, {1e300, 1e-300},
                                               {28000, 3e285}, {inf, 1},       {inf, inf},       {0, 0},
                                               {1e6, 0}};
  for (const auto& [dx, dy] : extents) {
    std::vector<TUnPoint3D> pts;
    // Fourteen points along the falling diagonal, from (0, dy) to (dx, 0). With an infinite side,
    // infinity times 0 is NaN, so the end points carry NaN coordinates and the grid has to place
    // those in a cell as well.
    for (int k = 0; k < 14; ++k) pts.push_back(P(dx * k / 13, dy * (13 - k) / 13));
    TUneGrille grid;
    grid.Init(pts, dx, dy);
    EXPECT_GT(grid.Cellsize, 0.0) << dx << " x " << dy;
    EXPECT_GE(grid.NbCellsX, 1);
    EXPECT_GE(grid.NbCellsY, 1);
    // The product is taken in double because two large cell counts could overflow an int and slip
    // under the bound.
    EXPECT_LE(static_cast<double>(grid.NbCellsX) * grid.NbCellsY, 1e6 + 2) << dx << " x " << dy;
    std::vector<TUnPoint3D> found;
    // A box without limits has to return each point exactly once, NaN coordinates included. The
    // count catches both a point lost in the cells and one returned twice.
    grid.RangePoints(geometry::TUneBBox{P(-inf, -inf), P(inf, inf)}, found);
    EXPECT_EQ(found.size(), pts.size()) << dx << " x " << dy;
    EXPECT_TRUE(grid.AllVisited());
  }
}

// --- Model control ----------------------------------------------------------------------

namespace {

// Builds a model from variant arrays: nine doubles per face and one handle per face, "H0", "H1"
// and so on in the order given. The list is then sorted, so m[i] need not be face i. Tests name
// faces by handle for that reason.
geometry::TTriangleList Model(const std::vector<std::array<TUnPoint3D, 3>>& faces) {
  std::vector<double> flat;
  std::vector<platform::Variant> handles;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (const auto& p : faces[i]) flat.insert(flat.end(), {p.x, p.y, p.z});
    handles.emplace_back("H" + std::to_string(i));
  }
  geometry::TTriangleList m(geometry::CompareTrianglesXY);
  m.LoadFromVar(platform::MakeDoubleArray(flat), true, platform::MakeVarArray(handles));
  m.SortByXY();
  return m;
}

}  // namespace

TEST(ModelControl, CoincidingAndOverlappingFacesOncePerPartnerAndSharedEdgesNot) {
  TControleOptions o;
  o.superpose = true;
  // H0 and H1 are the same face; H2 shares an edge with H0; H3 is large and
  // overlaps H0, H1 and H2 (it starts first in x, so it is the one listed).
  const auto m = Model({{P(0, 0), P(10, 0), P(0, 10)},
                        {P(0, 0), P(10, 0), P(0, 10)},
                        {P(10, 0), P(10, 10), P(0, 10)},
                        {P(-1, 4), P(12, 4), P(5, 6)}});
  const TControleResult r = ControleMNT(m, o);
  // A coinciding pair gives one entry, not one for each of its two faces, and it is not listed
  // again among the overlaps.
  EXPECT_EQ(r.coinciding.size(), 1u);
  // One entry per partner: H3 against H0, H1 and H2.
  EXPECT_EQ(std::count(r.overlapping.begin(), r.overlapping.end(), "H3"), 3);
  EXPECT_EQ(r.overlapping.size(), 3u);
  // Only superpose is switched on, so the area and slope groups stay empty whatever the faces look
  // like.
  EXPECT_TRUE(r.small.empty());
  EXPECT_TRUE(r.steep.empty());
  // H3 sorts first, so positions 1 and 2 hold two of the other three faces. Those coincide or
  // share an edge, and neither counts as an overlap.
  EXPECT_FALSE(TrianglesOverlap(m[1], m[2]));
}

TEST(ModelControl, AVerticalFaceIsSteepAndSmallAndAFaceMayBeInSeveralGroups) {
  TControleOptions o;
  o.surfmin = true;
  o.surfminval = 1.0;
  o.pentemax = true;
  o.pentemaxval = 10.0;  // a ratio: 1000 %
  o.superpose = true;
  // H0 stands upright on y = 0. Its area in space is 5 x 9 / 2 = 22.5, but its plan area is 0, so
  // it is small only because the minimum applies to the plan. The two other faces climb 50 over 1
  // in y, well past the limit of 10.
  const auto m = Model({{P(0, 0, 0), P(5, 0, 0), P(5, 0, 9)}, {P(20, 0, 0), P(21, 0, 0), P(20, 1, 50)},
                        {P(20, 0, 0), P(21, 0, 0), P(20, 1, 50)}});
  const TControleResult r = ControleMNT(m, o);
  EXPECT_EQ(std::count(r.steep.begin(), r.steep.end(), "H0"), 1);
  EXPECT_EQ(std::count(r.small.begin(), r.small.end(), "H0"), 1);
  // H1 and H2 (area 0.5, slope about 70) are small, steep, and one coincides.
  EXPECT_EQ(r.small.size(), 3u);
  EXPECT_EQ(r.steep.size(), 3u);
  EXPECT_EQ(r.coinciding.size(), 1u);
}

// Compares the scan with a plain count over all 44850 pairs of 300 faces. The faces are at most 4
// away from their first corner in x and y, so most pairs are far apart and a scan that stops too
// early would miss some of the rest.
TEST(ModelControl, PairScanFindsWhatEveryPairFindsOnARandomSoup) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 100), d(-4, 4);
  std::vector<std::array<TUnPoint3D, 3>> faces;
  for (int i = 0; i < 300; ++i) {
    const double x = u(rng), y = u(rng);
    faces.push_back({P(x, y), P(x + d(rng), y + d(rng)), P(x + d(rng), y + d(rng))});
  }
  const auto m = Model(faces);
  TControleOptions o;
  o.superpose = true;
  std::size_t pairs = 0;
  for (int i = 0; i < m.Count(); ++i) {
    // Coinciding pairs are left out, because ControleMNT reports them in their own group.
    for (int j = i + 1; j < m.Count(); ++j) pairs += !geometry::SameTriangle(m[i], m[j]) && TrianglesOverlap(m[i], m[j]);
  }
  EXPECT_EQ(ControleMNT(m, o).overlapping.size(), pairs);
  // Guards against a soup without overlaps, where 0 equal to 0 would prove nothing.
  EXPECT_GT(pairs, 0u);
}

// --- Statistics -------------------------------------------------------------------------

TEST(Statistics, FiguresReportAndAVerticalFace) {
  const auto m = Model({{P(0, 0, 1), P(10, 0, 2), P(0, 10, 4)}, {P(20, 0, 0), P(25, 0, 0), P(25, 0, 3)}});
  // Refilled face by face from the sorted model, so faces[0] below is the sloping face at x = 0
  // and faces[1] the upright one at x = 20.
  geometry::TTriangleList inOrder(geometry::CompareTrianglesXY);
  for (const auto& t : m.Items()) inOrder.Add(t);
  const TStatsMNT s = StatsDuMNT(inOrder);
  EXPECT_EQ(s.count, 2);
  EXPECT_DOUBLE_EQ(s.area2d, 50.0);
  // The volume is measured above the face's own lowest corner, not above the model's zmin. Heights
  // 1, 2 and 4 become 0, 1 and 3, and 50 x 4 / 3 gives 66.667. Measured from zmin = 0 it would be
  // 50 x 7 / 3.
  EXPECT_DOUBLE_EQ(s.faces[0].volume, 50.0 * (0 + 1 + 3) / 3.0);
  EXPECT_EQ(s.faces[1].area2d, 0.0);
  EXPECT_EQ(s.faces[1].volume, 0.0);
  // The upright face still has an area in space, 5 x 3 / 2, while its plan area and volume are 0.
  EXPECT_DOUBLE_EQ(s.faces[1].area3d, 7.5);
  EXPECT_DOUBLE_EQ(s.xmax, 25.0);
  EXPECT_DOUBLE_EQ(s.zmin, 0.0);
  EXPECT_DOUBLE_EQ(s.zmax, 4.0);
  // Short labels keep the expected lines readable and show which text goes to which line.
  const TStatsTexts t{"T", "D: ", "N: ", "L: ", "H: ", "Z1: ", "Z2: ", "A: ", "S: ", "V: ", "F"};
  const auto lines = StatsReportLines(s, t, "plan");
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], std::string(94, '='));
  EXPECT_EQ(lines[3], "D: plan.Dwg");
  EXPECT_EQ(lines[5], "N: 2");
  EXPECT_EQ(lines[6], "L: 0.000,0.000");
  EXPECT_EQ(lines[12], "V: 66.667");
  // "%10d", then "%15.3f" three times, six spaces and the centre.
  EXPECT_EQ(lines[17].substr(0, 25), "         1         50.000");
  // The face rises 0.1 per unit in x and 0.3 in y, so its area in space is 50 x sqrt(1 + 0.01 +
  // 0.09) = 52.440.
  EXPECT_EQ(lines[17].substr(25, 15), "         52.440");
  EXPECT_EQ(lines[17].substr(40), "         66.667      3.333,3.333,2.333");
  EXPECT_EQ(lines[18].substr(0, 25), "         2          0.000");
  EXPECT_EQ(lines[19], std::string(94, '='));
  // An empty model keeps the starting extents, with the minimum above the maximum, and sums of 0.
  // Code that uses the extents has to look at the count first.
  const TStatsMNT none = StatsDuMNT(geometry::TTriangleList(geometry::CompareTrianglesXY));
  EXPECT_EQ(none.xmin, 1e99);
  EXPECT_EQ(none.zmax, -1e99);
  EXPECT_EQ(none.area3d, 0.0);
}

// --- Drawing verification ---------------------------------------------------------------

TEST(Verification, SuperposedPointsKeepTheLowestOrTheHighest) {
  // 0, 1 and 2 within 0.5 of point 0; 3 is within 0.5 of 2 only: keeping
  // the lowest discards 2, which then starts no group, so 3 stays; keeping
  // the highest keeps 2, whose own group then discards 3. 4 is far.
  const std::vector<TUnPoint3D> pts = {P(0, 0, 5), P(0.1, 0, 3), P(0.3, 0.1, 8), P(0.75, 0.1, 1), P(9, 9, 0)};
  // The answer holds one flag per point, 1 for kept and 0 for discarded. Point 1 has the lowest
  // height, 3, of the first group.
  EXPECT_EQ(PointsSuperposes(pts, 0.5, true), (std::vector<std::int32_t>{0, 1, 0, 1, 1}));
  EXPECT_EQ(PointsSuperposes(pts, 0.5, false), (std::vector<std::int32_t>{0, 0, 1, 0, 1}));
  // Received out of x order, the same points give the same answers.
  const std::vector<TUnPoint3D> shuffled = {pts[4], pts[2], pts[0], pts[3], pts[1]};
  // The flags follow the order in which the points were received, not an internal sorted order.
  // Here they stand for points 4, 2, 0, 3 and 1.
  EXPECT_EQ(PointsSuperposes(shuffled, 0.5, true), (std::vector<std::int32_t>{1, 0, 0, 1, 1}));
  EXPECT_THROW(PointsSuperposes(pts, NAN, true), EngineError);
}

// Two copies of a line with two segments give two overlaps. The corners where the copies meet must
// not be reported as crossings on top of that.
TEST(Verification, IdenticalPolylinesOverlapOncePerSegmentAndDoNotCross) {
  TVerifPolylignes v;
  const std::vector<TUnPoint3D> line = {P(0, 0, 1), P(10, 0, 2), P(10, 10, 3)};
  v.AjoutePolyligne(line, false);
  v.AjoutePolyligne(line, false);
  const auto r = v.ControlePolylignes();
  EXPECT_EQ(r.overlaps.size(), 2u);
  EXPECT_TRUE(r.crossings.empty());
}

TEST(Verification, CrossingsTakeTheAltitudeOfTheFirstSegmentAndSharedVerticesAreNone) {
  TVerifPolylignes v;
  v.AjoutePolyligne(std::vector<TUnPoint3D>{P(0, 0, 0), P(10, 10, 10)}, false);
  v.AjoutePolyligne(std::vector<TUnPoint3D>{P(2, 8, 50), P(8, 2, 50)}, false);
  // Shares the vertex (10, 10) with the first line only.
  v.AjoutePolyligne(std::vector<TUnPoint3D>{P(10, 10, 10), P(20, 0, 0)}, false);
  const auto r = v.ControlePolylignes();
  ASSERT_EQ(r.crossings.size(), 1u);
  EXPECT_DOUBLE_EQ(r.crossings[0].x, 5.0);
  // At (5, 5) the first line is at height 5 and the second at 50. The result takes the height of
  // the line added first, without averaging.
  EXPECT_DOUBLE_EQ(r.crossings[0].z, 5.0);
  EXPECT_TRUE(r.overlaps.empty());
}

TEST(Verification, AClosedPolylineEndingOnItsStartGetsAZeroLengthSegment) {
  TVerifPolylignes v;
  v.AjoutePolyligne(std::vector<TUnPoint3D>{P(0, 0), P(5, 0), P(0, 5), P(0, 0)}, true);
  // Three segments between the four points, plus the closing one from the last point to the first.
  // Both lie at (0, 0), and the segment is still counted.
  EXPECT_EQ(v.SegmentCount(), 4u);
  TVerifPolylignes open;
  open.AjoutePolyligne(std::vector<TUnPoint3D>{P(0, 0), P(5, 0), P(0, 5)}, true);
  // This one is closed as well, despite its name: two segments plus a closing one of real length.
  EXPECT_EQ(open.SegmentCount(), 3u);
}

// --- High and low points ----------------------------------------------------------------

namespace {

// Flattens the faces into the form PointsHB takes, three consecutive corners per face. Corners
// shared by several faces are repeated, and PointsHB has to bring them together by position.
std::vector<TUnPoint3D> Corners(const std::vector<std::array<TUnPoint3D, 3>>& faces) {
  std::vector<TUnPoint3D> c;
  for (const auto& f : faces) c.insert(c.end(), f.begin(), f.end());
  return c;
}

}  // namespace

TEST(HighLow, ASingleFaceAndAMixedPoint) {
  // With one face each corner has the two others as neighbours: 5 is above both, 1 below both, and
  // 3 lies between and is in neither list.
  const auto one = PointsHB(Corners({{P(0, 0, 1), P(1, 0, 5), P(0, 1, 3)}}), false);
  ASSERT_EQ(one.hauts.size(), 1u);
  EXPECT_EQ(one.hauts[0].z, 5);
  ASSERT_EQ(one.bas.size(), 1u);
  EXPECT_EQ(one.bas[0].z, 1);
  // The centre (5) is above (0, 0) and (1, 0) but below (0, 1) and (1, 1).
  const auto mixed = PointsHB(Corners({{P(0.5, 0.5, 5), P(0, 0, 0), P(1, 0, 0)},
                                       {P(0.5, 0.5, 5), P(0, 1, 9), P(1, 1, 9)}}),
                              false);
  // A point is high or low only when its neighbours from all its faces agree. Looking at one face
  // at a time would list the centre twice, as high for the first and low for the second.
  for (const auto& p : mixed.hauts) EXPECT_FALSE(p.x == 0.5 && p.y == 0.5);
  for (const auto& p : mixed.bas) EXPECT_FALSE(p.x == 0.5 && p.y == 0.5);
}

TEST(HighLow, AFlatAreaAtTheTopGivesNoPitsInEitherMode) {
  // A plateau at 10 around a pit at 2 and a summit at 12, on a 3x3 grid.
  std::vector<std::array<TUnPoint3D, 3>> faces;
  // The corners (2, 0) and (0, 2) only have neighbours at 10, so they are higher or lower than
  // none. They are the ones a loose comparison would list wrongly.
  auto z = [](int i, int j) { return (i == 1 && j == 1) ? 2.0 : (i == 2 && j == 2) ? 12.0 : 10.0; };
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      faces.push_back({P(i, j, z(i, j)), P(i + 1, j, z(i + 1, j)), P(i + 1, j + 1, z(i + 1, j + 1))});
      faces.push_back({P(i, j, z(i, j)), P(i + 1, j + 1, z(i + 1, j + 1)), P(i, j + 1, z(i, j + 1))});
    }
  }
  // The model has a single pit and a single summit, so both modes must give the same answer.
  for (bool minMax : {false, true}) {
    const auto r = PointsHB(Corners(faces), minMax);
    ASSERT_EQ(r.bas.size(), 1u) << minMax;
    EXPECT_EQ(r.bas[0].z, 2.0);
    ASSERT_EQ(r.hauts.size(), 1u);
    EXPECT_EQ(r.hauts[0].z, 12.0);
  }
  // Only the extremes with minmaxonly: a local summit at 11 below the top.
  faces.push_back({P(5, 5, 11), P(6, 5, 3), P(5, 6, 4)});
  EXPECT_EQ(PointsHB(Corners(faces), false).hauts.size(), 2u);
  EXPECT_EQ(PointsHB(Corners(faces), true).hauts.size(), 1u);
}

// --- The cell-assisted scans against their literal forms --------------------------------

namespace {

// Exact comparison, position by position: the fast scans must return the same points in the same
// order as the literal forms, without a tolerance.
bool SamePoints(const std::vector<TUnPoint3D>& a, const std::vector<TUnPoint3D>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  }
  return true;
}

}  // namespace

TEST(ScansAgainstLiteral, ModelControlOnAGridModelWithLongStripsAndRepeatedFaces) {
  // A 60 x 60 grid: every strip in x holds 120 faces, more than a short
  // run, so the cells answer; one face in 7 repeated and one in 11 moved.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> j(-0.2, 0.2);
  std::vector<std::array<TUnPoint3D, 3>> faces;
  for (int a = 0; a < 60; ++a) {
    for (int b = 0; b < 60; ++b) {
      faces.push_back({P(a, b, j(rng)), P(a + 1, b, j(rng)), P(a + 1, b + 1, 5)});
      faces.push_back({P(a, b, 1), P(a + 1, b + 1, 2), P(a, b + 1, 3)});
      // Copies the first triangle of the cell, random heights included. Nine of the 60 values of b
      // qualify, which makes 540 repeats and explains the bound of 400 below.
      if (b % 7 == 0) faces.push_back(faces[faces.size() - 2]);
      if (b % 11 == 0) faces.push_back({P(a + 0.3, b, 0), P(a + 1.3, b + 0.5, 0), P(a + 0.3, b + 1, 0)});
    }
  }
  const auto m = Model(faces);
  TControleOptions o;
  o.superpose = o.surfmin = o.pentemax = true;
  // The faces all have a plan area of 0.5, right on the limit, so both forms have to treat the
  // limit alike, down to the rounding.
  o.surfminval = 0.5;
  // Splits the faces: the first triangle of a cell climbs about 5 per unit and is steep, while the
  // second has a slope of sqrt(1 + 4), about 2.2, and is not.
  o.pentemaxval = 4.0;
  const auto fast = ControleMNT(m, o);
  const auto lit = oracles::ControleLiteral(m, o);
  EXPECT_EQ(fast.coinciding, lit.coinciding);
  EXPECT_EQ(fast.overlapping, lit.overlapping);
  EXPECT_EQ(fast.small, lit.small);
  EXPECT_EQ(fast.steep, lit.steep);
  EXPECT_GT(lit.coinciding.size(), 400u);
  EXPECT_GT(lit.overlapping.size(), 300u);
}

TEST(ScansAgainstLiteral, SuperposedPointsInClustersAndTies) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 200), d(-0.3, 0.3), z(0, 10);
  std::vector<TUnPoint3D> pts;
  for (int c = 0; c < 3000; ++c) {
    const double x = u(rng), y = u(rng);
    const int k = 1 + c % 4;
    // Clusters of one to four points within 0.3 of their centre in x and y. Rounding the heights
    // down to whole numbers produces ties for the lowest and the highest, so the rule for equal
    // heights is compared too.
    for (int i = 0; i < k; ++i) pts.push_back(P(x + d(rng), y + d(rng), std::floor(z(rng))));
  }
  for (int i = 0; i < 200; ++i) pts.push_back(P(50, i * 0.2, i % 3));  // a column of equal x
  // Sorted by x only. Being stable, the sort keeps points of equal x in the order they were added,
  // so the column at x = 50 stays in order of y.
  std::stable_sort(pts.begin(), pts.end(), [](const TUnPoint3D& a, const TUnPoint3D& b) { return a.x < b.x; });
  // In the column the points are 0.2 apart: 0.05 joins none of them, 0.25 joins direct neighbours
  // and 0.6 reaches further, so groups run into each other.
  for (double r : {0.05, 0.25, 0.6}) {
    for (bool low : {true, false}) {
      EXPECT_EQ(PointsSuperposes(pts, r, low), oracles::SuperposesLiteral(pts, r, low)) << r << low;
    }
  }
}

TEST(ScansAgainstLiteral, PolylineOverlapsAndCrossingsOnRandomWalksAndCopies) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(0, 60), step(-6, 6);
  TVerifPolylignes v;
  std::vector<geometry::TUnSegment> segments;
  // Feeds each line to the checker and, cut into segments, to the flat list for the literal form.
  // Both must see the same segments in the same order, because the results are compared in order.
  auto add = [&](const std::vector<TUnPoint3D>& line, bool closed) {
    v.AjoutePolyligne(line, closed);
    TVerifPolylignes one;
    std::vector<TUnPoint3D> pts = line;
    // Repeats the closing segment that AjoutePolyligne adds for a closed line.
    if (closed) pts.push_back(pts.front());
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      geometry::TUnSegment s;
      s.p1 = pts[i];
      s.p2 = pts[i + 1];
      // Has to come after both ends are set, since it prepares the segment from them.
      geometry::InitSegment(s);
      segments.push_back(s);
    }
  };
  for (int l = 0; l < 120; ++l) {
    std::vector<TUnPoint3D> line{P(u(rng), u(rng), 100)};
    for (int i = 0; i < 20; ++i) line.push_back(P(line.back().x + step(rng), line.back().y + step(rng), 100 + i));
    add(line, l % 5 == 0);
    // Thirty of the 120 walks are copied, with 20 segments each. These 600 overlaps carry the
    // bound of 500 below.
    if (l % 4 == 0) add(line, false);  // a copy: every segment overlaps
    // A lone copy of the walk's third segment, so that an overlap also occurs between lines of
    // different length.
    if (l % 6 == 0) add({line[2], line[3]}, false);
  }
  // Long horizontal lines across everything, so that the runs in x are long.
  for (int i = 0; i < 30; ++i) add({P(-5, i * 2.0 + 0.5, 1), P(65, i * 2.0 + 0.7, 2)}, false);
  const auto fast = v.ControlePolylignes();
  const auto lit = oracles::PolylignesLiteral(segments);
  EXPECT_TRUE(SamePoints(fast.overlaps, lit.overlaps));
  EXPECT_TRUE(SamePoints(fast.crossings, lit.crossings));
  EXPECT_GT(lit.overlaps.size(), 500u);
  EXPECT_GT(lit.crossings.size(), 1000u);
}
