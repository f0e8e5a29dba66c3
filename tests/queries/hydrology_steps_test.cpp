// Dialogs 140, 240 and 250 and their steps through the dispatcher with a
// scripted user: the checks in order, what reaches the store and the
// arrays, the cursors, and the bad inputs the host can send.
#include <gtest/gtest.h>

#include <limits>

#include "platform/engine_error.h"
#include "queries/ecoulement_dlg.h"
#include "queries/inonde_dlg.h"
#include "queries/intersectmnt_dlg.h"
#include "queries_dialog_support.h"
#include "queries_support.h"

using namespace vx;
using namespace vx::queries;
using namespace vx::queries::fixtures;
using vx::platform::script::Script;

namespace {

// The models and cursors that one step leaves behind serve the steps after it, so Mine releases
// all three modules both before and after each test. A test that stops halfway then passes no
// flow, flood or intersection model to the next one, whose "nothing loaded yet" checks depend on a
// clean start.
class HydrologySteps : public QueriesEngine {
 protected:
  void SetUp() override {
    QueriesEngine::SetUp();
    Mine();
  }
  void TearDown() override {
    Mine();
    QueriesEngine::TearDown();
  }
  static void Mine() {
    ecoulement_Libere();
    inonde_Libere();
    intersectMNT_Libere();
  }
};

TEST_F(HydrologySteps, FlowAndFloodDialogsCheckTheirLayersInOrder) {
  for (const auto& [code, form, section] : {std::tuple{"240", "frmEcoule", "ecoulement"},
                                            std::tuple{"250", "frmInonde", "inonde"}}) {
    SCOPED_TRACE(code);
    Script s;
    // Each click meets one check: the empty calque1, then the empty calquelig, then the frozen
    // layer "Gelé". The last click passes with EAU. The earlier refusals must leave the dialog
    // open, or the later script actions would have no form to act on.
    s.Dialog(form).Click("btAppliquer").SetText("calque1", "MNT").Click("btAppliquer")
        .SetText("calquelig", "Gelé").Click("btAppliquer").SetText("calquelig", "EAU").Check("effcalqlig", true)
        .Click("btAppliquer");
    s.Answer(1).Answer(1).Answer(2);  // two empty names, then the frozen layer not accepted
    Use(std::move(s));
    host::lance(code);
    EXPECT_EQ(host::Session().resultat, 1);
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[0], host::GetText(705));
    EXPECT_EQ(Messages()[1], host::GetText(705));
    EXPECT_EQ(Stored(section, "calque1"), "MNT");
    EXPECT_EQ(Stored(section, "calquelig"), "EAU");
    EXPECT_EQ(Stored(section, "effcalqlig"), "1");
  }
}

TEST_F(HydrologySteps, IntersectionDialogRefusesOneLayerForBothModels) {
  Script s;
  // " mnt " has to count as the same layer as "MNT", so case and surrounding blanks do not make a
  // name different. The single answer closes message 709, and the second click succeeds once
  // calque2 is PROJET.
  s.Dialog("frmInterMNT").SetText("calque1", "MNT").SetText("calque2", " mnt ").SetText("calquelig", "LIGNES")
      .Click("btAppliquer").SetText("calque2", "PROJET").Check("lig2d", true).Click("btAppliquer");
  s.Answer(1);
  Use(std::move(s));
  host::lance("140");
  EXPECT_EQ(host::Session().resultat, 1);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], host::GetText(709));
  EXPECT_EQ(Stored("intermnt", "calque2"), "PROJET");
  EXPECT_EQ(Stored("intermnt", "lig2d"), "1");
  EXPECT_EQ(Stored("intermnt", "lig3d"), "0");
}

