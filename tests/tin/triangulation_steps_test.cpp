// Steps 111 to 116 as the host drives them, through the dispatcher.
#include <cmath>
#include <map>

#include "platform/engine_error.h"
#include "tin/triangulation_fixture_test.h"

using namespace vx;
using namespace vx::test;

namespace {

// Adds lookups in the returned triangles. They compare x and y within 1e-9 and ignore z, so a test
// can name a corner without knowing its height.
class TriangulationSteps : public TriangulationFixture {
 public:
  // Stops at the first corner that matches and hands back its height through z; when none matches,
  // z keeps the value the caller gave it.
  static bool HasVertex(const std::vector<Triangle>& tris, double x, double y, double* z = nullptr) {
    for (const Triangle& t : tris) {
      for (const XYZ& p : t) {
        if (std::abs(p.x - x) < 1e-9 && std::abs(p.y - y) < 1e-9) {
          if (z) *z = p.z;
          return true;
        }
      }
    }
    return false;
  }
  // Accepts the edge in either direction, since two neighbouring counter-clockwise triangles run
  // along their common side in opposite ways.
  static bool HasEdge(const std::vector<Triangle>& tris, XYZ a, XYZ b) {
    const auto same = [](const XYZ& p, const XYZ& q) { return std::abs(p.x - q.x) < 1e-9 && std::abs(p.y - q.y) < 1e-9; };
    for (const Triangle& t : tris) {
      for (int k = 0; k < 3; ++k) {
        const XYZ& p = t[static_cast<std::size_t>(k)];
        const XYZ& q = t[static_cast<std::size_t>((k + 1) % 3)];
        if ((same(p, a) && same(q, b)) || (same(p, b) && same(q, a))) return true;
      }
    }
    return false;
  }
  // Gives (n + 1) squared points, so Grid(4, 2.5) has 25. Each is nudged by 0 to 0.04 in x and y,
  // which keeps the rows from being exactly straight: with step 1, i = 1 and j = 0 land on (1.02,
  // 0.03). The nudges follow from i and j alone, so every run gets the same points.
  static std::vector<XYZ> Grid(int n, double step) {
    std::vector<XYZ> pts;
    for (int i = 0; i <= n; ++i) {
      for (int j = 0; j <= n; ++j) pts.push_back({i * step + 0.01 * ((i * 7 + j * 3) % 5), j * step + 0.01 * ((i * 3 + j * 7) % 5), double(i + j)});
    }
    return pts;
  }
};

TEST_F(TriangulationSteps, PointsOnlyGiveTheConvexHullCounterClockwise) {
  Start();
  // The last point is 1e-7 away from the fifth and merges with it. Four corners and a centre
  // remain, which make four triangles covering 10 by 10.
  Points({{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}, {5, 5, 5}, {5, 5.0000001, 9}});
  const auto tris = Compute();
  EXPECT_EQ(host::Session().resultat, 4);
  ASSERT_EQ(tris.size(), 4u);
  for (const Triangle& t : tris) EXPECT_GT(TwiceArea(t), 0);
  EXPECT_DOUBLE_EQ(Area(tris), 100);
  double z = 0;
  ASSERT_TRUE(HasVertex(tris, 5, 5, &z));
  EXPECT_EQ(z, 5) << "the first of two duplicates stays";
  EXPECT_EQ(tin::CurrentTriangulation(), nullptr) << "the run is released";
  const auto log = LogLines();
  ASSERT_EQ(log.size(), 24u);
  EXPECT_EQ(log[19], host::GetText(728) + "5") << "step 113 removed the duplicate already";
  EXPECT_EQ(log[20], host::GetText(729) + "0");
  EXPECT_EQ(log[21], host::GetText(730) + "5");
  EXPECT_EQ(log[23], host::GetText(731) + "4");
}

TEST_F(TriangulationSteps, LinesAddTheirVerticesAndOneSegmentPerEdge) {
  // segments and vertices are what the step must store. Closing repeats the first vertex at the
  // end, so three vertices become four with three segments. The ends are compared with their z: in
  // the last case (0, 0, 0.5) is not taken as (0, 0, 0), a fifth vertex is added, and the fourth
  // segment has no length in plan. A single vertex gives no segment, closed or not.
  struct Case {
    std::vector<XYZ> v;
    bool closed;
    int segments, vertices;
  } cases[] = {
      {{{3, 3, 1}}, false, 0, 1},
      {{{3, 3, 1}}, true, 0, 1},
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, false, 2, 3},
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, true, 3, 4},
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 0, 0}}, true, 3, 4},          // already closed
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 0, 0.5}}, true, 4, 5},        // ends differ in z
  };
  for (const Case& c : cases) {
    Start();
    // The three points come first because step 113 replaces the vertices; the count below is these
    // 3 plus those of the line.
    Points({{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}});
    BreakLine(c.v, c.closed);
    const tin::TTriangulation* run = tin::CurrentTriangulation();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->Ruptures.Count(), c.segments);
    EXPECT_EQ(run->Points.Count(), 3 + c.vertices);
    EXPECT_TRUE(run->FlagRuptures);
    // The same vertices go in as an outline of the same run, which keeps its segments and points
    // in lists of its own, so the counts must match those of the break line.
    Outline(c.v, c.closed);
    EXPECT_EQ(run->SegContour.Count(), c.segments);
    EXPECT_EQ(run->Contour.Points.Count(), c.vertices);
    for (const auto& s : run->SegContour.Items()) EXPECT_TRUE(s.IsContourSeg);
  }
}

