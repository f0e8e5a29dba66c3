#pragma once
// Finds the filed points that may lie within a small reach (the 1e-6
// tolerance of the line work, at most 3e-6) of a position in x and in y, for
// chaining and joining line work without rescanning it.
//
// Cells are 8e-6 wide. A query looks at the cells that the quotients
// x / 8e-6 of the points within reach can fall in: the reach in cells
// (1/8 for the tolerance) plus the rounding of the divisions, so mostly one
// cell and, near a cell's side, two. From 2^35 on, neighbouring doubles are
// further apart than any reach, so only equal coordinates can match; they
// are keyed by their exact value. Points that are not finite match nothing
// and are never filed.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "geometry/fonctions_cao_internal.h"
#include "platform/kept_memory.h"
#include "platform/large_pages.h"

namespace vx::geometry::detail {

// The cell arithmetic shared by the grids below: the cell a point is filed
// in, and the cells a query at a position must look at.
struct EndCells {
  static constexpr double kCell = 8e-6;
  static constexpr double kExactFrom = 34359738368.0;  // 2^35
  static constexpr double kMaxReach = 3e-6;

  struct AxisKey {
    std::int64_t key;
    bool exact;
  };
  struct AxisRange {
    std::int64_t lo;
    std::int64_t hi;
    bool exact;
  };

  static double ReachInCells(double reach) { return std::min(reach, kMaxReach) / kCell * (1 + 1e-9); }

  // floor(q) for |q| < 2^62. Without SSE4.1 std::floor is a library call,
  // and the grid takes several per query.
  static std::int64_t Floor(double q) {
    const auto t = static_cast<std::int64_t>(q);
    return static_cast<double>(t) > q ? t - 1 : t;
  }

  static AxisKey KeyOf(double v) {
    if (std::fabs(v) < kExactFrom) return AxisKey{Floor(v / kCell), false};
    std::int64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return AxisKey{bits, true};
  }

  static AxisRange RangeOf(double v, double reachInCells) {
    if (std::fabs(v) >= kExactFrom) {
      std::int64_t bits = 0;
      std::memcpy(&bits, &v, sizeof v);
      return AxisRange{bits, bits, true};
    }
    // Below 2^35 the quotient stays under 2^52: the slack covers the
    // rounding of both divisions and of the subtraction below.
    const double q = v / kCell;
    const double slack = reachInCells + (std::fabs(q) + 1) * 0x1p-51;
    return AxisRange{Floor(q - slack), Floor(q + slack), false};
  }
  static std::uint8_t Flags(bool exactX, bool exactY) {
    return static_cast<std::uint8_t>((exactX ? 1 : 0) | (exactY ? 2 : 0));
  }
  static std::uint64_t Hash(std::int64_t kx, std::int64_t ky, std::uint8_t flags) {
    std::uint64_t h = static_cast<std::uint64_t>(kx) * 0x9E3779B97F4A7C15ULL;
    h ^= (static_cast<std::uint64_t>(ky) + flags) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
  }
};

class EndpointGrid {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr double kMaxReach = EndCells::kMaxReach;

  // With two entries per owner, entries 2k and 2k + 1 (the two ends of
  // item k) belong to owner k; with one, entry k does. More entries than
  // entryCount may be placed.
  explicit EndpointGrid(std::size_t entryCount, int entriesPerOwner = 2, double reach = 1e-6)
      : entries_(entryCount),
        ownerShift_(entriesPerOwner == 2 ? 1 : 0),
        reachInCells_(EndCells::ReachInCells(reach)) {
    std::size_t slots = 16;
    while (slots < entryCount) slots *= 2;
    slots_.assign(slots, Slot{});
  }

  std::uint32_t Owner(std::uint32_t id) const { return id >> ownerShift_; }

  // Files entry `id` (not filed, or removed) at (x, y).
  void Place(std::uint32_t id, double x, double y) {
    if (id >= entries_.size()) entries_.resize(std::max<std::size_t>(id + 1, entries_.size() * 2));
    Entry& e = entries_[id];
    e.x = x;
    e.y = y;
    e.next = kUnfiled;
    e.slot = kNone;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const AxisKey kx = KeyOf(x);
    const AxisKey ky = KeyOf(y);
    const std::uint32_t slot = FindOrAddSlot(kx.key, ky.key, Flags(kx, ky));
    e.slot = slot;
    e.next = slots_[slot].head;
    slots_[slot].head = id;
  }

