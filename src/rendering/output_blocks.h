#pragma once
// The output arrays of the display steps, made at their final size by a few
// threads. A class of a large model hands out tens of megabytes; grown piece
// by piece from one thread, most of a step went to reallocating and to the
// kernel faulting the fresh pages in one at a time. The input is split into
// consecutive blocks, each block writes its own stretch of the array, and
// the stretches follow the blocks' order, so the array is the very one a
// single pass in order gives.
//
// The arrays are DoubleVectors: sizing one writes nothing, so the blocks
// are the first to touch their stretch's pages (on their own threads) and
// no element is written twice. Every double of the final size is written
// by exactly one block: the counts a block announces are the doubles it
// writes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "geometry/fonctions_cao_internal.h"
#include "platform/variant/variant.h"

namespace vx::rendering::detail {

// work(b) for every b in [0, count) on the display passes' threads, kept
// from one pass to the next (the caller takes blocks too). False, with
// nothing run, when they are busy or when the caller is one of them.
bool RunOnTeam(std::size_t count, const std::function<void(std::size_t)>& work);

// The blocks of [0, n): `Count` of them, block b being [From(b), To(b)).
// One per thread, or `split` per thread where items differ much in cost
// and their costly ones gather (the threads then share them out as they
// finish theirs).
struct Blocks {
  explicit Blocks(std::size_t n, std::size_t perThread = std::size_t{1} << 16, unsigned split = 1)
      : n_(n), count_(Counted(n, perThread, split)), share_((n + count_ - 1) / count_) {}
  std::size_t Count() const { return count_; }
  std::size_t From(std::size_t b) const { return std::min(n_, b * share_); }
  std::size_t To(std::size_t b) const { return std::min(n_, (b + 1) * share_); }

  // work(b) for every block, on as many threads as there are blocks.
  template <class Work>
  void Run(Work work) const {
    if (count_ == 1) {
      work(std::size_t{0});
      return;
    }
    if (RunOnTeam(count_, std::function<void(std::size_t)>(std::ref(work)))) return;
    geometry::detail::ForRanges(
        count_, [&](std::size_t from, std::size_t to) {
          for (std::size_t b = from; b < to; ++b) work(b);
        },
        1);
  }

 private:
  static std::size_t Counted(std::size_t n, std::size_t perThread, unsigned split) {
    const std::size_t threads = geometry::detail::PassThreads(n, perThread);
    return threads == 1 ? 1 : std::min(std::max<std::size_t>(n, 1), threads * split);
  }
  std::size_t n_;
  std::size_t count_;
  std::size_t share_;
};

// Stores that go past the cache: an output is written once and read much
// later by the host, so an ordinary store, which first reads each line in,
// only doubles the memory traffic of a pass that is bound by it. The bits
// stored are those of the value, a zero's sign included. A block that
// writes so ends with Fin(), before its results are read by anyone.
struct Depot {
  static void Ecrit(double* at, double v) {
#if defined(__x86_64__)
    long long bits;
    std::memcpy(&bits, &v, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long*>(at), bits);
#else
    *at = v;
#endif
  }
  static void Fin() {
#if defined(__x86_64__)
    _mm_sfence();
#endif
  }
};

// Makes `out` exactly `size` doubles long, none of them written yet: the
// caller writes every one (the storage it already has is reused when it is
// enough, and nothing it held is moved).
inline void SizeOutput(platform::DoubleVector& out, std::size_t size) {
  out.clear();
  out.resize(size);
}

// Two passes over the blocks of [0, n): count(from, to) tells how many
// doubles the block gives, write(from, to, at) writes them at `at`. Returns
// the size of `out`. Items that cost much each may ask for smaller blocks
// (perThread items at least per thread), and those whose costly items
// gather may have them split further (see Blocks).
template <class CountBlock, class WriteBlock>
std::size_t FillInBlocks(std::size_t n, platform::DoubleVector& out, CountBlock count, WriteBlock write,
                         std::size_t perThread = std::size_t{1} << 16, unsigned split = 1) {
  const Blocks blocks(n, perThread, split);
  std::vector<std::size_t> offsets(blocks.Count() + 1, 0);
  blocks.Run([&](std::size_t b) { offsets[b + 1] = count(blocks.From(b), blocks.To(b)); });
  std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
  SizeOutput(out, offsets.back());
  blocks.Run([&](std::size_t b) {
    write(blocks.From(b), blocks.To(b), out.data() + offsets[b]);
    Depot::Fin();
  });
  return out.size();
}

// As FillInBlocks when a block only knows beforehand how many doubles it
// gives at most: bound(from, to) tells that, write(from, to, at) writes at
// most as many and returns how many it wrote. The stretches are then moved
// together (nothing moves when every block gave its bound).
template <class BoundBlock, class WriteBlock>
std::size_t FillWithinBounds(std::size_t n, platform::DoubleVector& out, BoundBlock bound, WriteBlock write) {
  const Blocks blocks(n);
  std::vector<std::size_t> offsets(blocks.Count() + 1, 0), written(blocks.Count(), 0);
  blocks.Run([&](std::size_t b) { offsets[b + 1] = bound(blocks.From(b), blocks.To(b)); });
  std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
  SizeOutput(out, offsets.back());
  blocks.Run([&](std::size_t b) {
    written[b] = write(blocks.From(b), blocks.To(b), out.data() + offsets[b]);
    Depot::Fin();
  });
  std::size_t size = 0;
  for (std::size_t b = 0; b < blocks.Count(); ++b) {
    if (size != offsets[b] && written[b] > 0) {
      std::memmove(out.data() + size, out.data() + offsets[b], written[b] * sizeof(double));
    }
    size += written[b];
  }
  out.resize(size);
  return size;
}

}  // namespace vx::rendering::detail
