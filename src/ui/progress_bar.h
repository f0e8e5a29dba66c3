#pragma once
// The progress window: at most one at a time, modeless, with a bar and a
// "position/maximum" counter.
#include <cstdint>
#include <string>

namespace vx::ui {

void OpenProgress(std::int32_t max);
void StepProgress();
void SetProgress(std::int32_t value);
void CloseProgress();

// Observable state of the current window, for tests and the presenters.
bool ProgressIsOpen();
std::int32_t ProgressPosition();
std::int32_t ProgressMaximum();
std::string ProgressCounterText();

}  // namespace vx::ui
