#pragma once
// What the fuzz targets share: a private settings store and installation
// (set up once per process, in a temporary folder that is also the working
// directory, so that files a command writes land there), and a reader that
// turns the fuzzer's bytes into the values a host would pass.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vx::fuzz {

// Sets VEXMONT_HKCU and VEXMONT_UI=batch, makes the temporary folder the
// working directory, and with `install` lays out the shipped French texts
// and settings defaults there and registers them. Idempotent.
void SetUpProcess(bool install);
const std::string& WorkFolder();

// The settings store and the work folder as SetUpProcess left them, for a
// target whose inputs each start from the same state: RestoreProcess puts
// the store back as it was (the dialogs save their controls into it) and
// removes what commands wrote into the folder.
void RestoreProcess();

// Calls abort() with a message when a property the target checks is false:
// libFuzzer and the replay both report it as a crash with the input.
[[noreturn]] void Violated(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Violated(what);
}

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t Below(std::uint32_t n) {  // 0 .. n-1
    if (n <= 1) return 0;
    std::uint32_t v = Byte();
    if (n > 256) v = v << 8 | Byte();
    return v % n;
  }
  bool Flag() { return Byte() & 1; }
  std::int32_t Int() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return static_cast<std::int32_t>(v);
  }
  // A coordinate: mostly on a coarse grid (duplicates, collinear points,
  // exact ties), sometimes any double the bytes spell (tiny, huge, NaN).
  double Coordinate(double scale) {
    const std::uint8_t kind = Byte();
    if (kind < 200) return (static_cast<double>(Byte() % 32) + (kind % 4) * 0.25) * scale;
    if (kind < 240) return (static_cast<double>(Byte()) - 128.0) * scale * 1e-7;
    double d = 0;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // A short text without "/" (so that a name given to a command is a file
  // in the work folder, never elsewhere).
  std::string Text(std::size_t maxLength) {
    std::string out;
    const std::size_t n = Below(static_cast<std::uint32_t>(maxLength + 1));
    for (std::size_t i = 0; i < n && !Empty(); ++i) {
      char c = static_cast<char>(Byte());
      if (c == '/') c = '_';
      out += c;
    }
    return out;
  }
  std::string_view Rest() {
    const std::string_view rest(reinterpret_cast<const char*>(data_ + pos_), pos_ < size_ ? size_ - pos_ : 0);
    pos_ = size_;
    return rest;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view s);

}  // namespace vx::fuzz
