#pragma once
// The grids the line-work passes find segments and points with, in place of
// scans along x: a uniform frame of cells, lists of items per cell, a tree
// that tells where a scan in list order would stop, and a grid of segment
// boxes that pieces join as they are cut. None of them decides anything:
// each proposes candidates, and the exact tests of the plain scans decide.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::tin::linework {

using geometry::TUnSegment;

// The y ranges of the two segments meet (bounds included).
inline bool YRangesOverlap(const TUnSegment& a, const TUnSegment& b) { return !(b.Ymax < a.Ymin || b.Ymin > a.Ymax); }

// How far off a segment a point can lie and still count as on it for
// IsBetween: the ellipse around the segment where the two distances add up
// to its length plus the tolerance (and the rounding of the sums).
inline double OnSegmentMargin(const TUnSegment& o) {
  const double length = geometry::Distance2D(o.pOrg, o.pFin);
  const double scale = length + std::abs(o.pOrg.x) + std::abs(o.pOrg.y) + std::abs(o.pFin.x) + std::abs(o.pFin.y);
  const double eps = 2e-9 + 1e-14 * scale;
  return std::sqrt(eps * (2.0 * length + eps)) + 2.0 * eps;
}

// Below every coordinate: an entry that holds nothing.
inline constexpr double kNoValue = -std::numeric_limits<double>::infinity();

// A uniform grid over a rectangle. Coordinates outside it fall in the
// border cells and a larger coordinate never falls in a smaller cell, so a
// box and anything that meets it always share a cell. Cells run column by
// column: work that moves along x stays in neighbouring memory.
class GridFrame {
 public:
  GridFrame() = default;
  GridFrame(double xmin, double ymin, double xmax, double ymax, std::size_t cells) : x0_(xmin), y0_(ymin) {
    const double w = xmax - xmin, h = ymax - ymin;
    const double target = static_cast<double>(std::clamp<std::size_t>(cells, 1, std::size_t{1} << 22));
    if (w > 0 && h > 0) {
      nx_ = Cells(std::sqrt(target * (w / h)));
      ny_ = Cells(std::sqrt(target * (h / w)));
    } else if (w > 0) {
      nx_ = Cells(target);
    } else if (h > 0) {
      ny_ = Cells(target);
    }
    if (w > 0) perX_ = nx_ / w;
    if (h > 0) perY_ = ny_ / h;
  }

  int Col(double x) const { return Clamp((x - x0_) * perX_, nx_); }
  int Row(double y) const { return Clamp((y - y0_) * perY_, ny_); }
  std::size_t Cell(int col, int row) const {
    return static_cast<std::size_t>(col) * static_cast<std::size_t>(ny_) + static_cast<std::size_t>(row);
  }
  std::size_t CellCount() const { return static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_); }
  // Cells of the box [x0, x1] x [y0, y1].
  std::size_t CellsOf(double x0, double y0, double x1, double y1) const {
    return static_cast<std::size_t>(Col(x1) - Col(x0) + 1) * static_cast<std::size_t>(Row(y1) - Row(y0) + 1);
  }
  template <class F>
  void ForEachCell(double x0, double y0, double x1, double y1, F&& f) const {
    const int r0 = Row(y0), r1 = Row(y1);
    for (int c = Col(x0), c1 = Col(x1); c <= c1; ++c) {
      for (int r = r0; r <= r1; ++r) f(Cell(c, r));
    }
  }

 private:
  static int Cells(double v) { return static_cast<int>(std::clamp(std::ceil(v), 1.0, 65536.0)); }
  static int Clamp(double f, int n) {
    if (!(f > 0)) return 0;
    if (f >= n - 1) return n - 1;
    return static_cast<int>(f);
  }

  double x0_ = 0, y0_ = 0, perX_ = 1, perY_ = 1;  // cells per unit
  int nx_ = 1, ny_ = 1;
};

// A box [x0, x1] x [y0, y1].
struct Rect {
  double x0, y0, x1, y1;
};

