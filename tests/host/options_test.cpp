// The two dialogs of the host interface, through the dispatcher as the
// host runs them: options (290) and model selection (9999).
#include <gtest/gtest.h>

#include <filesystem>

#include "host/calques.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/script/scripted_presenter.h"
#include "platform/variant/variant.h"
#include "support/dialog_env.h"

using namespace vx;
using namespace vx::platform::vcl;
using vx::platform::script::Script;
namespace fs = std::filesystem;

namespace {

using Section = std::vector<std::pair<std::string, std::string>>;

// Runs the dialogs against a French installation in a temporary store, with three layers in the
// session.
class HostDialogsTest : public test::ScriptedDialogTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    Install(test::Languages::French);
    host::PrepareDialogContext();
    // Flat triples of a layer name and two numbers. The order matters, since the picker test
    // reaches MNT as node 1 and TERRAIN as node 2; the negative first number is what makes MNT a
    // switched-off layer.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", -7, 0, "TERRAIN", 7, 0});
  }
  // Returns the whole section, so the comparisons also catch a value that should not have been
  // written.
  Section Read(const std::string& section) {
    Section out;
    for (const auto& v : store_.Store().Values(host::SectionKey(section))) out.emplace_back(v.name, v.value.text);
    return out;
  }
};

TEST_F(HostDialogsTest, OptionsConfirmedAreSavedAndCancelledLeaveTheStoreAlone) {
  EXPECT_EQ(Read("options"), (Section{{"avertcalq", "1"}, {"pickstyle0", "0"}}));

  // One script for each way out: the cancel button, Escape and closing the window. Each changes a
  // box first, since an unchanged dialog would look the same whether it saved or not.
  Script cancel;
  cancel.Dialog("frmOptions").Check("avertcalq", false).Check("pickstyle0").Click("btAnnule");
  cancel.Dialog("frmOptions").Check("avertcalq", false).Key(VK_ESCAPE);
  cancel.Dialog("frmOptions").Check("avertcalq", false).Close();
  Use(std::move(cancel));
  for (int i = 0; i < 3; ++i) {
    host::lance("290");
    EXPECT_EQ(host::Session().resultat, 0) << i;
    EXPECT_EQ(Read("options"), (Section{{"avertcalq", "1"}, {"pickstyle0", "0"}})) << i;
  }

  Script confirm;
  // The help button comes first to show that it records its topic and leaves the dialog open for
  // the steps after it.
  confirm.Dialog("frmOptions").Click("btAide").Check("avertcalq", false).Check("pickstyle0").Click("btAppliquer");
  Use(std::move(confirm));
  host::lance("290");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Read("options"), (Section{{"avertcalq", "0"}, {"pickstyle0", "1"}}));
  EXPECT_EQ(presenter_->HelpTopics(), std::vector<std::string>{"foptions"});

  // The next run shows what was saved, and the warning is now off.
  bool warnChecked = true;
  // The flag starts as true, so the check below also fails if the callback never runs.
  Script again;
  again.Dialog("frmOptions").Call([&](TForm& f) { warnChecked = f.Find<TCheckBox>("avertcalq")->Checked(); }).Click("btAnnule");
  Use(std::move(again));
  host::lance("290");
  EXPECT_FALSE(warnChecked);
  // Uses the saved option outside its dialog: with avertcalq at 0, a switched-off layer is
  // accepted without a message.
  TForm f("frmEssai");
  auto* edit = f.Add<TEdit>(&f, "ed");
  edit->SetText("MNT");  // switched off
  EXPECT_TRUE(host::CheckLayerWritable(*edit));
  EXPECT_TRUE(presenter_->Messages().empty());
}

// A name made of spaces counts as empty. The first click on btAppliquer shows message 705 and
// keeps the dialog open with the result still 0; the second one saves.
TEST_F(HostDialogsTest, ModelSelectionStaysOpenOnAnEmptyLayerAndSavesOnceNamed) {
  EXPECT_EQ(Read("selectionmnt"), (Section{{"calque1", "MNT"}, {"selec", "0"}}));
  bool helpVisible = true;
  Script s;
  s.Dialog("frmSelectMNT")
      .Call([&](TForm& f) { helpVisible = f.Find<TComponent>("btAide")->Visible(); })
      .SetText("calque1", "   ")
      .Click("btAppliquer")
      .Call([&](TForm& f) {
        // Still open, back in the field with its text selected.
        EXPECT_EQ(f.ModalResult(), mrNone);
        EXPECT_EQ(f.ActiveControl(), f.FindComponent("calque1"));
        EXPECT_EQ(host::Session().resultat, 0);
      })
      .SetText("calque1", "TERRAIN")
      .Check("selec")
      .Click("btAppliquer");
  // Answers the message box that the first click on btAppliquer brings up.
  s.Answer(1);
  Use(std::move(s));
  host::lance("9999");
  EXPECT_FALSE(helpVisible);
  EXPECT_EQ(presenter_->Messages(), std::vector<std::string>{host::GetText(705)});
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Read("selectionmnt"), (Section{{"calque1", "TERRAIN"}, {"selec", "1"}}));

  Script cancel;
  cancel.Dialog("frmSelectMNT").SetText("calque1", "AUTRE").Check("selec", false).Key(VK_ESCAPE);
  Use(std::move(cancel));
  host::lance("9999");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Read("selectionmnt"), (Section{{"calque1", "TERRAIN"}, {"selec", "1"}}));
}