TEST_F(TriangulationSteps, OneVertexBreakLineIsAPointOfTheModel) {
  Start();
  Points({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
  BreakLine({{3, 3, 7}});
  const auto tris = Compute();
  // (3, 3) lies strictly inside the triangle, as 3 + 3 is less than 10, and splits it into three.
  // Without a segment there is nothing to force, hence the 0 in the log.
  EXPECT_EQ(host::Session().resultat, 3);
  double z = 0;
  ASSERT_TRUE(HasVertex(tris, 3, 3, &z));
  EXPECT_EQ(z, 7);
  EXPECT_EQ(LogLines()[20], host::GetText(729) + "0");
}

TEST_F(TriangulationSteps, CrossingBreakLinesMeetAtAPointOfTheModel) {
  // The lines cross at (5, 5), where one is at height 4 and the other at 150. The model takes the
  // height of the line from (1, 1) to (9, 9), whichever is given first: the second case swaps the
  // order and still expects 4, the third swaps the heights and expects 150.
  struct Case {
    std::vector<XYZ> a, b;
    double z;
  } cases[] = {
      {{{1, 1, 0}, {9, 9, 8}}, {{1, 9, 100}, {9, 1, 200}}, 4},
      {{{1, 9, 100}, {9, 1, 200}}, {{1, 1, 0}, {9, 9, 8}}, 4},
      {{{1, 1, 100}, {9, 9, 200}}, {{1, 9, 0}, {9, 1, 8}}, 150},
  };
  for (const Case& c : cases) {
    Start();
    Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    BreakLine(c.a);
    BreakLine(c.b);
    const auto tris = Compute();
    double z = 0;
    ASSERT_TRUE(HasVertex(tris, 5, 5, &z));
    EXPECT_DOUBLE_EQ(z, c.z);
    for (const auto& e : {std::pair{c.a[0], c.a[1]}, std::pair{c.b[0], c.b[1]}}) {
      EXPECT_TRUE(HasEdge(tris, e.first, {5, 5, 0}));
      EXPECT_TRUE(HasEdge(tris, {5, 5, 0}, e.second));
    }
    // Each of the two lines is cut in two at the crossing, which makes four pieces.
    EXPECT_EQ(LogLines()[20], host::GetText(729) + "4");
  }
}

TEST_F(TriangulationSteps, CollinearOverlappingBreakLineIsDroppedWhole) {
  Start();
  Points({{-5, -5, 0}, {20, -5, 0}, {20, 5, 0}, {-5, 5, 0}});
  BreakLine({{0, 0, 1}, {10, 0, 1}});
  BreakLine({{5, 0, 2}, {15, 0, 2}});  // starts on the first one
  const auto tris = Compute();
  ASSERT_GT(host::Session().resultat, 0);
  // One piece, not two or three: the second line is neither cut at (10, 0) nor kept for its free
  // part from there to (15, 0).
  EXPECT_EQ(LogLines()[20], host::GetText(729) + "1");
  EXPECT_FALSE(HasVertex(tris, 5, 0)) << "its vertex on the kept line goes";
  // The far end is off the kept line, so it stays as a plain point although its segment is gone.
  EXPECT_TRUE(HasVertex(tris, 15, 0));
  EXPECT_TRUE(HasEdge(tris, {0, 0, 0}, {10, 0, 0}));
}

TEST_F(TriangulationSteps, SelfCrossingOutlineIsRefusedAndLogged) {
  Setting("cbSelPoints", "1");
  Setting("cbUseCont", "1");
  Start();
  Points(Grid(4, 2.5));
  // The first side, (1, 1) to (9, 9), crosses the third, (9, 1) to (1, 9), at (5, 5).
  Outline({{1, 1, 0}, {9, 9, 0}, {9, 1, 0}, {1, 9, 0}});
  EXPECT_EQ(Messages(), std::vector<std::string>{host::GetText(707)});
  // The refusal drops the outline but not the run, which goes on to step 116 as if no outline had
  // been given.
  EXPECT_FALSE(tin::CurrentTriangulation()->FlagContour);
  const auto tris = Compute();
  EXPECT_GT(host::Session().resultat, 0);
  // With a spacing of 2.5 the grid has no point near (1, 9), so this vertex can only come from the
  // outline.
  EXPECT_TRUE(HasVertex(tris, 1, 9)) << "its vertices stay as points";
  // The whole hull is kept. Its corners carry the nudges of Grid, (10.03, 0.02) for one, so the
  // area is only close to 100.
  EXPECT_NEAR(Area(tris), 10.0 * 10.0, 0.5);
  const auto log = LogLines();
  EXPECT_EQ(log[10], host::GetText(721) + host::GetText(732));
  EXPECT_EQ(log[12], host::GetText(723) + host::GetText(732) + host::GetText(743));
  EXPECT_EQ(log[13], host::GetText(724) + host::GetText(733) + host::GetText(743));
}

TEST_F(TriangulationSteps, OutlineKeepsWhatLiesInside) {
  struct Case {
    bool closed;
    int resultat;  // -1: any positive count
  } cases[] = {{true, -1}, {false, 0}};
  for (const Case& c : cases) {
    Start();
    Points(Grid(10, 1));
    // An L shape around the middle of the points.
    Outline({{2, 2, 0}, {8, 2, 0}, {8, 5, 0}, {5, 5, 0}, {5, 8, 0}, {2, 8, 0}}, c.closed);
    const auto tris = Compute();
    if (c.resultat == 0) {
      EXPECT_EQ(host::Session().resultat, 0) << "an open outline lets the outside in";
      EXPECT_TRUE(tris.empty());
      // An empty result is still a result: Compute emptied AXPoints beforehand, so this array was
      // put there by the step.
      ASSERT_TRUE(host::Session().AXPoints.IsArray());
      EXPECT_EQ(host::Session().AXPoints.Array()->Count(), 0u);
    } else {
      EXPECT_EQ(host::Session().resultat, static_cast<int>(tris.size()));
      // The lower arm is 6 by 3 and the rest of the upright 3 by 3, 27 in all; the sum is exact
      // because the outline's sides are edges of the model.
      EXPECT_NEAR(Area(tris), 6 * 3 + 3 * 3, 1e-9);
      for (const Triangle& t : tris) {
        const double cx = (t[0].x + t[1].x + t[2].x) / 3, cy = (t[0].y + t[1].y + t[2].y) / 3;
        // The middle pair of conditions excludes the notch of the L, where both x and y are above
        // 5.
        EXPECT_TRUE(cx > 2 && cy > 2 && (cx < 5 || cy < 5) && cx < 8 && cy < 8);
      }
    }
  }
}

TEST_F(TriangulationSteps, HolePoints) {
  const std::vector<XYZ> square = {{3, 3, 0}, {7, 3, 0}, {7, 7, 0}, {3, 7, 0}};
  struct Case {
    const char* name;
    bool enclosingBreakLine, openBreakLine;
    // A removal spreads from the hole point until constraints stop it. The closed square stops it
    // after 4 by 4, leaving 84; the open line stops nothing, so the whole model goes. With no line
    // work at all the hole point has no effect and 100 remains.
    double area;  // -1: nothing left
  } cases[] = {
      {"enclosed by a break line", true, false, 100 - 16},
      {"in a region no break line closes", false, true, -1},
      {"with neither break lines nor outline", false, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {5, 5, 0}, {2, 5, 0}, {8, 5, 0}});
    if (c.enclosingBreakLine) BreakLine(square, true);
    if (c.openBreakLine) BreakLine({{1, 1, 0}, {1, 9, 0}});
    // Given twice to show that duplicates merge into one hole.
    Holes({{5.6, 4.3, 0}, {5.6, 4.3, 0}});
    EXPECT_EQ(tin::CurrentTriangulation()->Trous.Count(), 1);
    const auto tris = Compute();
    if (c.area < 0) {
      EXPECT_EQ(host::Session().resultat, 0);
    } else {
      EXPECT_NEAR(Area(tris), c.area, 1e-9);
    }
  }
}

TEST_F(TriangulationSteps, TooFewOrAlignedPointsStopWithMessage704) {
  const std::vector<std::vector<XYZ>> cases = {
      {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}},
      {{0, 0, 0}, {1, 1, 0}},
      {{0, 0, 0}, {0, 3, 0}, {0, 5, 0}, {0, 9, 0}},
  };
  for (const auto& pts : cases) {
    // A new presenter for each case, so that Messages holds this case's message alone.
    UseScript(platform::script::Script());
    Start();
    Points(pts);
    // One recognisable point, three doubles, to show below that the step leaves AXPoints alone.
    // Compute would empty it first, so the step is run by hand.
    host::Session().AXPoints = Flat({{42, 42, 42}});
    host::Session().AXData = Slot(drawing_);
    host::lance("116");
    EXPECT_EQ(host::Session().resultat, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{host::GetText(704)});
    EXPECT_EQ(host::Session().AXPoints.Array()->Count(), 3u) << "nothing returned";
    EXPECT_EQ(tin::CurrentTriangulation(), nullptr);
    EXPECT_FALSE(ui::ProgressIsOpen());
  }
}

