// Dialogs 150 and 170 with a scripted user: the enabling on show and on
// clicks, the colour swatches, the checks of Appliquer in their order, the
// same-layer refusal (709) and what reaches the settings store.
#include <gtest/gtest.h>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "support/dialog_env.h"
#include "ui/selectcouleur.h"
#include "volumes/cubatures_dlg.h"
#include "volumes/vol3d_dlg.h"

using namespace vx;
using namespace vx::volumes;
using vx::platform::script::Script;
using vx::platform::vcl::TForm;

namespace {

// Plays a scripted user against the two settings dialogs and checks what they show, which messages
// they raise and what they store. A test writes settings with Set, queues clicks, texts and
// answers in a Script, hands it over with Use, and then host::lance runs the dialog to its end.
// State of the form is copied out by Call steps while it is open, and is compared after lance
// returns. In these tests resultat is 1 when the dialog was accepted and 0 when it was cancelled.
class VolumesDialog : public test::ScriptedDialogTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    Install(test::Languages::FrenchAndEnglish);
    // "0" on, "MNT" switched off, "Gelé" frozen.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", -7, 0, "Gelé", 7, 1, "PROJET", 7, 0});
  }
  // Set and Get both build the key with host::SectionKey, so a test names only the short section.
  void Set(const std::string& section, const std::string& name, const std::string& value) {
    store_.Store().WriteString(host::SectionKey(section), name, value);
  }
  std::string Get(const std::string& section, const std::string& name) {
    return store_.Store().ReadString(host::SectionKey(section), name).value_or("<none>");
  }
};

TEST_F(VolumesDialog, VolOpensWithItsGroupsFollowingTheirCheckBoxes) {
  const struct {
    const char *crecol, *crelig, *lig2d;
  } cases[] = {{"1", "0", "1"}, {"0", "1", "0"}, {"0", "0", "0"}, {"1", "1", "1"}};
  for (const auto& c : cases) {
    Set("volumes", "crecol", c.crecol);
    Set("volumes", "crelig", c.crelig);
    Set("volumes", "lig2d", c.lig2d);
    Set("volumes", "lig3d", "0");  // both off after a "0" for lig2d: on show lig3d is on
    // Index 3 has a colour of its own, while 300 is outside the index range and must show as
    // clDefault.
    Set("volumes", "ncoul0", "3");
    Set("volumes", "ncoul1", "300");
    bool col = false, lig = false, colBox = false, ligBox = false, lig3d = false, focus = false;
    platform::vcl::TColor swatch0 = 0, swatch1 = 0;
    Script s;
    s.Dialog("frmVol")
        .Call([&](TForm& f) {
          auto& v = static_cast<TfrmVol&>(f);
          col = v.ncoul0->EffectivelyEnabled() && v.calquecol->EffectivelyEnabled();
          lig = v.calquelig->EffectivelyEnabled() && v.lig2d->EffectivelyEnabled();
          colBox = v.crecol->EffectivelyEnabled();
          ligBox = v.crelig->EffectivelyEnabled();
          lig3d = v.lig3d->Checked();
          swatch0 = v.p0->Color();
          swatch1 = v.p1->Color();
          focus = v.ActiveControl() == v.ToolBar1;
        })
        .Click("btAnnule");
    Use(std::move(s));
    host::lance("150");
    // Joins the three settings into a label such as "101", which tells the cases apart in a
    // failure message.
    const std::string what = std::string(c.crecol) + c.crelig + c.lig2d;
    EXPECT_EQ(col, std::string(c.crecol) == "1") << what;
    EXPECT_EQ(lig, std::string(c.crelig) == "1") << what;
    // The two check boxes stay enabled even when their groups are off; otherwise a group could
    // never be switched on again.
    EXPECT_TRUE(colBox && ligBox) << what;
    EXPECT_EQ(lig3d, std::string(c.lig2d) != "1") << what;
    EXPECT_EQ(swatch0, ui::AciColor(3)) << what;
    EXPECT_EQ(swatch1, platform::vcl::clDefault) << what;
    EXPECT_TRUE(focus) << what;
    EXPECT_EQ(host::Session().resultat, 0);
  }
}