  // The entry keeps its position (X, Y) after removal. Cells hold a
  // handful of entries, so the list is singly linked; a cell left empty is
  // dropped, so that the table only holds the cells in use.
  void Remove(std::uint32_t id) {
    Entry& e = entries_[id];
    if (e.next == kUnfiled) return;
    const std::uint32_t slot = e.slot;
    std::uint32_t* link = &slots_[slot].head;
    while (*link != id) link = &entries_[*link].next;
    *link = e.next;
    e.next = kUnfiled;
    e.slot = kNone;
    if (slots_[slot].head == kNone) DropSlot(slot);
  }

  double X(std::uint32_t id) const { return entries_[id].x; }
  double Y(std::uint32_t id) const { return entries_[id].y; }

  // visit(owner, x, y) for every filed entry in the cells that can hold a
  // point within reach of (x, y); the caller applies the exact test.
  template <class Visit>
  void VisitNear(double x, double y, Visit visit) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const AxisRange rx = RangeOf(x);
    const AxisRange ry = RangeOf(y);
    const std::uint8_t flags = static_cast<std::uint8_t>((rx.exact ? 1 : 0) | (ry.exact ? 2 : 0));
    for (std::int64_t cx = rx.lo; cx <= rx.hi; ++cx) {
      for (std::int64_t cy = ry.lo; cy <= ry.hi; ++cy) {
        const std::uint32_t slot = FindSlot(cx, cy, flags);
        if (slot != kNone) VisitCell(slot, visit);
      }
    }
  }

  // VisitNear at the position of entry `id`. Mostly the cells within reach
  // are the entry's own, whose slot a filed entry knows.
  template <class Visit>
  void VisitNearEntry(std::uint32_t id, Visit visit) const {
    const Entry& e = entries_[id];
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) return;
    const AxisRange rx = RangeOf(e.x);
    const AxisRange ry = RangeOf(e.y);
    if (e.slot == kNone || rx.lo != rx.hi || ry.lo != ry.hi) {
      VisitNear(e.x, e.y, visit);
      return;
    }
    VisitCell(e.slot, visit);
  }

 private:
  static constexpr std::uint32_t kUnfiled = 0xFFFFFFFEu;  // in Entry::next
  using AxisKey = EndCells::AxisKey;
  using AxisRange = EndCells::AxisRange;
  static AxisKey KeyOf(double v) { return EndCells::KeyOf(v); }
  AxisRange RangeOf(double v) const { return EndCells::RangeOf(v, reachInCells_); }
  static std::uint8_t Flags(const AxisKey& kx, const AxisKey& ky) { return EndCells::Flags(kx.exact, ky.exact); }
  static std::uint64_t Hash(std::int64_t kx, std::int64_t ky, std::uint8_t flags) {
    return EndCells::Hash(kx, ky, flags);
  }

  struct Entry {
    double x = 0.0;
    double y = 0.0;
    std::uint32_t next = kUnfiled;
    std::uint32_t slot = kNone;  // the cell it is filed in
  };
  struct Slot {
    std::int64_t kx = 0;
    std::int64_t ky = 0;
    std::uint32_t head = kNone;
    std::uint8_t flags = 0;
    bool used = false;
  };

  template <class Visit>
  void VisitCell(std::uint32_t slot, Visit& visit) const {
    for (std::uint32_t id = slots_[slot].head; id != kNone; id = entries_[id].next) {
      const Entry& e = entries_[id];
      visit(Owner(id), e.x, e.y);
    }
  }

  std::uint32_t FindSlot(std::int64_t kx, std::int64_t ky, std::uint8_t flags) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(kx, ky, flags) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.used) return kNone;
      if (s.kx == kx && s.ky == ky && s.flags == flags) return static_cast<std::uint32_t>(i);
    }
  }

  std::uint32_t FindOrAddSlot(std::int64_t kx, std::int64_t ky, std::uint8_t flags) {
    if ((usedSlots_ + 1) * 10 > slots_.size() * 7) Rehash();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(kx, ky, flags) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = Slot{kx, ky, kNone, flags, true};
        ++usedSlots_;
        return static_cast<std::uint32_t>(i);
      }
      if (s.kx == kx && s.ky == ky && s.flags == flags) return static_cast<std::uint32_t>(i);
    }
  }

  // Linear-probing deletion: later slots of the run move back into the
  // hole unless their home lies after it.
  void DropSlot(std::uint32_t hole) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hole;
    slots_[i].used = false;
    --usedSlots_;
    for (std::size_t j = (i + 1) & mask; slots_[j].used; j = (j + 1) & mask) {
      const std::size_t home = Hash(slots_[j].kx, slots_[j].ky, slots_[j].flags) & mask;
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      for (std::uint32_t id = slots_[i].head; id != kNone; id = entries_[id].next) {
        entries_[id].slot = static_cast<std::uint32_t>(i);
      }
      slots_[j].used = false;
      i = j;
    }
  }

  void Rehash() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    std::vector<std::uint32_t> moved(old.size(), kNone);
    for (std::size_t j = 0; j < old.size(); ++j) {
      if (!old[j].used) continue;
      std::size_t i = Hash(old[j].kx, old[j].ky, old[j].flags) & mask;
      while (slots_[i].used) i = (i + 1) & mask;
      slots_[i] = old[j];
      moved[j] = static_cast<std::uint32_t>(i);
    }
    for (Entry& e : entries_) {
      if (e.slot != kNone) e.slot = moved[e.slot];
    }
  }

  std::vector<Entry> entries_;
  int ownerShift_;
  double reachInCells_;
  std::vector<Slot> slots_;
  std::size_t usedSlots_ = 0;
};

