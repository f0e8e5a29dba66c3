// The check dialogs and steps through the dispatcher, with a scripted
// user: what the dialogs check and store, and what the steps read and
// hand back in the exchange arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/registry/registry.h"
#include "platform/variant/variant.h"
#include "support/dialog_env.h"
#include "tin/contour_dlg.h"
#include "tin/statsmnt_dlg.h"
#include "tin/verifdessin_dlg.h"

using namespace vx;
using vx::platform::script::Script;

namespace {

// Drives the check dialogs and the computing steps by their numeric codes through host::lance, as
// the host program would. Data goes in and comes back through the session's AXPoints and AXData,
// the outcome of a step through resultat, and options through the registry store, which the
// dialogs write and the steps read. Some steps depend on state left by an earlier one, such as the
// hull of step 31 or the run opened by step 72, so the fixture releases that state before and
// after each test. Dialogs are answered by a script or by the batch user.
class CheckSteps : public test::ScriptedDialogTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    Release();
    Install(test::Languages::French);
    // The layer table is flat, three entries to a layer: its name and two numbers. Only the last
    // layer has 1 in the third place.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", 7, 0, "Gelé", 7, 1});
    UseBatch();
  }
  void TearDown() override {
    use_.reset();
    Release();
    host::ResetSession();
  }
  // The outline, statistics and verification units keep their state outside the fixture, so
  // resetting the session alone would let one test's state reach the next.
  static void Release() {
    tin::ContourLibere();
    tin::StatsLibere();
    tin::LibereVerif();
  }
  std::string Stored(const std::string& section, const std::string& name) {
    return store_.Store().ReadString("Software\\Brenlow\\vexmont6\\" + section, name).value_or("<none>");
  }
  void Write(const std::string& section, const std::string& name, const std::string& value) {
    store_.Store().WriteString("Software\\Brenlow\\vexmont6\\" + section, name, value);
  }
  // A variant that holds no array gives an empty list, so a step that returned nothing fails the
  // comparison instead of crashing the test.
  static std::vector<double> Doubles(const platform::Variant& v) {
    std::vector<double> out;
    if (const platform::SafeArray* a = v.Array()) {
      for (std::size_t i = 0; i < a->Count(); ++i) out.push_back(a->GetDouble(i));
    }
    return out;
  }
  static platform::Variant Faces(const std::vector<double>& flat) { return platform::MakeDoubleArray(flat); }
};

// --- 30 / 31 / 32 -----------------------------------------------------------------------

TEST_F(CheckSteps, OutlineStepsGiveTheHullThenTheDugOutline) {
  auto& s = host::Session();
  s.AXPoints = Faces({100, 100, 1, 110, 100, 2, 110, 110, 3, 100, 110, 4, 105, 101, 5});
  host::lance("31");
  const auto hull = Doubles(s.AXPoints);
  // Fifteen numbers are five x, y, z triples: the four corners and one more, as in a closed ring.
  // Each side of the square is 10 long, the value handed back in AXData.
  ASSERT_EQ(hull.size(), 15u);
  EXPECT_EQ(Doubles(s.AXData), (std::vector<double>{10}));
  EXPECT_EQ(s.resultat, 0);
  // The bottom side, 10 long, exceeds this length of 5 and is replaced by two sides through (105,
  // 101), each about 5.1 long.
  s.AXData = platform::MakeVarArray({5.0});
  host::lance("32");
  EXPECT_EQ(s.resultat, 1);
  const auto dug = Doubles(s.AXPoints);
  ASSERT_EQ(dug.size(), 18u);  // one more vertex: (105, 101) dug into the bottom side
  bool hasInner = false;
  for (std::size_t i = 0; i < dug.size(); i += 3) hasInner |= dug[i] == 105 && dug[i + 1] == 101;
  EXPECT_TRUE(hasInner);
  // Again from the hull, with a length that digs nothing.
  s.AXData = platform::MakeVarArray({50.0});
  // AXPoints holds the dug outline by now, yet the hull comes back: step 32 starts from the hull
  // kept by step 31, not from the exchange array. No side is longer than 50, so nothing changes.
  host::lance("32");
  EXPECT_EQ(Doubles(s.AXPoints), hull);
}

