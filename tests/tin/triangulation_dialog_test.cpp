// The triangulation dialog (code 100) through the dispatcher, with a
// scripted user: enabling rules, the checks of Appliquer, the layer pickers
// and what reaches section "triangulation".
#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/registry/registry.h"
#include "platform/script/scripted_presenter.h"
#include "platform/variant/variant.h"
#include "support/dialog_env.h"
#include "tin/triangulation_dialog.h"

using namespace vx;
using namespace vx::platform::vcl;
using vx::platform::script::DialogScript;
using vx::platform::script::Script;
using vx::tin::TfrmTriangule;

namespace {

using Section = std::vector<std::pair<std::string, std::string>>;

// The settings section that the dialog restores its choices from and saves them to.
const char* const kSection = "triangulation";

class TrianguleDialogTest : public test::ScriptedDialogTest {
 protected:
  // Runs before each test. The reset clears what an earlier dialog left in the session, and the
  // layers are filled in after it so that they belong to this test.
  void SetUp() override {
    host::ResetSession();
    Install(test::Languages::FrenchAndEnglish);
    // "0" on, "MNT" switched off, "Gelé" frozen.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", -7, 0, "Gelé", 7, 1});
  }
  // Writes straight to the store, as an earlier confirmed run would have. It has to be called
  // before the dialog is launched, because the choices are restored on show.
  void Set(const std::string& name, const std::string& value) {
    store_.Store().WriteString(host::SectionKey(kSection), name, value);
  }
  // Returns names and values in the store's order, so comparing two readings also notices a moved,
  // added or lost entry.
  Section Read() {
    Section out;
    for (const auto& v : store_.Store().Values(host::SectionKey(kSection))) out.emplace_back(v.name, v.value.text);
    return out;
  }
};

// What a user can reach, by control.
struct Reach {
  bool points, cbFiltCalqPoints, SpeedButton1, cbFiltCalqRup, SpeedButton6, cbUseTrous, cbUseCont, btAppliquer;
  bool operator==(const Reach&) const = default;
};

// Asks for the effective state, not the control's own flag: in the VCL a control on a disabled
// panel cannot be used even if its own flag is on.
Reach Reachable(TfrmTriangule& f) {
  // The values are matched to the fields by position. They are all bools, so a swapped pair would
  // compile and give misleading results.
  return {f.points->EffectivelyEnabled(),       f.cbFiltCalqPoints->EffectivelyEnabled(),
          f.SpeedButton1->EffectivelyEnabled(), f.cbFiltCalqRup->EffectivelyEnabled(),
          f.SpeedButton6->EffectivelyEnabled(), f.cbUseTrous->EffectivelyEnabled(),
          f.cbUseCont->EffectivelyEnabled(),    f.btAppliquer->EffectivelyEnabled()};
}

// One digit per field in declaration order, so that a failure shows which control differs. The
// second case below reads "11010111".
std::string Describe(const Reach& r) {
  std::string s;
  for (bool b : {r.points, r.cbFiltCalqPoints, r.SpeedButton1, r.cbFiltCalqRup, r.SpeedButton6, r.cbUseTrous,
                 r.cbUseCont, r.btAppliquer}) {
    s += b ? '1' : '0';
  }
  return s;
}

// Each case stores four switches and reads the enabling as soon as the dialog is up. Points
// switched off block their filter and its picker, and break lines switched off also block
// cbUseTrous. With both off only cbUseCont stays reachable among the controls looked at, and
// btAppliquer is blocked.
TEST_F(TrianguleDialogTest, OnShowTheEnablingFollowsTheRestoredChoices) {
  const struct {
    const char *selPoints, *filtPoints, *selRup, *filtRup;
    Reach expected;
  } cases[] = {
      {"1", "1", "1", "1", {true, true, true, true, true, true, true, true}},
      // Restoring "0" over a box that is already off runs no handler: the
      // panel would stay enabled but for the handlers run on show.
      {"1", "0", "1", "0", {true, true, false, true, false, true, true, true}},
      {"0", "1", "1", "0", {false, false, false, true, false, true, true, true}},
      {"1", "1", "0", "1", {true, true, true, false, false, false, true, true}},
      {"0", "1", "0", "1", {false, false, false, false, false, false, true, false}},
  };
  for (const auto& c : cases) {
    Set("cbSelPoints", c.selPoints);
    Set("cbFiltCalqPoints", c.filtPoints);
    Set("cbSelRup", c.selRup);
    Set("cbFiltCalqRup", c.filtRup);
    // Starts with everything off, so a dialog that never opened fails the comparison and the focus
    // check.
    Reach seen{};
    bool toolBarFocused = false;
    Script s;
    s.Dialog("frmTriangule")
        .Call([&](TForm& f) {
          auto& t = static_cast<TfrmTriangule&>(f);
          seen = Reachable(t);
          toolBarFocused = t.ActiveControl() == t.ToolBar1;
        })
        .Click("btAnnule");
    Use(std::move(s));
    // Launches the dialog through its code. The script plays during this call, so the variables it
    // captures are filled once it returns.
    host::lance("100");
    // Labels a failure with the four stored values, for example "1010" for the second case.
    const std::string what = std::string(c.selPoints) + c.filtPoints + c.selRup + c.filtRup;
    EXPECT_EQ(Describe(seen), Describe(c.expected)) << what;
    EXPECT_TRUE(toolBarFocused) << what;
  }
}

TEST_F(TrianguleDialogTest, ClicksKeepTheEnablingAndAppliquerNeedsPointsOrBreakLines) {
  Set("cbSelPoints", "1");
  Set("cbFiltCalqPoints", "1");
  Set("cbSelRup", "1");
  Set("cbFiltCalqRup", "0");
  // Taken after the settings above, so the last check shows that Escape saved none of the clicks.
  const Section before = Read();
  std::vector<std::string> states;
  // Records the enabling at this point of the script. The snapshots are compared in one go at the
  // end.
  auto note = [&](TForm& f) { states.push_back(Describe(Reachable(static_cast<TfrmTriangule&>(f)))); };
  Script s;
  s.Dialog("frmTriangule")
      .Check("cbSelPoints", false)
      .Call(note)
      .Check("cbSelRup", false)
      .Call(note)
      // Neither: the button and the tool bar keys do nothing.
      .Click("btAppliquer")
      .Key(VK_RETURN, "ToolBar1")
      .Key(VK_SPACE, "ToolBar1")
      .Call([&](TForm& f) { EXPECT_EQ(f.ModalResult(), mrNone); })
      .Check("cbSelRup")
      .Call(note)
      .Check("cbFiltCalqRup")
      .Call(note)
      .Check("cbSelPoints")  // its layer filter was left on
      .Call(note)
      .Check("cbFiltCalqPoints", false)
      .Call(note)
      .Key(VK_ESCAPE);
  Use(std::move(s));
  host::lance("100");
  // points, cbFiltCalqPoints, SpeedButton1, cbFiltCalqRup, SpeedButton6, cbUseTrous, cbUseCont, btAppliquer
  EXPECT_EQ(states, (std::vector<std::string>{"00010111", "00000010", "00010111", "00011111", "11111111",
                                              "11011111"}));
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Read(), before);
}