// The working arrays of a run up to 32 MB come back to the thread that lets
// them go, kept from one run to the next: a run on 10k to 100k lists takes
// a few to some tens of megabytes in blocks the heap does not keep mapped,
// so that it handed them back after every run and faulted them in again on
// the next. Sizes are rounded up to powers of two so that the next run finds
// its blocks again; from the large-page size on, blocks are mapped as the
// large arrays are, and rounding up costs address space only. At most kKept
// bytes a thread stay held; the thread's end releases them.
class ScratchBlocks {
 public:
  static constexpr int kLowClass = 12;   // 4 KB; smaller ones come from the heap as they are
  static constexpr int kHighClass = 25;  // 32 MB; larger ones are mapped for each run
  static constexpr std::size_t kPerClass = 4;
  static constexpr std::size_t kKept = std::size_t{64} << 20;
  static constexpr std::align_val_t kAlign{64};

  // The bytes a block of `bytes` takes: 0 for those not kept.
  static std::size_t ClassSize(std::size_t bytes) {
    if (bytes < (std::size_t{1} << kLowClass) || bytes > (std::size_t{1} << kHighClass)) return 0;
    return std::bit_ceil(bytes);
  }

  // A block of ClassSize bytes, not zero-filled.
  static void* Take(std::size_t classBytes) {
    Held& h = Mine();
    const int c = std::countr_zero(classBytes) - kLowClass;
    if (!h.closed && h.count[c] > 0) {
      void* p = h.blocks[c][--h.count[c]];
      h.bytes -= classBytes;
      platform::UnpoisonKept(p, classBytes);
      return p;
    }
    if (classBytes >= platform::kLargePageThreshold) return platform::AllocateLargeBlock(classBytes);
    return ::operator new(classBytes, kAlign);
  }

  static void Give(void* p, std::size_t classBytes) noexcept {
    Held& h = Mine();
    const int c = std::countr_zero(classBytes) - kLowClass;
    if (h.closed || h.count[c] == kPerClass || h.bytes + classBytes > kKept) {
      Free(p, classBytes);
      return;
    }
    platform::PoisonKept(p, classBytes);
    h.blocks[c][h.count[c]++] = p;
    h.bytes += classBytes;
  }

  // What this thread holds now, in bytes.
  static std::size_t HeldBytes() { return Mine().bytes; }

