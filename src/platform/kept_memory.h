// Memory the engine keeps for reuse after an array let it go (per-thread
// scratch blocks, exchange blocks) is out of bounds to the address
// sanitizer until it is taken again, so that a read through a stale
// pointer is caught as it would be for memory handed back to the heap.
// Without the sanitizer these do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VX_KEPT_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_KEPT_MEMORY_ASAN 1
#endif
#endif
#ifdef VX_KEPT_MEMORY_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace vx::platform {

inline void PoisonKept([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef VX_KEPT_MEMORY_ASAN
  __asan_poison_memory_region(p, bytes);
#endif
}

inline void UnpoisonKept([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef VX_KEPT_MEMORY_ASAN
  __asan_unpoison_memory_region(p, bytes);
#endif
}

}  // namespace vx::platform