// The checks run on each attempt, in order: an empty name is refused first, then a layer that is
// off or frozen asks for confirmation. Declining keeps the dialog open, so the third attempt, made
// with the Return key, warns again and this time goes through.
TEST_F(TrianguleDialogTest, AppliquerChecksTheLayerNameThenWarnsAboutItsState) {
  Set("edCalqTri", "");
  Script s;
  s.Dialog("frmTriangule")
      .Click("btAppliquer")  // empty name: 705
      .Call([&](TForm& f) {
        EXPECT_EQ(f.ActiveControl(), f.FindComponent("edCalqTri"));
        EXPECT_EQ(f.ModalResult(), mrNone);
      })
      .SetText("edCalqTri", "MNT")
      .Click("btAppliquer")  // switched off: declined
      .Call([&](TForm& f) { EXPECT_EQ(f.ModalResult(), mrNone); })
      .Key(VK_RETURN, "ToolBar1");  // accepted
  // One answer per message, in the order they appear: closing the message about the empty name,
  // declining the first warning, accepting the second.
  s.Answer(1);
  s.Answer(2);
  s.Answer(1);
  Use(std::move(s));
  host::lance("100");
  // The warning is put together from two texts with the layer name between them.
  const std::string warning = host::GetText(735) + "MNT" + host::GetText(736);
  EXPECT_EQ(presenter_->Messages(), (std::vector<std::string>{host::GetText(705), warning, warning}));
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(store_.Store().ReadString(host::SectionKey(kSection), "edCalqTri"), "MNT");

  // With the warning switched off in the options, a frozen layer passes at once.
  host::WriteSetting("options", "avertcalq", "0");
  Script quiet;
  quiet.Dialog("frmTriangule").SetText("edCalqTri", "Gelé").Click("btAppliquer");
  Use(std::move(quiet));
  host::lance("100");
  // The earlier warnings must not be counted here: the new script starts with an empty message
  // list.
  EXPECT_TRUE(presenter_->Messages().empty());
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(store_.Store().ReadString(host::SectionKey(kSection), "edCalqTri"), "Gelé");
}