 private:
  static constexpr int kClasses = kHighClass - kLowClass + 1;
  // Plain data, so that it stays readable to arrays let go while the
  // thread's other objects are destroyed; those are then released at once.
  struct Held {
    void* blocks[kClasses][kPerClass];
    std::size_t count[kClasses];
    std::size_t bytes;
    bool closed;
  };
  struct Release {
    Held* held;
    ~Release() {
      for (int c = 0; c < kClasses; ++c) {
        const std::size_t classBytes = std::size_t{1} << (c + kLowClass);
        for (std::size_t k = 0; k < held->count[c]; ++k) {
          platform::UnpoisonKept(held->blocks[c][k], classBytes);
          Free(held->blocks[c][k], classBytes);
        }
        held->count[c] = 0;
      }
      held->bytes = 0;
      held->closed = true;
    }
  };
  static void Free(void* p, std::size_t classBytes) noexcept {
    if (classBytes >= platform::kLargePageThreshold) {
      platform::ReleaseLargeBlock(p, classBytes);
    } else {
      ::operator delete(p, classBytes, kAlign);
    }
  }
  static Held& Mine() {
    static thread_local constinit Held held{};
    static thread_local Release release{&held};  // constructed on first use, destroyed at the thread's end
    (void)release;
    return held;
  }
};

// Working arrays of plain records that are written in full before they are
// read: growing them leaves the records as they are instead of zeroing
// them, and FaultIn touches their fresh pages from several threads, since
// one thread faulting in a few hundred megabytes waits on the kernel longer
// than it takes to fill them. Up to 32 MB they come from ScratchBlocks.
template <class T>
struct UnsetAllocator : platform::LargePageAllocator<T>, platform::LeavesElementsUnwritten {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() noexcept = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}  // NOLINT: converting like std::allocator

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= 64);
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t classBytes = ScratchBlocks::ClassSize(n * sizeof(T));
    if (classBytes == 0) return platform::LargePageAllocator<T>::allocate(n);
    return static_cast<T*>(ScratchBlocks::Take(classBytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t classBytes = ScratchBlocks::ClassSize(n * sizeof(T));
    if (classBytes == 0) {
      platform::LargePageAllocator<T>::deallocate(p, n);
      return;
    }
    ScratchBlocks::Give(p, classBytes);
  }
  template <class U>
  bool operator==(const UnsetAllocator<U>&) const noexcept {
    return true;
  }
};
template <class T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

template <class T>
void FaultIn(std::span<T> items) {
  constexpr std::size_t kPage = 4096;
  const std::size_t bytes = items.size() * sizeof(T);
  if (bytes < platform::kLargePageThreshold) return;  // from the heap, mostly pages already there
  char* start = reinterpret_cast<char*>(items.data());
  ForRanges(bytes / kPage, [start](std::size_t from, std::size_t to) {
    for (std::size_t page = from; page < to; ++page) static_cast<volatile char*>(start)[page * kPage] = 0;
  }, 1024);
}

// The ends of a run that files every point once and then only asks which
// filed points meet one of them (joining polylines): the same cells and the
// same answers as EndpointGrid, built in one go. Placing points one by one
// into a hash table of cells touches fresh memory at random for every
// point; here a counting sort by bucket writes each record once into one
// array, and each bucket is a run of it. A bucket may hold more than one
// cell: a point is visited only from the cell it is filed in, as in
// EndpointGrid.
//
// Which points meet which is also worked out at once for all of them: each
// point is sorted in as well under every other cell its query looks at, so
// that a point and all it can meet share a run. Asking for a point's
// meetings then reads its own record (or a short list) instead of cells
// spread over memory. Where a run is crowded (a node where a great many
// lines end) its points keep no list, so that the lists stay as small as
// the input; they are answered from the cells.
//
// Large runs share the counting, the sorting and the search for meetings
// between threads. Each thread files the records of one range of points
// after those of the ranges before it, so the index comes out the same with
// any number of threads.
class EndpointIndex {
 public:
  static constexpr std::uint32_t kCrowded = 0xFFFFFFFFu;
  // Work whose pieces write places of their own only is shared, this many
  // entries a thread; the filing too, from twice as many.
  static constexpr std::size_t kSplitEach = std::size_t{1} << 15;

  struct Position {
    double x;
    double y;
    double z;                // carried along for the caller
    std::uint32_t meeting;   // the only one that meets it, or where its list starts in meetings_
    std::uint32_t meetings;  // how many
  };
  using Positions = UnsetVector<Position>;

