// Building a model as a plain function: what it returns for each way the
// build can end, what it leaves out and counts, the progress it reports,
// and that step 116 hands back exactly what it builds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tin/model_builder.h"
#include "tin/triangulation_fixture_test.h"

using namespace vx;
using namespace vx::tin;

namespace {

TPointList List(const std::vector<std::array<double, 3>>& pts) {
  TPointList l;
  for (const auto& p : pts) l.AddPoint({p[0], p[1], p[2], 0, 0});
  return l;
}

// A grid of (n + 1)^2 points, slightly jittered so that no four are
// cocircular.
TPointList Grid(int n) {
  // The jitter comes from the indexes alone, so repeated calls give the same points. It adds 0 to
  // 0.04 to each coordinate: i = 1, j = 0 has remainders 2 and 3 and lands on (1.02, 0.03). The
  // border is therefore slightly uneven, and the hull is only close to n by n.
  TPointList l;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      l.AddPoint({i + 0.01 * ((i * 7 + j * 3) % 5), j + 0.01 * ((i * 3 + j * 7) % 5), double(i + j), 0, 0});
    }
  }
  return l;
}

// Call this before AddBreakLine or SetOutline: setting the survey points replaces the vertices
// gathered so far, while the segments of earlier lines stay.
ModelInput WithPoints(TPointList points) {
  ModelInput in;
  SetSurveyPoints(in, std::move(points));
  return in;
}

