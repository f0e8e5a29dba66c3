#pragma once
// A fixed grid over positions in plan, for the polyline tools' searches
// "the first item, in list order, within reach of this position". The grid
// only narrows the search: it offers every item that can pass the caller's
// exact test, cell by cell and in increasing id within a cell, and the
// caller applies its own test, so the answers are those of a full scan.
//
// Why the offered cells are enough: an exact test |a - b| <= reach (or a
// squared plan distance <= reach squared) passes only for b within reach
// of a up to a few roundings; the query widens its range by more than
// those roundings, and since a correctly rounded division by a positive
// cell size never decreases, floor(b / cell) lies within the floors of the
// widened range. Cells are at least 2^-40 of the largest coordinate, so
// every cell index fits an integer; a reach that is not finite puts every
// item in one cell.
//
// A cell's items are stored together with their positions, and a cell is
// found with one probe (a dense directory for a compact extent, an open
// addressing table otherwise), so a query mostly reads two or three cache
// lines whatever the number of items.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/large_pages.h"

namespace vx::polylines::detail {

class PlanGrid {
 public:
  struct Entry {
    double x;
    double y;
    std::uint32_t id;
  };

  PlanGrid() = default;

  // Files item i at (xs[i], ys[i]), for searches within `reach` (>= 0).
  PlanGrid(std::span<const double> xs, std::span<const double> ys, double reach) { Build(xs, ys, reach); }

