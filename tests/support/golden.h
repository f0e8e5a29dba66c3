#pragma once
// Golden results: an expected output kept in a file under tests/fixtures/
// and compared exactly. VX_REGENERATE_FIXTURES=1 rewrites the file from the
// run instead (review the diff before committing it).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vx::test {

inline std::filesystem::path FixturePath(const std::string& name) {
  return std::filesystem::path(VX_SOURCE_DIR) / "tests" / "fixtures" / name;
}

inline bool RegeneratingFixtures() {
  const char* v = std::getenv("VX_REGENERATE_FIXTURES");
  return v && std::string(v) == "1";
}

inline ::testing::AssertionResult MatchesFixture(const std::string& name, const std::string& actual) {
  const auto path = FixturePath(name);
  if (RegeneratingFixtures()) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure() << path << " is missing: run once with VX_REGENERATE_FIXTURES=1 and review it";
  }
  std::stringstream text;
  text << in.rdbuf();
  if (text.str() == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " differs from this run (VX_REGENERATE_FIXTURES=1 rewrites it "
                                       << "when the change is meant)\n--- fixture\n" << text.str() << "--- this run\n"
                                       << actual;
}

// FNV-1a over the bits of a sequence of doubles: two results share a digest
// only when every value is the same to the last bit.
class BitDigest {
 public:
  void Add(double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    for (int k = 0; k < 8; ++k) {
      hash_ ^= (bits >> (8 * k)) & 0xFF;
      hash_ *= 0x100000001B3ull;
    }
  }
  std::string Hex() const {
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash_));
    return out;
  }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace vx::test