// Appliquer is tried four times, and each try raises one message: two for empty layers and two for
// the layer MNT, which is switched off. COUL is not in the layer list and raises none.
TEST_F(VolumesDialog, VolAppliquerMendsTheIndicesThenChecksTheLayersInOrder) {
  Set("volumes", "crecol", "1");
  Set("volumes", "crelig", "1");
  Set("volumes", "calquecol", "");
  Set("volumes", "calquelig", "");
  Set("volumes", "calque1", "");  // the model's layer goes through no check
  // Stored indices the field itself would not let a user type.
  Set("volumes", "ncoul0", "");
  Set("volumes", "ncoul1", "256");
  Script s;
  s.Dialog("frmVol")
      .SetText("ncoul2", "12")
      .Click("btAppliquer")  // calquecol empty: 705
      .Call([](TForm& f) { EXPECT_EQ(f.ModalResult(), platform::vcl::mrNone); })
      .SetText("calquecol", "COUL")
      .Click("btAppliquer")  // calquelig empty: 705
      .SetText("calquelig", "MNT")
      .Click("btAppliquer")  // switched off: declined
      .Key(platform::vcl::VK_RETURN, "ToolBar1");  // accepted
  // The answers are used in the order of the messages. The 2 declines the warning about MNT and
  // keeps the dialog open; the last 1 accepts the same warning when Return is pressed on the tool
  // bar.
  s.Answer(1);
  s.Answer(1);
  s.Answer(2);
  s.Answer(1);
  Use(std::move(s));
  host::lance("150");
  const std::string warning = host::GetText(735) + "MNT" + host::GetText(736);
  EXPECT_EQ(presenter_->Messages(), (std::vector<std::string>{host::GetText(705), host::GetText(705), warning, warning}));
  EXPECT_EQ(host::Session().resultat, 1);
  // The empty index and 256 are both stored as 255, while the valid 12 is kept as typed.
  EXPECT_EQ(Get("volumes", "ncoul0"), "255");
  EXPECT_EQ(Get("volumes", "ncoul1"), "255");
  EXPECT_EQ(Get("volumes", "ncoul2"), "12");
  EXPECT_EQ(Get("volumes", "calquecol"), "COUL");
  EXPECT_EQ(Get("volumes", "calquelig"), "MNT");
}

TEST_F(VolumesDialog, TheSwatchOpensThePickerAndTakesTheChosenColour) {
  Set("volumes", "crecol", "1");
  Set("volumes", "calquecol", "COUL");
  Set("volumes", "ncoul2", "");
  // Starts at -1, which is no colour index, so a picker that never opened cannot pass for one that
  // did.
  int opened = -1;
  Script s;
  // The clicks on p2 and p0 each open a picker, and the two FormGetACCol entries below serve them
  // in that order.
  s.Dialog("frmVol").Click("p2").Click("p0").Click("btAppliquer");
  s.Dialog("FormGetACCol")
      .Call([&](TForm& f) { opened = static_cast<ui::TFormGetACCol&>(f).CurrentIndex(); })
      .SetText("Edit1", "40")
      .Click("Button4");
  s.Dialog("FormGetACCol").SetText("Edit1", "5").Click("Button5");  // cancelled
  Use(std::move(s));
  host::lance("150");
  EXPECT_EQ(opened, 255);  // the empty index became 255 first
  EXPECT_EQ(Get("volumes", "ncoul2"), "40");
  // The test stores no ncoul0, so 1 is what the dialog itself supplies. The 5 typed in the
  // cancelled picker must not reach the store.
  EXPECT_EQ(Get("volumes", "ncoul0"), "1");
}