  void Build(std::span<const double> xs, std::span<const double> ys, double reach) {
    const std::size_t n = xs.size();
    double scale = 0;
    for (std::size_t i = 0; i < n; ++i) scale = std::max({scale, std::abs(xs[i]), std::abs(ys[i])});
    reach_ = reach;
    single_ = !std::isfinite(reach) || !std::isfinite(scale);
    cell_ = std::max({2 * reach, std::ldexp(scale, -40), 1e-300});
    if (!std::isfinite(cell_)) single_ = true;
    struct Keyed {
      std::int64_t kx, ky;
      std::uint32_t id;
    };
    platform::LargeVector<Keyed> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
      keyed[i] = {single_ ? 0 : Key(xs[i]), single_ ? 0 : Key(ys[i]), static_cast<std::uint32_t>(i)};
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.kx != b.kx) return a.kx < b.kx;
      if (a.ky != b.ky) return a.ky < b.ky;
      return a.id < b.id;
    });
    entries_.resize(n);
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < n; ++i) {
      entries_[i] = {xs[keyed[i].id], ys[keyed[i].id], keyed[i].id};
      if (i == 0 || keyed[i].kx != keyed[i - 1].kx || keyed[i].ky != keyed[i - 1].ky) {
        cells.push_back({keyed[i].kx, keyed[i].ky, static_cast<std::uint32_t>(i), 0});
      }
      cells.back().end = static_cast<std::uint32_t>(i + 1);
    }
    cellCount_ = cells.size();
    kxMin_ = kyMin_ = 0;
    kxMax_ = kyMax_ = -1;
    dense_.clear();
    table_.clear();
    if (cells.empty()) return;
    kxMin_ = cells.front().kx;
    kxMax_ = cells.back().kx;
    kyMin_ = kyMax_ = cells.front().ky;
    for (const Cell& c : cells) {
      kyMin_ = std::min(kyMin_, c.ky);
      kyMax_ = std::max(kyMax_, c.ky);
    }
    const double extent = (double(kxMax_) - double(kxMin_) + 1) * (double(kyMax_) - double(kyMin_) + 1);
    if (extent <= std::max(4.0 * double(cells.size()), 4096.0)) {
      // Cell i holds entries [dense_[i], dense_[i + 1]).
      ny_ = kyMax_ - kyMin_ + 1;
      dense_.assign(static_cast<std::size_t>(extent) + 1, 0);
      std::size_t next = 0;
      for (std::size_t i = 0; i < dense_.size(); ++i) {
        while (next < cells.size() && DenseIndex(cells[next].kx, cells[next].ky) < i) ++next;
        dense_[i] = next < cells.size() ? cells[next].begin : static_cast<std::uint32_t>(n);
      }
      return;
    }
    std::size_t slots = 16;
    while (slots < 2 * cells.size()) slots *= 2;
    table_.assign(slots, Cell{0, 0, 0, 0});
    for (const Cell& c : cells) {
      std::size_t s = Hash(c.kx, c.ky) & (slots - 1);
      while (table_[s].end != 0) s = (s + 1) & (slots - 1);
      table_[s] = c;
    }
  }

  // visit(entries) for each cell that may hold an item within reach of
  // (x, y); ids ascend within a cell. visit returns false to end the query.
  template <class Visit>
  void ForEachCell(double x, double y, Visit visit) const {
    if (entries_.empty() || std::isnan(x) || std::isnan(y)) return;
    if (single_) {
      visit(std::span<const Entry>(entries_));
      return;
    }
    std::int64_t xlo, xhi, ylo, yhi;
    if (!Range(x, kxMin_, kxMax_, xlo, xhi) || !Range(y, kyMin_, kyMax_, ylo, yhi)) return;
    const double spanned = double(xhi - xlo + 1) * double(yhi - ylo + 1);
    if (spanned > double(cellCount_)) {
      // A reach wider than the cells in use: every cell, in storage order.
      for (std::size_t a = 0; a < entries_.size();) {
        const std::int64_t kx = Key(entries_[a].x), ky = Key(entries_[a].y);
        std::size_t b = a + 1;
        while (b < entries_.size() && Key(entries_[b].x) == kx && Key(entries_[b].y) == ky) ++b;
        if (kx >= xlo && kx <= xhi && ky >= ylo && ky <= yhi && !visit(Span(a, b))) return;
        a = b;
      }
      return;
    }
    for (std::int64_t kx = xlo; kx <= xhi; ++kx) {
      for (std::int64_t ky = ylo; ky <= yhi; ++ky) {
        std::uint32_t begin, end;
        if (Find(kx, ky, begin, end) && !visit(Span(begin, end))) return;
      }
    }
  }

 private:
  struct Cell {
    std::int64_t kx, ky;
    std::uint32_t begin, end;  // end 0: an empty slot of the table
  };

  std::int64_t Key(double v) const { return static_cast<std::int64_t>(std::floor(v / cell_)); }

  std::span<const Entry> Span(std::size_t begin, std::size_t end) const {
    return {entries_.data() + begin, entries_.data() + end};
  }

  // The cells along one axis that can hold a coordinate within reach of v,
  // clipped to the cells in use; false when none is in use.
  bool Range(double v, std::int64_t kMin, std::int64_t kMax, std::int64_t& lo, std::int64_t& hi) const {
    const double widen = reach_ * (1 + 1e-9) + std::abs(v) * 4.5e-16 + 1e-300;
    const double qlo = std::floor((v - widen) / cell_);
    const double qhi = std::floor((v + widen) / cell_);
    if (qhi < double(kMin) || qlo > double(kMax)) return false;
    lo = qlo < double(kMin) ? kMin : static_cast<std::int64_t>(qlo);
    hi = qhi > double(kMax) ? kMax : static_cast<std::int64_t>(qhi);
    return lo <= hi;
  }

  static std::size_t Hash(std::int64_t kx, std::int64_t ky) {
    std::uint64_t h = static_cast<std::uint64_t>(kx) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(ky) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
  }

  std::size_t DenseIndex(std::int64_t kx, std::int64_t ky) const {
    return static_cast<std::size_t>((kx - kxMin_) * ny_ + (ky - kyMin_));
  }

  bool Find(std::int64_t kx, std::int64_t ky, std::uint32_t& begin, std::uint32_t& end) const {
    if (!dense_.empty()) {
      const std::size_t i = DenseIndex(kx, ky);
      begin = dense_[i];
      end = dense_[i + 1];
      return begin < end;
    }
    const std::size_t mask = table_.size() - 1;
    for (std::size_t s = Hash(kx, ky) & mask;; s = (s + 1) & mask) {
      const Cell& c = table_[s];
      if (c.end == 0) return false;
      if (c.kx == kx && c.ky == ky) {
        begin = c.begin;
        end = c.end;
        return true;
      }
    }
  }

  double reach_ = 0;
  double cell_ = 1;
  bool single_ = false;
  std::int64_t kxMin_ = 0, kxMax_ = -1, kyMin_ = 0, kyMax_ = -1;
  std::int64_t ny_ = 0;
  std::size_t cellCount_ = 0;
  platform::LargeVector<Entry> entries_;  // cell after cell, ids ascending within a cell
  std::vector<Cell> table_;
  std::vector<std::uint32_t> dense_;
};

}  // namespace vx::polylines::detail
