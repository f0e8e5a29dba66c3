/*
 * Checks contour lines cut from a triangle model, from the host's steps down to single triangles
 * and polylines. The fixture tests start a run, then step 181 takes an interval from AXData and
 * leaves the number of lines in resultat, step 182 hands out one line at a time through AXPoints,
 * and step 183 ends the run. The run remembers the levels it has done, so the order of the
 * intervals in a test matters. Other tests call the cutting, smoothing and simplifying functions
 * directly. The last ones compare TCourbesNiveau with a literal walk, bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "contour_support.h"
#include "host/main_unit.h"
#include "host/session.h"
#include "oracles/contour_literal.h"
#include "platform/engine_error.h"
#include "rendering/courbesniveau_steps.h"
#include "support/temp_store.h"

using namespace vx;
using namespace vx::rendering;
using namespace vx::rendering::fixtures;
using geometry::TUnPoint3D;

namespace {

class ContourSteps : public ::testing::Test {
 protected:
  // The session and the current run are reached through global functions, so both are cleared on
  // either side of a test. Otherwise levels done by one test could be missing from the lines of
  // the next.
  void SetUp() override {
    host::ResetSession();
    LibereCourbes();
  }
  void TearDown() override {
    LibereCourbes();
    host::ResetSession();
  }
  test::TempStore store_;
};

// z rises linearly with x from low (x = 0) to high (x = 10).
std::vector<Tri> Ramp(double low, double high) {
  // One cell of side 10, so x is 0 or 10 at its corners and the model's lowest and highest
  // altitudes are exactly low and high.
  return GridModel(1, 10, [=](double x, double) { return low + (high - low) * x / 10; });
}

// Both ends are included. The exceptions stand for levels that an earlier interval has already
// done: 13 to 37 without 15, 20, 25, 30 and 35 leaves 20 values.
std::vector<double> Range(int from, int to, const std::vector<int>& except = {}) {
  std::vector<double> v;
  for (int i = from; i <= to; ++i) {
    if (std::find(except.begin(), except.end(), i) == except.end()) v.push_back(i);
  }
  return v;
}

TEST_F(ContourSteps, LevelsAreTheMultiplesBelowHighAndEachIsDoneOnce) {
  struct Case {
    const char* name;
    double low, high;
    bool filter;
    double fmin, fmax;
    std::vector<double> intervals;
    std::vector<std::vector<double>> levels;  // per interval, the levels that give lines
  };
  // The lower bound counts as a level and the upper one does not: with the filter 20 to 30 and
  // interval 5, 20 and 25 are drawn but 30 is not. A filter wider than the model adds nothing, as
  // the model's own altitudes still bound the levels. From 12.3 to 14.9 the first multiple of 5 is
  // 15, already past the top, so the result is empty.
  const std::vector<Case> cases = {
      {"12.3 to 37.9", 12.3, 37.9, false, 0, 0, {5, 1},
       {{15, 20, 25, 30, 35}, Range(13, 37, {15, 20, 25, 30, 35})}},
      {"filter 20 to 30", 12.3, 37.9, true, 20, 30, {5}, {{20, 25}}},
      {"filter wider than the model", 12.3, 37.9, true, -100, 100, {10}, {{20, 30}}},
      {"negative altitudes", -12.3, -2, false, 0, 0, {5}, {{-10, -5}}},
      {"same interval twice", 12.3, 37.9, false, 0, 0, {10, 10}, {{20, 30}, {}}},
      {"no multiple below high", 12.3, 14.9, false, 0, 0, {5}, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOptionsCourbes options;
    options.FiltreAlt = c.filter;
    options.AltMin = c.fmin;
    options.AltMax = c.fmax;
    // One run serves the whole list of intervals of a case. That is why interval 1 after 5 skips
    // 15, 20, 25, 30 and 35, and a repeated 10 gives no line.
    StartRun(Ramp(c.low, c.high), options);
    for (std::size_t k = 0; k < c.intervals.size(); ++k) {
      // Starts at a value that is no valid count, so a step that failed to write resultat would
      // show.
      int resultat = -1;
      const auto lines = Contours(c.intervals[k], &resultat);
      EXPECT_EQ(resultat, static_cast<int>(lines.size()));
      EXPECT_EQ(LevelsOf(lines), c.levels[k]) << "interval " << c.intervals[k];
      for (const Polyline& pl : lines) {
        // Compared exactly: the vertices of a contour carry one and the same altitude, not values
        // interpolated separately with their own rounding.
        for (const auto& p : pl) EXPECT_EQ(p[2], pl.front()[2]);
      }
    }
  }
}

// Levels are appended as they are processed and the list is not sorted: the five multiples of 5
// come first, then 13, 14, 16 and so on from the second interval.
TEST_F(ContourSteps, DoneLevelsAreKeptInProcessingOrderAcrossOrders) {
  StartRun(Ramp(12.3, 37.9));
  Contours(5);
  Contours(1);
  std::vector<double> expected = {15, 20, 25, 30, 35};
  for (double v : Range(13, 37, {15, 20, 25, 30, 35})) expected.push_back(v);
  EXPECT_EQ(CourbesEnCours()->NiveauxFaits, expected);
}

// A vertex lying on the level counts with those above it. At level 10 this ramp therefore has no
// vertex below, and nothing is cut, yet 10 is still recorded as done.
TEST_F(ContourSteps, LowOnALevelProcessesItWithoutASegment) {
  StartRun(Ramp(10, 23));
  const auto lines = Contours(5);
  EXPECT_EQ(LevelsOf(lines), (std::vector<double>{15, 20}));
  EXPECT_EQ(CourbesEnCours()->NiveauxFaits, (std::vector<double>{10, 15, 20}));
}

TEST_F(ContourSteps, PremierNiveauIsTheSmallestMultipleNotBelowLow) {
  struct Case {
    double low, interval, expected;
  };
  // Negative values round towards zero here: -12.3 / 5 is -2.46, which rounds up to -2 and gives
  // -10. A low that is itself a multiple, such as 10 or -10 with interval 5, is returned
  // unchanged.
  for (const Case& c : std::vector<Case>{{12.3, 5, 15}, {10, 5, 10}, {-12.3, 5, -10}, {-10, 5, -10},
                                         {0, 2.5, 0}, {-0.1, 1, 0}, {7, 0.25, 7}, {7.1, 0.25, 7.25}}) {
    const double got = PremierNiveau(c.low, c.interval);
    EXPECT_EQ(got, c.expected) << c.low << " / " << c.interval;
    // Together these two bounds fix the answer: not below low, and one interval less would be. For
    // 7.1 and 0.25, 7.25 passes and 7.0 is below 7.1.
    EXPECT_GE(got, c.low);
    EXPECT_LT(got - c.interval, c.low);
  }
}

// Sets the three vertices and not the extents, so the cutting cases rest on the vertices alone.
TUnTriangle RawTriangle(const Tri& t) {
  TUnTriangle tri;
  for (std::size_t k = 0; k < 3; ++k) tri.Pts[k] = TUnPoint3D{t[k][0], t[k][1], t[k][2], 0, 0};
  return tri;
}

// A vertex at or above the level is on the upper side. A segment exists when one vertex is alone
// on its side, and it joins the cuts of the two edges that leave this vertex. A shared edge lying
// on the level is thus drawn by the triangle below it and not by the one above, which avoids a
// double line.
TEST_F(ContourSteps, CoupeTriangleFollowsTheSideRule) {
  struct Case {
    const char* name;
    Tri t;
    double level;
    bool segment;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // p1 then p2, as cut
  };
  // The last case traced: at level 5 the altitudes 5, 0 and 10 are upper, lower and upper, so V1
  // is alone. Edge V1-V2 is cut halfway at (5, 5), then V1-V0 is cut at its far end, which is V0
  // itself at (0, 0). The order of the two cuts depends on which vertex is alone, and p1 and p2
  // must keep it.
  const std::vector<Case> cases = {
      {"edge on the level, third vertex below", {{{0, 0, 10}, {10, 0, 10}, {0, 10, 8}}}, 10, true, 0, 0, 10, 0},
      {"edge on the level, third vertex above", {{{0, 0, 10}, {10, 0, 10}, {0, -10, 12}}}, 10, false},
      {"triangle in the level", {{{0, 0, 10}, {10, 0, 10}, {0, 10, 10}}}, 10, false},
      {"touching from below at one vertex", {{{0, 0, 10}, {10, 0, 5}, {0, 10, 7}}}, 10, false},
      {"touching from above at one vertex", {{{0, 0, 10}, {10, 0, 12}, {0, 10, 15}}}, 10, false},
      {"all above", {{{0, 0, 11}, {10, 0, 12}, {0, 10, 15}}}, 10, false},
      {"all below", {{{0, 0, 1}, {10, 0, 2}, {0, 10, 5}}}, 10, false},
      {"lone V0 below: V0-V2 then V0-V1", {{{0, 0, 0}, {10, 0, 10}, {0, 10, 10}}}, 5, true, 0, 5, 5, 0},
      {"lone V0 above", {{{0, 0, 10}, {10, 0, 0}, {0, 10, 0}}}, 5, true, 0, 5, 5, 0},
      {"lone V1: V1-V2 then V1-V0", {{{10, 0, 10}, {0, 0, 0}, {0, 10, 10}}}, 5, true, 0, 5, 5, 0},
      {"lone V2: V2-V0 then V2-V1", {{{10, 0, 10}, {0, 10, 10}, {0, 0, 0}}}, 5, true, 5, 0, 0, 5},
      {"a vertex on the level, the others on both sides", {{{0, 0, 5}, {10, 0, 0}, {0, 10, 10}}}, 5, true, 5, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    geometry::TUnSegment seg;
    // Both flags start out set, so the checks at the end of the loop prove that a successful cut
    // clears them.
    seg.Deleted = seg.Used = true;
    ASSERT_EQ(CoupeTriangle(RawTriangle(c.t), c.level, seg), c.segment);
    if (!c.segment) continue;
    EXPECT_DOUBLE_EQ(seg.p1.x, c.x1);
    EXPECT_DOUBLE_EQ(seg.p1.y, c.y1);
    EXPECT_DOUBLE_EQ(seg.p2.x, c.x2);
    EXPECT_DOUBLE_EQ(seg.p2.y, c.y2);
    // x and y are interpolated and get a rounding margin; z must be the level itself, exactly.
    EXPECT_EQ(seg.p1.z, c.level);
    EXPECT_EQ(seg.p2.z, c.level);
    // Oriented: pOrg has the smaller x (smaller y on equal x).
    EXPECT_TRUE(seg.pOrg.x < seg.pFin.x || (seg.pOrg.x == seg.pFin.x && seg.pOrg.y <= seg.pFin.y));
    EXPECT_FALSE(seg.Deleted);
    EXPECT_FALSE(seg.Used);
  }
}

TEST_F(ContourSteps, AHillGivesOneClosedContourPerLevel) {
  StartRun(Hill(8, 10, 10));
  int resultat = 0;
  const auto lines = Contours(5, &resultat);
  ASSERT_EQ(resultat, 1);
  ASSERT_EQ(lines.size(), 1u);
  const Polyline& pl = lines[0];
  // Eight vertices around the hill, plus the first one repeated at the end; the repeat is what
  // marks a line as closed.
  ASSERT_EQ(pl.size(), 9u);
  EXPECT_EQ(pl.front(), pl.back());
  for (const auto& p : pl) {
    EXPECT_NEAR(std::hypot(p[0], p[1]), 5.0, 1e-9);
    EXPECT_EQ(p[2], 5.0);
  }
}

TEST_F(ContourSteps, TheCursorStopsAtTheEndAndEveryStep181ReplacesTheResult) {
  StartRun(GridModel(4, 40, [](double x, double y) { return x + 0.5 * y; }));
  const auto first = Contours(10);
  ASSERT_GE(first.size(), 3u);
  // After the end: 0 again, and AXPoints is left as the host last read it.
  const platform::Variant before = host::Session().AXPoints;
  // Contours has already read the lines to the end, so this is one step 182 too many.
  host::lance("182");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(host::Session().AXPoints, before);

  // A new step 181 starts the cursor again; the levels of 10 are done.
  const auto second = Contours(5);
  // Multiples of 10 were done by the first interval, so only the odd multiples of 5 may appear.
  for (double level : LevelsOf(second)) EXPECT_NE(std::fmod(level, 10.0), 0.0) << level;
  EXPECT_FALSE(second.empty());
}

TEST_F(ContourSteps, StepsNeedARunAndStep183EndsIt) {
  for (const char* code : {"181", "182"}) EXPECT_THROW(host::lance(code), EngineError) << code;
  // Unlike 181 and 182, ending is allowed with no run in progress, both before a first run and
  // after a run has already been ended.
  EXPECT_NO_THROW(host::lance("183"));
  StartRun(Ramp(0, 10));
  Contours(2);
  host::lance("183");
  EXPECT_EQ(CourbesEnCours(), nullptr);
  for (const char* code : {"181", "182"}) EXPECT_THROW(host::lance(code), EngineError) << code;
  EXPECT_NO_THROW(host::lance("183"));
}

// Zero, negative zero and negative intervals are accepted as an empty order: no error, a count of
// 0 and an unchanged list of done levels. Values such as NaN, infinity or text raise an error
// instead.
TEST_F(ContourSteps, AnIntervalNotAboveZeroGivesNothingAndEndsAtOnce) {
  StartRun(Ramp(12.3, 37.9));
  Contours(5);
  const std::vector<double> done = CourbesEnCours()->NiveauxFaits;
  for (double interval : {0.0, -0.0, -5.0}) {
    int resultat = -1;
    EXPECT_TRUE(Contours(interval, &resultat).empty()) << interval;
    EXPECT_EQ(resultat, 0);
    EXPECT_EQ(CourbesEnCours()->NiveauxFaits, done);
  }
  EXPECT_EQ(LevelsOf(Contours(10)), (std::vector<double>{}));  // 20 and 30 were done by 5
  // There are 25 whole levels from 13 to 37; the five done by interval 5 are left out.
  EXPECT_EQ(LevelsOf(Contours(1)).size(), 20u);
}

TEST_F(ContourSteps, BadIntervalsAreRefusedAndTheRunIsKept) {
  StartRun(Ramp(12.3, 37.9));
  host::Session().AXData = platform::MakeVarArray({platform::Variant(5.0)});
  host::lance("181");
  ASSERT_EQ(host::Session().resultat, 5);
  // Takes the first of the five lines, so the cursor stands between two lines when the bad
  // intervals arrive.
  host::lance("182");
  const platform::Variant firstLine = host::Session().AXPoints;

  const std::vector<platform::Variant> bad = {
      platform::MakeVarArray({platform::Variant(1e-9)}),  // 25.6e9 levels
      platform::MakeVarArray({platform::Variant(std::numeric_limits<double>::quiet_NaN())}),
      platform::MakeVarArray({platform::Variant(std::numeric_limits<double>::infinity())}),
      platform::MakeVarArray({platform::Variant("abc")}),
      platform::MakeVarArray({}),
      platform::Variant(),
  };
  for (const platform::Variant& data : bad) {
    host::Session().AXData = data;
    EXPECT_THROW(host::lance("181"), EngineError) << data.Describe();
  }
  // The result of the last good step 181 is still being handed out.
  host::lance("182");
  // A refused step 181 must leave the result, the cursor and the done levels as they were: the
  // next step 182 still succeeds, and gives the second line rather than the first again.
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_NE(host::Session().AXPoints, firstLine);
  EXPECT_EQ(CourbesEnCours()->NiveauxFaits.size(), 5u);
}

TEST_F(ContourSteps, AnIntervalTooSmallForTheAltitudesIsRefused) {
  // At 1e9, adding 1e-8 does not change a double.
  StartRun(Ramp(1e9, 1e9 + 1e-2));
  host::Session().AXData = platform::MakeVarArray({platform::Variant(1e-8)});
  EXPECT_THROW(host::lance("181"), EngineError);
}

TEST_F(ContourSteps, AModelIsNeededToStart) {
  // A triangle takes nine doubles. The last array has all nine, so its NaN altitude alone is the
  // reason for the refusal.
  const std::vector<platform::Variant> bad = {
      platform::MakeDoubleArray({}),
      platform::MakeDoubleArray({0, 0, 0, 1, 0, 0, 0, 1}),  // 8 doubles: no triangle
      platform::Variant(),
      platform::MakeDoubleArray({0, 0, 0, 1, 0, std::numeric_limits<double>::quiet_NaN(), 0, 1, 0}),
  };
  for (const platform::Variant& v : bad) EXPECT_THROW(ChargeCourbes(v), EngineError) << v.Describe();
}

TEST_F(ContourSteps, SmoothingAndSimplifyingFollowTheOptions) {
  const auto hill = Hill(12, 10, 10);
  StartRun(hill);
  const auto raw = Contours(3);
  ASSERT_EQ(raw.size(), 3u);
  // The three bits cover the eight combinations of the flags. Smoothing needs both PolyLissees and
  // LissageInterne, and simplifying acts only on a smoothed line. So mask 3 smooths, mask 7
  // smooths and simplifies, and the other masks, 4 included, give the raw line.
  for (int mask = 0; mask < 8; ++mask) {
    TOptionsCourbes o;
    o.PolyLissees = mask & 1;
    o.LissageInterne = mask & 2;
    o.Simplifier = mask & 4;
    o.Densite = 4;
    o.Tolerance = 0.4;
    SCOPED_TRACE(mask);
    // A new run for each mask: in the same run the levels of interval 3 would already be done and
    // no line would come back.
    StartRun(hill, o);
    const auto got = Contours(3);
    ASSERT_EQ(got.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      TPointList expected;
      for (const auto& p : raw[i]) expected.AddPoint(TUnPoint3D{p[0], p[1], p[2], 0, 0});
      if (o.PolyLissees && o.LissageInterne) {
        LissePolyligne(expected, 4);
        if (o.Simplifier) SimplifiePolyligne(expected, 0.4);
      }
      ASSERT_EQ(got[i].size(), static_cast<std::size_t>(expected.Count()));
      for (std::int32_t k = 0; k < expected.Count(); ++k) {
        // Exact equality is expected, since the same functions are applied to the same raw
        // coordinates.
        EXPECT_EQ(got[i][static_cast<std::size_t>(k)][0], expected[k].x);
        EXPECT_EQ(got[i][static_cast<std::size_t>(k)][1], expected[k].y);
      }
    }
  }
}

TPointList Line(const std::vector<std::array<double, 2>>& pts, double z = 7) {
  TPointList pl;
  for (const auto& p : pts) pl.AddPoint(TUnPoint3D{p[0], p[1], z, 0, 0});
  return pl;
}

// An ASSERT leaves only this function, not the calling test, so the caller's loop goes on with its
// next case. The altitude is compared exactly because smoothing and simplifying must not alter it.
void ExpectPoints(const TPointList& got, const std::vector<std::array<double, 2>>& expected, double z = 7) {
  ASSERT_EQ(got.Count(), static_cast<std::int32_t>(expected.size()));
  for (std::int32_t k = 0; k < got.Count(); ++k) {
    EXPECT_NEAR(got[k].x, expected[static_cast<std::size_t>(k)][0], 1e-12) << k;
    EXPECT_NEAR(got[k].y, expected[static_cast<std::size_t>(k)][1], 1e-12) << k;
    EXPECT_EQ(got[k].z, z) << k;
  }
}

TEST(LissePolyligne, SamplesTheQuadraticSpline) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 2>> in;
    int n;
    std::vector<std::array<double, 2>> out;
  };
  // Each vertex bends one span from the midpoint before it to the midpoint after it; an open
  // line's end serves as its own midpoint. With density 2 the span of (10, 0) runs from (5, 0) to
  // (10, 5), and halfway x = 5/4 + 10/2 + 10/4 = 8.75 and y = 5/4 = 1.25. Three spans of two
  // samples plus the closing point make 7. Density 0 gives just the start of each span, without
  // the closing point, so an open line then loses its last vertex.
  const std::vector<Case> cases = {
      {"open, density 2", {{0, 0}, {10, 0}, {10, 10}}, 2,
       {{0, 0}, {1.25, 0}, {5, 0}, {8.75, 1.25}, {10, 5}, {10, 8.75}, {10, 10}}},
      {"closed, density 0: the midpoints", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 0,
       {{5, 0}, {10, 5}, {5, 10}, {0, 5}}},
      {"closed, density 1: from the first midpoint back to it", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1,
       {{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}}},
      {"open, density 0", {{0, 0}, {10, 0}, {10, 10}}, 0, {{0, 0}, {5, 0}, {10, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPointList pl = Line(c.in);
    LissePolyligne(pl, c.n);
    ExpectPoints(pl, c.out);
  }
}

TEST(LissePolyligne, AnOpenLineKeepsItsEnds) {
  // Steps of 1/3 and 1/7 are not exact in binary, unlike 1/8 and 1/16. The last point is therefore
  // allowed a rounding error, while the first must be exact.
  for (int n : {3, 7, 8, 16}) {
    TPointList pl = Line({{0, 0}, {4, 3}, {9, -1}}, 12.5);
    LissePolyligne(pl, n);
    EXPECT_GT(pl.Count(), 3);
    EXPECT_EQ(pl[0].x, 0);
    EXPECT_EQ(pl[0].y, 0);
    EXPECT_NEAR(pl[pl.Count() - 1].x, 9, 1e-12) << n;
    EXPECT_NEAR(pl[pl.Count() - 1].y, -1, 1e-12) << n;
    for (std::int32_t k = 0; k < pl.Count(); ++k) EXPECT_EQ(pl[k].z, 12.5);
  }
}

TEST(SimplifiePolyligne, KeepsTheVerticesFartherThanTheTolerance) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 2>> in;
    double tol;
    std::vector<std::array<double, 2>> out;
  };
  std::vector<std::array<double, 2>> straight;
  for (int i = 0; i < 10; ++i) straight.push_back({1.0 * i, 2.0 * i});
  // The distance is to the segment, not to its infinite line: (12, 1) is 1 from the line but 2.24
  // from the end (10, 0), so it stays at tolerance 2 and goes at 2.5. A closed line has a chord of
  // no length, so distance is taken from the first vertex and (10, 10) is kept first; (10, 0) is
  // then 7.07 from the new chord, kept at 5 and dropped at 8. With equal distances (3, 1) is kept,
  // after which (7, 1) is only 0.57 away, under 0.8.
  const std::vector<Case> cases = {
      {"ten collinear vertices", straight, 0.5, {{0, 0}, {9, 18}}},
      {"a bump above the tolerance", {{0, 0}, {5, 1}, {10, 0}}, 0.5, {{0, 0}, {5, 1}, {10, 0}}},
      {"a bump below the tolerance", {{0, 0}, {5, 1}, {10, 0}}, 2, {{0, 0}, {10, 0}}},
      {"beyond the end the distance is to the end", {{0, 0}, {12, 1}, {10, 0}}, 2, {{0, 0}, {12, 1}, {10, 0}}},
      {"beyond the end, within the tolerance", {{0, 0}, {12, 1}, {10, 0}}, 2.5, {{0, 0}, {10, 0}}},
      {"closed: from the first vertex", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 5, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
      {"closed, coarse", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 8, {{0, 0}, {10, 10}, {0, 0}}},
      {"equal distances: the first is kept", {{0, 0}, {3, 1}, {7, 1}, {10, 0}}, 0.8, {{0, 0}, {3, 1}, {10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPointList pl = Line(c.in);
    SimplifiePolyligne(pl, c.tol);
    ExpectPoints(pl, c.out);
  }
}

// --- The sweep against the plain walk -------------------------------------------------

bool SameBits(const PolylineList& a, const PolylineList& b, std::string& why) {
  if (a.size() != b.size()) {
    why = "counts " + std::to_string(a.size()) + " / " + std::to_string(b.size());
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Count() != b[i].Count()) {
      why = "polyline " + std::to_string(i) + " sizes differ";
      return false;
    }
    for (std::int32_t k = 0; k < a[i].Count(); ++k) {
      if (!geometry::IdenticalPoints(a[i][k], b[i][k])) {
        why = "polyline " + std::to_string(i) + " vertex " + std::to_string(k);
        return false;
      }
    }
  }
  return true;
}

TEST(ContourSweep, GivesThePlainWalksPolylinesBitForBit) {
  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distributions and shuffles may differ between libraries.
  std::mt19937_64 rng(20240611);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::uniform_int_distribution<int> size(3, 24);
    std::uniform_real_distribution<double> u(0, 1);
    const int n = size(rng);
    // Altitudes on a coarse lattice, so that many vertices lie exactly on
    // levels, mixed with smooth terrain.
    const double a = u(rng) * 3, b = u(rng) * 3, step = round % 3 == 0 ? 1.0 : 0.25;
    std::vector<double> noise(static_cast<std::size_t>((n + 1) * (n + 1)));
    // Whole multiples of step, from 0 to 8. As step is 1 or 0.25, the sums with the rounded
    // terrain stay exact in binary, and vertices can fall exactly on levels of 2, 1, 0.5 and 0.25.
    for (double& v : noise) v = std::round(u(rng) * 8) * step;
    auto z = [&](double x, double y) {
      const int i = static_cast<int>(std::lround(x)), j = static_cast<int>(std::lround(y));
      return std::round((a * std::sin(x / 3) + b * std::cos(y / 4) + 5) / step) * step +
             noise[static_cast<std::size_t>(i * (n + 1) + j)];
    };
    std::vector<Tri> tris = GridModel(n, n, z, round % 2 == 0);
    std::shuffle(tris.begin(), tris.end(), rng);
    // The vertex order decides which vertex is alone and so the order of the cuts, so it is
    // shuffled as well as the triangles.
    for (Tri& t : tris) std::shuffle(t.begin(), t.end(), rng);

    TTriangleList list(geometry::CompareTrianglesZ);
    list.LoadFromVar(TriangleArray(tris));
    TCourbesNiveau fast(list);
    TCourbesNiveau plain(list);
    TOptionsCourbes o;
    o.FiltreAlt = round % 4 == 1;
    o.AltMin = 4;
    o.AltMax = 9.5;
    o.PolyLissees = o.LissageInterne = round % 5 == 2;
    o.Simplifier = round % 10 == 2;
    o.Densite = 3;
    o.Tolerance = 0.05;
    fast.Options = plain.Options = o;
    // Both runs keep their done levels from one interval to the next. Multiples of 0.3, such as
    // 1.5 and 3, can meet levels already done by 0.5 with a slight rounding difference, which
    // tests the tolerant comparison.
    for (double interval : {2.0, 1.0, 0.5, 0.3, 0.25}) {
      const std::int32_t cf = fast.Calcul(interval);
      const std::int32_t cp = oracles::ContourLiteral(plain, interval);
      // Stops at the first difference, since later intervals depend on the levels done so far.
      ASSERT_EQ(cf, cp) << interval;
      std::string why;
      ASSERT_TRUE(SameBits(fast.Resultat, plain.Resultat, why)) << interval << ": " << why;
      ASSERT_EQ(fast.NiveauxFaits, plain.NiveauxFaits);
    }
  }
}

TEST(ContourSweep, DoneLevelsMatchTheListWithinTheTolerance) {
  TTriangleList list(geometry::CompareTrianglesZ);
  list.LoadFromVar(TriangleArray(Ramp(0, 10)));
  TCourbesNiveau run(list);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int i = 0; i < 300; ++i) {
    const double v = std::round(u(rng) * 1e6) / 1e6;
    const double probe = v + std::uniform_int_distribution<int>(-3, 3)(rng) * 5e-7;
    // The member lookup must answer as a plain search of the list does. The probe is asked before
    // v is added, so the first one meets an empty list, and later ones a list that grows in no
    // sorted order.
    EXPECT_EQ(run.NiveauFait(probe), NiveauFait(run.NiveauxFaits, probe)) << probe;
    run.AjouteNiveauFait(v);
  }
}

}  // namespace

namespace {

bool SameTriangleBits(const geometry::TUnTriangle& a, const geometry::TUnTriangle& b) {
  // Compares the bytes, so 0.0 and -0.0 differ, which == would treat as equal.
  const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (std::size_t k = 0; k < 3; ++k) {
    if (!same(a.Pts[k].x, b.Pts[k].x) || !same(a.Pts[k].y, b.Pts[k].y) || !same(a.Pts[k].z, b.Pts[k].z)) return false;
  }
  return same(a.Xmin, b.Xmin) && same(a.Xmax, b.Xmax) && same(a.Ymin, b.Ymin) && same(a.Ymax, b.Ymax) &&
         same(a.Zmin, b.Zmin) && same(a.Zmax, b.Zmax);
}

// Large enough that loading and sorting share the work between threads;
// altitudes on a lattice so that many triangles have the same Zmin and the
// order of ties shows.
TEST(ContourLoading, TheArrayGivesTheTrianglesAndLinesOfTheSortedList) {
  std::mt19937_64 rng(11);
  std::vector<Tri> tris = GridModel(400, 400, [](double x, double y) {
    return std::round(4 * (std::sin(x / 37) * std::cos(y / 29) + 0.02 * std::fmod(x * 7 + y * 3, 5))) / 4;
  });
  std::shuffle(tris.begin(), tris.end(), rng);
  for (Tri& t : tris) std::shuffle(t.begin(), t.end(), rng);
  const platform::Variant flat = TriangleArray(tris);

  TTriangleList list(geometry::CompareTrianglesZ);
  list.LoadFromVar(flat);
  TCourbesNiveau fromList(list);
  TCourbesNiveau fromArray(flat);
  // The sorted list is the reference order. Triangles are then compared index by index, so those
  // with an equal Zmin must also come out in the same order from both constructors.
  list.SortByZ();
  ASSERT_EQ(fromArray.Count(), list.Count());
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    ASSERT_TRUE(SameTriangleBits(fromArray.Triangle(i), list[i])) << i;
    ASSERT_TRUE(SameTriangleBits(fromList.Triangle(i), list[i])) << i;
  }
  double low = 0, high = 0;
  list.FindMinZMaxZ(low, high);
  EXPECT_EQ(fromArray.ModeleBas, low);
  EXPECT_EQ(fromArray.ModeleHaut, high);
  // Levels are shared between threads at this size: the lines must still be
  // those of the literal walk, level after level.
  TCourbesNiveau plain(flat);
  // 0.25 is the lattice step, so its levels pass exactly through vertices. Most levels of 0.1 fall
  // between lattice altitudes, and those that meet a multiple of 0.25, such as 0.5, are already
  // done.
  for (double interval : {0.25, 0.1}) {
    std::string why;
    ASSERT_EQ(oracles::ContourLiteral(plain, interval), fromArray.Calcul(interval));
    // Makes sure the comparison covers many lines and does not pass on two empty or nearly empty
    // results.
    ASSERT_GT(plain.Resultat.size(), 100u);
    ASSERT_TRUE(SameBits(fromArray.Resultat, plain.Resultat, why)) << interval << ": " << why;
    ASSERT_EQ(fromArray.NiveauxFaits, plain.NiveauxFaits);
    // fromList goes through the same intervals in the same order, so its own list of done levels
    // keeps pace with the other two runs.
    ASSERT_EQ(fromList.Calcul(interval), static_cast<std::int32_t>(plain.Resultat.size()));
    ASSERT_TRUE(SameBits(fromList.Resultat, plain.Resultat, why)) << interval << ": " << why;
  }
}

TEST(ContourLoading, AnArrayWithoutTrianglesOrWithABadCoordinateIsRefused) {
  EXPECT_THROW(TCourbesNiveau(platform::MakeDoubleArray({1, 2, 3, 4})), EngineError);
  EXPECT_THROW(TCourbesNiveau(platform::MakeDoubleArray(
                   {0, 0, 0, 1, 0, 0, 0, 1, std::numeric_limits<double>::quiet_NaN()})),
               EngineError);
  // Nine valid doubles are enough for a model. Index 0 is then the only valid one, and asking for
  // index 1 raises an error.
  TCourbesNiveau one(platform::MakeDoubleArray({0, 0, 0, 1, 0, 2, 0, 1, 1}));
  EXPECT_EQ(one.Count(), 1);
  EXPECT_THROW(one.Triangle(1), EngineError);
}

}  // namespace
