#pragma once
// Exchange-array plumbing shared by the files of fonctions_cao.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "geometry/fonctions_cao_points.h"
#include "platform/variant/variant.h"

namespace vx::geometry::detail {

// Reads the coordinate triples of a flat point array. A double array is read
// in place (a million points are read without a second copy); anything else,
// and any array holding a coordinate that is not finite, goes through the
// common reader, which converts element by element and names the offending
// element in its error.
template <class Sink>
inline void ReadTriples(const platform::Variant& v, std::string_view what, Sink sink) {
  const platform::SafeArray* array = v.Array();
  const platform::DoubleVector* doubles = array ? array->Doubles() : nullptr;
  if (doubles) {
    const std::size_t n = doubles->size() / 3;
    const double* d = doubles->data();
    bool allFinite = true;
    for (std::size_t i = 0; i < 3 * n; ++i) {
      if (!std::isfinite(d[i])) {
        allFinite = false;
        break;
      }
    }
    if (allFinite) {
      sink(d, n);
      return;
    }
  }
  const std::vector<double> read = platform::ReadFlatPoints(v, what);
  sink(read.data(), read.size() / 3);
}

inline platform::Variant FlatArray(std::span<const TUnPoint3D> points) {
  platform::DoubleVector values(points.size() * 3);
  for (std::size_t i = 0; i < points.size(); ++i) {
    values[3 * i] = points[i].x;
    values[3 * i + 1] = points[i].y;
    values[3 * i + 2] = points[i].z;
  }
  return platform::MakeDoubleArray(std::move(values));
}

// Moves items so that position k receives the item that was at
// order[k].index, in place (no second copy of the items). The cycles of the
// permutation are written out first, from a compact copy of the indices,
// so that each move knows the sources of the moves after it and has them
// fetched early: the moves then run at memory speed, not at memory latency.
// Room for `need` items, grown by half at least: a list filled by repeated
// bulk loads is not copied once per load.
template <class Item, class Alloc>
inline void ReserveForAppend(std::vector<Item, Alloc>& items, std::size_t need) {
  if (need > items.capacity()) items.reserve(std::max(need, items.capacity() + items.capacity() / 2));
}

template <class Item, class Alloc, class Key>
inline void ApplyOrder(std::vector<Item, Alloc>& items, const std::vector<Key>& order) {
  constexpr std::uint32_t kCycleEnd = 0xFFFFFFFFu;
  const std::size_t n = items.size();
  std::vector<std::uint32_t> from(n);
  for (std::size_t k = 0; k < n; ++k) from[k] = static_cast<std::uint32_t>(order[k].index);
  std::vector<std::uint32_t> walk;
  walk.reserve(n + n / 2 + 1);
  for (std::size_t start = 0; start < n; ++start) {
    if (from[start] == kCycleEnd || from[start] == start) continue;
    std::uint32_t k = static_cast<std::uint32_t>(start);
    do {
      walk.push_back(k);
      const std::uint32_t next = from[k];
      from[k] = kCycleEnd;  // seen
      k = next;
    } while (k != start);
    walk.push_back(kCycleEnd);
  }
  const auto fetch = [&items](std::uint32_t k) {
    const char* p = reinterpret_cast<const char*>(&items[k]);
    for (std::size_t off = 0; off < sizeof(Item); off += 64) __builtin_prefetch(p + off);
  };
  constexpr std::size_t kAhead = 12;
  for (std::size_t t = 0; t < walk.size();) {
    Item held = std::move(items[walk[t]]);
    for (;; ++t) {
      if (t + kAhead < walk.size() && walk[t + kAhead] != kCycleEnd) fetch(walk[t + kAhead]);
      const std::uint32_t to = walk[t];
      const std::uint32_t source = walk[t + 1];
      if (source == kCycleEnd) {
        items[to] = std::move(held);
        t += 2;
        break;
      }
      items[to] = std::move(items[source]);
    }
  }
}

// The threads a pass over `n` independent items is shared between: one for
// small passes, at most 8 (the machine is shared with the CAD application).
inline unsigned PassThreads(std::size_t n, std::size_t perThread = std::size_t{1} << 16) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = std::max<std::size_t>(1, n / perThread);
  return static_cast<unsigned>(std::min<std::size_t>({wanted, hardware, 8}));
}

