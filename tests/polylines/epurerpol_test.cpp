// Thinning (dialog 40, step 42): the rules on the cases that show them, the
// fast look-back against the plain scan, and the dialog's tolerance.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "oracles/polylines_literal.h"
#include "platform/engine_error.h"
#include "polylines/epurerpol_dlg.h"
#include "polylines/epurerpol.h"
#include "polylines_support.h"
#include "ui/progress_bar.h"

using namespace vx;
using namespace vx::polylines;
using namespace vx::polylines::fixtures;
using vx::platform::script::Script;

namespace {

// Drives thinning at two levels. The fixture's tests go through the host: Step42 writes the
// vertices to AXPoints as one flat array, runs step 42 and reads back what the step left there,
// while resultat stays in the session for the test to check. The tolerance is held apart from the
// vertices, so it must be set beforehand, directly or through dialog 40. The oracle tests skip the
// host and give the same list and tolerance to EpurePolyligne and to the literal scan.
class Epure : public PolylinesEngine {
 protected:
  Pts Step42(const Pts& in) {
    host::Session().AXPoints = Flat(in);
    host::lance("42");
    return FromVariant(host::Session().AXPoints);
  }
};

TEST_F(Epure, TheRulesOnTheirCases) {
  struct Case {
    const char* name;
    double tolerance;
    Pts in;
    Pts out;
    // Number of vertices left when some were dropped, 0 when the polyline is unchanged: four kept
    // of five gives 4, the intact square of five gives 0.
    std::int32_t resultat;
  };
  // A vertex goes when its x and its y both lie within the tolerance of the last kept vertex, or
  // when it falls exactly on an earlier kept one. With 0.5, (0.5, -0.5) goes although it is about
  // 0.707 from the origin. The square's last vertex may repeat its first; the -0 case starts at
  // (5, 5), so its final vertex repeats the second one and has no such exemption.
  const std::vector<Case> cases = {
      {"a drop within the tolerance loses its altitude", 0.0001,
       {{0, 0, 10}, {0.00005, 0, 12}, {1, 0, 11}}, {{0, 0, 10}, {1, 0, 11}}, 2},
      {"a closed square keeps its closing vertex", 0.0001,
       {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {0, 1, 4}, {0, 0, 5}},
       {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {0, 1, 4}, {0, 0, 5}}, 0},
      {"a return exactly onto a kept vertex", 0.0001,
       {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {1, 0, 3}, {3, 0, 4}},
       {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 4}}, 4},
      {"the look-back is exact", 0.0001,
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.00001, 0, 0}},
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.00001, 0, 0}}, 0},
      {"one vertex", 0.0001, {{5, 5, 5}}, {{5, 5, 5}}, 0},
      {"tolerance 0 drops exact repeats only", 0.0,
       {{0, 0, 1}, {0, 0, 2}, {0.0000001, 0, 3}, {1, 1, 4}}, {{0, 0, 1}, {0.0000001, 0, 3}, {1, 1, 4}}, 3},
      {"the bound is inclusive in each of x and y", 0.5,
       {{0, 0, 0}, {0.5, -0.5, 1}, {0.5, 0.75, 2}}, {{0, 0, 0}, {0.5, 0.75, 2}}, 2},
      {"the reference is the last kept vertex, not the last seen", 0.3,
       {{0, 0, 0}, {0.2, 0, 0}, {0.4, 0, 0}, {0.6, 0, 0}}, {{0, 0, 0}, {0.4, 0, 0}}, 2},
      {"-0 and 0 are one position", 0.0,
       {{5, 5, 0}, {0, 1, 0}, {1, 1, 0}, {-0.0, 1, 0}}, {{5, 5, 0}, {0, 1, 0}, {1, 1, 0}}, 3},
  };
  for (const Case& c : cases) {
    FixeToleranceEpure(c.tolerance);
    EXPECT_EQ(Step42(c.in), c.out) << c.name;
    EXPECT_EQ(host::Session().resultat, c.resultat) << c.name;
  }
}

TEST_F(Epure, ToleranceIsZeroUntilADialogIsConfirmedAndTheDialogSetsIt) {
  // The second vertex lies 0.00005 from the first, so it survives tolerance 0 and goes at 0.001.
  // The test relies on the tolerance being 0 when it starts.
  const Pts in = {{0, 0, 0}, {0.00005, 0, 1}, {1, 0, 2}};
  EXPECT_EQ(Step42(in).size(), 3u) << "no dialog yet: only exact repeats go";
  Script cancel;
  cancel.Dialog("frmEpurePol").SetText("precisepu", "0.5").Click("btAnnule");
  Run(std::move(cancel), "40");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(ToleranceEpure(), 0.0);
  Script confirm;
  confirm.Dialog("frmEpurePol").SetText("precisepu", "0.001").Click("btAppliquer");
  Run(std::move(confirm), "40");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(ToleranceEpure(), 0.001);
  EXPECT_EQ(Value("epurer", "precisepu"), "0.00100") << "the field writes its decimals when the dialog closes";
  EXPECT_EQ(Step42(in), (Pts{{0, 0, 0}, {1, 0, 2}}));
}

