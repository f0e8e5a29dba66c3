// Dialogs 160, 220, 280 and 310 and their steps through the dispatcher with
// a scripted user: the checks in order, what reaches the store and the
// arrays, and the bad inputs the host can send.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/engine_error.h"
#include "queries/idptmnt.h"
#include "queries_dialog_support.h"
#include "queries_support.h"
#include "ui/progress_bar.h"

using namespace vx;
using namespace vx::queries;
using namespace vx::queries::fixtures;
using vx::platform::script::Script;
using vx::platform::vcl::TForm;

namespace {

// A 10 by 10 square split along the diagonal from (10,0) to (0,10). Both faces lie in the plane z
// = 1 + 0.1x + 0.2y, from which the altitudes expected in these tests can be worked out.
const std::vector<Tri> kTwo = {{{{0, 0, 1}, {10, 0, 2}, {0, 10, 3}}}, {{{10, 0, 2}, {10, 10, 4}, {0, 10, 3}}}};

class QueriesSteps : public QueriesEngine {};

// --- 280 / 281 -----------------------------------------------------------------------

TEST_F(QueriesSteps, ExtremesDialogChecksItsLayersInOrder) {
  Script s;
  // One click per check: the model layer, the layer for the lowest points and the layer for the
  // highest are empty in turn, then the last is frozen. The script ends without an accepted click,
  // so the dialog closes with resultat 0.
  s.Dialog("frmZMinMax").Click("btAppliquer").SetText("calque1", "MNT").Click("btAppliquer")
      .SetText("calquemin", "BAS").Click("btAppliquer").SetText("calquemax", "Gelé").Click("btAppliquer");
  s.Answer(1).Answer(1).Answer(1).Answer(2);  // three empty names, then the frozen layer not accepted
  Use(std::move(s));
  host::lance("280");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Messages().size(), 4u);
  EXPECT_EQ(Messages()[0], host::GetText(705));
  EXPECT_EQ(Messages()[2], host::GetText(705));
  // The user had typed "MNT", yet the stored name is empty: a dialog that is not accepted must not
  // save its fields.
  EXPECT_EQ(Stored("zminmax", "calque1"), "");

  Script ok;
  ok.Dialog("frmZMinMax").SetText("calque1", "MNT").SetText("calquemin", "BAS").SetText("calquemax", "HAUT")
      .SetText("rayon", "2.5").Click("btAppliquer");
  Use(std::move(ok));
  host::lance("280");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Stored("zminmax", "calquemax"), "HAUT");
  // Numbers are stored as text with five decimals, so "2.5" does not come back in the form it was
  // typed.
  EXPECT_EQ(Stored("zminmax", "rayon"), "2.50000");
}

TEST_F(QueriesSteps, ExtremesStepReturnsCornersAndFigures) {
  host::Session().AXPoints = TriangleArray(kTwo);
  host::lance("281");
  // The result is spread over three arrays: the lowest corners in AXPoints, the highest in AXData,
  // and minimum, maximum, mean and range in AXCalques. The mean counts all six face corners: (1 +
  // 2 + 3 + 2 + 4 + 3) / 6 = 2.5.
  EXPECT_EQ(Doubles(host::Session().AXPoints), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(Doubles(host::Session().AXData), (std::vector<double>{10, 10, 4}));
  EXPECT_EQ(Doubles(host::Session().AXCalques), (std::vector<double>{1, 4, 15.0 / 6, 3}));
  // No triangle, or values that are not whole triangles, for every step that loads a model.
  for (const char* step : {"281", "161", "221", "311"}) {
    SCOPED_TRACE(step);
    host::Session().AXData = platform::MakeVarArray({1});
    // Three values make one corner, not a triangle. The arrays are refilled on each turn so that
    // no step sees what the previous one left.
    host::Session().AXPoints = platform::MakeDoubleArray({0, 0, 0});
    EXPECT_THROW(host::lance(step), EngineError);
  }
  host::Session().AXPoints = platform::MakeDoubleArray({});
  EXPECT_THROW(host::lance("281"), EngineError);
  host::lance("163");
}

// --- 160 to 163 ------------------------------------------------------------------------------

TEST_F(QueriesSteps, DrapingRunWithProgressAndVerticesOffTheModel) {
  UseBatch();
  Write("projection", "extonly", "0");
  host::Session().AXPoints = TriangleArray(kTwo);
  // AXData announces how many lines the host will send. It sets the maximum of the progress bar,
  // which then moves one step per 162.
  host::Session().AXData = platform::MakeVarArray({2});
  host::lance("161");
  EXPECT_TRUE(ui::ProgressIsOpen());
  EXPECT_EQ(ui::ProgressMaximum(), 2);
  host::Session().AXPoints = platform::MakeDoubleArray({1, 1, 0, 9, 9, 0});
  host::lance("162");
  // The diagonal (10,0)-(0,10) is crossed at (5,5).
  EXPECT_EQ(host::Session().resultat, 3);
  EXPECT_EQ(Doubles(host::Session().AXPoints), (std::vector<double>{1, 1, 1.3, 5, 5, 2.5, 9, 9, 3.7}));
  host::Session().AXPoints = platform::MakeDoubleArray({5, 1, 0, 20, 1, 0});
  host::lance("162");
  // (5,1), the diagonal at (9,1) and the model's edge at (10,1); (20,1) is off.
  EXPECT_EQ(host::Session().resultat, -3);
  EXPECT_EQ(ui::ProgressPosition(), 2);
  host::lance("163");
  EXPECT_FALSE(ui::ProgressIsOpen());
  // Before 161 (or after 163): arrays unchanged, resultat 0.
  host::Session().AXPoints = platform::MakeDoubleArray({1, 1, 0});
  host::lance("162");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Doubles(host::Session().AXPoints), (std::vector<double>{1, 1, 0}));
  // Vertices only, from the store.
  Write("projection", "extonly", "1");
  host::Session().AXPoints = TriangleArray(kTwo);
  host::Session().AXData = platform::MakeVarArray({1});
  host::lance("161");
  host::Session().AXPoints = platform::MakeDoubleArray({1, 1, 0, 9, 9, 0});
  host::lance("162");
  EXPECT_EQ(host::Session().resultat, 2);
}