// work(from, to) on consecutive ranges covering [0, n). Each item must be
// written by one range only, so the result does not depend on the threads.
template <class Work>
void ForRanges(std::size_t n, Work work, std::size_t perThread = std::size_t{1} << 16) {
  const unsigned threads = PassThreads(n, perThread);
  if (threads <= 1) {
    if (n > 0) work(std::size_t{0}, n);
    return;
  }
  const std::size_t share = (n + threads - 1) / threads;
  std::vector<std::thread> pool;
  pool.reserve(threads);
  // The first range is this thread's; a range no thread could be had for
  // is done here too.
  for (unsigned t = 1; t < threads; ++t) {
    const std::size_t from = t * share, to = std::min(n, from + share);
    if (from >= to) continue;
    try {
      pool.emplace_back(work, from, to);
    } catch (const std::system_error&) {
      work(from, to);
    }
  }
  work(std::size_t{0}, std::min(n, share));
  for (std::thread& th : pool) th.join();
}

// Faults in, from several threads, the fresh storage that `count` more
// items will take past the end of `items` (whose capacity must hold them),
// so that growing it touches pages already there: page by page from one
// thread, faulting in a few hundred megabytes took longer than filling
// them. Only zeros are written, where no item lives yet.
template <class Item, class Alloc>
void FaultInTail(std::vector<Item, Alloc>& items, std::size_t count) {
  constexpr std::size_t kPage = 4096;
  if (items.size() + count > items.capacity()) return;
  char* fresh = reinterpret_cast<char*>(items.data() + items.size());
  const std::size_t pages = count * sizeof(Item) / kPage;
  ForRanges(pages, [fresh](std::size_t from, std::size_t to) {
    for (std::size_t page = from; page < to; ++page) static_cast<volatile char*>(fresh)[page * kPage] = 0;
  }, 1024);
}

// QuickSort, with the two halves of large partitions sorted by two threads.
// The partitions are made exactly as QuickSort makes them and the halves
// are disjoint, so the order is the very one QuickSort gives.
template <class T, class Compare>
void ParallelQuickSort(T* items, std::ptrdiff_t lo, std::ptrdiff_t hi, Compare compare, int depth) {
  constexpr std::ptrdiff_t kAlone = 1 << 15;
  while (lo < hi) {
    if (depth <= 0 || hi - lo < kAlone) {
      QuickSort(items, lo, hi, compare);
      return;
    }
    const T pivot = items[lo + (hi - lo) / 2];
    std::ptrdiff_t i = lo;
    std::ptrdiff_t j = hi;
    do {
      while (i < hi && compare(items[i], pivot) == -1) ++i;
      while (j > lo && compare(items[j], pivot) == 1) --j;
      if (i <= j) {
        if (i != j) {
          using std::swap;
          swap(items[i], items[j]);
        }
        ++i;
        --j;
      }
    } while (i <= j);
    std::thread left;
    if (lo < j) {
      try {
        left = std::thread([=] { ParallelQuickSort(items, lo, j, compare, depth - 1); });
      } catch (const std::system_error&) {
        QuickSort(items, lo, j, compare);
      }
    }
    --depth;
    lo = i;
    if (left.joinable()) {
      if (lo < hi) ParallelQuickSort(items, lo, hi, compare, depth);
      left.join();
      return;
    }
  }
}

template <class T, class Compare>
void ParallelQuickSort(std::span<T> items, Compare compare) {
  if (items.size() < 2) return;
  int depth = 0;
  for (unsigned t = PassThreads(items.size(), std::size_t{1} << 17); t > 1; t /= 2) ++depth;
  ParallelQuickSort(items.data(), 0, static_cast<std::ptrdiff_t>(items.size()) - 1, compare, depth);
}

}  // namespace vx::geometry::detail
