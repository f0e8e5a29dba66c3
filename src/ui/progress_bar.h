#pragma once
// The progress window: at most one at a time, modeless and always on top,
// with a bar and a "position/maximum" counter. The bar holds its position
// within 0..maximum, and the counter shows the position the bar holds.
#include <cstdint>
#include <string>

#include "platform/vcl/form.h"

namespace vx::ui {

class TfrmProgressBar : public platform::vcl::TForm {
 public:
  TfrmProgressBar();
  platform::vcl::TLabel* Label1 = nullptr;
  platform::vcl::TProgressBar* ProgressBar1 = nullptr;
  // Shows the bar's position and maximum in the counter and repaints.
  void UpdateCounter();
};

// Opening while a window is open replaces it.
void OpenProgress(std::int32_t max);
void StepProgress();
void SetProgress(std::int32_t value);
void CloseProgress();

// Observable state of the current window, for tests and the presenters.
bool ProgressIsOpen();
std::int32_t ProgressPosition();
std::int32_t ProgressMaximum();
std::string ProgressCounterText();
TfrmProgressBar* ProgressWindow();

}  // namespace vx::ui