// Cross product of two edges from the first corner, positive when the corners turn
// counter-clockwise. Triangles holds three point indexes per triangle, so t must be below its size
// divided by 3. For (0, 0), (10, 0), (5, 5) it gives 10 * 5 - 5 * 0 = 50, an area of 25.
double TwiceArea(const ModelResult& r, std::size_t t) {
  const TUnPoint3D& a = r.Points[r.Triangles[3 * t]];
  const TUnPoint3D& b = r.Points[r.Triangles[3 * t + 1]];
  const TUnPoint3D& c = r.Points[r.Triangles[3 * t + 2]];
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// The sum is signed: a clockwise triangle would lower it, so a match with the expected area also
// speaks for the orientation. An empty model gives 0.
double Area(const ModelResult& r) {
  double a = 0;
  for (std::size_t t = 0; t < r.Triangles.size() / 3; ++t) a += TwiceArea(r, t) / 2;
  return a;
}

// Four hull corners around one inner point make four triangles, hence 12 indexes. The size is
// asserted before the loop because TwiceArea reads the indexes unchecked.
TEST(ModelBuilder, PointsOnlyGiveTheHullCounterClockwise) {
  const ModelResult r = BuildModel(WithPoints(List({{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}, {5, 5, 5}})));
  ASSERT_EQ(r.Error, ModelError::kNone);
  EXPECT_EQ(r.NbTriangles, 4);
  ASSERT_EQ(r.Triangles.size(), 12u);
  for (std::size_t t = 0; t < 4; ++t) EXPECT_GT(TwiceArea(r, t), 0);
  EXPECT_DOUBLE_EQ(Area(r), 100);
  EXPECT_EQ(r.NbPointsAvant, 5);
  EXPECT_EQ(r.NbPointsApres, 5);
  EXPECT_EQ(r.NbSegments, 0);
  EXPECT_TRUE(r.Points.IsValid());
}

TEST(ModelBuilder, EachWayOfStoppingHasItsError) {
  struct Case {
    const char* name;
    ModelInput input;
    ModelError error;
  };
  std::vector<Case> cases;
  // Three distinct points are enough in number but span no area, and they are reported with the
  // same error as a list that is too short.
  cases.push_back({"three points in a line", WithPoints(List({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}})), ModelError::kTooFewPoints});
  cases.push_back({"two points", WithPoints(List({{0, 0, 0}, {1, 1, 0}})), ModelError::kTooFewPoints});
  {
    // The survey points replace the break line's vertices; its segment
    // stays, with ends that are no points of the model.
    ModelInput in;
    AddBreakLine(in, List({{2, 2, 0}, {8, 8, 0}}));
    SetSurveyPoints(in, List({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
    cases.push_back({"constraint ends gone", std::move(in), ModelError::kConstraintEndMissing});
  }
  {
    ModelInput in = WithPoints(Grid(10));
    // The closed ring cuts a 6 by 6 square out of the grid, which is the area of 36 expected
    // below.
    TPointList outline = List({{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 8, 0}});
    CloseLine(outline);
    EXPECT_TRUE(SetOutline(in, std::move(outline)));
    cases.push_back({"closed outline", std::move(in), ModelError::kNone});
  }
  // The cases are taken by non-const reference because the input is moved into the build; each
  // input can be used once.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelResult r = BuildModel(std::move(c.input));
    EXPECT_EQ(r.Error, c.error);
    if (c.error != ModelError::kNone) {
      EXPECT_TRUE(r.Triangles.empty());
    } else {
      // The value 36 belongs to the one case in the table that succeeds. Another successful case
      // would need an expected area of its own.
      EXPECT_NEAR(Area(r), 36, 1e-9);
    }
  }
}

// Without CloseLine there is no edge from (2, 8) back to (2, 2). Removal from the outside passes
// through that gap and empties the inside too, which counts as a normal end with zero triangles
// and not as an error.
TEST(ModelBuilder, OpenOutlineLetsTheOutsideTakeEverything) {
  ModelInput in = WithPoints(Grid(10));
  EXPECT_TRUE(SetOutline(in, List({{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 8, 0}})));
  const ModelResult r = BuildModel(std::move(in));
  EXPECT_EQ(r.Error, ModelError::kNone);
  EXPECT_EQ(r.NbTriangles, 0);
  EXPECT_TRUE(r.Triangles.empty());
}

TEST(ModelBuilder, SelfCrossingOutlineIsRefusedAndItsVerticesStay) {
  ModelInput in = WithPoints(Grid(4));
  // The edges (0.5, 0.5)-(3.5, 3.5) and (3.5, 0.5)-(0.5, 3.5) cross at (2, 2).
  TPointList bow = List({{0.5, 0.5, 0}, {3.5, 3.5, 0}, {3.5, 0.5, 0}, {0.5, 3.5, 0}});
  CloseLine(bow);
  EXPECT_FALSE(SetOutline(in, std::move(bow)));
  EXPECT_FALSE(in.FlagContour);
  // The grid has 5 * 5 points; the bow adds its four vertices and the closing copy, although the
  // outline itself is refused.
  EXPECT_EQ(in.Points.Count(), 25 + 5);
  const ModelResult r = BuildModel(std::move(in));
  EXPECT_EQ(r.Error, ModelError::kNone);
  EXPECT_EQ(r.NbPointsApres, 25 + 4) << "the closing copy is a duplicate";
  // Nearly the whole 4 by 4 grid remains, so the refused outline clips nothing. The tolerance of
  // 0.2 covers the jittered border.
  EXPECT_NEAR(Area(r), 4.0 * 4.0, 0.2);
}

// An empty list and a single vertex stay as they are. The comparison includes z, so a ring that
// comes back to its start at another height still gets a closing vertex.
TEST(ModelBuilder, CloseLineAddsTheFirstVertexOnlyWhenMissing) {
  struct Case {
    std::vector<std::array<double, 3>> v;
    int count;
  } const cases[] = {
      {{}, 0},
      {{{3, 3, 1}}, 1},
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, 4},
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 0, 0}}, 4},
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 0, 0.5}}, 5},  // the ends differ in z
  };
  for (const Case& c : cases) {
    TPointList l = List(c.v);
    CloseLine(l);
    EXPECT_EQ(l.Count(), c.count);
  }
}

