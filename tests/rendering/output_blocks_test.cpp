// The display passes' blocks: the kept threads run every block of every
// pass exactly once, one pass after another with no thread of a pass
// reaching into the next, a failing block fails its pass only, a pass
// asked from inside a pass runs on threads of its own; and an output is
// written whole, every double at its place, the sign of a zero kept.
#include "rendering/output_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vx::rendering::detail;

namespace {

TEST(DisplayBlocks, EveryBlockOfEveryPassRunsOnce) {
  std::vector<std::atomic<int>> runs(4096);
  for (int pass = 0; pass < 300; ++pass) {
    const std::size_t count = 1 + static_cast<std::size_t>(pass * 37) % runs.size();
    for (std::size_t b = 0; b < count; ++b) runs[b].store(0);
    const bool teamed = RunOnTeam(count, [&](std::size_t b) {
      runs[b].fetch_add(1);
      if (b % 97 == 0) std::this_thread::yield();
    });
    ASSERT_TRUE(teamed);
    for (std::size_t b = 0; b < count; ++b) ASSERT_EQ(runs[b].load(), 1) << "pass " << pass << ", block " << b;
  }
}

TEST(DisplayBlocks, AFailingBlockFailsItsPassAndTheNextPassRuns) {
  std::atomic<int> done{0};
  EXPECT_THROW(RunOnTeam(64,
                         [&](std::size_t b) {
                           if (b == 5) throw std::runtime_error("block 5");
                           done.fetch_add(1);
                         }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 63);  // the others still ran: none is left half done
  std::atomic<int> again{0};
  EXPECT_TRUE(RunOnTeam(64, [&](std::size_t) { again.fetch_add(1); }));
  EXPECT_EQ(again.load(), 64);
}

TEST(DisplayBlocks, APassAskedFromInsideAPassRunsOnItsOwnThreads) {
  std::atomic<int> inner{0}, refused{0};
  const Blocks outer(std::size_t{1} << 20, std::size_t{1} << 16);
  ASSERT_GT(outer.Count(), 1u);
  outer.Run([&](std::size_t) {
    const Blocks nested(std::size_t{1} << 18, std::size_t{1} << 16);
    if (!RunOnTeam(2, [](std::size_t) {})) refused.fetch_add(1);
    nested.Run([&](std::size_t) { inner.fetch_add(1); });
  });
  EXPECT_EQ(refused.load(), static_cast<int>(outer.Count()));
  EXPECT_EQ(inner.load(), static_cast<int>(outer.Count() * Blocks(std::size_t{1} << 18, std::size_t{1} << 16).Count()));
}

TEST(DisplayBlocks, BlocksSplitForUnevenWorkCoverTheItemsInOrder) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{100000}, std::size_t{1} << 20}) {
    for (const unsigned split : {1u, 8u}) {
      const Blocks blocks(n, std::size_t{1} << 14, split);
      ASSERT_GE(blocks.Count(), 1u);
      EXPECT_EQ(blocks.From(0), 0u);
      EXPECT_EQ(blocks.To(blocks.Count() - 1), n);
      for (std::size_t b = 1; b < blocks.Count(); ++b) ASSERT_EQ(blocks.From(b), blocks.To(b - 1));
    }
  }
}

// The storage handed in already holds a NaN that no block writes: any
// double left unwritten keeps it, and a value stored as another (a -0 as
// +0) differs in its bits.
TEST(DisplayBlocks, FillInBlocksWritesEveryDoubleAtItsPlace) {
  const double poison = std::bit_cast<double>(std::uint64_t{0x7ff4dead0000beefULL});
  const std::size_t n = 300000;
  const auto value = [](std::size_t i, std::size_t j) {
    return (i + j) % 5 == 0 ? -0.0 : static_cast<double>(i) + 0.125 * static_cast<double>(j);
  };
  const auto per = [](std::size_t i) { return i % 3; };  // 0, 1 or 2 doubles per item
  std::vector<double> expected;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < per(i); ++j) expected.push_back(value(i, j));
  }
  for (const unsigned split : {1u, 8u}) {
    vx::platform::DoubleVector out(2 * expected.size(), poison);
    const std::size_t size = FillInBlocks(
        n, out,
        [&](std::size_t a, std::size_t b) {
          std::size_t c = 0;
          for (std::size_t i = a; i < b; ++i) c += per(i);
          return c;
        },
        [&](std::size_t a, std::size_t b, double* at) {
          for (std::size_t i = a; i < b; ++i) {
            for (std::size_t j = 0; j < per(i); ++j) Depot::Ecrit(at++, value(i, j));
          }
        },
        std::size_t{1} << 14, split);
    ASSERT_EQ(size, expected.size());
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), size * sizeof(double)), 0);
  }
}

}  // namespace
