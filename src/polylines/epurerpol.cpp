#include "polylines/epurerpol.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/large_pages.h"

namespace vx::polylines {

namespace {

std::uint64_t PlanHash(const geometry::TUnPoint3D& p) {
  // 0 and -0 are one position.
  std::uint64_t h = std::bit_cast<std::uint64_t>(p.x == 0 ? 0.0 : p.x) * 0x9E3779B97F4A7C15ull;
  h ^= std::bit_cast<std::uint64_t>(p.y == 0 ? 0.0 : p.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

// Marks the vertices (after the first) whose 64-bit plan hash another
// vertex after the first shares: every vertex that can fall onto a kept one
// exactly, and almost no other. The hashes are spread by their top bits
// into buckets of a thousand or two, and each bucket is matched in a table
// that stays in the first-level cache; the vertices themselves are read
// once, in order, and the marks are one bit a vertex.
class RepeatMarks {
 public:
  void Build(std::span<const geometry::TUnPoint3D> v) {
    const std::size_t n = v.size();
    marks_.assign((n + 63) / 64, 0);
    if (n < 3) return;
    int bucketBits = 0;
    while (bucketBits < 12 && (n >> bucketBits) > 1024) ++bucketBits;
    const std::size_t buckets = std::size_t{1} << bucketBits;
    const int shift = 64 - bucketBits;
    hashes_.resize(n);
    start_.assign(buckets + 1, 0);
    for (std::size_t k = 1; k < n; ++k) {
      const std::uint64_t h = PlanHash(v[k]);
      hashes_[k] = h;
      ++start_[bucketBits == 0 ? 1 : (h >> shift) + 1];
    }
    for (std::size_t b = 0; b < buckets; ++b) start_[b + 1] += start_[b];
    spread_.resize(n - 1);
    fill_.assign(start_.begin(), start_.end() - 1);
    for (std::size_t k = 1; k < n; ++k) {
      const std::uint64_t h = hashes_[k];
      spread_[fill_[bucketBits == 0 ? 0 : h >> shift]++] = Keyed{static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(k)};
    }
    for (std::size_t b = 0; b < buckets; ++b) {
      const std::size_t lo = start_[b], hi = start_[b + 1];
      if (hi - lo < 2) continue;
      // A table of its own size for each bucket, so that clearing it costs
      // no more than filling it.
      std::size_t slots = 16;
      while (slots < (hi - lo) * 2) slots *= 2;
      if (table_.size() < slots) table_.resize(slots);
      std::fill(table_.begin(), table_.begin() + static_cast<std::ptrdiff_t>(slots), Keyed{0, kEmpty});
      const std::size_t mask = slots - 1;
      for (std::size_t r = lo; r < hi; ++r) {
        const Keyed key = spread_[r];
        std::size_t i = (key.hash * 0x9E3779B1u) >> 7 & mask;
        while (table_[i].index != kEmpty && table_[i].hash != key.hash) i = (i + 1) & mask;
        if (table_[i].index == kEmpty) {
          table_[i] = key;
          continue;
        }
        Mark(table_[i].index);
        Mark(key.index);
      }
    }
  }
  bool MayRepeat(std::size_t k) const { return (marks_[k >> 6] >> (k & 63)) & 1u; }
  // Memory is kept for the next polyline, up to a bound.
  void Release() {
    if (hashes_.capacity() > (std::size_t{1} << 21)) {
      decltype(hashes_)().swap(hashes_);
      decltype(spread_)().swap(spread_);
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Keyed {
    std::uint32_t hash;
    std::uint32_t index;
  };
  void Mark(std::size_t k) { marks_[k >> 6] |= std::uint64_t{1} << (k & 63); }

  std::vector<std::uint64_t> marks_;
  platform::LargeVector<std::uint64_t> hashes_;
  std::vector<std::size_t> start_;
  std::vector<std::size_t> fill_;
  platform::LargeVector<Keyed> spread_;
  std::vector<Keyed> table_;
};

// The plan positions of the kept vertices that may repeat: open addressing
// on the hash, the vertex's index deciding the exact comparison.
class KeptPositions {
 public:
  // Sized for about `expected` positions, so that it seldom grows.
  void Reset(std::size_t expected) {
    std::size_t slots = 1024;
    while (slots < expected * 2) slots *= 2;
    slots_.assign(slots, Slot{0, kEmpty});
    used_ = 0;
  }
  // Whether a kept vertex has exactly p's position; if not, p is recorded
  // as kept (its index `k`).
  bool FindOrAdd(std::span<const geometry::TUnPoint3D> v, std::uint64_t hash, std::uint32_t k) {
    const auto h = static_cast<std::uint32_t>(hash >> 32);
    const geometry::TUnPoint3D& p = v[k];
    std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    for (; slots_[i].index != kEmpty; i = (i + 1) & mask) {
      if (slots_[i].hash == h) {
        const geometry::TUnPoint3D& q = v[slots_[i].index];
        if (q.x == p.x && q.y == p.y) return true;
      }
    }
    slots_[i] = Slot{h, k};
    if (++used_ * 2 > slots_.size()) Grow();
    return false;
  }
  void Release() {
    if (slots_.capacity() * sizeof(Slot) > (std::size_t{16} << 20)) std::vector<Slot>().swap(slots_);
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t hash;
    std::uint32_t index;
  };
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{0, kEmpty});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.index == kEmpty) continue;
      std::size_t i = s.hash & mask;
      while (slots_[i].index != kEmpty) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

struct Scratch {
  RepeatMarks marks;
  KeptPositions kept;
};

}  // namespace

// The look-back over the kept vertices only matters for a vertex whose exact
// plan position recurs. Those are marked first; the thinning then looks only
// them up, in a set of the kept ones. The polyline is read twice, in order,
// whatever its length.
TPointList EpurePolyligne(const TPointList& in, double tolerance) {
  TPointList out;
  const std::int32_t n = in.Count();
  if (n == 0) return out;
  static thread_local Scratch scratch;
  const std::span<const geometry::TUnPoint3D> v = in.Points();
  scratch.marks.Build(v);
  scratch.kept.Reset(64);
  out.SetCapacity(n);
  out.AddPoint(v[0]);
  geometry::TUnPoint3D ref = v[0];
  for (std::int32_t k = 1; k < n; ++k) {
    const geometry::TUnPoint3D& p = v[static_cast<std::size_t>(k)];
    if (geometry::EqualTol(p.x, ref.x, tolerance) && geometry::EqualTol(p.y, ref.y, tolerance)) continue;
    if (scratch.marks.MayRepeat(static_cast<std::size_t>(k)) &&
        scratch.kept.FindOrAdd(v, PlanHash(p), static_cast<std::uint32_t>(k))) {
      continue;
    }
    out.AddPoint(p);
    ref = p;
  }
  scratch.marks.Release();
  scratch.kept.Release();
  return out;
}

std::int32_t ResultatEpure(const TPointList& in, const TPointList& kept) {
  return kept.Count() != in.Count() ? kept.Count() : 0;
}

}  // namespace vx::polylines