TEST_F(CheckSteps, OutlineStep32WithoutAHullOrALengthFails) {
  auto& s = host::Session();
  s.AXData = platform::MakeVarArray({5.0});
  EXPECT_THROW(host::lance("32"), std::exception);
  EXPECT_EQ(s.resultat, -1);
  // Three points on one line in plan enclose no area, so step 31 has no outline to give.
  s.AXPoints = Faces({0, 0, 0, 1, 1, 0, 2, 2, 0});
  EXPECT_THROW(host::lance("31"), std::exception);
  // A valid triangle supplies the hull, so the next failure can only come from the length, which
  // is not a number.
  s.AXPoints = Faces({0, 0, 0, 1, 0, 0, 0, 1, 0});
  host::lance("31");
  s.AXData = platform::MakeVarArray({"x"});
  EXPECT_THROW(host::lance("32"), std::exception);
}

TEST_F(CheckSteps, OutlineDialogChecksItsLayer) {
  Script s;
  // The first click is refused for the empty layer name and costs one message, answered by the 1
  // below; the dialog stays open for the second click, which stores the name.
  s.Dialog("frmContour").SetText("calquecont", "").Click("btAppliquer").SetText("calquecont", "CONT").Click("btAppliquer");
  s.Answer(1);
  Use(std::move(s));
  host::lance("30");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(presenter_->Messages().size(), 1u);
  EXPECT_EQ(Stored("contourmnt", "calquecont"), "CONT");
}

// --- 120 / 121 --------------------------------------------------------------------------

TEST_F(CheckSteps, ControlStepGivesFourCountedGroupsOfHandles) {
  auto& s = host::Session();
  Write("controlemnt", "superpose", "1");
  Write("controlemnt", "surfmin", "1");
  // The area is measured in plan: C covers 0.5 there, under 0.6, but about 2.55 on its slope,
  // which would pass.
  Write("controlemnt", "surfminval", "0.6");
  Write("controlemnt", "pentemax", "1");
  // The slope limit is a percentage: C rises 5 over a run of 1, that is 500, while A and B are
  // flat. An angle in degrees could not exceed 100.
  Write("controlemnt", "pentemaxval", "100");
  // A, then B identical to A, then a small steep face C.
  s.AXPoints = Faces({0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0, 0, 10, 0, 20, 0, 0, 21, 0, 0, 20, 1, 5});
  s.AXData = platform::MakeVarArray({"A", "B", "C"});
  host::lance("121");
  const platform::SafeArray* a = s.AXData.Array();
  ASSERT_TRUE(a);
  std::vector<std::string> got;
  for (std::size_t i = 0; i < a->Count(); ++i) got.push_back(a->GetString(i));
  // The identical pair is reported once, for whichever of the two the
  // model's sort puts first.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_TRUE(got[1] == "A" || got[1] == "B");
  got[1] = "A";
  EXPECT_EQ(got, (std::vector<std::string>{"1", "A", "1", "C", "1", "C", "0"}));
  Write("controlemnt", "surfminval", "abc");
  s.AXPoints = Faces({0, 0, 0, 10, 0, 0, 0, 10, 0});
  s.AXData = platform::MakeVarArray({"A"});
  EXPECT_THROW(host::lance("121"), std::exception);
  // A handle missing.
  Write("controlemnt", "surfminval", "1");
  // Two faces of nine numbers each come with a single handle.
  s.AXPoints = Faces({0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0, 0, 10, 0});
  s.AXData = platform::MakeVarArray({"A"});
  EXPECT_THROW(host::lance("121"), std::exception);
}