// The stored names differ in case and in the spaces around the second, and they must still count
// as one layer.
TEST_F(VolumesDialog, CubatRefusesTheSameLayerForBothModelsWhateverTheCase) {
  Set("cubatures", "calque1", "Terrain");
  Set("cubatures", "calque2", " TERRAIN ");
  Script s;
  s.Dialog("frmCubat")
      .Click("btAppliquer")
      .Call([](TForm& f) { EXPECT_EQ(f.ModalResult(), platform::vcl::mrNone); })
      .SetText("calque2", "PROJET")
      .Click("btAppliquer");
  Use(std::move(s));
  host::lance("170");
  // Exactly one message is expected: once calque2 is PROJET, the second try goes through without a
  // word.
  EXPECT_EQ(presenter_->Messages(), std::vector<std::string>{host::GetText(709)});
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Get("cubatures", "calque2"), "PROJET");
}

// Each try fills just the field that the previous one stopped at, so the list of focused controls
// gives the order of the checks.
TEST_F(VolumesDialog, CubatChecksBothModelLayersThenTheLinesThenTheColours) {
  Set("cubatures", "crecol", "1");
  Set("cubatures", "crelig", "1");
  for (const char* n : {"calque1", "calque2", "calquecol", "calquelig"}) Set("cubatures", n, "");
  std::vector<std::string> focused;
  // Notes the control that has the focus after a refusal, which is the field the user has to
  // complete.
  const auto note = [&](TForm& f) { focused.push_back(f.ActiveControl() ? f.ActiveControl()->Name() : "?"); };
  Script s;
  s.Dialog("frmCubat")
      .Click("btAppliquer").Call(note)
      .SetText("calque1", "A")
      .Click("btAppliquer").Call(note)
      .SetText("calque2", "B")
      .Click("btAppliquer").Call(note)
      .SetText("calquelig", "L")
      .Click("btAppliquer").Call(note)
      .SetText("calquecol", "C")
      .Click("btAppliquer");
  Use(std::move(s));
  host::lance("170");
  // The last try adds no entry because it is accepted. A and B are different names, so the
  // same-layer check does not step in.
  EXPECT_EQ(focused, (std::vector<std::string>{"calque1", "calque2", "calquelig", "calquecol"}));
  EXPECT_EQ(host::Session().resultat, 1);
}

TEST_F(VolumesDialog, CubatBalancingEnablesItsToleranceAndSpeaksTheInterfaceLanguage) {
  Set("cubatures", "rbCalBrut", "1");
  Set("cubatures", "rbEquil", "0");
  Set("cubatures", "calque1", "A");
  Set("cubatures", "calque2", "B");
  Set("cubatures", "cbType", "1");
  std::vector<bool> enabled;
  std::vector<std::string> items;
  Script s;
  s.Dialog("frmCubat")
      .Call([&](TForm& f) {
        auto& c = static_cast<TfrmCubat&>(f);
        // The first two entries are read before any click: the tolerance field is disabled and
        // rbEquil is not checked, as stored.
        enabled.push_back(c.edDiff->EffectivelyEnabled());
        enabled.push_back(c.rbEquil->Checked());
        items = c.cbType->Items();
      })
      .Check("rbEquil")
      .Call([&](TForm& f) { enabled.push_back(static_cast<TfrmCubat&>(f).edDiff->EffectivelyEnabled()); })
      .SetText("edDiff", "0.5")
      .Click("btAppliquer");
  Use(std::move(s));
  // The language has to be written before lance runs, because the dialog takes its texts when it
  // opens.
  store_.Store().WriteString("Software\\Brenlow\\vexmont6", "langue", "en");
  host::lance("170");
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(items, (std::vector<std::string>{host::GetText(356), host::GetText(357)}));
  // The literal pins the language down. The comparison with GetText alone would also hold if both
  // sides had stayed in French.
  EXPECT_EQ(items[0], "Units");
  EXPECT_EQ(Get("cubatures", "rbEquil"), "1");
  // Checking rbEquil must clear the other button of the pair, and both states are stored.
  EXPECT_EQ(Get("cubatures", "rbCalBrut"), "0");
  // The tolerance is stored with three decimals, whatever the user typed.
  EXPECT_EQ(Get("cubatures", "edDiff"), "0.500");
  EXPECT_EQ(Get("cubatures", "cbType"), "1");
}

}  // namespace
