/*
 * Drives modal forms without a user and checks what the presenter did, recorded and reported. Each
 * dialog test installs a ScriptedPresenter through ScopedPresenter before it calls ShowModal,
 * which then returns once the presenter has confirmed, answered or cancelled the form. A presenter
 * built from a Script follows its entries, and one built without a script presses the confirm
 * control. Messages are modal forms themselves, so they nest inside the dialog that raised them
 * and use the same presenter. The remaining tests cover the JSON form of scripts, the choice of
 * presenter from environment variables, and the JSON reader.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine_error.h"
#include "platform/script/json.h"
#include "platform/script/scripted_presenter.h"

using namespace vx::platform;
using namespace vx::platform::vcl;
using vx::platform::script::Script;
using vx::platform::script::ScriptedPresenter;

namespace {

// A dialog with a check that can fail: confirming needs a non-empty name,
// and a failed check shows a message (a nested modal form) and stays open.
class NameForm : public TForm {
 public:
  NameForm() : TForm("frmName") {
    SetCaption("Nom");
    edNom = Add<TEdit>(this, "edNom");
    cbOk = Add<TCheckBox>(this, "cbOk", "Ok");
    btAppliquer = Add<TToolButton>(this, "btAppliquer", "Appliquer");
    // Only the successful path sets a modal result. The early return leaves it unset, which is
    // what keeps the form open after a failed check.
    btAppliquer->OnClick = [this](TComponent&) {
      if (edNom->Text().empty()) {
        Message("Le nom est vide");
        return;
      }
      SetModalResult(mrOk);
    };
    // Batch mode presses this control, so a form's confirm path is tested through the same handler
    // as a click.
    SetConfirmControl(btAppliquer);
    OnKeyDown = [this](TComponent&, Word& key, TShiftState) {
      if (key == VK_ESCAPE) SetModalResult(mrCancel);
    };
  }
  // A message dialog as the message unit builds it (named ButtonN).
  static int Message(const std::string& text) {
    struct Msg : TForm {
      Msg() : TForm("frmMsg") {}
      void Describe(ShownRecord& r) const override {
        // The base fills the record first, and the lines after it then overwrite the kind and
        // text. In the other order the base could undo them.
        TForm::Describe(r);
        r.kind = ShownRecord::Kind::Message;
        r.text = Caption();
      }
    } m;
    m.SetCaption(text);
    // Answers pick a button by the number in its name: Answer(2) presses Button2 and gives
    // mrCancel, and Answer(3) finds no button here.
    auto* b1 = m.Add<TButton>(&m, "Button1", "Ok");
    b1->SetModalResult(mrOk);
    auto* b2 = m.Add<TButton>(&m, "Button2", "Non");
    b2->SetModalResult(mrCancel);
    m.SetConfirmControl(b1);
    m.OnKeyDown = [&m](TComponent&, Word& key, TShiftState) {
      if (key == VK_ESCAPE) m.SetModalResult(mrCancel);
    };
    return m.ShowModal();
  }
  TEdit* edNom;
  TCheckBox* cbOk;
  TToolButton* btAppliquer;
};

// The presenter gets only the stream's address, so the stream must outlive it. The tests declare
// the stream first, which means it is destroyed last.
std::shared_ptr<ScriptedPresenter> Quiet(std::shared_ptr<ScriptedPresenter> p, std::ostream& report) {
  p->SetReportStream(&report);
  return p;
}

TEST(ScriptPresenterTest, ScriptActionsRunThroughTheFormAndMessagesAreAnsweredInOrder) {
  Script s;
  // The first click finds the name empty and raises the message, which takes the answer 2 below.
  // Back in the form, the script fills the name, ticks the box and clicks again, this time with
  // success.
  s.Dialog("frmName").Click("btAppliquer").SetText("edNom", "MNT").Check("cbOk").Click("btAppliquer");
  s.Answer(2);
  std::ostringstream report;
  auto p = Quiet(std::make_shared<ScriptedPresenter>(std::move(s)), report);
  ScopedPresenter use(p);
  NameForm f;
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_EQ(f.edNom->Text(), "MNT");
  EXPECT_TRUE(f.cbOk->Checked());
  // Records stand in the order of opening, so the form comes before the message it raised although
  // it closes after it.
  ASSERT_EQ(p->Shown().size(), 2u);
  EXPECT_EQ(p->Shown()[0].form, "frmName");
  EXPECT_EQ(p->Shown()[0].result, mrOk);
  EXPECT_EQ(p->Shown()[1].kind, ShownRecord::Kind::Message);
  EXPECT_EQ(p->Shown()[1].result, mrCancel);
  EXPECT_EQ(p->Messages(), std::vector<std::string>{"Le nom est vide"});
  // The message ended with mrCancel because the script chose that button. The count covers forms
  // that the presenter had to give up on, so it stays at zero.
  EXPECT_EQ(p->Cancelled(), 0);
  EXPECT_TRUE(report.str().empty());
}

TEST(ScriptPresenterTest, BatchConfirmsAndCancelsWhatStaysOpenWithTheMessagesShown) {
  std::ostringstream report;
  // Without a script argument the presenter runs in batch mode.
  auto p = Quiet(std::make_shared<ScriptedPresenter>(), report);
  ScopedPresenter use(p);
  NameForm ok;
  ok.edNom->SetText("x");
  EXPECT_EQ(ok.ShowModal(), mrOk);
  // The name is empty, so confirming raises the message and leaves the form open. The presenter
  // then cancels it and reports the message as the reason.
  NameForm failing;
  EXPECT_EQ(failing.ShowModal(), mrCancel);
  EXPECT_EQ(p->Cancelled(), 1);
  const std::string r = report.str();
  EXPECT_NE(r.find("\"Nom\" (frmName) was cancelled: it stayed open when confirmed"), std::string::npos) << r;
  EXPECT_NE(r.find("message shown: Le nom est vide"), std::string::npos) << r;

  // A disabled confirm button is not pressed.
  NameForm disabled;
  // With the name filled in, the disabled button is the only thing that can stop this form.
  disabled.edNom->SetText("x");
  disabled.btAppliquer->SetEnabled(false);
  EXPECT_EQ(disabled.ShowModal(), mrCancel);
  EXPECT_NE(report.str().find("is disabled"), std::string::npos);
}

TEST(ScriptPresenterTest, AScriptThatRunsOutCancelsAndReports) {
  Script s;
  // An entry without a form name accepts the form that comes up. It has no click, so the script
  // ends while the form is still open.
  s.Dialog().SetText("edNom", "");
  std::ostringstream report;
  auto p = Quiet(std::make_shared<ScriptedPresenter>(std::move(s)), report);
  ScopedPresenter use(p);
  NameForm f;
  EXPECT_EQ(f.ShowModal(), mrCancel);
  NameForm g;  // nothing left for a second dialog
  EXPECT_EQ(g.ShowModal(), mrCancel);
  EXPECT_EQ(p->Cancelled(), 2);
  EXPECT_NE(report.str().find("ran out of actions"), std::string::npos);
  EXPECT_NE(report.str().find("has no answer for it"), std::string::npos);
}

TEST(ScriptPresenterTest, ACloseQueryThatRefusesCannotKeepAScriptWaiting) {
  std::ostringstream report;
  auto p = Quiet(std::make_shared<ScriptedPresenter>(Script{}), report);
  ScopedPresenter use(p);
  NameForm f;
  // The form refuses to close, yet ShowModal must still return instead of looping on the refusal.
  f.OnCloseQuery = [](TComponent&, bool& can) { can = false; };
  EXPECT_EQ(f.ShowModal(), mrCancel);
}

TEST(ScriptPresenterTest, DialogsThatKeepOpeningDialogsAreStopped) {
  std::ostringstream report;
  auto p = Quiet(std::make_shared<ScriptedPresenter>(), report);
  ScopedPresenter use(p);
  // A std::function is needed so that the lambda can call itself. Each form's confirm button opens
  // another form before its own closes, so the nesting would go on without end if the presenter
  // did not throw.
  std::function<void()> open = [&] {
    TForm f("frmLoop");
    auto* b = f.Add<TButton>(&f, "btGo", "Go");
    b->OnClick = [&](TComponent&) { open(); };
    f.SetConfirmControl(b);
    f.ShowModal();
  };
  EXPECT_THROW(open(), vx::EngineError);
}

TEST(ScriptPresenterTest, MismatchedScriptsFailClearly) {
  Script s;
  s.Dialog("frmOther");
  s.Answer(3);
  ScopedPresenter use(std::make_shared<ScriptedPresenter>(std::move(s)));
  NameForm f;
  EXPECT_THROW(f.ShowModal(), vx::EngineError);
  EXPECT_THROW(NameForm::Message("x"), vx::EngineError);  // it has no button 3
}

TEST(ScriptPresenterTest, JsonScriptsCoverEveryActionAndNameTheirErrors) {
  // Typing a,b and pressing Back leaves "a,". A check without a value ticks the box and the next
  // one unticks it. A null file stands for a cancelled file dialog, and the message entry is only
  // parsed here, since no message is shown.
  const char* json = R"({"dialogs": [
    {"form": "frmName", "actions": [
      {"type": "edNom", "text": "a,b"},
      {"key": "Back", "focus": "edNom"},
      {"check": "cbOk"},
      {"check": "cbOk", "value": false},
      {"click": "btAppliquer"}
    ]},
    {"file": "/tmp/x.txt"},
    {"file": null},
    {"message": 0}
  ]})";
  Script s = Script::Parse(json);
  ASSERT_EQ(s.entries.size(), 4u);
  EXPECT_EQ(s.entries[0].actions.size(), 5u);
  std::ostringstream report;
  auto p = Quiet(std::make_shared<ScriptedPresenter>(std::move(s)), report);
  ScopedPresenter use(p);
  NameForm f;
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_EQ(f.edNom->Text(), "a,");
  EXPECT_FALSE(f.cbOk->Checked());
  EXPECT_EQ(p->FileDialog({}), std::optional<std::string>("/tmp/x.txt"));
  EXPECT_EQ(p->FileDialog({}), std::nullopt);

  // Dialogs and actions are counted from 1 in the errors. The last case has an array at the root
  // and fails only on its index, so the outer object with "dialogs" is optional.
  const struct {
    const char* text;
    const char* expected;
  } bad[] = {
      {R"({"dialogs": [{"actions": [{"jump": "x"}]}]})", "dialog 1, action 1: unknown action"},
      {R"({"dialogs": [{"actions": [{"key": "Hyper"}]}]})", "unknown key \"Hyper\""},
      {R"({"dialogs": [{"message": 4}]})", "dialog 1: \"message\" must be"},
      {R"({"dialogs": [{"actions": [{"click": 3}]}]})", "\"click\" must be a string"},
      {"{\"dialogs\": [\n  {\"form\": \"x\",]}", "line 2, column"},
      {R"([{"actions": [{"select": "cb", "index": 1.5}]}])", "must be a whole number"},
  };
  for (const auto& c : bad) {
    try {
      Script::Parse(c.text, "t.json");
      ADD_FAILURE() << c.text;
    } catch (const vx::EngineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      // Searching backwards from position 0 can match only at the start, so this checks that the
      // error begins with the file name.
      EXPECT_EQ(std::string(e.what()).rfind("t.json", 0), 0u) << e.what();
    }
  }
}

TEST(ScriptPresenterTest, TheEnvironmentChoosesThePresenter) {
  const char* saved = std::getenv("VEXMONT_UI");
  // The value is copied because the pointer from getenv may become invalid once the environment is
  // changed.
  const std::string keep = saved ? saved : "";
  // The process id keeps test runs at the same time from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("vxscript-" + std::to_string(::getpid()) + ".json");
  std::ofstream(path) << R"({"dialogs": [{"form": "frmName", "actions": [{"set": "edNom", "text": "z"}, {"click": "btAppliquer"}]}]})";

  setenv("VEXMONT_UI", ("script:" + path.string()).c_str(), 1);
  EXPECT_EQ(PresenterChoice(), "script:" + path.string());
  auto p = MakePresenter(PresenterChoice());
  EXPECT_EQ(p->Kind(), "script");
  {
    ScopedPresenter use(p);
    NameForm f;
    EXPECT_EQ(f.ShowModal(), mrOk);
    EXPECT_EQ(f.edNom->Text(), "z");
  }
  std::filesystem::remove(path);
  // The script is read when the presenter is made, so a missing file fails here and not at the
  // first dialog.
  EXPECT_THROW(MakePresenter(PresenterChoice()), vx::EngineError);

  setenv("VEXMONT_UI", "batch", 1);
  EXPECT_EQ(MakePresenter(PresenterChoice())->Kind(), "batch");
  unsetenv("VEXMONT_UI");
  const char* display = std::getenv("DISPLAY");
  const std::string keepDisplay = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const std::string keepQpa = qpa ? qpa : "";
  unsetenv("QT_QPA_PLATFORM");
  // With no explicit choice and no display the result is batch. Naming a Qt platform is enough to
  // choose qt, even without a display.
  EXPECT_EQ(PresenterChoice(), "batch");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(PresenterChoice(), "qt");
  // Only a program without a registered qt factory falls back to batch, so the check is skipped
  // where one is present.
  if (!HasPresenterFactory("qt")) {
    EXPECT_EQ(MakePresenter("qt")->Kind(), "batch");
  }

  // This variable was last set to offscreen, so it has to be removed if it did not exist before.
  // The two below were last unset and need no such branch.
  if (qpa) setenv("QT_QPA_PLATFORM", keepQpa.c_str(), 1); else unsetenv("QT_QPA_PLATFORM");
  if (display) setenv("DISPLAY", keepDisplay.c_str(), 1);
  if (saved) setenv("VEXMONT_UI", keep.c_str(), 1);
}

TEST(ScriptJsonTest, ReadsTheDocumentTree) {
  const script::JsonValue v = script::ParseJson(R"({"a": [1, -2.5e1, true, null], "b": "x\u00e9\n"})");
  ASSERT_TRUE(v.IsObject());
  const auto& a = v.Get("a")->Items();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[1].AsNumber(), -25.0);
  EXPECT_TRUE(a[2].AsBool());
  EXPECT_TRUE(a[3].IsNull());
  EXPECT_EQ(v.Get("b")->AsString(), "x\xC3\xA9\n");
  EXPECT_THROW(script::ParseJson(std::string(100, '[')), vx::EngineError);
  // Text after a complete document is an error, not ignored.
  EXPECT_THROW(script::ParseJson("{} x"), vx::EngineError);
}

}  // namespace
