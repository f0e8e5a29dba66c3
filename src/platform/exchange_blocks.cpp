#include "platform/exchange_blocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>

#include "platform/kept_memory.h"
#include "platform/large_pages.h"

namespace vx::platform {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Each block starts with a line that says how long its mapping is, so that
// a block serves arrays somewhat smaller than itself and is still unmapped
// whole; the array follows it.
constexpr std::size_t kHeader = 64;

bool Large(std::size_t bytes) { return bytes >= kLargeExchange; }

// The length to map for an array of `bytes`: whole pages, whole large
// pages from kLargeExchange on.
std::size_t Mapped(std::size_t bytes) {
  const std::size_t unit = Large(bytes) ? kHugePage : kPage;
  const std::size_t rounded = (bytes + kHeader + unit - 1) / unit * unit;
  if (rounded < bytes) throw std::bad_alloc();
  return rounded;
}

struct Block {
  void* at;
  std::size_t mapped;
};

void Unmap(const Block& b) noexcept {
  UnpoisonKept(b.at, b.mapped);
  ::munmap(b.at, b.mapped);
}

void* Handed(const Block& b) {
  *static_cast<std::size_t*>(b.at) = b.mapped;
  return static_cast<char*>(b.at) + kHeader;
}

Block Returned(void* array) noexcept {
  void* at = static_cast<char*>(array) - kHeader;
  return Block{at, *static_cast<std::size_t*>(at)};
}

// Oldest first. Plain data, so that arrays let go while the process's
// statics are destroyed still find it.
struct Kept {
  std::mutex lock;
  Block blocks[kKeptBlocks];
  std::size_t count;
  std::size_t bytes;

  Block Remove(std::size_t k) {
    const Block b = blocks[k];
    for (std::size_t i = k + 1; i < count; ++i) blocks[i - 1] = blocks[i];
    --count;
    bytes -= b.mapped;
    return b;
  }
};

Kept& Store() {
  static constinit Kept kept{};
  return kept;
}

enum class Fit { kNone, kWhole, kGrown };

// The kept block that serves `need` bytes: the smallest that holds them
// without being more than twice as long; else the longest shorter one,
// which then grows. One much longer is left for a longer array.
Fit Choose(Kept& kept, std::size_t need, Block& chosen) {
  std::size_t best = kKeptBlocks;
  for (std::size_t k = 0; k < kept.count; ++k) {
    const Block& b = kept.blocks[k];
    if (b.mapped < need || b.mapped / 2 > need) continue;
    if (best == kKeptBlocks || b.mapped < kept.blocks[best].mapped) best = k;
  }
  if (best != kKeptBlocks) {
    chosen = kept.Remove(best);
    return Fit::kWhole;
  }
  for (std::size_t k = 0; k < kept.count; ++k) {
    const Block& b = kept.blocks[k];
    if (b.mapped < need && (best == kKeptBlocks || b.mapped > kept.blocks[best].mapped)) best = k;
  }
  if (best == kKeptBlocks) return Fit::kNone;
  chosen = kept.Remove(best);
  return Fit::kGrown;
}

}  // namespace

void* TakeExchangeBlock(std::size_t bytes) {
  const std::size_t need = Mapped(bytes);
  if (Large(bytes)) return Handed(Block{AllocateLargeBlock(need), need});
  Kept& kept = Store();
  Block b{};
  Fit fit = Fit::kNone;
  {
    const std::lock_guard<std::mutex> hold(kept.lock);
    fit = Choose(kept, need, b);
  }
  if (fit != Fit::kNone) UnpoisonKept(b.at, b.mapped);
  if (fit == Fit::kWhole) return Handed(b);
  if (fit == Fit::kGrown) {
    // The pages it has move with it; only the new end is fresh.
    void* moved = ::mremap(b.at, b.mapped, need, MREMAP_MAYMOVE);
    if (moved != MAP_FAILED) return Handed(Block{moved, need});
    Unmap(b);
  }
  void* fresh = ::mmap(nullptr, need, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (fresh == MAP_FAILED) throw std::bad_alloc();
  return Handed(Block{fresh, need});
}

void GiveExchangeBlock(void* block) noexcept {
  if (block == nullptr) return;
  const Block b = Returned(block);
  if (b.mapped >= kLargeExchange) {
    Unmap(b);
    return;
  }
  PoisonKept(b.at, b.mapped);
  Block gone[kKeptBlocks];
  std::size_t goneCount = 0;
  Kept& kept = Store();
  {
    const std::lock_guard<std::mutex> hold(kept.lock);
    while (kept.count > 0 && (kept.count == kKeptBlocks || kept.bytes + b.mapped > kKeptAtMost)) {
      gone[goneCount++] = kept.Remove(0);
    }
    kept.blocks[kept.count++] = b;
    kept.bytes += b.mapped;
  }
  for (std::size_t k = 0; k < goneCount; ++k) Unmap(gone[k]);
}

std::size_t KeptExchangeBytes() noexcept {
  Kept& kept = Store();
  const std::lock_guard<std::mutex> hold(kept.lock);
  return kept.bytes;
}

void ReleaseKeptExchangeBlocks() noexcept {
  Block gone[kKeptBlocks];
  std::size_t goneCount = 0;
  Kept& kept = Store();
  {
    const std::lock_guard<std::mutex> hold(kept.lock);
    while (kept.count > 0) gone[goneCount++] = kept.Remove(kept.count - 1);
  }
  for (std::size_t k = 0; k < goneCount; ++k) Unmap(gone[k]);
}

}  // namespace vx::platform
