#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace {

using vx::platform::kLargePageThreshold;
using vx::platform::LargeVector;

// Arrays on both sides of the threshold, grown across it and shrunk back:
// contents survive every move, fresh slots read as zero, large blocks
// start on a 2 MB boundary.
TEST(LargePages, ArraysKeepTheirContentsAcrossTheThreshold) {
  const std::size_t large = kLargePageThreshold / sizeof(std::uint64_t);
  LargeVector<std::uint64_t> v(1000);
  std::iota(v.begin(), v.end(), 1);
  for (const std::size_t n : {large - 1, large, 3 * large + 12345, large / 2}) {
    const std::size_t before = v.size();
    v.resize(n);
    for (std::size_t i = 0; i < std::min(before, n); ++i) ASSERT_EQ(v[i], i + 1) << n;
    for (std::size_t i = before; i < n; ++i) ASSERT_EQ(v[i], 0u) << n;
    for (std::size_t i = before; i < n; ++i) v[i] = i + 1;
    v.shrink_to_fit();
    if (n * sizeof(std::uint64_t) >= kLargePageThreshold) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % (std::size_t{2} << 20), 0u) << n;
    }
    EXPECT_EQ(v.back(), n);
  }
  LargeVector<std::uint64_t> copy = v;
  EXPECT_EQ(copy, v);
}

TEST(LargePages, ImpossibleSizesAreRefused) {
  vx::platform::LargePageAllocator<double> a;
  EXPECT_THROW(static_cast<void>(a.allocate(static_cast<std::size_t>(-1) / 4)), std::bad_alloc);
  EXPECT_THROW(static_cast<void>(a.allocate(std::size_t{1} << 60)), std::bad_alloc);
}

}  // namespace