  // Entry k is at positions[k] (meeting and meetings 0); those with a
  // coordinate that is not finite match nothing and are not filed. Two
  // entries meet when both their coordinates differ by at most `tolerance`
  // (at most `reach`).
  EndpointIndex(Positions positions, double reach, double tolerance)
      : ends_(std::move(positions)), reachInCells_(EndCells::ReachInCells(reach)), tolerance_(tolerance) {
    Build();
  }

  double X(std::uint32_t id) const { return ends_[id].x; }
  double Y(std::uint32_t id) const { return ends_[id].y; }
  double Z(std::uint32_t id) const { return ends_[id].z; }

  // The entries (id itself left out) that meet entry `id`, in no particular
  // order; or kCrowded alone, and then VisitNearEntry answers. Mostly a
  // point meets one other or none, which its own record then holds.
  std::span<const std::uint32_t> Meetings(std::uint32_t id) const {
    const Position& e = ends_[id];
    if (e.meetings <= 1) return {&e.meeting, e.meetings};
    return {meetings_.data() + e.meeting, e.meetings};
  }

  // Where the answer for entry `id` lies, asked for ahead of Meetings.
  void Prefetch(std::uint32_t id) const { __builtin_prefetch(&ends_[id]); }

  // visit(entry, x, y) for every filed entry in the cells that can hold a
  // point within reach of entry `id`; the caller applies the exact test.
  template <class Visit>
  void VisitNearEntry(std::uint32_t id, Visit visit) const {
    const Position& p = ends_[id];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    const EndCells::AxisRange rx = EndCells::RangeOf(p.x, reachInCells_);
    const EndCells::AxisRange ry = EndCells::RangeOf(p.y, reachInCells_);
    const std::uint8_t flags = EndCells::Flags(rx.exact, ry.exact);
    for (std::int64_t cx = rx.lo; cx <= rx.hi; ++cx) {
      for (std::int64_t cy = ry.lo; cy <= ry.hi; ++cy) {
        const Cell cell{cx, cy, flags};
        const auto bucket = static_cast<std::size_t>(HashOf(cell) >> bucketShift_);
        for (std::uint32_t k = start_[bucket], end = start_[bucket + 1]; k < end; ++k) {
          const Filed& f = filed_[k];
          if (f.where == kHome && CellOf(f) == cell) visit(f.id, f.x, f.y);
        }
      }
    }
  }

 private:
  // Above this many points in a run, its points are crowded.
  static constexpr std::uint32_t kMostInRun = 16;
  // Filed::where of a point in the cell it is filed in; otherwise the
  // offsets of the cell from that one, each biased by kBias in 4 bits (a
  // query reaches at most three cells out, near 2^35 where the rounding
  // slack is widest).
  static constexpr std::uint32_t kHome = 0x100;
  static constexpr std::int64_t kBias = 8;

  struct Cell {
    std::int64_t kx;
    std::int64_t ky;
    std::uint8_t flags;
    bool operator==(const Cell&) const = default;
  };
  struct Filed {
    double x;
    double y;
    std::uint32_t id;
    std::uint32_t where;  // kHome, or the offsets of the cell it is sorted in for the queries
  };
  struct Meeting {
    std::uint32_t id;
    std::uint32_t other;
  };

  static std::uint64_t HashOf(const Cell& c) { return EndCells::Hash(c.kx, c.ky, c.flags); }

  // The cell a record is sorted under.
  static Cell CellOf(const Filed& f) {
    const EndCells::AxisKey kx = EndCells::KeyOf(f.x);
    const EndCells::AxisKey ky = EndCells::KeyOf(f.y);
    if (f.where == kHome) return Cell{kx.key, ky.key, EndCells::Flags(kx.exact, ky.exact)};
    const std::int64_t dx = static_cast<std::int64_t>(f.where & 15) - kBias;
    const std::int64_t dy = static_cast<std::int64_t>((f.where >> 4) & 15) - kBias;
    return Cell{kx.key + dx, ky.key + dy, EndCells::Flags(kx.exact, ky.exact)};
  }

