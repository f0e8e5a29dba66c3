#pragma once
// Text files as the engine reads and writes them: lines decoded to UTF-8
// (a byte-order mark decides; without one, valid UTF-8 is taken as such and
// anything else as Windows-1252), and files written whole, with CR LF line
// ends, to a temporary file that is then renamed over the target so that a
// reader never sees half a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::platform {

// Larger text files are refused rather than read into memory.
constexpr std::size_t kMaxTextFileBytes = std::size_t{256} << 20;

// Throws vx::EngineError naming the file when it cannot be read, when it is
// not a regular file (a FIFO would block the engine, a device never end) or
// when it holds more than maxBytes.
std::vector<std::string> ReadTextLines(const std::string& path, std::size_t maxBytes = kMaxTextFileBytes);
// The result is always valid UTF-8: a UTF-16 unit that is half of a pair
// without its other half becomes U+FFFD.
std::string DecodeToUtf8(const std::string& bytes);

enum class TextEncoding { Utf8, Windows1252 };
// Lines are joined with CR LF (and the last one ends with CR LF).
// Throws vx::EngineError naming the file when it cannot be written; the
// previous file, if any, is then left untouched.
void WriteTextFileAtomic(const std::string& path, const std::vector<std::string>& lines,
                         TextEncoding encoding = TextEncoding::Windows1252);
// UTF-8 to Windows-1252; characters it cannot hold become "?".
std::string Utf8ToWindows1252(const std::string& text);
// One code point appended as UTF-8; shared with the JSON reader so that a
// \u escape and a decoded file give the same bytes for a character.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace vx::platform
