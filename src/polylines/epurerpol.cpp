#include "polylines/epurerpol.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace vx::polylines {

namespace {

// The exact plan positions of the vertices kept after the first. Positions
// compare as doubles do, so 0 and -0 are one position; coordinates are
// finite (the array readers refuse others).
class PlanPositions {
 public:
  explicit PlanPositions(std::size_t expected) {
    std::size_t slots = 16;
    while (slots < 2 * expected) slots *= 2;
    slots_.assign(slots, Slot{});
  }

  bool Contains(double x, double y) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Hash(x, y) & mask; slots_[s].used; s = (s + 1) & mask) {
      if (slots_[s].x == x && slots_[s].y == y) return true;
    }
    return false;
  }

  void Add(double x, double y) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Insert(x, y);
  }

 private:
  struct Slot {
    double x = 0;
    double y = 0;
    bool used = false;
  };

  static std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v); }
  static std::size_t Hash(double x, double y) {
    std::uint64_t h = Bits(x) * 0x9E3779B97F4A7C15ull;
    h ^= Bits(y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
  }

  void Insert(double x, double y) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = Hash(x, y) & mask;
    while (slots_[s].used) {
      if (slots_[s].x == x && slots_[s].y == y) return;
      s = (s + 1) & mask;
    }
    slots_[s] = {x, y, true};
    ++count_;
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const Slot& s : old) {
      if (s.used) Insert(s.x, s.y);
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace

TPointList EpurePolyligne(const TPointList& in, double tolerance) {
  TPointList out;
  const std::int32_t n = in.Count();
  if (n == 0) return out;
  std::vector<geometry::TUnPoint3D> kept;
  kept.reserve(static_cast<std::size_t>(n));
  kept.push_back(in[0]);
  geometry::TUnPoint3D ref = in[0];
  PlanPositions lookBack(static_cast<std::size_t>(n < 1024 ? n : 1024));
  for (std::int32_t k = 1; k < n; ++k) {
    const geometry::TUnPoint3D& p = in[k];
    if (geometry::EqualTol(p.x, ref.x, tolerance) && geometry::EqualTol(p.y, ref.y, tolerance)) continue;
    if (lookBack.Contains(p.x, p.y)) continue;
    kept.push_back(p);
    lookBack.Add(p.x, p.y);
    ref = p;
  }
  out.AddPoints(kept);
  return out;
}

std::int32_t ResultatEpure(const TPointList& in, const TPointList& kept) {
  return kept.Count() != in.Count() ? kept.Count() : 0;
}

}  // namespace vx::polylines