// What the line work and the point set leave out is counted, stage by stage.
TEST(ModelBuilder, CountsWhatIsLeftOut) {
  // The point (7, 0) lies inside the first break line, and the last two points are 1e-7 apart,
  // close enough to merge. The four corners lie outside the outline, so they add nothing to the
  // final area.
  ModelInput in = WithPoints(List({{-5, -5, 0}, {25, -5, 0}, {25, 25, 0}, {-5, 25, 0}, {7, 0, 3}, {3, 3, 0},
                                   {3, 3.0000001, 1}}));
  AddBreakLine(in, List({{0, 0, 1}, {10, 0, 1}}));
  AddBreakLine(in, List({{5, 0, 2}, {15, 0, 2}}));     // starts on the first: dropped whole
  AddBreakLine(in, List({{-2, 20, 0}, {22, 20, 0}}));  // along the outline's top
  // It meets the outline's right side at (22, 8). The piece from x = 12 to 22 stays and the piece
  // from 22 to 30 is dropped.
  AddBreakLine(in, List({{12, 8, 0}, {30, 8, 0}}));    // crosses the outline: its outer piece goes
  AddBreakLine(in, List({{2, 10, 0}, {6, 14, 0}}));
  // The crossing is at (4, 12), inside both lines.
  AddBreakLine(in, List({{2, 14, 0}, {6, 10, 0}}));  // crosses the one before
  TPointList outline = List({{-2, -2, 0}, {22, -2, 0}, {22, 20, 0}, {-2, 20, 0}});
  CloseLine(outline);
  ASSERT_TRUE(SetOutline(in, std::move(outline)));
  const ModelResult r = BuildModel(std::move(in));
  ASSERT_EQ(r.Error, ModelError::kNone);
  EXPECT_EQ(r.Omitted.DuplicateBreakLines, 1);
  EXPECT_EQ(r.Omitted.BreakLinesOnOutline, 1);
  EXPECT_EQ(r.Crossings, 2) << "the two crossing lines, and the long one with the outline";
  EXPECT_EQ(r.Omitted.PiecesOutside, 1);
  EXPECT_EQ(r.Omitted.PointsOnLines, 2) << "(7, 0) and the dropped line's end (5, 0) lie on the kept line";
  EXPECT_EQ(r.Omitted.DuplicatePoints, r.NbPointsAvant - r.NbPointsApres);
  // A lower bound, since more vertices coincide: the break line along the top ends on two outline
  // corners.
  EXPECT_GE(r.Omitted.DuplicatePoints, 2) << "the outline's closing vertex and (3, 3.0000001)";
  EXPECT_EQ(r.Omitted.PointsLeftOut, 0);
  EXPECT_FALSE(r.Omitted.ForcingCutShort);
  EXPECT_EQ(r.NbSegments, r.Contraintes.Count());
  // The outline runs from -2 to 22 in x and from -2 to 20 in y, hence 24 * 22.
  EXPECT_NEAR(Area(r), 24.0 * 22.0, 1e-9);
}

