/*
 * Checks the message box's layout, its results and the notice for a missing text, with a scripted
 * presenter answering in place of a user. The fixture starts each test from a fresh session whose
 * label table holds only text 705, which makes 706 a missing one. A test installs its presenter
 * first, then shows boxes, and reads back from the presenter what was shown.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "host/messages_err.h"
#include "host/session.h"
#include "platform/script/scripted_presenter.h"

using namespace vx;
using namespace vx::platform::vcl;
using vx::host::TfrmErrMsg;
using vx::platform::script::Script;
using vx::platform::script::ScriptedPresenter;

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetSession();
    auto labels = std::make_shared<host::TDesLabels>();
    labels->Items.push_back({705, "Le nom du calque est vide.", ""});
    host::Session().Labels = labels;
  }
  void TearDown() override { host::ResetSession(); }
  // The old scope is dropped before the new one is built. A plain assignment would build the new
  // one first and destroy the old one after it. The character width of 7 is what the layout test
  // computes with.
  std::shared_ptr<ScriptedPresenter> Use(Script s) {
    auto p = std::make_shared<ScriptedPresenter>(std::move(s));
    p->SetReportStream(&report_);
    p->SetCharWidth(7);
    use_.reset();
    use_ = std::make_unique<ScopedPresenter>(p);
    return p;
  }
  std::ostringstream report_;
  std::unique_ptr<ScopedPresenter> use_;
};

// A button with an empty or absent caption is hidden, and a fourth caption is ignored.
TEST_F(MessageBoxTest, ShownButtonsAreCentredAsARowWithTwoPixelGaps) {
  Use(Script{});
  const struct {
    std::vector<std::string> captions;
    std::vector<bool> shown;
  } cases[] = {
      {{"Ok", ""}, {true, false, false}},
      {{"Ok", "Annuler"}, {true, true, false}},
      {{"", "Non", "Abandon"}, {false, true, true}},
      {{"Oui", "Non", "Abandon", "Quatre"}, {true, true, true}},
  };
  for (const auto& c : cases) {
    TfrmErrMsg f;
    f.Prepare("texte", c.captions, host::IDI_QUESTION);
    TButton* buttons[3] = {f.Button1, f.Button2, f.Button3};
    int total = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(buttons[i]->Visible(), c.shown[i]) << i;
      if (c.shown[i]) {
        EXPECT_EQ(buttons[i]->Width(), 7 * static_cast<int>(c.captions[i].size()) + 40);
        total += buttons[i]->Width() + 2;
      }
    }
    // The total counts a gap after the last button too. For Ok and Annuler the widths are 54 and
    // 89, the total 147, so the buttons start at 205 and 261.
    int x = (557 - total) / 2;
    for (TButton* b : buttons) {
      if (!b->Visible()) continue;
      EXPECT_EQ(b->Left(), x) << b->Caption();
      x += b->Width() + 2;
    }
    EXPECT_EQ(f.LabMsg->Caption(), "texte");
    EXPECT_EQ(f.Image1->StockIcon(), host::IDI_QUESTION);
  }
}

// The answers are used up in order, one per box. Both boxes that return 2 here have Ok as their
// sole button, so 2 does not prove that a second button was pressed.
TEST_F(MessageBoxTest, TheResultIsTheButtonPressedAndEscOrClosingIsTwo) {
  Script s;
  s.Answer(3).Answer(1).Answer(0);
  s.Dialog("frmErrMsg").Close();
  auto p = Use(std::move(s));
  EXPECT_EQ(host::MessageBox("m", {"Oui", "Non", "Abandon"}, host::IDI_HAND), 3);
  EXPECT_EQ(host::ShowMessageId(705), 1);
  EXPECT_EQ(host::ShowMessageId(705), 2);
  EXPECT_EQ(host::MessageBox("m", {"Ok"}, host::IDI_ASTERISK), 2);
  ASSERT_EQ(p->Shown().size(), 4u);
  const ShownRecord& r = p->Shown()[1];
  EXPECT_EQ(r.kind, ShownRecord::Kind::Message);
  EXPECT_EQ(r.text, "Le nom du calque est vide.");
  EXPECT_EQ(r.buttons, std::vector<std::string>{"Ok"});
  EXPECT_EQ(r.icon, host::IDI_EXCLAMATION);
  EXPECT_EQ(p->Shown()[0].caption, "Message Brenlow");
}

TEST_F(MessageBoxTest, BatchAnswersWithTheFirstButtonShown) {
  auto p = std::make_shared<ScriptedPresenter>();
  p->SetReportStream(&report_);
  ScopedPresenter use(p);
  // The result is the button's position, not its rank among those shown: the empty first caption
  // makes Non answer 2.
  EXPECT_EQ(host::MessageBox("m", {"", "Non"}, host::IDI_QUESTION), 2);
  EXPECT_EQ(host::ShowMessageId(705), 1);
  // Outside a dialog an unattended run still tells what it was shown.
  EXPECT_NE(report_.str().find("message: Le nom du calque est vide."), std::string::npos) << report_.str();
}

TEST_F(MessageBoxTest, AMissingTextShowsTheNoticeEachTimeThroughThePresenter) {
  auto p = Use(Script{}.Answer(1));
  EXPECT_EQ(host::GetText(706), "");
  EXPECT_EQ(host::GetText(706), "");
  host::ResetSession();  // no table at all behaves as an empty one
  EXPECT_EQ(host::GetText(1), "");
  EXPECT_EQ(p->Messages(), (std::vector<std::string>{"label non trouvé 706", "label non trouvé 706", "label non trouvé 1"}));
  EXPECT_EQ(p->Shown()[0].kind, ShownRecord::Kind::SimpleMessage);
}

}  // namespace