  // Least significant digit first, 11 bits a pass: the counts stay in the
  // first-level cache and the scatter writes to 2048 places at a time.
  // Sorts the meetings found run by run into lists by point. Large sorts
  // are shared: each thread counts, then moves, one range of the items,
  // and a digit takes the items of the first range, then of the second,
  // and so on, so that the sort stays stable.
  template <class T, class Key>
  static void RadixSort(UnsetVector<T>& items, int lowBit, int highBit, Key key) {
    constexpr int kDigit = 11;
    constexpr std::size_t kDigits = std::size_t{1} << kDigit;
    constexpr std::uint64_t kMask = kDigits - 1;
    const std::size_t n = items.size();
    UnsetVector<T> other(n);
    FaultIn(std::span<T>(other));
    const unsigned threads = SplitThreads(n);
    if (threads == 1) {
      std::vector<std::uint32_t> count(kDigits);
      for (int shift = lowBit; shift < highBit; shift += kDigit) {
        std::fill(count.begin(), count.end(), 0u);
        for (const T& t : items) ++count[(key(t) >> shift) & kMask];
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count) {
          const std::uint32_t here = c;
          c = sum;
          sum += here;
        }
        for (const T& t : items) other[count[(key(t) >> shift) & kMask]++] = t;
        items.swap(other);
      }
      return;
    }
    const std::size_t share = (n + threads - 1) / threads;
    std::vector<std::uint32_t> count(kDigits * threads);
    const auto eachRange = [&](const auto& work) {
      ForRanges(threads, [&](std::size_t from, std::size_t to) {
        for (std::size_t t = from; t < to; ++t) work(t);
      }, 1);
    };
    for (int shift = lowBit; shift < highBit; shift += kDigit) {
      eachRange([&](std::size_t t) {
        std::uint32_t* c = count.data() + t * kDigits;
        std::fill(c, c + kDigits, 0u);
        for (std::size_t i = t * share, end = std::min(n, i + share); i < end; ++i) ++c[(key(items[i]) >> shift) & kMask];
      });
      std::uint32_t sum = 0;
      for (std::size_t d = 0; d < kDigits; ++d) {
        for (std::size_t t = 0; t < threads; ++t) {
          std::uint32_t& c = count[t * kDigits + d];
          const std::uint32_t here = c;
          c = sum;
          sum += here;
        }
      }
      eachRange([&](std::size_t t) {
        std::uint32_t* c = count.data() + t * kDigits;
        for (std::size_t i = t * share, end = std::min(n, i + share); i < end; ++i) {
          other[c[(key(items[i]) >> shift) & kMask]++] = items[i];
        }
      });
      items.swap(other);
    }
  }

  // The threads for work of n pieces that write places of their own; small
  // runs do not ask the system how many there may be.
  static unsigned SplitThreads(std::size_t n) { return n < 2 * kSplitEach ? 1 : PassThreads(n, kSplitEach); }

  static int BitsFor(std::size_t n) {
    int bits = 4;
    while ((std::size_t{1} << bits) < n && bits < 32) ++bits;
    return bits;
  }

  // visit(bucket, record) for each record of entry k: the cell it is filed
  // in, then the other cells its query looks at.
  template <class Visit>
  void RecordsOf(std::size_t k, Visit visit) const {
    const Position& p = ends_[k];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    const EndCells::AxisKey kx = EndCells::KeyOf(p.x);
    const EndCells::AxisKey ky = EndCells::KeyOf(p.y);
    const auto id = static_cast<std::uint32_t>(k);
    const std::uint8_t flags = EndCells::Flags(kx.exact, ky.exact);
    visit(HashOf(Cell{kx.key, ky.key, flags}) >> bucketShift_, Filed{p.x, p.y, id, kHome});
    const EndCells::AxisRange rx = EndCells::RangeOf(p.x, reachInCells_);
    const EndCells::AxisRange ry = EndCells::RangeOf(p.y, reachInCells_);
    if (rx.lo == rx.hi && ry.lo == ry.hi) return;
    for (std::int64_t cx = rx.lo; cx <= rx.hi; ++cx) {
      for (std::int64_t cy = ry.lo; cy <= ry.hi; ++cy) {
        if (cx == kx.key && cy == ky.key) continue;
        const auto where = static_cast<std::uint32_t>((cx - kx.key + kBias) | ((cy - ky.key + kBias) << 4));
        visit(HashOf(Cell{cx, cy, flags}) >> bucketShift_, Filed{p.x, p.y, id, where});
      }
    }
  }

  // A counting sort by bucket, the records worked out twice rather than
  // stored and moved: the counts fit in cache, and the array of records is
  // the only large one written.
  void Build() {
    const std::size_t n = ends_.size();
    const int bits = BitsFor(n);
    bucketShift_ = 64 - bits;
    const std::size_t buckets = std::size_t{1} << bits;
    start_.assign(buckets + 1, 0);
    if (SplitThreads(n) > 1) {
      FileByParts(bits);
    } else {
      FileAlone(buckets);
    }
    FindMeetings(bits, buckets, filed_.size() >= 2 * kSplitEach);
  }

  // The counting sort on this thread alone, for runs that stay in the
  // caches.
  void FileAlone(std::size_t buckets) {
    const std::size_t n = ends_.size();
    for (std::size_t k = 0; k < n; ++k) RecordsOf(k, [&](std::uint64_t b, const Filed&) { ++start_[b + 1]; });
    for (std::size_t b = 0; b < buckets; ++b) start_[b + 1] += start_[b];
    filed_.resize(start_[buckets]);
    UnsetVector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t k = 0; k < n; ++k) RecordsOf(k, [&](std::uint64_t b, const Filed& f) { filed_[fill[b]++] = f; });
  }

  // The counting sort of a large run in two steps, neither of which writes
  // to more than a few thousand places at a time nor shares a count
  // between threads: the records go to the parts of the array that the
  // high bits of their buckets say, each thread filing one range of
  // entries after those of the ranges before it, then each part is sorted
  // by bucket in a buffer that stays in the caches. A bucket takes its
  // records in the order of one thread.
  void FileByParts(int bits) {
    const int partBits = std::min(8, bits);
    const std::size_t parts = std::size_t{1} << partBits;
    const std::size_t n = ends_.size();
    const int lowBits = bits - partBits;
    const std::size_t bucketsPerPart = std::size_t{1} << lowBits;
    const unsigned threads = SplitThreads(n);
    const std::size_t share = (n + threads - 1) / threads;
    std::vector<std::uint32_t> counts(parts * threads, 0);
    const auto eachRange = [&](const auto& work) {
      ForRanges(threads, [&](std::size_t from, std::size_t to) {
        for (std::size_t t = from; t < to; ++t) work(counts.data() + t * parts, t * share, std::min(n, (t + 1) * share));
      }, 1);
    };
    eachRange([&](std::uint32_t* count, std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) RecordsOf(k, [&](std::uint64_t b, const Filed&) { ++count[b >> lowBits]; });
    });
    std::vector<std::uint32_t> partStart(parts + 1);
    std::uint32_t total = 0;
    for (std::size_t part = 0; part < parts; ++part) {
      partStart[part] = total;
      for (std::size_t t = 0; t < threads; ++t) {
        std::uint32_t& c = counts[t * parts + part];
        const std::uint32_t here = c;
        c = total;
        total += here;
      }
    }
    partStart[parts] = total;
    filed_.resize(total);
    FaultIn(std::span<Filed>(filed_));
    UnsetVector<std::uint32_t> bucketOf(total);
    FaultIn(std::span<std::uint32_t>(bucketOf));
    eachRange([&](std::uint32_t* fill, std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) {
        RecordsOf(k, [&](std::uint64_t b, const Filed& f) {
          const std::uint32_t at = fill[b >> lowBits]++;
          filed_[at] = f;
          bucketOf[at] = static_cast<std::uint32_t>(b);
        });
      }
    });
    ForRanges(parts, [&](std::size_t from, std::size_t to) {
      std::vector<std::uint32_t> fill(bucketsPerPart);
      UnsetVector<Filed> sorted;
      for (std::size_t part = from; part < to; ++part) {
        const std::uint32_t s = partStart[part], t = partStart[part + 1];
        const std::size_t firstBucket = part * bucketsPerPart;
        std::fill(fill.begin(), fill.end(), 0u);
        for (std::uint32_t i = s; i < t; ++i) ++fill[bucketOf[i] - firstBucket];
        std::uint32_t sum = s;
        for (std::size_t b = 0; b < bucketsPerPart; ++b) {
          start_[firstBucket + b] = sum;
          const std::uint32_t here = fill[b];
          fill[b] = sum - s;
          sum += here;
        }
        sorted.resize(t - s);
        for (std::uint32_t i = s; i < t; ++i) sorted[fill[bucketOf[i] - firstBucket]++] = filed_[i];
        std::copy(sorted.begin(), sorted.end(), filed_.begin() + s);
      }
    }, 1);
    start_[parts * bucketsPerPart] = total;
  }

  // Within each run, every point against the points filed there. Shared
  // out, the runs go in blocks whose findings are joined in block order.
  void FindMeetings(int bits, std::size_t buckets, bool split) {
    const std::size_t blocks = split ? 64 : 1;
    const std::size_t perBlock = (buckets + blocks - 1) / blocks;
    const auto search = [&](std::size_t block, UnsetVector<Meeting>& found) {
      const std::size_t firstBucket = std::min(buckets, block * perBlock);
      const std::size_t lastBucket = std::min(buckets, firstBucket + perBlock);
      found.reserve(found.size() + (start_[lastBucket] - start_[firstBucket]));
      for (std::size_t bucket = firstBucket; bucket < lastBucket; ++bucket) {
        const std::size_t s = start_[bucket], t = start_[bucket + 1];
        if (t - s > kMostInRun) {
          for (std::size_t i = s; i < t; ++i) found.push_back(Meeting{filed_[i].id, kCrowded});
          continue;
        }
        for (std::size_t i = s; i < t; ++i) {
          const Filed& a = filed_[i];
          for (std::size_t j = s; j < t; ++j) {
            const Filed& b = filed_[j];
            if (b.where != kHome || b.id == a.id || !EqualTol(a.x, b.x) || !EqualTol(a.y, b.y)) continue;
            // Sorted under b's own cell: each pair is found in one run, and
            // the cells a's query looks at are those it is sorted under.
            if (CellOf(a) == CellOf(b)) found.push_back(Meeting{a.id, b.id});
          }
        }
      }
    };
    UnsetVector<Meeting> found;
    if (!split) {
      search(0, found);
    } else {
      std::vector<UnsetVector<Meeting>> foundIn(blocks);
      ForRanges(blocks, [&](std::size_t from, std::size_t to) {
        for (std::size_t block = from; block < to; ++block) search(block, foundIn[block]);
      }, 1);
      std::size_t total = 0;
      for (const UnsetVector<Meeting>& f : foundIn) total += f.size();
      found.reserve(total);
      for (UnsetVector<Meeting>& f : foundIn) {
        found.insert(found.end(), f.begin(), f.end());
        UnsetVector<Meeting>().swap(f);
      }
    }
    RadixSort(found, 0, bits, [](const Meeting& m) { return std::uint64_t{m.id}; });
    meetings_.reserve(found.size() / 8);
    for (std::size_t s = 0; s < found.size();) {
      const std::uint32_t id = found[s].id;
      std::size_t t = s;
      bool crowded = false;
      for (; t < found.size() && found[t].id == id; ++t) crowded = crowded || found[t].other == kCrowded;
      Position& e = ends_[id];
      if (crowded) {
        e.meeting = kCrowded;
        e.meetings = 1;
      } else if (t - s == 1) {
        e.meeting = found[s].other;
        e.meetings = 1;
      } else {
        e.meeting = static_cast<std::uint32_t>(meetings_.size());
        e.meetings = static_cast<std::uint32_t>(t - s);
        for (std::size_t k = s; k < t; ++k) meetings_.push_back(found[k].other);
      }
      s = t;
    }
  }

  bool EqualTol(double a, double b) const {
    const double d = a - b;
    return (d < 0 ? -d : d) <= tolerance_;
  }

  Positions ends_;
  double reachInCells_;
  double tolerance_;
  int bucketShift_ = 60;
  UnsetVector<Filed> filed_;
  UnsetVector<std::uint32_t> start_;     // bucket b: filed_[start_[b], start_[b + 1])
  UnsetVector<std::uint32_t> meetings_;  // the lists of those that meet more than one
};

}  // namespace vx::geometry::detail