TEST_F(CheckSteps, ControlDialogIsAppliedOnlyWithAFaultToLookFor) {
  Script s;
  // Both flags start at the opposite of what is expected, so a callback that did not run would
  // fail the test.
  bool enabledBefore = true, enabledAfter = false;
  s.Dialog("frmCtrlMNT")
      .Call([&](platform::vcl::TForm& f) { enabledBefore = f.FindComponent("btAppliquer")->Enabled(); })
      .Check("pentemax")
      .Call([&](platform::vcl::TForm& f) { enabledAfter = f.FindComponent("btAppliquer")->Enabled(); })
      .SetText("calque1", "MNT").SetText("calque", "ERR").Click("btAppliquer");
  Use(std::move(s));
  // The script only plays once step 120 opens the dialog, so a setting written here is still in
  // time to be shown. With no fault ticked the apply button starts disabled.
  Write("controlemnt", "superpose", "0");
  host::lance("120");
  EXPECT_FALSE(enabledBefore);
  EXPECT_TRUE(enabledAfter);
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Stored("controlemnt", "pentemax"), "1");
}

// --- 80 / 81 ----------------------------------------------------------------------------

TEST_F(CheckSteps, StatisticsDialogNamesTheReportAfterTheDrawingAndChecksItsFolder) {
  const auto dir = store_.Dir();
  host::Session().AXData = platform::MakeVarArray({(dir / "plan").string()});
  Script s;
  // The first click is refused because the folder "nowhere" does not exist. The second name is
  // accepted with blanks around it, and it comes back trimmed in AXData.
  s.Dialog("frmStats").SetText("calque1", "MNT").Check("ecritfic").SetText("fic", (dir / "nowhere" / "f.txt").string())
      .Click("btAppliquer").SetText("fic", "  " + (dir / "f.txt").string() + " ").Click("btAppliquer");
  s.Answer(1);
  Use(std::move(s));
  host::lance("80");
  EXPECT_EQ(host::Session().resultat, 1);
  ASSERT_EQ(presenter_->Messages().size(), 1u);
  EXPECT_EQ(presenter_->Messages()[0], host::GetText(711));
  EXPECT_EQ(host::Session().AXData.Array()->GetString(0), (dir / "f.txt").string());

  // The batch user keeps the proposed name: the drawing's + "_faces.txt".
  UseBatch();
  host::Session().AXData = platform::MakeVarArray({(dir / "plan").string()});
  host::lance("80");
  EXPECT_EQ(host::Session().AXData.Array()->GetString(0), (dir / "plan_faces.txt").string());
}

