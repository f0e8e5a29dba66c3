// Storage for the large arrays of a run (point and segment lists, the
// working arrays of the line work), backed by 2 MB pages where the system
// offers them. A survey of a million points touches hundreds of megabytes
// of fresh memory; with 4 KB pages a good part of a stage's time goes to
// the kernel faulting them in one by one.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vx::platform {

// Below this size an array comes from the ordinary heap.
inline constexpr std::size_t kLargePageThreshold = std::size_t{8} << 20;

// Raw blocks: `bytes` at least kLargePageThreshold, aligned to 2 MB,
// zero-filled, released with the same size. Throws std::bad_alloc.
void* AllocateLargeBlock(std::size_t bytes);
void ReleaseLargeBlock(void* block, std::size_t bytes) noexcept;

template <class T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() noexcept = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}  // NOLINT: converting like std::allocator

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kLargePageThreshold) return static_cast<T*>(AllocateLargeBlock(bytes));
    return static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kLargePageThreshold) {
      ReleaseLargeBlock(p, bytes);
    } else {
      ::operator delete(p, bytes, std::align_val_t{alignof(T)});
    }
  }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

// What an allocator adds so that sizing a vector writes nothing: a new
// element is default-initialised (a double is left as the memory holds it),
// for arrays whose every element is written before it is read. Copies,
// inserts and resize(n, value) construct as usual.
struct LeavesElementsUnwritten {
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

}  // namespace vx::platform
