/*
 * Checks the progress functions, which share one window: opening sets the maximum and a position
 * of 0, stepping or setting moves the bar, and the counter shows position over maximum. The
 * scripted presenter is installed first and records what was shown.
 */
#include <gtest/gtest.h>

#include "platform/script/scripted_presenter.h"
#include "ui/progress_bar.h"

using namespace vx::platform::vcl;
using vx::platform::script::ScriptedPresenter;

namespace {

TEST(ProgressWindowTest, TheCounterShowsWhatTheBarHolds) {
  auto p = std::make_shared<ScriptedPresenter>();
  ScopedPresenter use(p);
  const struct {
    int max;
    // Since -1 means a step, the negative value tested is -7. Out-of-range values are clamped: 9
    // of 5 gives 5/5. In the third case three steps, a jump to 4 and a step give 5/13.
    std::vector<int> steps;  // >= 0: SetProgress(value); -1: StepProgress()
    const char* counter;
  } cases[] = {
      {5, {-1, -1, -1}, "3/5"},
      {5, {-1, -1, -1, -1, -1, -1}, "5/5"},
      {13, {-1, -1, -1, 4, -1}, "5/13"},
      {5, {9}, "5/5"},
      {5, {-7}, "0/5"},
      {0, {-1}, "0/0"},
  };
  for (const auto& c : cases) {
    vx::ui::OpenProgress(c.max);
    ASSERT_TRUE(vx::ui::ProgressIsOpen());
    EXPECT_EQ(vx::ui::ProgressCounterText(), "0/" + std::to_string(c.max));
    for (int s : c.steps) {
      if (s == -1) {
        vx::ui::StepProgress();
      } else {
        vx::ui::SetProgress(s);
      }
    }
    EXPECT_EQ(vx::ui::ProgressCounterText(), c.counter);
    EXPECT_EQ(vx::ui::ProgressWindow()->ProgressBar1->Position(), vx::ui::ProgressPosition());
    vx::ui::CloseProgress();
  }
  EXPECT_FALSE(vx::ui::ProgressIsOpen());
  vx::ui::StepProgress();  // nothing open: nothing happens
  vx::ui::CloseProgress();
  EXPECT_FALSE(vx::ui::ProgressIsOpen());
  // The window was shown without waiting, once per opening.
  int shown = 0;
  for (const auto& r : p->Shown()) shown += r.kind == ShownRecord::Kind::Modeless && r.caption == "Progression";
  // One window for each of the six cases.
  EXPECT_EQ(shown, 6);
}

TEST(ProgressWindowTest, OpeningAgainReplacesTheWindow) {
  ScopedPresenter use(std::make_shared<ScriptedPresenter>());
  vx::ui::OpenProgress(5);
  vx::ui::StepProgress();
  // Used only until the next OpenProgress, which replaces the window it points to.
  auto* first = vx::ui::ProgressWindow();
  EXPECT_TRUE(first->Showing());
  vx::ui::OpenProgress(3);
  EXPECT_EQ(vx::ui::ProgressCounterText(), "0/3");
  vx::ui::CloseProgress();
}

}  // namespace