TEST_F(TrianguleDialogTest, ThePickersFillTheLayerFields) {
  // The run ends with MNT as target layer, which is switched off. Without this setting Appliquer
  // would stop at a warning the script has no answer for.
  host::WriteSetting("options", "avertcalq", "0");
  Set("cbSelPoints", "1");
  Set("cbFiltCalqPoints", "1");
  Set("edCalqPoints", "ANCIEN");
  Set("cbSelRup", "1");
  Set("cbFiltCalqRup", "1");
  Set("edCalqRup", "RUPTURES");
  Set("edCalqTri", "TRI");
  Script s;
  // Each picker click opens a layer dialog, and the four frmCalques scripts below are used in that
  // order.
  s.Dialog("frmTriangule")
      .Click("SpeedButton1")   // two layers checked
      .Click("SpeedButton6")   // confirmed with none checked
      .Click("SpeedButton2")   // one layer
      .Click("SpeedButton6")   // cancelled
      .Click("btAppliquer");
  // The nodes are checked in the order 2, 0 but the field receives "0,Gelé": the names follow the
  // layer list, not the clicks. They replace "ANCIEN" and are not added to it.
  s.Dialog("frmCalques").CheckNode("TVCalques", 2).CheckNode("TVCalques", 0).Click("btAppliquer");
  // A focused node does not count as checked here, so confirming leaves "RUPTURES" as it was.
  s.Dialog("frmCalques").FocusNode("TVCalques", 2).Click("btAppliquer");
  // For the target layer a single node is chosen: a double click on the focused one confirms it
  // and replaces "TRI".
  s.Dialog("frmCalques").FocusNode("TVCalques", 1).DblClick("TVCalques");
  // A node is checked this time, but Escape drops the choice.
  s.Dialog("frmCalques").CheckNode("TVCalques", 1).Key(VK_ESCAPE);
  Use(std::move(s));
  host::lance("100");
  EXPECT_EQ(host::Session().resultat, 1);
  const std::string key = host::SectionKey(kSection);
  EXPECT_EQ(store_.Store().ReadString(key, "edCalqPoints"), "0,Gelé");
  EXPECT_EQ(store_.Store().ReadString(key, "edCalqRup"), "RUPTURES");
  EXPECT_EQ(store_.Store().ReadString(key, "edCalqTri"), "MNT");
}

// Starts from the shipped section and changes one choice after another. cbUseTrous is checked
// before cbSelRup goes off, which disables it, and its "1" is saved all the same: a disabled
// control keeps its value.
TEST_F(TrianguleDialogTest, ConfirmingSavesEveryChoiceUnderItsControlName) {
  host::WriteSetting("options", "avertcalq", "0");
  Script s;
  s.Dialog("frmTriangule")
      .Check("pointsblocs")
      .Check("cbFiltCalqPoints")
      .Check("cbUseCont")
      .Check("cbUseTrous")
      .SetText("edCalqTri", "TERRAIN")
      .Check("cbDelCalq")
      .Check("cbRapport")
      .Check("cbSelRup", false)
      .Click("btAppliquer");
  Use(std::move(s));
  host::lance("100");
  EXPECT_EQ(host::Session().resultat, 1);
  // Compares the whole section, order included. Checking pointsblocs has turned points from "1" to
  // "0", since only one of the three kinds can be chosen.
  EXPECT_EQ(Read(), (Section{{"cbSelPoints", "1"},
                             {"points", "0"},
                             {"blocs", "0"},
                             {"pointsblocs", "1"},
                             {"cbFiltCalqPoints", "1"},
                             {"edCalqPoints", ""},
                             {"cbSelRup", "0"},
                             {"cbFiltCalqRup", "0"},
                             {"edCalqRup", ""},
                             {"cbUseCont", "1"},
                             {"cbUseTrous", "1"},
                             {"edCalqTri", "TERRAIN"},
                             {"cbDelCalq", "1"},
                             {"cbRapport", "1"}}));
  // The steps read the report switch from there.
  EXPECT_EQ(host::ReadSetting(kSection, "cbRapport"), "1");
}