TEST_F(HydrologySteps, FlowStepsTraceAndHandOutBranches) {
  auto& s = host::Session();
  // Before 241, 242 and 243 leave the arrays alone.
  s.AXPoints = platform::MakeDoubleArray({5, 0});
  host::lance("242");
  host::lance("243");
  EXPECT_EQ(Doubles(s.AXPoints), (std::vector<double>{5, 0}));

  // A ridge: two branches from the start.
  s.AXPoints = TriangleArray({{{{0, 0, 10}, {10, 0, 8}, {5, 10, 0}}}, {{{0, 0, 10}, {10, 0, 8}, {5, -10, 0}}}});
  host::lance("241");
  EXPECT_EQ(Doubles(s.AXData), (std::vector<double>{0, 0, 0}));
  s.AXPoints = platform::MakeDoubleArray({5, 0});
  host::lance("242");
  ASSERT_EQ(s.resultat, 2);
  for (int k = 0; k < 2; ++k) {
    // Each 243 hands out the next branch in AXPoints as x, y, z triples. Two points at least make
    // a line, hence six values, and both branches begin exactly at the start position.
    host::lance("243");
    EXPECT_EQ(s.resultat, 0);
    const std::vector<double> pts = Doubles(s.AXPoints);
    ASSERT_GE(pts.size(), 6u);
    EXPECT_EQ(pts[0], 5);
    EXPECT_EQ(pts[1], 0);
  }
  // These three values are a marker: a 243 with no branch left must not touch the array, so they
  // have to come back unchanged.
  s.AXPoints = platform::MakeDoubleArray({1, 2, 3});
  host::lance("243");  // none left
  EXPECT_EQ(Doubles(s.AXPoints), (std::vector<double>{1, 2, 3}));

  // (50,50) lies off both faces. That is an ordinary answer of zero branches, while a non-finite
  // coordinate or an array too short to hold x and y is an error.
  s.AXPoints = platform::MakeDoubleArray({50, 50});
  host::lance("242");
  EXPECT_EQ(s.resultat, 0);
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    s.AXPoints = platform::MakeDoubleArray({bad, 1});
    EXPECT_THROW(host::lance("242"), EngineError);
  }
  s.AXPoints = platform::MakeDoubleArray({1});
  EXPECT_THROW(host::lance("242"), EngineError);
  // Releasing twice in a row must be harmless, since the second call finds nothing to free.
  host::lance("244");
  host::lance("244");
}

TEST_F(HydrologySteps, TheFlowBoundIsToldToTheUser) {
  UseBatch();
  Write("ecoulement", "calque1", "MNT");
  Write("ecoulement", "calquelig", "EAU");
  host::lance("240");  // the dialog's run loads the texts the steps show
  ASSERT_EQ(host::Session().resultat, 1);
  auto& s = host::Session();
  // Two copies of one slope cover the same ground, 0.5 apart in altitude: at x = 0 they stand at
  // 500 and 500.5. On this doubled model the trace reaches its bound, and the test wants branches
  // all the same, with message 5320 shown once.
  std::vector<Tri> slope = GridModel(100, 1000, [](double x, double) { return 500 - 0.5 * x; });
  for (Tri t : GridModel(100, 1000, [](double x, double) { return 500.5 - 0.5 * x; })) slope.push_back(t);
  s.AXPoints = TriangleArray(slope);
  host::lance("241");
  s.AXPoints = platform::MakeDoubleArray({3.3, 503.1});
  host::lance("242");
  EXPECT_GT(s.resultat, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], host::GetText(5320));
}

