#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace vx::platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
  const std::size_t size = Rounded(bytes);
  if (size < bytes) throw std::bad_alloc();
  // Over-map by one page so that the block can start on a 2 MB boundary,
  // then hand the ends back.
  void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t tail = start + size + kHugePage - (aligned + size);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: where large pages are off, the block works as it is.
  ::madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

void ReleaseLargeBlock(void* block, std::size_t bytes) noexcept {
  if (block != nullptr) ::munmap(block, Rounded(bytes));
}

}  // namespace vx::platform