TEST_F(TrianguleDialogTest, CancellingInAnyWayLeavesResultatAtZeroAndTheStoreUnchanged) {
  const Section before = Read();
  // The ways out: the button, Escape with the default focus, Escape while typing in the layer
  // field, and closing the window.
  const std::function<void(DialogScript&)> cancels[] = {
      [](DialogScript& d) { d.Click("btAnnule"); },
      [](DialogScript& d) { d.Key(VK_ESCAPE); },
      [](DialogScript& d) { d.Key(VK_ESCAPE, "edCalqTri"); },
      [](DialogScript& d) { d.Close(); },
  };
  int i = 0;
  for (const auto& cancel : cancels) {
    Script s;
    // Choices are changed first, so there is something that could wrongly be saved. The reference
    // points into s, which is why the cancelling step is added before s is moved away.
    auto& d = s.Dialog("frmTriangule")
                  .Check("blocs")
                  .Check("cbRapport")
                  .Check("cbFiltCalqRup")
                  .SetText("edCalqTri", "AUTRE");
    cancel(d);
    Use(std::move(s));
    host::lance("100");
    EXPECT_EQ(host::Session().resultat, 0) << i;
    EXPECT_EQ(Read(), before) << i;
    ++i;
  }
}

TEST_F(TrianguleDialogTest, TheInstallationStartsFromPointsAndBreakLinesOntoLayerMNT) {
  // The shipped section names exactly the controls the dialog keeps.
  auto form = std::make_unique<TfrmTriangule>();
  std::vector<std::string> names;
  for (const auto& [name, value] : Read()) names.push_back(name);
  // Names and order must both match, so a control added to the dialog's saved list has to be added
  // to the shipped section at the same place.
  EXPECT_EQ(names, form->Persisted());
  const std::string key = host::SectionKey(kSection);
  for (const auto& [name, value] : Section{{"cbSelPoints", "1"},
                                           {"points", "1"},
                                           {"cbSelRup", "1"},
                                           {"edCalqTri", "MNT"},
                                           {"cbRapport", "0"}}) {
    EXPECT_EQ(store_.Store().ReadString(key, name), value) << name;
  }
  // Unattended, the first run goes through: "MNT" is switched off in this
  // drawing, and the warning's first button goes on.
  UseBatch();
  host::lance("100");
  EXPECT_EQ(host::Session().resultat, 1);
  // Together with the result of 1, this shows that the run was confirmed and not ended by a
  // cancelled dialog.
  EXPECT_EQ(presenter_->Cancelled(), 0);
}

TEST_F(TrianguleDialogTest, EnglishTextsComeFromTheLanguageFile) {
  // Has to be set before the launch, because the captions are read from the dialog while it is
  // open.
  store_.Store().WriteString(host::kProductKey, "langue", "en");
  std::map<std::string, std::string> captions;
  std::string hint;
  Script s;
  s.Dialog("frmTriangule")
      .Call([&](TForm& f) {
        captions["form"] = f.Caption();
        for (const char* n : {"cbSelPoints", "points", "blocs", "GroupBox2", "Label5", "btAppliquer"}) {
          captions[n] = f.FindComponent(n)->Caption();
        }
        hint = f.FindComponent("SpeedButton1")->Hint();
      })
      .Click("btAide")
      .Click("btAnnule");
  Use(std::move(s));
  host::lance("100");
  EXPECT_EQ(captions["form"], host::GetText(480));
  EXPECT_EQ(captions["cbSelPoints"], host::GetText(481));
  EXPECT_EQ(captions["points"], "Points");  // carries no text id
  EXPECT_EQ(captions["blocs"], host::GetText(210));
  EXPECT_EQ(captions["GroupBox2"], host::GetText(485));
  EXPECT_EQ(captions["Label5"], host::GetText(506));
  EXPECT_EQ(captions["btAppliquer"], host::GetText(992));
  // The comparisons above would also pass if the dialog and GetText both stayed French. This one
  // shows that the language did change.
  EXPECT_NE(captions["blocs"], "Blocs");
  EXPECT_EQ(hint, host::GetHintText(504));
  // The help button reports its topic and leaves the dialog open, so the script still needs
  // btAnnule to end it.
  EXPECT_EQ(presenter_->HelpTopics(), std::vector<std::string>{"ftriangle"});
}

}  // namespace