TEST_F(CheckSteps, StatisticsStepWritesTheReportOnlyWhenAskedAndKeepsTheOldOneOnFailure) {
  const auto dir = store_.Dir();
  auto& s = host::Session();
  s.AXData = platform::MakeVarArray({(dir / "plan").string()});
  // Step 80 derives the report's name from the drawing's, and step 81 uses that name later; it
  // must run first even though no report is wanted yet.
  host::lance("80");
  const std::string report = (dir / "plan_faces.txt").string();
  Write("stats", "ecritfic", "0");
  s.AXPoints = Faces({0, 0, 1, 10, 0, 2, 0, 10, 4});
  host::lance("81");
  EXPECT_FALSE(std::filesystem::exists(report));
  const platform::SafeArray* a = s.AXData.Array();
  ASSERT_EQ(a->Count(), 11u);
  EXPECT_EQ(a->GetString(0), report);
  EXPECT_EQ(a->GetDouble(1), 1);
  // The area is taken in plan, 10 x 10 / 2 = 50; along the slope the same face measures about
  // 52.4.
  EXPECT_DOUBLE_EQ(a->GetDouble(8), 50);
  // The step replaces the faces in AXPoints with the centre of the face, whose altitude is (1 + 2
  // + 4) / 3. The input must therefore be set again before another run.
  EXPECT_EQ(Doubles(s.AXPoints), (std::vector<double>{10.0 / 3, 10.0 / 3, 7.0 / 3}));
  Write("stats", "ecritfic", "1");
  s.AXPoints = Faces({0, 0, 1, 10, 0, 2, 0, 10, 4});
  host::lance("81");
  std::ifstream in(report, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("plan.Dwg\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(0, 96), std::string(94, '=') + "\r\n");
  // A report that cannot be written: the step fails and the old file stays.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  // Two faces instead of one: had the old report been overwritten, its text would differ from the
  // copy read before.
  s.AXPoints = Faces({0, 0, 1, 10, 0, 2, 0, 10, 4, 0, 0, 0, 1, 1, 1, 0, 1, 1});
  // True when the folder is still writable in spite of the change above, as it is for root; the
  // failure cannot be provoked then.
  const bool root = ::access(dir.c_str(), W_OK) == 0;
  if (!root) {
    EXPECT_THROW(host::lance("81"), std::exception);
  }
  std::filesystem::permissions(dir, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  std::ifstream again(report, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  if (!root) {
    EXPECT_EQ(after, text);
  }
  // A file name whose folder is missing fails the same way.
  tin::StatsState().report = (dir / "missing" / "r.txt").string();
  EXPECT_THROW(host::lance("81"), std::exception);
}

// --- 70 to 75 ---------------------------------------------------------------------------

TEST_F(CheckSteps, VerificationStepsMarkPointsAndPolylines) {
  auto& s = host::Session();
  Write("verifdessin", "rayrech", "0.5");
  Write("verifdessin", "keepbas", "1");
  s.AXPoints = Faces({0, 0, 5, 0.1, 0, 3, 9, 9, 0});
  host::lance("71");
  const platform::SafeArray* k = s.AXPoints.Array();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->ElementType(), platform::VarType::I4);
  // One mark per point, 1 for kept. The first two points are 0.1 apart, within the radius of 0.5,
  // and keepbas keeps the lower one, at altitude 3 rather than 5. The third has no neighbour and
  // stays.
  EXPECT_EQ(Doubles(s.AXPoints), (std::vector<double>{0, 1, 1}));
  Write("verifdessin", "rayrech", "x");
  EXPECT_THROW(host::lance("71"), std::exception);

  EXPECT_THROW(host::lance("73"), std::exception);  // before step 72
  host::lance("72");
  s.AXPoints = Faces({0, 0, 0, 10, 10, 10});
  s.AXData = platform::MakeVarArray({0.0});
  host::lance("73");
  s.AXPoints = Faces({0, 10, 4, 10, 0, 4});
  host::lance("73");
  host::lance("73");  // the same line twice: one overlap
  host::lance("74");
  // The lines cross in plan at (5, 5), where the first is at altitude 5 and the second at 4; each
  // array gets the crossing with one of these altitudes. The repeated line adds no second
  // crossing.
  EXPECT_EQ(Doubles(s.AXData), (std::vector<double>{5, 5, 4}));
  EXPECT_EQ(Doubles(s.AXPoints), (std::vector<double>{5, 5, 5}));
  host::lance("75");
  // Step 75 ends the run opened by step 72, so there is nothing left to report on.
  EXPECT_THROW(host::lance("74"), std::exception);
}

TEST_F(CheckSteps, VerificationDialogRefusesAnInvertedRange) {
  Script s;
  // Each range is checked when its box is ticked: 5 to 2 is refused on the first click, 3 to 1 on
  // the second, and the third click applies. That makes two messages, hence two answers.
  s.Dialog("frmVerif").Check("checkzp").SetText("minipt", "5").SetText("maxipt", "2").Click("btAppliquer")
      .SetText("maxipt", "8").Check("checkzpol").SetText("minipol", "3").SetText("maxipol", "1").Click("btAppliquer")
      .SetText("maxipol", "4").Click("btAppliquer");
  s.Answer(1).Answer(1);
  Use(std::move(s));
  host::lance("70");
  EXPECT_EQ(host::Session().resultat, 1);
  ASSERT_EQ(presenter_->Messages().size(), 2u);
  EXPECT_EQ(presenter_->Messages()[1], host::GetText(713));
  // The bound typed as "4" is stored as a number formatted with five decimals, not as the text
  // entered.
  EXPECT_EQ(Stored("verifdessin", "maxipol"), "4.00000");
}

// --- 90 ---------------------------------------------------------------------------------

TEST_F(CheckSteps, SolidsDialogAsksBeforeApplyingAndNoKeepsItOpen) {
  Script s;
  s.Dialog("frmSolidACIS").SetText("calque1", "").SetText("calque", "SOL").Check("volunique").Click("btAppliquer")
      .Click("btAppliquer");
  // Each click on apply asks the question: answer 2 declines and leaves the dialog open, answer 1
  // accepts. The empty calque1 adds no message of its own, or the count below would exceed two.
  s.Answer(2).Answer(1);
  Use(std::move(s));
  host::lance("90");
  EXPECT_EQ(host::Session().resultat, 1);
  ASSERT_EQ(presenter_->Messages().size(), 2u);
  EXPECT_EQ(presenter_->Messages()[0], host::GetText(744));
  EXPECT_EQ(Stored("acis", "volunique"), "1");
  EXPECT_EQ(Stored("acis", "calque"), "SOL");
}

// --- 130 / 131 --------------------------------------------------------------------------

TEST_F(CheckSteps, HighLowStepAndDialog) {
  auto& s = host::Session();
  Write("pthautbas", "minmaxonly", "0");
  s.AXPoints = Faces({0, 0, 1, 1, 0, 5, 0, 1, 3, 7, 7});  // a trailing incomplete triple
  host::lance("131");
  // The highest point comes back in AXPoints and the lowest in AXData; the one at altitude 3 is
  // neither. The two leftover numbers are dropped without an error.
  EXPECT_EQ(Doubles(s.AXPoints), (std::vector<double>{1, 0, 5}));
  EXPECT_EQ(Doubles(s.AXData), (std::vector<double>{0, 0, 1}));

  Script d;
  bool enabled = true;
  // With both boxes off the apply button is disabled. Ticking chbas enables it again, but the
  // click is still refused while that layer has no name.
  d.Dialog("frmPointsHB").Check("chhaut", false).Check("chbas", false)
      .Call([&](platform::vcl::TForm& f) { enabled = f.FindComponent("btAppliquer")->Enabled(); })
      .Check("chbas").SetText("calquebas", "").Click("btAppliquer").SetText("calquebas", "BAS").Click("btAppliquer");
  d.Answer(1);
  Use(std::move(d));
  host::lance("130");
  EXPECT_FALSE(enabled);
  EXPECT_EQ(s.resultat, 1);
  EXPECT_EQ(Stored("pthautbas", "calquebas"), "BAS");
  EXPECT_EQ(Stored("pthautbas", "chhaut"), "0");
}

TEST_F(CheckSteps, NonFiniteCoordinatesAreRefusedByEveryStepThatReadsThem) {
  auto& s = host::Session();
  // Usable settings and an open run of step 72 leave the coordinates as the reason to fail; step
  // 73, for one, would otherwise throw for want of step 72.
  Write("controlemnt", "superpose", "1");
  Write("controlemnt", "surfminval", "1");
  Write("controlemnt", "pentemaxval", "1");
  Write("verifdessin", "rayrech", "0.5");
  host::lance("72");
  for (const char* code : {"31", "71", "73", "81", "121", "131"}) {
    // The NaN sits in a plan coordinate and the infinity below in an altitude, so checking x and y
    // alone would not be enough. Both arrays are set anew before each call because steps write
    // their results into them.
    s.AXPoints = Faces({0, 0, 0, 10, 0, 0, 0, std::nan(""), 0});
    s.AXData = platform::MakeVarArray({"A"});
    EXPECT_THROW(host::lance(code), std::exception) << code;
    s.AXPoints = Faces({0, 0, 0, 10, 0, 0, 0, 10, INFINITY});
    s.AXData = platform::MakeVarArray({"A"});
    EXPECT_THROW(host::lance(code), std::exception) << code;
  }
}

}  // namespace