// The observer sees every stage that runs, in order, and progress that
// reaches 13 whichever stages run.
TEST(ModelBuilder, ObserverFollowsStagesAndProgress) {
  struct Recorder : ModelObserver {
    std::vector<std::string> stages;
    int position = 0;
    std::vector<int> positions;
    void Stage(const char* name, const ModelState& state) override {
      stages.emplace_back(name);
      // Stores the progress reached when the stage is reported, so the last entry can show that
      // the count was complete by the final stage and not only after the build.
      positions.push_back(position);
      EXPECT_TRUE(state.Points.IsValid()) << name;
      EXPECT_TRUE(state.Contraintes.IsValid()) << name;
      // The engine's validity is checked at this stage alone; the point and constraint lists are
      // checked at every stage.
      if (std::string(name) == "Triangulate") {
        EXPECT_TRUE(state.Engine.IsValid()) << state.Engine.CheckValidity();
      }
    }
    void Advance() override { ++position; }
    // Progress moves in two ways, by single steps and by jumps to a position. A jump may repeat
    // the current position but must not fall below it, whichever stages were skipped.
    void SetPosition(std::int32_t p) override {
      EXPECT_GE(p, position) << "progress never goes back";
      position = p;
    }
  };
  struct Case {
    const char* name;
    bool breakLines, outline;
    std::vector<std::string> stages;
  } const cases[] = {
      {"points only", false, false, {"DecoupeSegments", "DeleteDuplicate", "Triangulate", "CountTriangles"}},
      {"everything",
       true,
       true,
       {"SuppDoublonsRuptures", "SuppRupturesSurContour", "DecoupeSegments", "FiltreSegmentsContour",
        "SuppPointsSurSegments", "AjouteCadre", "DeleteDuplicate", "IndexeSegments", "Triangulate", "InsertConstraint",
        "RemoveHoleAt", "RemoveOutside", "CountTriangles"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelInput in = WithPoints(Grid(10));
    if (c.breakLines) AddBreakLine(in, List({{0.5, 0.5, 0}, {9.5, 9.5, 0}}));
    if (c.outline) {
      TPointList outline = List({{1.5, 1.5, 0}, {8.5, 1.5, 0}, {8.5, 8.5, 0}, {1.5, 8.5, 0}});
      CloseLine(outline);
      SetOutline(in, std::move(outline));
    }
    // Both cases get a hole, yet the points-only list has no RemoveHoleAt: a hole alone does not
    // bring that stage in.
    SetHoles(in, List({{9, 9, 0}}));
    Recorder rec;
    const ModelResult r = BuildModel(std::move(in), &rec);
    EXPECT_EQ(r.Error, ModelError::kNone);
    EXPECT_EQ(rec.stages, c.stages);
    EXPECT_EQ(rec.position, 13);
    EXPECT_EQ(rec.positions.back(), 13);
  }
}

// Step 116 returns the triangles BuildModel builds from what steps 112 to
// 115 gathered, coordinate for coordinate.
class ModelBuilderSteps : public vx::test::TriangulationFixture {};

TEST_F(ModelBuilderSteps, Step116HandsBackWhatTheBuildGives) {
  // The seed is fixed, but the standard leaves the distributions' algorithms to the library, so
  // the drawn values can differ between platforms. The test therefore compares two builds of the
  // same input and holds no exact counts.
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> u(0, 200), step(-15, 15);
  std::vector<vx::test::XYZ> points;
  for (int i = 0; i < 3000; ++i) {
    const double x = std::round(u(rng) * 100) / 100, y = std::round(u(rng) * 100) / 100;
    points.push_back({x, y, 0.1 * x - 0.05 * y});
  }
  std::vector<std::vector<vx::test::XYZ>> lines;
  for (int l = 0; l < 40; ++l) {
    std::vector<vx::test::XYZ> line;
    vx::test::XYZ p{u(rng), u(rng), 0};
    for (int k = 0; k < 8; ++k) {
      line.push_back({p.x, p.y, 20 + 0.01 * p.x});
      // Clamping keeps the walk inside the square of the survey points. The z of p is unused; the
      // altitude is computed when the vertex is stored.
      p = {std::clamp(p.x + step(rng), 0.0, 200.0), std::clamp(p.y + step(rng), 0.0, 200.0), 0};
    }
    lines.push_back(line);
  }
  std::vector<vx::test::XYZ> outline;
  for (int k = 0; k < 20; ++k) {
    // The radius cycles through 80, 85 and 90 while the angle only grows, so the ring cannot cross
    // itself, and it stays between 10 and 190 in both axes.
    const double a = 2 * 3.141592653589793 * k / 20, r = 80 + 5 * (k % 3);
    outline.push_back({100 + r * std::cos(a), 100 + r * std::sin(a), 0});
  }
  // A hole closed by a break line.
  lines.push_back({{95, 95, 20}, {105, 95, 20}, {105, 105, 20}, {95, 105, 20}, {95, 95, 20}});
  const std::vector<vx::test::XYZ> holes = {{100, 100, 0}};

  const auto list = [](const std::vector<vx::test::XYZ>& v) {
    TPointList l;
    for (const auto& p : v) l.AddPoint({p.x, p.y, p.z, 0, 0});
    return l;
  };
  ModelInput in;
  SetSurveyPoints(in, list(points));
  for (const auto& line : lines) AddBreakLine(in, list(line));
  // This route needs the closing vertex added by hand; the steps below are given the ring without
  // it.
  TPointList ring = list(outline);
  CloseLine(ring);
  ASSERT_TRUE(SetOutline(in, std::move(ring)));
  SetHoles(in, list(holes));
  const ModelResult r = BuildModel(std::move(in));
  ASSERT_EQ(r.Error, ModelError::kNone);
  // Guards against a comparison that passes because both routes gave a tiny or empty model.
  ASSERT_GT(r.NbTriangles, 1000);

  // The same data goes through the steps in the same order as above: points, break lines, outline,
  // holes.
  Start();
  Points(points);
  for (const auto& line : lines) BreakLine(line);
  Outline(outline);
  Holes(holes);
  const std::vector<vx::test::Triangle> tris = Compute();
  ASSERT_EQ(host::Session().resultat, r.NbTriangles);
  ASSERT_EQ(tris.size() * 3, r.Triangles.size());
  // Index k is corner k % 3 of triangle k / 3, so k = 7 is corner 1 of triangle 2. Equality is
  // exact and by position: the same triangles in another order, or starting at another corner,
  // would fail.
  for (std::size_t k = 0; k < r.Triangles.size(); ++k) {
    const TUnPoint3D& p = r.Points[r.Triangles[k]];
    const vx::test::XYZ& q = tris[k / 3][k % 3];
    ASSERT_EQ(p.x, q.x) << k;
    ASSERT_EQ(p.y, q.y) << k;
    ASSERT_EQ(p.z, q.z) << k;
  }
  const auto log = LogLines();
  // The positions in the log are fixed, so a line added or removed earlier in the steps shifts
  // these indexes.
  EXPECT_EQ(log[19], host::GetText(728) + std::to_string(r.NbPointsAvant));
  EXPECT_EQ(log[20], host::GetText(729) + std::to_string(r.NbSegments));
  EXPECT_EQ(log[21], host::GetText(730) + std::to_string(r.NbPointsApres));
  EXPECT_EQ(log[23], host::GetText(731) + std::to_string(r.NbTriangles));
}

}  // namespace