// The picker opens in the middle of the first dialog's steps, yet its script is queued as a
// separate dialog after it. A double click takes the layer without btAppliquer, and Escape in the
// picker leaves the first dialog open to be confirmed.
TEST_F(HostDialogsTest, ModelSelectionTakesTheLayerFromThePicker) {
  const struct {
    const char* what;
    std::function<void(platform::script::DialogScript&)> pick;
    const char* calque1;
  } cases[] = {
      {"picked", [](auto& d) { d.FocusNode("TVCalques", 2).Click("btAppliquer"); }, "TERRAIN"},
      {"double click", [](auto& d) { d.FocusNode("TVCalques", 1).DblClick("TVCalques"); }, "MNT"},
      {"picker cancelled", [](auto& d) { d.FocusNode("TVCalques", 2).Key(VK_ESCAPE); }, "BASE"},
  };
  for (const auto& c : cases) {
    // Each row starts from BASE, so a name left by the row before cannot pass for a result.
    store_.Store().WriteString(host::SectionKey("selectionmnt"), "calque1", "BASE");
    Script s;
    s.Dialog("frmSelectMNT").Click("SpeedButton2").Click("btAppliquer");
    c.pick(s.Dialog("frmCalques"));
    Use(std::move(s));
    host::lance("9999");
    EXPECT_EQ(host::Session().resultat, 1) << c.what;
    EXPECT_EQ(store_.Store().ReadString(host::SectionKey("selectionmnt"), "calque1"), c.calque1) << c.what;
  }

  // No layers in the drawing: the picker is empty and the field keeps its name.
  host::Session().AXCalques = platform::Variant();
  // This run does not write BASE itself: it relies on the cancelled row being the last in the
  // table. Even confirmed, a picker without a node must not clear the field.
  Script s;
  s.Dialog("frmSelectMNT").Click("SpeedButton2").Click("btAppliquer");
  s.Dialog("frmCalques").Click("btAppliquer");
  Use(std::move(s));
  host::lance("9999");
  EXPECT_EQ(store_.Store().ReadString(host::SectionKey("selectionmnt"), "calque1"), "BASE");
}

TEST_F(HostDialogsTest, EnglishTextsReplaceTheDesignOnes) {
  // The fixture has already prepared a French context, so the English file and the langue setting
  // must both be in place before the dialog is run.
  const fs::path install = host::Session().InstallPath;
  test::JoinLanguage(fs::path(VX_SOURCE_DIR) / "data" / "lang" / "en", install / "lang" / "en" / "language.lng");
  store_.Store().WriteString(host::kProductKey, "langue", "en");
  std::string caption, group, hint, pickerCaption, pickerButton;
  Script s;
  s.Dialog("frmSelectMNT")
      .Call([&](TForm& f) {
        caption = f.Caption();
        group = f.FindComponent("GroupBox1")->Caption();
        hint = f.FindComponent("SpeedButton2")->Hint();
      })
      .Click("SpeedButton2")
      .Click("btAnnule");
  s.Dialog("frmCalques")
      .Call([&](TForm& f) {
        pickerCaption = f.Caption();
        pickerButton = f.FindComponent("btAppliquer")->Caption();
      })
      .Click("btAnnule");
  Use(std::move(s));
  host::lance("9999");
  // The expected texts come from the table loaded at this point, not from literals, so rewording a
  // translation does not break the test.
  EXPECT_EQ(caption, host::GetText(470));
  EXPECT_EQ(group, host::GetText(515));
  EXPECT_EQ(hint, host::GetHintText(504));
  EXPECT_EQ(pickerCaption, host::GetText(4));
  EXPECT_EQ(pickerButton, host::GetText(990));
  // Had the language stayed French, both sides of the comparisons above could agree; this one
  // rules that out. Likewise two empty hints would compare equal, hence the last check.
  EXPECT_NE(caption, "Sélection du MNT");
  EXPECT_FALSE(hint.empty());
}

}  // namespace
