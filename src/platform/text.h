#pragma once
// Trimming, for every text the engine reads. Formats differ only in what
// counts as a blank at the ends, so the caller names it.
#include <string_view>

namespace vx::platform {

// A name or a typed value: the space and every control character.
constexpr bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
// A number or a line of a text file: space, tab and line ends.
constexpr bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// A field of a stored model: space and tab only.
constexpr bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// `s` without the blanks at both ends.
constexpr std::string_view Trim(std::string_view s, bool (*isBlank)(char) = IsBlankOrControl) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace vx::platform
