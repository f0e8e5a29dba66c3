/*
 * Shows one progress window at a time through free functions, around a static unique_ptr that owns
 * the window and is null when none is open. In that case stepping and setting do nothing, so
 * callers need no test, and the observers report false, zero, empty or null. StepProgress goes
 * through SetProgress, which moves the bar and then rewrites the counter from the bar's own
 * values.
 */
#include "ui/progress_bar.h"

#include <algorithm>
#include <memory>

namespace vx::ui {

namespace vcl = platform::vcl;

namespace {

std::unique_ptr<TfrmProgressBar>& Current() {
  static std::unique_ptr<TfrmProgressBar> window;
  return window;
}

}  // namespace

TfrmProgressBar::TfrmProgressBar() : TForm("frmProgressBar") {
  SetCaption("Progression");
  SetBorderStyle(vcl::TBorderStyle::bsDialog);
  SetCloseButton(false);
  SetFormStyle(vcl::TFormStyle::fsStayOnTop);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetLayout(vcl::TLayout::Absolute);
  SetClientSize(291, 56);
  Label1 = Add<vcl::TLabel>(this, "Label1");
  Label1->SetBounds(16, 5, 265, 15);
  ProgressBar1 = Add<vcl::TProgressBar>(this, "ProgressBar1");
  ProgressBar1->SetBounds(16, 24, 265, 17);
}

void TfrmProgressBar::UpdateCounter() {
  Label1->SetCaption(std::to_string(ProgressBar1->Position()) + "/" + std::to_string(ProgressBar1->Max()));
  // Repaint draws at once, so the count advances even while a long loop keeps messages from being
  // handled.
  Repaint();
}

void OpenProgress(std::int32_t max) {
  CloseProgress();
  auto window = vcl::CreateForm<TfrmProgressBar>();
  window->ProgressBar1->SetRange(0, std::max<std::int32_t>(max, 0));
  window->ProgressBar1->SetPosition(0);
  window->Label1->SetCaption("0/" + std::to_string(window->ProgressBar1->Max()));
  Current() = std::move(window);
  Current()->Show();
}

void StepProgress() {
  if (!Current()) return;
  SetProgress(Current()->ProgressBar1->Position() + 1);
}

void SetProgress(std::int32_t value) {
  if (!Current()) return;
  Current()->ProgressBar1->SetPosition(value);
  Current()->UpdateCounter();
}

void CloseProgress() {
  // Moving the pointer out first leaves Current() null, so calls made while the window hides find
  // none; the window is destroyed on return.
  std::unique_ptr<TfrmProgressBar> window = std::move(Current());
  if (window) window->Hide();
}

bool ProgressIsOpen() { return Current() != nullptr; }
std::int32_t ProgressPosition() { return Current() ? Current()->ProgressBar1->Position() : 0; }
std::int32_t ProgressMaximum() { return Current() ? Current()->ProgressBar1->Max() : 0; }
std::string ProgressCounterText() { return Current() ? Current()->Label1->Caption() : std::string(); }
// The pointer is borrowed: closing or reopening destroys the window behind it.
TfrmProgressBar* ProgressWindow() { return Current().get(); }

}  // namespace vx::ui
