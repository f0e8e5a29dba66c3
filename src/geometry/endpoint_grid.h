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
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vx::geometry::detail {

class EndpointGrid {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr double kMaxReach = 3e-6;

  // With two entries per owner, entries 2k and 2k + 1 (the two ends of
  // item k) belong to owner k; with one, entry k does. More entries than
  // entryCount may be placed.
  explicit EndpointGrid(std::size_t entryCount, int entriesPerOwner = 2, double reach = 1e-6)
      : entries_(entryCount),
        ownerShift_(entriesPerOwner == 2 ? 1 : 0),
        reachInCells_(std::min(reach, kMaxReach) / kCell * (1 + 1e-9)) {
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
  static constexpr double kCell = 8e-6;
  static constexpr double kExactFrom = 34359738368.0;  // 2^35

  struct AxisKey {
    std::int64_t key;
    bool exact;
  };
  struct AxisRange {
    std::int64_t lo;
    std::int64_t hi;
    bool exact;
  };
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
  template <class Visit>
  void VisitCell(std::uint32_t slot, Visit& visit) const {
    for (std::uint32_t id = slots_[slot].head; id != kNone; id = entries_[id].next) {
      const Entry& e = entries_[id];
      visit(Owner(id), e.x, e.y);
    }
  }

  AxisRange RangeOf(double v) const {
    if (std::fabs(v) >= kExactFrom) {
      std::int64_t bits = 0;
      std::memcpy(&bits, &v, sizeof v);
      return AxisRange{bits, bits, true};
    }
    // Below 2^35 the quotient stays under 2^52: the slack covers the
    // rounding of both divisions and of the subtraction below.
    const double q = v / kCell;
    const double slack = reachInCells_ + (std::fabs(q) + 1) * 0x1p-51;
    return AxisRange{Floor(q - slack), Floor(q + slack), false};
  }
  static std::uint8_t Flags(const AxisKey& kx, const AxisKey& ky) {
    return static_cast<std::uint8_t>((kx.exact ? 1 : 0) | (ky.exact ? 2 : 0));
  }
  static std::uint64_t Hash(std::int64_t kx, std::int64_t ky, std::uint8_t flags) {
    std::uint64_t h = static_cast<std::uint64_t>(kx) * 0x9E3779B97F4A7C15ULL;
    h ^= (static_cast<std::uint64_t>(ky) + flags) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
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

}  // namespace vx::geometry::detail