TEST_F(QueriesSteps, DrapingDialogChecksTheModelLayerThenTheTarget) {
  Script s;
  // The first click has a model layer but no target, which gives the single 705. The second has
  // both and is accepted.
  s.Dialog("frmProjete").SetText("calque1", "MNT").Click("btAppliquer").SetText("calque", "DRAPE")
      .Check("extonly").Click("btAppliquer");
  Use(std::move(s));
  host::lance("160");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{host::GetText(705)});
  EXPECT_EQ(Stored("projection", "extonly"), "1");
  EXPECT_EQ(Stored("projection", "calque"), "DRAPE");
}

// --- 220 to 223 -------------------------------------------------------------------------------

TEST_F(QueriesSteps, IdentificationAnswersInTheDialogsThreeValues) {
  Script s;
  s.Dialog("frmIDPoint").Click("btAnnule");
  Use(std::move(s));
  // One value goes in and three zeros come out, even though the dialog is cancelled: 220 prepares
  // the three-value array that 222 later requires.
  host::Session().AXData = platform::MakeDoubleArray({7});
  host::lance("220");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Doubles(host::Session().AXData), (std::vector<double>{0, 0, 0}));
  // Before 221: as an empty model.
  host::Session().AXPoints = platform::MakeDoubleArray({5, 5});
  host::lance("222");
  EXPECT_EQ(Doubles(host::Session().AXData)[0], kPasDeTriangle);
  host::Session().AXPoints = TriangleArray(kTwo);
  host::lance("221");
  host::Session().AXPoints = platform::MakeDoubleArray({2, 3});
  host::lance("222");
  const auto r = Doubles(host::Session().AXData);
  // At (2,3) the plane gives 1 + 0.2 + 0.6 = 1.8. The slope is the length of the gradient (0.1,
  // 0.2), about 0.224.
  EXPECT_DOUBLE_EQ(r[0], 1 + 0.1 * 2 + 0.2 * 3);
  EXPECT_DOUBLE_EQ(r[1], std::hypot(0.1, 0.2));
  // Off the model: 1e308, the slope kept.
  host::Session().AXPoints = platform::MakeDoubleArray({-2, 3});
  host::lance("222");
  // On a miss the altitude alone is overwritten. The other two values are those of the previous
  // hit, so the caller must check the first value before it trusts them.
  EXPECT_EQ(Doubles(host::Session().AXData), (std::vector<double>{kPasDeTriangle, r[1], r[2]}));
  host::Session().AXPoints = platform::MakeDoubleArray({std::nan(""), 3});
  EXPECT_THROW(host::lance("222"), EngineError);
  host::Session().AXPoints = platform::MakeDoubleArray({2});
  EXPECT_THROW(host::lance("222"), EngineError);
  host::Session().AXPoints = platform::MakeDoubleArray({2, 3});
  // 222 answers into the caller's array, so one with two places is refused even though the
  // position is valid.
  host::Session().AXData = platform::MakeDoubleArray({0, 0});
  EXPECT_THROW(host::lance("222"), EngineError);
  host::lance("223");
  host::lance("223");
}

TEST_F(QueriesSteps, IdentificationDialogChecksThePointLayerOnlyWhenAsked) {
  Script s;
  s.Dialog("frmIDPoint")
      .SetText("calqueMNT", "MNT")
      .Call([](TForm& f) {
        // The cast is to a reference, so a form of another type throws at once and does not give a
        // null pointer.
        auto& d = dynamic_cast<TfrmIDPoint&>(f);
        EXPECT_FALSE(d.calquepoints->EffectivelyEnabled());
        EXPECT_TRUE(d.crepoints->EffectivelyEnabled());
        EXPECT_FALSE(d.httxtDyn->EffectivelyEnabled());
      })
      .Check("crepoints")
      .Click("btAppliquer")
      .SetText("calquepoints", "PTS")
      .Click("btAppliquer");
  Use(std::move(s));
  host::lance("220");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{host::GetText(705)});
  EXPECT_EQ(Stored("idpoint", "calquepoints"), "PTS");
}