// Lists of item numbers per cell, built once, each list in increasing
// order; the items `keep` turns down are left out. Boxes that would cover
// too many cells make the grid coarser, so that its size stays near a few
// entries per item.
class CellLists {
 public:
  // `rectOf(i)` is item i's box; `keep(i)` false leaves item i out.
  template <class RectOf, class Keep>
  CellLists(std::size_t count, RectOf&& rectOf, Keep&& keep) {
    double xmin = 1e308, ymin = 1e308, xmax = -1e308, ymax = -1e308;
    std::size_t items = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!keep(i)) continue;
      const Rect r = rectOf(i);
      ++items;
      xmin = std::min(xmin, r.x0);
      ymin = std::min(ymin, r.y0);
      xmax = std::max(xmax, r.x1);
      ymax = std::max(ymax, r.y1);
    }
    if (items == 0) return;
    for (std::size_t target = items;; target = std::max<std::size_t>(1, target / 4)) {
      frame_ = GridFrame(xmin, ymin, xmax, ymax, target);
      std::size_t total = 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (!keep(i)) continue;
        const Rect r = rectOf(i);
        total += frame_.CellsOf(r.x0, r.y0, r.x1, r.y1);
      }
      if (total <= 8 * items + 4096 || target == 1) break;
    }
    start_.assign(frame_.CellCount() + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
      if (!keep(i)) continue;
      const Rect r = rectOf(i);
      frame_.ForEachCell(r.x0, r.y0, r.x1, r.y1, [&](std::size_t c) { ++start_[c + 1]; });
    }
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    entries_.resize(start_.back());
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
      if (!keep(i)) continue;
      const Rect r = rectOf(i);
      frame_.ForEachCell(r.x0, r.y0, r.x1, r.y1, [&](std::size_t c) { entries_[fill[c]++] = static_cast<std::uint32_t>(i); });
    }
  }

  bool Empty() const { return start_.empty(); }
  std::size_t CellCount() const { return Empty() ? 0 : frame_.CellCount(); }
  std::size_t CellOf(double x, double y) const { return frame_.Cell(frame_.Col(x), frame_.Row(y)); }
  std::span<const std::uint32_t> Entries(std::size_t cell) const {
    return {entries_.data() + start_[cell], entries_.data() + start_[cell + 1]};
  }
  // The items listed in the cells the box meets (an item once per cell).
  template <class F>
  void Visit(const Rect& r, F&& f) const {
    if (Empty()) return;
    frame_.ForEachCell(r.x0, r.y0, r.x1, r.y1, [&](std::size_t c) {
      for (const std::uint32_t e : Entries(c)) f(static_cast<std::size_t>(e));
    });
  }

 private:
  GridFrame frame_;
  std::vector<std::uint32_t> start_;
  std::vector<std::uint32_t> entries_;
};

// The first item at or after a position whose value exceeds a bound, with
// items leaving as the scan goes: the place where a plain scan over a list
// in order, skipping the items that have left, would stop.
class FirstAboveTree {
 public:
  explicit FirstAboveTree(std::span<const double> values) : n_(values.size()) {
    while (size_ < n_) size_ *= 2;
    t_.assign(2 * size_, kNoValue);
    std::copy(values.begin(), values.end(), t_.begin() + static_cast<std::ptrdiff_t>(size_));
    for (std::size_t i = size_ - 1; i > 0; --i) t_[i] = std::max(t_[2 * i], t_[2 * i + 1]);
  }

  void Remove(std::size_t i) {
    std::size_t k = i + size_;
    t_[k] = kNoValue;
    for (k /= 2; k > 0; k /= 2) t_[k] = std::max(t_[2 * k], t_[2 * k + 1]);
  }

  // n when there is none.
  std::size_t Find(std::size_t from, double bound) const {
    if (from >= n_) return n_;
    std::size_t k = from + size_;
    for (;;) {
      if (t_[k] > bound) {
        while (k < size_) {
          k *= 2;
          if (!(t_[k] > bound)) ++k;
        }
        return std::min(k - size_, n_);
      }
      while (k & 1) k /= 2;
      if (k == 0) return n_;
      ++k;
    }
  }

 private:
  std::size_t n_;
  std::size_t size_ = 1;
  std::vector<double> t_;
};