TEST_F(TriangulationSteps, StagesRunInOrderWithTheProgressPositions) {
  struct Case {
    const char* name;
    bool breakLines;
    // Stage names with the progress position at the moment each is reported. Without break lines
    // the two stages that clean them up are not run at all, and the position starts at 5.
    std::vector<std::pair<std::string, int>> expected;
  } cases[] = {
      {"everything",
       true,
       {{"SuppDoublonsRuptures", 2}, {"SuppRupturesSurContour", 2}, {"DecoupeSegments", 5}, {"FiltreSegmentsContour", 5},
        {"SuppPointsSurSegments", 6}, {"AjouteCadre", 7}, {"DeleteDuplicate", 10}, {"IndexeSegments", 10},
        {"Triangulate", 12}, {"InsertConstraint", 12}, {"RemoveHoleAt", 12}, {"RemoveOutside", 12},
        {"CountTriangles", 13}}},
      {"outline only",
       false,
       {{"DecoupeSegments", 5}, {"FiltreSegmentsContour", 5}, {"SuppPointsSurSegments", 6}, {"AjouteCadre", 7},
        {"DeleteDuplicate", 10}, {"IndexeSegments", 10}, {"Triangulate", 12}, {"InsertConstraint", 12},
        {"RemoveHoleAt", 12}, {"RemoveOutside", 12}, {"CountTriangles", 13}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, int>> seen;
    // The callback refers to seen, which lives for one pass; the next pass installs its own
    // callback and TearDown removes the last one.
    tin::SetTriangulationObserver([&](const char* stage, const tin::ModelState& run) {
      seen.emplace_back(stage, ui::ProgressPosition());
      EXPECT_TRUE(run.Points.IsValid()) << stage;
      EXPECT_TRUE(run.Ruptures.IsValid()) << stage;
      EXPECT_TRUE(run.Contraintes.IsValid()) << stage;
      if (std::string(stage) == "Triangulate") {
        EXPECT_TRUE(run.Engine.IsValid()) << run.Engine.CheckValidity();
      }
      // The maximum equals the position of the last stage, so the bar ends full.
      if (std::string(stage) == "DeleteDuplicate") {
        EXPECT_EQ(ui::ProgressMaximum(), 13);
      }
      EXPECT_FALSE(std::filesystem::exists(LogFile())) << "the log comes once the model is built: " << stage;
    });
    Start();
    Points(Grid(10, 1));
    if (c.breakLines) BreakLine({{0.5, 0.5, 0}, {9.5, 9.5, 0}});
    Outline({{1.5, 1.5, 0}, {8.5, 1.5, 0}, {8.5, 8.5, 0}, {1.5, 8.5, 0}});
    // The hole point lies outside the outline: its stage runs, yet the model inside is left
    // standing.
    Holes({{9, 9, 0}});
    // Both passes log to the same path, so the first pass's log would otherwise trip the check in
    // the observer.
    std::filesystem::remove(LogFile());
    Compute();
    EXPECT_EQ(seen, c.expected);
    EXPECT_GT(host::Session().resultat, 0);
    EXPECT_FALSE(ui::ProgressIsOpen());
    EXPECT_TRUE(std::filesystem::exists(LogFile()));
  }
}

// Step 113 replaces the vertices, so (2, 2) and (8, 8) are lost while the segment between them
// remains. Step 116 then stops with resultat -1 and its own message, unlike the 0 given for too
// few points, and AXPoints keeps its three doubles.
TEST_F(TriangulationSteps, PointsOfStep113ReplaceEarlierVerticesAndEndWithInternalError) {
  Start();
  BreakLine({{2, 2, 0}, {8, 8, 0}});
  Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  host::Session().AXPoints = Flat({{42, 42, 42}});
  host::Session().AXData = Slot(drawing_);
  host::lance("116");
  EXPECT_EQ(host::Session().resultat, -1);
  EXPECT_EQ(Messages(), std::vector<std::string>{tin::kErreurInterne1});
  EXPECT_EQ(host::Session().AXPoints.Array()->Count(), 3u);
  EXPECT_EQ(tin::CurrentTriangulation(), nullptr);
  EXPECT_FALSE(ui::ProgressIsOpen());
}

TEST_F(TriangulationSteps, ReportDecidesWhetherTrianglesGoBack) {
  Setting("cbRapport", "1");
  struct Case {
    bool confirm;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    platform::script::Script script;
    std::vector<std::string> shownLines;
    // The lines are copied while the form is open, before the click that ends it. Script and
    // dialog must be complete before UseScript, which moves the script away.
    auto& dialog = script.Dialog("frmRapport").Call([&](platform::vcl::TForm& f) {
      shownLines = f.Find<platform::vcl::TRichEdit>("RichEdit1")->Lines();
    });
    dialog.Click(c.confirm ? "btAppliquer" : "btAnnule");
    UseScript(std::move(script));
    Start();
    Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    host::Session().AXPoints = Flat({{42, 42, 42}});
    host::Session().AXData = Slot(drawing_);
    host::lance("116");
    EXPECT_EQ(shownLines, LogLines()) << "the report shows the log as written";
    EXPECT_EQ(tin::CurrentTriangulation(), nullptr);
    if (c.confirm) {
      EXPECT_EQ(host::Session().resultat, 2);
      // Two triangles of nine doubles each; after btAnnule the three doubles set above are still
      // there.
      EXPECT_EQ(host::Session().AXPoints.Array()->Count(), 18u);
    } else {
      EXPECT_EQ(host::Session().resultat, 0);
      EXPECT_EQ(host::Session().AXPoints.Array()->Count(), 3u) << "nothing returned";
    }
  }
}

TEST_F(TriangulationSteps, BadInputFailsClearlyAndReleasesTheRun) {
  struct Case {
    const char* name;
    // Each step runs right after Start and must throw by itself. The cases cover bad values, a
    // wrong type, a missing argument and a failure late in step 116, so the release is tested at
    // different depths of a run.
    std::function<void(TriangulationSteps&)> step;
  } cases[] = {
      {"NaN coordinate in the points",
       [](TriangulationSteps& t) { t.Points({{0, 0, 0}, {1, std::nan(""), 0}, {2, 0, 1}}); }},
      {"infinite coordinate in a break line",
       [](TriangulationSteps& t) { t.BreakLine({{0, 0, 0}, {HUGE_VAL, 0, 0}}); }},
      {"points that are not an array",
       [](TriangulationSteps&) {
         host::Session().AXPoints = platform::Variant(3.0);
         host::lance("113");
       }},
      {"a break line without its closed flag",
       [](TriangulationSteps& t) {
         host::Session().AXPoints = t.Flat({{0, 0, 0}, {1, 1, 1}});
         host::Session().AXData = platform::Variant();
         host::lance("112");
       }},
      {"a log in a folder that does not exist",
       [](TriangulationSteps& t) {
         t.Points({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
         host::Session().AXPoints = t.Flat({{42, 42, 42}});
         host::Session().AXData = t.Slot((t.store_.Dir() / "missing" / "plan").string());
         host::lance("116");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    // A failed step leaves neither a run nor an open progress bar; otherwise later steps would add
    // to half-filled lists.
    EXPECT_THROW(c.step(*this), EngineError);
    EXPECT_EQ(tin::CurrentTriangulation(), nullptr);
    EXPECT_FALSE(ui::ProgressIsOpen());
    // The next step of the same run is refused; a new run starts clean.
    host::Session().AXPoints = Flat({{0, 0, 0}});
    EXPECT_THROW(host::lance("113"), EngineError);
    Start();
    Points({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    EXPECT_EQ(Compute().size(), 1u);
  }
  // The log's folder is not created on the way to the failure.
  EXPECT_FALSE(std::filesystem::exists(store_.Dir() / "missing"));
}

TEST_F(TriangulationSteps, StepsBeforeStep111AreRefused) {
  // SetUp leaves no run and nothing here calls Start, so even well-formed points are refused. The
  // session is filled again for each code, so no step depends on what the one before left.
  for (const char* code : {"112", "113", "114", "115", "116"}) {
    host::Session().AXPoints = Flat({{0, 0, 0}});
    host::Session().AXData = Slot(-1);
    EXPECT_THROW(host::lance(code), EngineError) << code;
  }
}

TEST_F(TriangulationSteps, CoordinatesGoBackAsTheyCame) {
  const std::vector<XYZ> pts = {{612345.123456789, 5123456.987654321, 101.5}, {612399.1, 5123456.3, 102},
                                {612370.77, 5123499.01, 103}, {612350.3333, 5123480.4444, 104}};
  Start();
  Points(pts);
  const auto tris = Compute();
  ASSERT_FALSE(tris.empty());
  for (const Triangle& t : tris) {
    for (const XYZ& p : t) {
      // Compared with ==, not a tolerance. Near 5123456 neighbouring doubles are about 1e-9 apart,
      // so moving the points to a local origin and back could already change the last bits and
      // fail here.
      const bool found = std::any_of(pts.begin(), pts.end(), [&](const XYZ& q) { return q.x == p.x && q.y == p.y && q.z == p.z; });
      EXPECT_TRUE(found) << p.x << "," << p.y;
    }
  }
}

// A model returned incomplete is announced; a whole one is not.
TEST_F(TriangulationSteps, AnIncompleteModelIsAnnounced) {
  // Each omission adds its own line and the two are joined by a line break only when both occur; a
  // whole model gives an empty notice.
  struct Case {
    std::int32_t leftOut;
    bool cutShort;
    std::string expected;
  } cases[] = {
      {0, false, ""},
      {3, false, host::GetText(710) + "3"},
      {0, true, host::GetText(712)},
      {5547, true, host::GetText(710) + "5547\n" + host::GetText(712)},
  };
  for (const Case& c : cases) {
    tin::ModelOmissions omitted;
    omitted.PointsLeftOut = c.leftOut;
    omitted.ForcingCutShort = c.cutShort;
    EXPECT_EQ(tin::OmissionNotice(omitted), c.expected) << c.leftOut << " " << c.cutShort;
  }
  // The expected strings above come from the same texts, so if text 712 were missing, an empty
  // notice would match an empty expectation; these checks rule that out.
  EXPECT_FALSE(host::GetText(710).empty());
  EXPECT_FALSE(host::GetText(712).empty());
}

}  // namespace