// --- 310 / 311 -----------------------------------------------------------------------------

std::string ReadAll(const std::filesystem::path& p) {
  // Binary mode keeps the carriage returns, which the export test compares byte for byte.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(QueriesSteps, ExportDialogAsksBeforeReplacingAFile) {
  const auto file = store_.Dir() / "points.txt";
  std::ofstream(file) << "old";
  Script s;
  // The first click comes with no file name and no column. It neither closes the dialog nor adds a
  // message, so the list below holds just the two questions about replacing the file.
  s.Dialog("frmExportMNT").Click("btAppliquer").SetText("NomFic", file.string()).Check("expZ").Click("btAppliquer")
      .Click("btAppliquer");
  // Answer 2 declines and leaves the dialog open with its fields as they were. The same click is
  // then repeated and answer 1 accepts.
  s.Answer(2).Answer(1);
  Use(std::move(s));
  host::lance("310");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{host::GetText(5300), host::GetText(5300)}));
  EXPECT_EQ(Stored("exportmnt", "NomFic"), file.string());
  EXPECT_EQ(Stored("exportmnt", "expZ"), "1");
}

TEST_F(QueriesSteps, ExportWritesCrLfLinesAndReports) {
  UseBatch();
  // 311 runs here without 310 before it, so the context that the dialog would have set up is
  // prepared by hand.
  host::PrepareDialogContext();
  const auto file = store_.Dir() / "pts.txt";
  Write("exportmnt", "NomFic", file.string());
  for (const char* v : {"expN", "expX", "expY", "expZ"}) Write("exportmnt", v, "1");
  // The separator is stored as a number, and 2 has to give the semicolon seen in the file.
  Write("exportmnt", "separe", "2");
  host::Session().AXPoints = TriangleArray({{{{0, 0, 10}, {10, 0, 11}, {0, 10, 12}}}});
  host::lance("311");
  // Every line ends in CR LF, the last one included, and the vertices are sorted by x and then y.
  EXPECT_EQ(ReadAll(file), "1;0.000;0.000;10.000\r\n2;0.000;10.000;12.000\r\n3;10.000;0.000;11.000\r\n");
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 " + host::GetText(5301) + " \"" + file.string() + "\""});
  EXPECT_EQ(host::Session().resultat, 0);
}

TEST_F(QueriesSteps, ExportThatCannotBeWrittenReportsAndKeepsTheOldFile) {
  UseBatch();
  host::PrepareDialogContext();
  host::Session().AXPoints = TriangleArray(kTwo);
  // The parent folders do not exist, and the export has to report that without creating them.
  const auto missing = store_.Dir() / "no" / "such" / "pts.txt";
  Write("exportmnt", "NomFic", missing.string());
  Write("exportmnt", "expZ", "1");
  host::lance("311");
  // A failed write is reported to the user by a message and does not throw out of the step, so the
  // host carries on.
  EXPECT_EQ(Messages().back(), host::GetText(5302) + " \"" + missing.string() + "\"");
  EXPECT_FALSE(std::filesystem::exists(missing));
  // A target that cannot be replaced (a folder holding a file): reported,
  // and what was there stays, with no temporary file left beside it.
  const auto taken = store_.Dir() / "taken.txt";
  std::filesystem::create_directories(taken);
  std::ofstream(taken / "keep") << "kept";
  Write("exportmnt", "NomFic", taken.string());
  host::lance("311");
  EXPECT_EQ(Messages().back(), host::GetText(5302) + " \"" + taken.string() + "\"");
  EXPECT_EQ(ReadAll(taken / "keep"), "kept");
  for (const auto& e : std::filesystem::directory_iterator(store_.Dir())) {
    // A temporary file would carry the target's name followed by a dot and more text. The folder
    // itself is called "taken.txt" without the final dot, so it does not match.
    EXPECT_EQ(e.path().filename().string().find("taken.txt."), std::string::npos) << e.path();
  }
  // The checks above have already run by now, so the skip leaves out just the part that depends on
  // file permissions.
  if (geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop the superuser";
  const auto folder = store_.Dir() / "locked";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "pts.txt") << "old points";
  // Without write permission on the folder no new file can be created beside the old one, though
  // the old file itself could still be opened for writing. The export must fail here and not fall
  // back to overwriting it in place.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  Write("exportmnt", "NomFic", (folder / "pts.txt").string());
  host::lance("311");
  // Write permission is restored right after the step, before the results are checked, because the
  // files in the folder could not be deleted without it.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(Messages().back(), host::GetText(5302) + " \"" + (folder / "pts.txt").string() + "\"");
  EXPECT_EQ(ReadAll(folder / "pts.txt"), "old points");
}

}  // namespace
