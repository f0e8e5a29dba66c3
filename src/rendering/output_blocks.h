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
#include <cstring>
#include <numeric>
#include <vector>

#include "geometry/fonctions_cao_internal.h"
#include "platform/variant/variant.h"

namespace vx::rendering::detail {

// The blocks of [0, n): `Count` of them, block b being [From(b), To(b)).
struct Blocks {
  explicit Blocks(std::size_t n, std::size_t perThread = std::size_t{1} << 16)
      : n_(n), count_(geometry::detail::PassThreads(n, perThread)), share_((n + count_ - 1) / count_) {}
  std::size_t Count() const { return count_; }
  std::size_t From(std::size_t b) const { return std::min(n_, b * share_); }
  std::size_t To(std::size_t b) const { return std::min(n_, (b + 1) * share_); }

  // work(b) for every block, one thread per block.
  template <class Work>
  void Run(Work work) const {
    geometry::detail::ForRanges(
        count_, [&](std::size_t from, std::size_t to) {
          for (std::size_t b = from; b < to; ++b) work(b);
        },
        1);
  }

 private:
  std::size_t n_;
  std::size_t count_;
  std::size_t share_;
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
// (perThread items at least per thread).
template <class CountBlock, class WriteBlock>
std::size_t FillInBlocks(std::size_t n, platform::DoubleVector& out, CountBlock count, WriteBlock write,
                         std::size_t perThread = std::size_t{1} << 16) {
  const Blocks blocks(n, perThread);
  std::vector<std::size_t> offsets(blocks.Count() + 1, 0);
  blocks.Run([&](std::size_t b) { offsets[b + 1] = count(blocks.From(b), blocks.To(b)); });
  std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
  SizeOutput(out, offsets.back());
  blocks.Run([&](std::size_t b) { write(blocks.From(b), blocks.To(b), out.data() + offsets[b]); });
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
  blocks.Run([&](std::size_t b) { written[b] = write(blocks.From(b), blocks.To(b), out.data() + offsets[b]); });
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
