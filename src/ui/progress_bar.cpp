#include "ui/progress_bar.h"

#include <algorithm>
#include <optional>

namespace vx::ui {

namespace {

struct ProgressState {
  std::int32_t max = 0;
  std::int32_t position = 0;
};

std::optional<ProgressState>& Current() {
  static std::optional<ProgressState> state;
  return state;
}

}  // namespace

void OpenProgress(std::int32_t max) { Current() = ProgressState{std::max<std::int32_t>(max, 0), 0}; }

void StepProgress() {
  if (!Current()) return;
  SetProgress(Current()->position + 1);
}

void SetProgress(std::int32_t value) {
  if (!Current()) return;
  Current()->position = std::clamp<std::int32_t>(value, 0, Current()->max);
}

void CloseProgress() { Current().reset(); }

bool ProgressIsOpen() { return Current().has_value(); }
std::int32_t ProgressPosition() { return Current() ? Current()->position : 0; }
std::int32_t ProgressMaximum() { return Current() ? Current()->max : 0; }
std::string ProgressCounterText() {
  if (!Current()) return {};
  return std::to_string(Current()->position) + "/" + std::to_string(Current()->max);
}

}  // namespace vx::ui