// Segments in the cells of a grid their boxes meet, for queries that move
// along x. The bulk of the entries lies cell by cell; entries added later
// hang from their cells in chains; boxes that would cover too many cells
// are kept apart. Entries carry the segment's ends in plan, so that a
// query reads nothing else to pass over those that miss it, or to test a
// crossing. Nothing is removed: callers skip the segments that are gone,
// and a rebuild leaves them out.
class SegmentGrid {
 public:
  struct Entry {
    double x0, y0, x1, y1;  // pOrg, pFin
    std::int32_t id, next;
    double Ymin() const { return std::min(y0, y1); }
    double Ymax() const { return std::max(y0, y1); }
  };

  void SetFrame(const GridFrame& frame) { frame_ = frame; }
  std::size_t Added() const { return added_; }

  // The entries `entry(i)` for i < count, those `keep(i)` accepts; what was
  // added before is dropped.
  template <class Keep, class MakeEntry>
  void Rebuild(std::size_t count, Keep&& keep, MakeEntry&& entry) {
    start_.assign(frame_.CellCount() + 1, 0);
    head_.assign(frame_.CellCount(), -1);
    extra_.clear();
    big_.clear();
    added_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!keep(i)) continue;
      const Span sp = SpanOf(entry(i));
      if (Big(sp)) continue;
      for (int c = sp.c0; c <= sp.c1; ++c) {
        for (int r = sp.r0; r <= sp.r1; ++r) ++start_[frame_.Cell(c, r) + 1];
      }
    }
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    // Room for the pieces to come, so that later rebuilds fill the same
    // storage.
    if (base_.capacity() < start_.back()) base_.reserve(2 * start_.back());
    base_.resize(start_.back());
    extra_.reserve(start_.back() / 2);
    fill_.assign(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
      if (!keep(i)) continue;
      const Entry e = entry(i);
      const Span sp = SpanOf(e);
      if (Big(sp)) {
        big_.push_back(e);
        continue;
      }
      for (int c = sp.c0; c <= sp.c1; ++c) {
        for (int r = sp.r0; r <= sp.r1; ++r) base_[fill_[frame_.Cell(c, r)]++] = e;
      }
    }
  }

  void Add(const Entry& e) {
    ++added_;
    const Span sp = SpanOf(e);
    if (Big(sp)) {
      big_.push_back(e);
      return;
    }
    for (int c = sp.c0; c <= sp.c1; ++c) {
      for (int r = sp.r0; r <= sp.r1; ++r) {
        const std::size_t cell = frame_.Cell(c, r);
        extra_.push_back(e);
        extra_.back().next = head_[cell];
        head_[cell] = static_cast<std::int32_t>(extra_.size() - 1);
      }
    }
  }

  // f(entry) for the entries in the cells the box meets (once per cell),
  // until f returns false; false then.
  template <class F>
  bool Visit(double x0, double y0, double x1, double y1, F&& f) const {
    if (start_.empty()) return true;
    const int r0 = frame_.Row(y0), r1 = frame_.Row(y1);
    for (int c = frame_.Col(x0), c1 = frame_.Col(x1); c <= c1; ++c) {
      for (int r = r0; r <= r1; ++r) {
        const std::size_t cell = frame_.Cell(c, r);
        for (std::uint32_t k = start_[cell]; k < start_[cell + 1]; ++k) {
          if (!f(base_[k])) return false;
        }
        for (std::int32_t k = head_[cell]; k >= 0; k = extra_[static_cast<std::size_t>(k)].next) {
          if (!f(extra_[static_cast<std::size_t>(k)])) return false;
        }
      }
    }
    for (const Entry& e : big_) {
      if (!f(e)) return false;
    }
    return true;
  }

 private:
  struct Span {
    int c0, c1, r0, r1;
  };
  static bool Big(const Span& s) { return (s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1) > 1024; }
  Span SpanOf(const Entry& e) const { return {frame_.Col(e.x0), frame_.Col(e.x1), frame_.Row(e.Ymin()), frame_.Row(e.Ymax())}; }

  GridFrame frame_;
  std::vector<std::uint32_t> start_;
  std::vector<Entry> base_, extra_, big_;
  std::vector<std::int32_t> head_;
  std::vector<std::uint32_t> fill_;
  std::size_t added_ = 0;
};

}  // namespace vx::tin::linework