TEST_F(Epure, TheFieldKeepsItsMinimumAndTheDialogOpensOnTheStoredValue) {
  SetValue("epurer", "precisepu", "0.25000");
  Script s;
  s.Dialog("frmEpurePol")
      .Call([](platform::vcl::TForm& f) {
        EXPECT_EQ(dynamic_cast<TfrmEpurePol&>(f).precisepu->Text(), "0.25000");
      })
      .Type("precisepu", "0")
      .Leave("precisepu")
      .Click("btAppliquer");
  Run(std::move(s), "40");
  // The typed 0 is raised to 0.00001, the smallest step the field's five decimals can show, and
  // the tolerance and the stored text agree on it.
  EXPECT_EQ(ToleranceEpure(), 0.00001);
  EXPECT_EQ(Value("epurer", "precisepu"), "0.00001");
}

TEST_F(Epure, EachStepAdvancesTheProgressWindow) {
  host::Session().AXData = platform::MakeVarArray({10});
  host::lance("1000");
  ASSERT_TRUE(ui::ProgressIsOpen());
  const std::int32_t before = ui::ProgressPosition();
  Step42({{0, 0, 0}, {1, 1, 1}});
  // A single vertex has nothing to lose, yet the step still advances the window by one.
  Step42({{0, 0, 0}});
  EXPECT_EQ(ui::ProgressPosition(), before + 2);
  host::lance("1002");
}

TEST_F(Epure, BadVerticesAreRefusedAndTheArraysKept) {
  // The second vertex is (1, NaN, 1). The step must throw before it replaces AXPoints, so all six
  // numbers are still there afterwards.
  host::Session().AXPoints = platform::MakeDoubleArray({0, 0, 0, 1, std::nan(""), 1});
  EXPECT_THROW(host::lance("42"), EngineError);
  EXPECT_EQ(host::Session().AXPoints.Array()->Count(), 6u);
}

TEST(EpureOracle, TheHashedLookBackGivesThePlainScansResult) {
  std::mt19937_64 rng(42);
  for (int round = 0; round < 400; ++round) {
    // At 1.0 neighbouring lattice points are within the tolerance of each other; at 0.0 only exact
    // repeats can go.
    const double t = std::array{0.0, 0.0001, 0.5, 1.0}[round % 4];
    const int n = 1 + static_cast<int>(rng() % 200);
    // A small lattice, so that returns and near repeats are frequent, with
    // offsets right at the tolerance.
    Pts pts;
    for (int i = 0; i < n; ++i) {
      const double x = static_cast<double>(rng() % 6) + (rng() % 3 == 0 ? t : 0.0);
      const double y = static_cast<double>(rng() % 6) - (rng() % 4 == 0 ? t : 0.0);
      // The altitude is the vertex's index, so the comparison also shows which of several
      // coincident vertices was kept.
      pts.push_back({x, y, static_cast<double>(i)});
    }
    const auto in = List(pts);
    EXPECT_EQ(FromList(EpurePolyligne(in, t)), FromList(oracles::EpureLiteral(in, t))) << "round " << round;
  }
}

// Long polylines, so that the repeats are matched across many buckets and
// the set of kept positions grows several times: a walk over a lattice
// fine enough that it comes back onto its own vertices often, with near
// repeats at the tolerance, exact duplicates of recent and distant
// vertices, and -0.
TEST(EpureOracle, LongPolylinesGiveThePlainScansResult) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 6; ++round) {
    const double t = std::array{0.0, 0.0001, 0.25}[round % 3];
    const int n = 3000 + static_cast<int>(rng() % 20000);
    const int side = 20 + static_cast<int>(rng() % 300);
    Pts pts;
    for (int i = 0; i < n; ++i) {
      // One draw picks the kind of vertex: 0 to 2 are the special kinds, the other 13 of 16 a
      // plain lattice point. The first two kinds need an earlier vertex, hence the test on i.
      const auto r = rng() % 16;
      if (i > 0 && r == 0) {
        pts.push_back({pts.back().x + t, pts.back().y - t, static_cast<double>(i)});
      } else if (i > 0 && r == 1) {
        const XYZ back = pts[static_cast<std::size_t>(rng() % pts.size())];
        pts.push_back({back.x, back.y, static_cast<double>(i)});
      } else if (r == 2) {
        // These coincide with lattice points at x = 0, so a look-back that hashed -0 and 0
        // differently would miss the repeat.
        pts.push_back({-0.0, static_cast<double>(rng() % 3), static_cast<double>(i)});
      } else {
        pts.push_back({static_cast<double>(rng() % side) * 0.5, static_cast<double>(rng() % side) * 0.5,
                       static_cast<double>(i)});
      }
    }
    const auto in = List(pts);
    const Pts fast = FromList(EpurePolyligne(in, t));
    const Pts plain = FromList(oracles::EpureLiteral(in, t));
    ASSERT_EQ(fast.size(), plain.size()) << "round " << round;
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of vertices.
    EXPECT_TRUE(fast == plain) << "round " << round;
    EXPECT_LT(plain.size(), pts.size()) << "round " << round << ": the case should drop vertices";
  }
}

}  // namespace