TEST_F(HydrologySteps, FloodStepsGiveTheWaterLinesAndTheDirection) {
  auto& s = host::Session();
  // With no model loaded, 252 must hand AXData back as it came, even though one value is fewer
  // than the three used further down.
  s.AXPoints = platform::MakeDoubleArray({5, 5});
  s.AXData = platform::MakeVarArray({1.0});
  host::lance("252");
  EXPECT_EQ(Doubles(s.AXData), (std::vector<double>{1.0}));

  s.AXPoints = TriangleArray(GridModel(10, 100, [](double x, double) { return 100 + 0.5 * x; }));
  host::lance("251");
  EXPECT_EQ(Doubles(s.AXData), (std::vector<double>{0, 0, 0}));
  s.AXPoints = platform::MakeDoubleArray({40, 55});
  s.AXData = platform::MakeVarArray({0.0, 0.0, 0.0});
  // The first value of AXData is the water depth at the clicked point. The ground at (40,55) is
  // 100 + 0.5 * 40 = 120, so the water stands at 125.25 and meets the slope at x = (125.25 - 100)
  // / 0.5 = 50.5.
  s.AXData.MutableArray()->Set(0, 5.25);
  host::lance("252");
  ASSERT_EQ(s.resultat, 1);
  // AXData(0) carries the depth in and the direction out, so a caller has to set the depth again
  // before each 252.
  const double angle = Doubles(s.AXData)[0];
  EXPECT_NEAR(std::fabs(std::cos(angle)), 0, 1e-12);  // level lines run along y
  host::lance("253");
  EXPECT_EQ(s.resultat, 0);
  const std::vector<double> pts = Doubles(s.AXPoints);
  ASSERT_GE(pts.size(), 6u);
  for (std::size_t i = 0; i < pts.size(); i += 3) {
    EXPECT_NEAR(pts[i], 50.5, 1e-9);
    // The altitude is compared exactly because the water level is 120 + 5.25, whereas x comes from
    // interpolation and gets a tolerance.
    EXPECT_EQ(pts[i + 2], 125.25);
  }
  s.AXPoints = platform::MakeDoubleArray({7});
  host::lance("253");
  EXPECT_EQ(Doubles(s.AXPoints), (std::vector<double>{7}));
  // Off the model: nothing, AXData as it was.
  s.AXPoints = platform::MakeDoubleArray({-40, 55});
  s.AXData = platform::MakeVarArray({2.0, 0.0, 0.0});
  host::lance("252");
  EXPECT_EQ(s.resultat, 0);
  EXPECT_EQ(Doubles(s.AXData), (std::vector<double>{2, 0, 0}));
  // The position is valid here, so the error can come from the NaN depth alone.
  s.AXData = platform::MakeVarArray({std::numeric_limits<double>::quiet_NaN()});
  s.AXPoints = platform::MakeDoubleArray({40, 55});
  EXPECT_THROW(host::lance("252"), EngineError);
  host::lance("254");
}

TEST_F(HydrologySteps, IntersectionStepsConsumeTheModelsAndWalkTheLines) {
  auto& s = host::Session();
  // Asking for intersections before either model is loaded gives zero lines and no error.
  host::lance("143");
  EXPECT_EQ(s.resultat, 0);
  s.AXPoints = TriangleArray(GridModel(10, 100, [](double x, double) { return 0.5 * x; }));
  host::lance("141");
  // A level square at 20.3, reaching 10 past the slope on every side, so that its own border cuts
  // nothing. The slope 0.5 * x reaches 20.3 at x = 40.6, which is the one line expected.
  s.AXPoints = TriangleArray({{{{-10, -10, 20.3}, {110, -10, 20.3}, {110, 110, 20.3}}},
                              {{{-10, -10, 20.3}, {110, 110, 20.3}, {-10, 110, 20.3}}}});
  host::lance("142");
  host::lance("143");
  ASSERT_EQ(s.resultat, 1);
  host::lance("144");
  EXPECT_EQ(s.resultat, 1);
  const std::vector<double> pts = Doubles(s.AXPoints);
  ASSERT_GE(pts.size(), 6u);
  EXPECT_NEAR(pts[0], 40.6, 1e-9);
  for (int k = 0; k < 2; ++k) {
    host::lance("144");
    EXPECT_EQ(s.resultat, 0);
    EXPECT_EQ(Doubles(s.AXPoints), pts);
  }
  host::lance("143");  // the models were consumed
  EXPECT_EQ(s.resultat, 0);
}

}  // namespace
