/*
 * Runs a small command form through restoring and saving settings, keys, translation, placement
 * and help, with a scripted presenter in place of a user. A test fills the temporary store, writes
 * the steps into a Script, installs it with Use and then calls Execute; the outcome is read from
 * the store, the session, the form's log or the presenter. The language and text table must be set
 * before a form is created, because it takes its texts at that moment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/process.h"
#include "platform/registry/registry.h"
#include "platform/script/scripted_presenter.h"
#include "support/temp_store.h"
#include "ui/CorvinEdit.h"

using namespace vx;
using namespace vx::platform::vcl;
using vx::host::TCommandForm;
using vx::platform::script::Script;
using vx::platform::script::ScriptedPresenter;

namespace {

// A command form declared as the command units declare theirs.
class TfrmEssai : public TCommandForm {
 public:
  // The form has one control of each persisted kind: check box, edit, numeric edit, combo box and
  // a panel whose Tag is the stored value. edCalques sits two levels down, inside a row of a
  // panel, which shows that controls are found by name at any of these depths.
  TfrmEssai() : TCommandForm("frmEssai", " Vexmont - Essai", 480, "essai", "fessai") {
    cbFiltre = Add<TCheckBox>(Body, "cbFiltre", "Filtrer par calques", 484);
    panFiltre = Add<TPanel>(Body, "panFiltre");
    auto* row = Add<TLayoutBox>(panFiltre, "");
    labCalques = Add<TLabel>(row, "labCalques", "Calques :", 503);
    edCalques = Add<TEdit>(row, "edCalques");
    edCalques->SetText("design");
    edAutre = Add<TEdit>(Body, "edAutre");
    edAutre->SetText("autre");
    pas = Add<ui::TCorvinEdit>(Body, "pas");
    combo = Add<TComboBox>(Body, "combo");
    combo->SetItems({"a", "b", "c"});
    combo->SetItemIndex(1);
    swatch = Add<TPanel>(Body, "couleur");
    swatch->SetTag(5);
    // Each handler writes its name to the log, so a test can tell which ones ran and in what
    // order. This one also makes the filter panel and the controls in it follow the tick.
    cbFiltre->OnClick = [this](TComponent&) {
      log.push_back("cbFiltre");
      panFiltre->SetEnabled(cbFiltre->Checked());
      EnableChildren(*panFiltre, cbFiltre->Checked());
    };
    edCalques->OnChange = [this](TComponent&) { log.push_back("edCalques"); };
    combo->OnChange = [this](TComponent&) { log.push_back("combo"); };
    SetPersisted({"cbFiltre", "edCalques", "edAutre", "pas", "combo", "couleur"});
  }
  // Counts its calls, so a test can tell a dialog that was refused from one that was never
  // checked.
  bool CheckInputs() override {
    ++checks;
    return !failCheck;
  }
  TCheckBox* cbFiltre;
  TPanel* panFiltre;
  TLabel* labCalques;
  TEdit* edCalques;
  TEdit* edAutre;
  ui::TCorvinEdit* pas;
  TComboBox* combo;
  TPanel* swatch;
  std::vector<std::string> log;
  int checks = 0;
  bool failCheck = false;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session is shared by the whole process, so language, labels and result would otherwise
    // carry over from one test to the next.
    host::ResetSession();
    host::Session().Langue = "fr";
  }
  void TearDown() override { host::ResetSession(); }
  platform::registry::Store& Store() { return store_.Store(); }
  std::string Section(const std::string& s = "essai") { return host::SectionKey(s); }
  std::shared_ptr<ScriptedPresenter> Use(Script s) {
    auto p = std::make_shared<ScriptedPresenter>(std::move(s));
    p->SetReportStream(&report_);
    // Ends the old scope before the new one starts. Assigning directly would build the new
    // presenter scope first and destroy the old one after it.
    use_.reset();
    use_ = std::make_unique<ScopedPresenter>(p);
    return p;
  }

  test::TempStore store_;
  std::ostringstream report_;
  // Declared after report_, so it is destroyed first and the presenter in use does not outlive the
  // stream it writes to.
  std::unique_ptr<ScopedPresenter> use_;
};

TEST_F(SettingsTest, RestoringRunsTheHandlersOfTheControlsItChangesExceptComboBoxes) {
  Store().WriteValues(Section(), {{"cbFiltre", platform::registry::Value::Str("1")},
                                  {"EDCALQUES", platform::registry::Value::Str("MNT,TN")},
                                  {"combo", platform::registry::Value::Str("7")},
                                  {"couleur", platform::registry::Value::Str("42")},
                                  {"pas", platform::registry::Value::Str("2.5")},
                                  {"inconnu", platform::registry::Value::Str("x")}});
  auto f = CreateForm<TfrmEssai>();
  // Names match without regard to case, so "EDCALQUES" reaches edCalques, and the stored
  // "inconnu", which has no control, is ignored.
  host::RestoreControls("essai", *f);
  EXPECT_TRUE(f->cbFiltre->Checked());
  EXPECT_EQ(f->edCalques->Text(), "MNT,TN");
  EXPECT_EQ(f->edAutre->Text(), "autre");  // no value: the design value stays
  EXPECT_EQ(f->combo->ItemIndex(), 0);     // 7 of three items
  EXPECT_EQ(f->swatch->Tag(), 42);
  EXPECT_EQ(f->pas->Text(), "2.5");
  // The combo box changed from item 1 to item 0 but is not in the log, because its handler does
  // not run on a restore.
  EXPECT_EQ(f->log, (std::vector<std::string>{"cbFiltre", "edCalques"}));
  // The handler of the ticked box sets this state from Checked(), so it shows that the handler ran
  // after the box had its new value.
  EXPECT_TRUE(f->edCalques->Enabled());
}

TEST_F(SettingsTest, AppliquerSavesOnlyTheValuesTheSectionHas) {
  // edAutre and couleur are left out on purpose: the script changes edAutre, and neither may
  // appear in the section afterwards.
  Store().WriteValues(Section(), {{"cbFiltre", platform::registry::Value::Str("0")},
                                  {"edCalques", platform::registry::Value::Str("A")},
                                  {"pas", platform::registry::Value::Str("1")},
                                  {"combo", platform::registry::Value::Int(1)}});
  Script s;
  s.Dialog("frmEssai").Check("cbFiltre").SetText("edCalques", "B").SetText("edAutre", "C").Type("pas", "7,25")
      .Select("combo", 2).Click("btAppliquer");
  Use(std::move(s));
  auto f = CreateForm<TfrmEssai>();
  // A number stored where a text is expected cannot be read.
  EXPECT_THROW(f->Execute(), EngineError);
  Store().WriteString(Section(), "combo", "1");
  EXPECT_EQ(f->Execute(), mrOk);
  // Session().resultat is how the caller learns the outcome: 1 after Appliquer, 0 after a cancel.
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Store().ReadString(Section(), "cbFiltre"), "1");
  EXPECT_EQ(Store().ReadString(Section(), "edCalques"), "B");
  // The tool button read the numeric field after it settled its text.
  EXPECT_EQ(Store().ReadString(Section(), "pas"), "7.250");
  EXPECT_EQ(Store().ReadString(Section(), "combo"), "2");
  // The script typed "C" into this field, but a save updates existing values and adds no new ones.
  EXPECT_FALSE(Store().ValueExists(Section(), "edAutre"));
  EXPECT_FALSE(Store().ValueExists(Section(), "couleur"));
}

TEST_F(SettingsTest, KeysOfTheCommonDialogBehaviour) {
  // Each case writes its steps into the script and gives the expected result and number of input
  // checks. Enter applies from the tool bar only: in an edit, or with Appliquer disabled, the
  // dialog ends as cancelled without a check.
  const struct {
    const char* what;
    std::function<void(platform::script::DialogScript&)> act;
    TModalResult result;
    int checks;
  } cases[] = {
      {"Enter in an edit", [](auto& d) { d.Key(VK_RETURN, "edCalques"); }, mrCancel, 0},
      {"Enter in the numeric edit", [](auto& d) { d.Key(VK_RETURN, "pas"); }, mrCancel, 0},
      {"Enter on the tool bar", [](auto& d) { d.Key(VK_RETURN, "ToolBar1"); }, mrOk, 1},
      {"Space on the tool bar", [](auto& d) { d.Key(VK_SPACE); }, mrOk, 1},
      {"Esc anywhere", [](auto& d) { d.Key(VK_ESCAPE, "edAutre"); }, mrCancel, 0},
      {"the window's close button", [](auto& d) { d.Close(); }, mrCancel, 0},
      {"Annuler", [](auto& d) { d.Click("btAnnule"); }, mrCancel, 0},
      {"Enter on the tool bar with Appliquer disabled",
       [](auto& d) {
         d.Call([](TForm& f) { f.FindComponent("btAppliquer")->SetEnabled(false); });
         d.Key(VK_RETURN, "ToolBar1");
       },
       mrCancel, 0},
  };
  Store().CreateKey(Section());
  for (const auto& c : cases) {
    Script s;
    // This refers to a dialog inside the script, so the steps must be added before the script is
    // moved into Use.
    auto& d = s.Dialog("frmEssai");
    c.act(d);
    Use(std::move(s));
    // Cleared for each case, or the 1 left by an earlier accepted dialog would hide a missing
    // update.
    host::Session().resultat = 0;
    auto f = CreateForm<TfrmEssai>();
    EXPECT_EQ(f->Execute(), c.result) << c.what;
    EXPECT_EQ(f->checks, c.checks) << c.what;
    EXPECT_EQ(host::Session().resultat, c.result == mrOk ? 1 : 0) << c.what;
  }
  // The focus starts on the tool bar, which is where Space above was pressed.
  auto f = CreateForm<TfrmEssai>();
  f->BeginModal();
  EXPECT_EQ(f->ActiveControl(), f->ToolBar1);
}

TEST_F(SettingsTest, AFailedCheckKeepsTheDialogOpenAndCancelLeavesTheStoreAlone) {
  Store().WriteValues(Section(), {{"cbFiltre", platform::registry::Value::Str("1")},
                                  {"edCalques", platform::registry::Value::Str("A")}});
  // The whole section is compared as text, so an added or removed value would show up as well as a
  // changed one.
  const std::string before = platform::registry::ExportText(Store(), Section());
  Script s;
  // The flag is set from within the script, once the form exists. The first click is then refused
  // and the dialog stays open, which is why a second click is needed to end it.
  s.Dialog("frmEssai")
      .Call([](TForm& f) { static_cast<TfrmEssai&>(f).failCheck = true; })
      .Check("cbFiltre", false)
      .SetText("edCalques", "Z")
      .Click("btAppliquer")
      .Click("btAnnule");
  Use(std::move(s));
  auto f = CreateForm<TfrmEssai>();
  EXPECT_EQ(f->Execute(), mrCancel);
  // One check for Appliquer and none for Annuler.
  EXPECT_EQ(f->checks, 1);
  EXPECT_EQ(platform::registry::ExportText(Store(), Section()), before);
  EXPECT_EQ(host::Session().resultat, 0);
}

TEST_F(SettingsTest, ValuesThatDoNotReadAsTheirControlNeedsFailBeforeShowing) {
  const struct {
    const char* name;
    const char* text;
    const char* message;
  } cases[] = {
      {"cbFiltre", "abc", "\"cbFiltre\" of section \"essai\" holds \"abc\", which is not a yes/no value"},
      {"combo", "deux", "\"combo\" of section \"essai\" holds \"deux\", which is not a whole number"},
      {"couleur", "", "which is not a whole number"},
  };
  for (const auto& c : cases) {
    // Starts each case from an empty section, so the bad value of the case before cannot cause the
    // failure.
    Store().DeleteKey(Section());
    Store().WriteString(Section(), c.name, c.text);
    auto p = Use(Script{});
    auto f = CreateForm<TfrmEssai>();
    try {
      f->Execute();
      ADD_FAILURE() << c.name;
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Nothing was shown, so the error came from reading the settings and not from a later step.
    EXPECT_TRUE(p->Shown().empty());
  }
  // Booleans read as the toolkit reads them.
  for (const char* yes : {"1", "true", "TRUE", "-1"}) EXPECT_TRUE(host::SettingToBool(yes, "s", "n")) << yes;
  for (const char* no : {"0", "false", "False"}) EXPECT_FALSE(host::SettingToBool(no, "s", "n")) << no;
}

TEST_F(SettingsTest, AStoredBooleanThatIsNotOneFailsTheDialogCommand) {
  const auto install = store_.Dir() / "install";
  std::filesystem::create_directories(install);
  std::ofstream(install / "language.lng") << "1 \"un\"\n";
  Store().WriteString(host::kProductKey, "installpath", install.string());
  Store().WriteString(host::kProductKey, "langue", "fr");
  Store().WriteString(Section(), "cbFiltre", "abc");
  // Owns its form, which is created together with the run, and leaves everything else to the
  // form's own Execute.
  struct Run : host::DialogRun {
    std::unique_ptr<TfrmEssai> form = CreateForm<TfrmEssai>();
    void Execute() override { form->Execute(); }
  };
  host::RegisterDialog(300, [](int) { return std::make_unique<Run>(); });
  auto p = Use(Script{});
  // The error passes out through lance to the caller, and the session result stays 0.
  EXPECT_THROW(host::lance("300"), EngineError);
  EXPECT_TRUE(p->Shown().empty());
  EXPECT_EQ(host::Session().resultat, 0);
  // The registration outlives the test, while Run is local to it, so the entry is replaced with an
  // empty one.
  host::RegisterDialog(300, nullptr);
}

TEST_F(SettingsTest, SingleSettingsDoNotCreateTheirSectionUnlessAsked) {
  EXPECT_EQ(host::ReadSetting("absente", "x"), "");
  EXPECT_FALSE(Store().KeyExists(Section("absente")));
  // The third argument asks for the section to be created; the value itself is still absent and
  // reads as empty.
  EXPECT_EQ(host::ReadSetting("exportmnt", "x", true), "");
  EXPECT_TRUE(Store().KeyExists(Section("exportmnt")));
  host::WriteSetting("Reposition", "tol", "0.5");
  // Section and value names are both found whatever their case.
  EXPECT_EQ(host::ReadSetting("reposition", "TOL"), "0.5");
  Store().WriteInt(Section("reposition"), "n", 3);
  EXPECT_THROW(host::ReadSetting("reposition", "n"), EngineError);
}

TEST_F(SettingsTest, PlacementAndGridHeaderRoundTripAndAreNeeded) {
  TForm f("frmCalques");
  auto* tree = f.Add<TVirtualStringTree>(&f, "TVCalques");
  tree->SetColumns({{"Nom", 280}, {"", 40}, {"", 40}});
  // Nothing has been saved yet. A missing placement or header is an error here, not a reason to
  // keep the design values.
  EXPECT_THROW(host::RestoreFormPlacement(f), EngineError);
  EXPECT_THROW(host::RestoreTreeHeader(f, *tree), EngineError);
  f.SetBounds(10, 20, 384, 557);
  tree->SetColumnWidth(0, 200);
  host::SaveFormPlacement(f);
  host::SaveTreeHeader(f, *tree);
  EXPECT_EQ(Store().Read(Section("frmCalques"), "w")->type, platform::registry::ValueType::DWord);

  // A second form with the same name reads the same section, so what the first one saved is
  // restored into fresh controls.
  TForm g("frmCalques");
  auto* tree2 = g.Add<TVirtualStringTree>(&g, "TVCalques");
  tree2->SetColumns({{"Nom", 280}, {"", 40}, {"", 40}});
  host::RestoreFormPlacement(g);
  host::RestoreTreeHeader(g, *tree2);
  EXPECT_EQ(g.Left(), 10);
  EXPECT_EQ(g.Height(), 557);
  EXPECT_TRUE(g.PlacementSet());
  // The saved width replaces the design width of 280.
  EXPECT_EQ(tree2->Columns()[0].Width, 200);

  // All parts of the placement are required: with only the height gone the restore fails, and the
  // message names "h".
  Store().DeleteValue(Section("frmCalques"), "h");
  try {
    host::RestoreFormPlacement(g);
    FAIL();
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("\"h\""), std::string::npos) << e.what();
  }
  Store().WriteString(Section("frmCalques"), "TVCalques", "abc");
  EXPECT_THROW(host::RestoreTreeHeader(g, *tree2), EngineError);
}

class TranslateTest : public SettingsTest {
 protected:
  // Builds a table from the given body and makes it the session's. Forms created earlier keep the
  // texts they have.
  void Load(const std::string& body) {
    const auto path = store_.Dir() / "language.lng";
    std::ofstream(path, std::ios::binary) << body;
    auto labels = std::make_shared<host::TDesLabels>();
    labels->LoadFile(path.string());
    host::Session().Labels = labels;
  }
};

TEST_F(TranslateTest, OtherLanguagesTakeCaptionsAndHintsFromTheTextTable) {
  Load("480 \"Trial\"\n484 \"Filter by layers\" \"Only the layers listed\"\n503 \"Layers:\"\n"
       "992 \"Apply\"\n991 \"Cancel\"\n997 \"Help\" \"Open the help\"\n");
  auto p = Use(Script{});
  host::Session().Langue = "fr";
  auto fr = CreateForm<TfrmEssai>();
  // With French selected the design texts stay, although the table has an entry for 480.
  EXPECT_EQ(fr->Caption(), " Vexmont - Essai");
  EXPECT_EQ(fr->cbFiltre->Caption(), "Filtrer par calques");

  host::Session().Langue = "en";
  auto en = CreateForm<TfrmEssai>();
  EXPECT_EQ(en->Caption(), "Trial");
  EXPECT_EQ(en->cbFiltre->Caption(), "Filter by layers");
  EXPECT_EQ(en->cbFiltre->Hint(), "Only the layers listed");
  EXPECT_EQ(en->labCalques->Caption(), "Layers:");
  // The line of 503 has no third field, so the hint is empty.
  EXPECT_EQ(en->labCalques->Hint(), "");
  EXPECT_EQ(en->btAppliquer->Caption(), "Apply");
  EXPECT_EQ(en->btAppliquer->Hint(), "");  // the design hint goes with the design text
  EXPECT_EQ(en->btAide->Hint(), "Open the help");
  EXPECT_TRUE(p->Messages().empty());

  // A missing id: the notice through the presenter, and an empty text.
  Load("480 \"Trial\"\n");
  auto missing = CreateForm<TfrmEssai>();
  EXPECT_EQ(missing->cbFiltre->Caption(), "");
  const auto messages = p->Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "label non trouvé 484"), messages.end());
}

TEST_F(SettingsTest, HelpPagesAreAskedOfThePresenterWithTheTopicsPath) {
  host::Session().HelpFile = "/opt/vexmont6/help/vexmont6";
  Script s;
  s.Dialog("frmEssai").Click("btAide").Click("btAnnule");
  auto p = Use(std::move(s));
  auto f = CreateForm<TfrmEssai>();
  Store().CreateKey(Section());
  f->Execute();
  ASSERT_EQ(p->HelpTopics(), std::vector<std::string>{"fessai"});
  // The first thing shown is the dialog, the second the help page. Its path is the help folder,
  // the topic and ".htm".
  EXPECT_EQ(p->Shown()[1].text, "/opt/vexmont6/help/vexmont6/fessai.htm");
  // No help topic, no help button.
  f->SetHelpTopic("");
  EXPECT_FALSE(f->btAide->Visible());
}

TEST_F(SettingsTest, TheHelpViewerGetsThePathAsOneArgumentWithoutAShell) {
  const auto dir = store_.Dir();
  const auto out = dir / "args.txt";
  const auto viewer = dir / "viewer.sh";
  // The script writes its argument count and first argument to a temporary file, then renames it.
  // The test waits for the final name, so it cannot read a half-written file.
  std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << (dir / "args.tmp").string() << "\"\nmv \""
                        << (dir / "args.tmp").string() << "\" \"" << out.string() << "\"\n";
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  Store().WriteString(host::kProductKey, "helpviewer", viewer.string());
  EXPECT_EQ(host::HelpViewer(), viewer.string());

  // Everything a shell would act on stays inside the one argument.
  const std::string path = dir.string() + "/aide dossier/p; touch x $(id) `id` 'q'.htm";
  auto p = std::make_shared<ScriptedPresenter>();
  p->SetLaunchHelp(true);
  ScopedPresenter use(p);
  host::Session().HelpFile = dir.string() + "/aide dossier";
  host::ShowHelpTopic("p; touch x $(id) `id` 'q'");
  // The viewer runs on its own, so the test polls for its output, for at most 1000 waits of 10 ms,
  // about ten seconds.
  for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, path);
  // Had a shell read the topic, its "touch x" would have left this file in the current folder.
  EXPECT_FALSE(std::filesystem::exists("x"));

  // A program that cannot be started gives false, both for a full path and for a bare name.
  EXPECT_FALSE(platform::StartDetached(dir.string() + "/no-such-viewer", {"a"}));
  EXPECT_FALSE(platform::StartDetached("no-such-program-vexmont", {}));
  // A missing viewer is not reported.
  Store().WriteString(host::kProductKey, "helpviewer", "no-such-program-vexmont");
  EXPECT_NO_THROW(host::ShowHelpTopic("x"));
}

}  // namespace
