#include "platform/exchange_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "platform/automation/com.h"
#include "platform/variant/variant.h"

namespace {

using vx::platform::DoubleVector;
using vx::platform::KeptExchangeBytes;
using vx::platform::ReleaseKeptExchangeBlocks;

constexpr std::size_t kMB = std::size_t{1} << 20;

std::size_t Doubles(std::size_t bytes) { return bytes / sizeof(double); }

// Each test starts with nothing kept.
class ExchangeBlocks : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseKeptExchangeBlocks(); }
  void TearDown() override { ReleaseKeptExchangeBlocks(); }
};

TEST_F(ExchangeBlocks, TheNextArrayOfASimilarSizeTakesTheBlockLetGo) {
  const double* first = nullptr;
  {
    DoubleVector v(Doubles(16 * kMB));
    first = v.data();
  }
  const std::size_t kept = KeptExchangeBytes();
  EXPECT_GE(kept, 16 * kMB);
  DoubleVector w(Doubles(12 * kMB));
  EXPECT_EQ(w.data(), first);
  EXPECT_EQ(KeptExchangeBytes(), 0u);
  // The whole block serves it: every element can be written.
  for (double& d : w) d = 1.5;
  EXPECT_EQ(w.back(), 1.5);
}

TEST_F(ExchangeBlocks, AMuchShorterArrayLeavesALongBlockForALongerOne) {
  const double* longOne = nullptr;
  {
    DoubleVector v(Doubles(40 * kMB));
    longOne = v.data();
  }
  const std::size_t kept = KeptExchangeBytes();
  {
    DoubleVector shortOne(Doubles(2 * kMB));
    EXPECT_NE(shortOne.data(), longOne);
    EXPECT_EQ(KeptExchangeBytes(), kept);
  }
  DoubleVector again(Doubles(39 * kMB));
  EXPECT_EQ(again.data(), longOne);
}

TEST_F(ExchangeBlocks, AShortBlockGrowsForALongerArrayAndKeepsItsContents) {
  std::vector<double> expected;
  {
    DoubleVector v(Doubles(4 * kMB));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i);
  }
  ASSERT_GT(KeptExchangeBytes(), 0u);
  DoubleVector grown(Doubles(6 * kMB));
  EXPECT_EQ(KeptExchangeBytes(), 0u);
  // The pages that moved with the block are the ones it had: nothing was
  // lost or shifted on the way.
  for (std::size_t i = 0; i < Doubles(4 * kMB); i += 4099) ASSERT_EQ(grown[i], static_cast<double>(i)) << i;
  for (double& d : grown) d = -2.0;
  EXPECT_EQ(grown.back(), -2.0);
}

TEST_F(ExchangeBlocks, WhatIsKeptStaysWithinItsBound) {
  for (int k = 0; k < 20; ++k) {
    DoubleVector v(Doubles((30 + k) * kMB));
    v.back() = 1.0;
  }
  EXPECT_GT(KeptExchangeBytes(), 0u);
  EXPECT_LE(KeptExchangeBytes(), vx::platform::kKeptAtMost);
  // On large pages: never kept.
  ReleaseKeptExchangeBlocks();
  { DoubleVector huge(Doubles(vx::platform::kLargeExchange)); }
  EXPECT_EQ(KeptExchangeBytes(), 0u);
  // Many small ones: no more than the blocks it has room for.
  std::vector<DoubleVector> many;
  for (std::size_t k = 0; k < 3 * vx::platform::kKeptBlocks; ++k) many.emplace_back(Doubles(kMB));
  many.clear();
  EXPECT_LE(KeptExchangeBytes(), vx::platform::kKeptBlocks * 2 * kMB);
}

TEST_F(ExchangeBlocks, TheLastEngineObjectGoneGivesEverythingBack) {
  namespace automation = vx::platform::automation;
  automation::ModuleAddObject();
  { DoubleVector v(Doubles(8 * kMB)); }
  EXPECT_GT(KeptExchangeBytes(), 0u);
  automation::ModuleReleaseObject();
  EXPECT_EQ(KeptExchangeBytes(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// An array read after it was let go reads a kept block: the address
// sanitizer must still see it, as it would memory handed back to the heap.
TEST_F(ExchangeBlocks, AKeptBlockIsOutOfBoundsToTheSanitizer) {
  const volatile double* gone = nullptr;
  {
    DoubleVector v(Doubles(4 * kMB), 0.0);
    gone = v.data() + 1000;
  }
  ASSERT_GT(KeptExchangeBytes(), 0u);
  EXPECT_DEATH({ [[maybe_unused]] const double d = *gone; }, "use-after-poison");
}
#endif

// Arrays taken and let go on several threads at once: no two live arrays
// share storage, and each keeps what its thread wrote.
TEST_F(ExchangeBlocks, ThreadsTakingAndGivingNeverShareABlock) {
  constexpr int kThreads = 8;
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &faults] {
      std::mt19937 rng(static_cast<unsigned>(t));
      std::uniform_int_distribution<std::size_t> mb(1, 12);
      std::vector<DoubleVector> live;
      for (int round = 0; round < 40; ++round) {
        DoubleVector v(Doubles(mb(rng) * kMB) + 3);
        const double mark = t * 1000.0 + round;
        for (std::size_t i = 0; i < v.size(); i += 512) v[i] = mark;
        v.back() = mark;
        live.push_back(std::move(v));
        if (live.size() > 3) live.erase(live.begin());
        for (const DoubleVector& w : live) {
          if (w.back() != w.front()) ++faults[static_cast<std::size_t>(t)];
          for (std::size_t i = 0; i < w.size(); i += 512) {
            if (w[i] != w.front()) {
              ++faults[static_cast<std::size_t>(t)];
              break;
            }
          }
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[static_cast<std::size_t>(t)], 0) << "thread " << t;
  EXPECT_LE(KeptExchangeBytes(), vx::platform::kKeptAtMost);
}

}  // namespace
