#include "tin/triangulation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/variant/variant.h"
#include "tin/rapport.h"
#include "ui/progress_bar.h"

namespace vx::tin {

using geometry::EqualTol;
using geometry::SameXY;
using geometry::SameXYZ;

namespace {

constexpr const char* kSection = "triangulation";

struct UnitState {
  std::unique_ptr<TTriangulation> run;
  TriangulationObserver observer;
};

UnitState& State() {
  static UnitState state;
  return state;
}

void Report(const char* stage, const TTriangulation& run) {
  if (State().observer) State().observer(stage, run);
}

TTriangulation& RequireRun(int code) {
  if (!State().run) {
    throw EngineError("Step " + std::to_string(code) +
                      " of the triangulation needs a run opened by step 111 first");
  }
  return *State().run;
}

const platform::SafeArray& RequireArray(const platform::Variant& v, const char* what, int code) {
  const platform::SafeArray* a = v.Array();
  if (!a || a->Count() == 0) {
    throw EngineError("Step " + std::to_string(code) + " of the triangulation needs " + what +
                      (a ? ", but the array is empty" : ", but it is not an array"));
  }
  return *a;
}

// AXData[0] = -1 marks a closed polyline.
bool ClosedFlag(int code) {
  const platform::SafeArray& a =
      RequireArray(host::Session().AXData, "the closed flag in AXData[0]", code);
  return a.GetDouble(0) == -1.0;
}

// Runs a step; a failure releases the run before it goes on to the host, so
// that a half-fed run is never completed by later steps.
template <class F>
void GuardedStep(F body) {
  try {
    body();
  } catch (...) {
    LibereTriangulation();
    throw;
  }
}

// The vertices of one line from AXPoints, closed when asked and not closed
// already.
TPointList ReadLine(int code) {
  TPointList vertices;
  vertices.LoadFromVar(host::Session().AXPoints, "AXPoints");
  const bool closed = ClosedFlag(code);
  if (closed && vertices.Count() > 0 && !SameXYZ(vertices.FistPoint(), vertices.LastPoint(), 1e-6)) {
    vertices.AddPoint(vertices.FistPoint());
  }
  return vertices;
}

bool YRangesOverlap(const TUnSegment& a, const TUnSegment& b) { return !(b.Ymax < a.Ymin || b.Ymin > a.Ymax); }

void AddPiece(std::vector<TUnSegment>& into, const TUnPoint3D& end, const TUnPoint3D& p, bool contour) {
  if (EqualTol(end.x, p.x, 1e-6) && EqualTol(end.y, p.y, 1e-6)) return;
  TUnSegment s;
  s.p1 = end;
  s.p2 = p;
  s.IsContourSeg = contour;
  geometry::InitSegment(s);
  into.push_back(s);
}

// The four pieces of a crossing of s (sorting first) and t at p.
void AddCrossingPieces(std::vector<TUnSegment>& into, const TUnSegment& s, const TUnSegment& t, const TUnPoint3D& p) {
  AddPiece(into, s.pOrg, p, s.IsContourSeg);
  AddPiece(into, s.pFin, p, s.IsContourSeg);
  AddPiece(into, t.pOrg, p, t.IsContourSeg);
  AddPiece(into, t.pFin, p, t.IsContourSeg);
}

// Merges two runs sorted by CompareSegments; on ties the first run's
// segment goes first.
void MergeRuns(const TUnSegment* a, std::size_t na, const TUnSegment* b, std::size_t nb, TUnSegment* out) {
  std::size_t i = 0, j = 0, k = 0;
  while (i < na && j < nb) {
    if (geometry::CompareSegments(b[j], a[i]) == -1) {
      out[k++] = b[j++];
    } else {
      out[k++] = a[i++];
    }
  }
  while (i < na) out[k++] = a[i++];
  while (j < nb) out[k++] = b[j++];
}

// How far off a segment a point can lie and still count as on it for
// IsBetween: the ellipse around the segment where the two distances add up
// to its length plus the tolerance (and the rounding of the sums).
double OnSegmentMargin(const TUnSegment& o) {
  const double length = geometry::Distance2D(o.pOrg, o.pFin);
  const double scale = length + std::abs(o.pOrg.x) + std::abs(o.pOrg.y) + std::abs(o.pFin.x) + std::abs(o.pFin.y);
  const double eps = 2e-9 + 1e-14 * scale;
  return std::sqrt(eps * (2.0 * length + eps)) + 2.0 * eps;
}

constexpr double kNoValue = -std::numeric_limits<double>::infinity();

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

// The plain scans that drop a segment lying along another one of the same
// slope (`s` against the segments from `from` on) reach, in list order, the
// segments not yet dropped up to the first one that starts beyond s's end;
// among those, only a segment whose start lies on s (so in s's box,
// widened by the tolerance of IsBetween) and whose slope is s's can go.
// Such candidates come from a grid of the starts; the place where the scan
// would stop comes from the tree.
class OverlapScan {
 public:
  explicit OverlapScan(std::span<TUnSegment> segs)
      : segs_(segs),
        starts_(Starts(segs)),
        grid_(
            segs.size(), [&](std::size_t i) { return Rect{starts_.x[i], starts_.y[i], starts_.x[i], starts_.y[i]}; },
            [&](std::size_t i) { return starts_.x[i] != kNoValue; }),
        stops_(starts_.x) {}

  // Marks Deleted the segments from `from` on that the plain scan of s drops.
  void Drop(const TUnSegment& s, std::size_t from) {
    const double m = OnSegmentMargin(s);
    const Rect box{std::min(s.pOrg.x, s.pFin.x) - m, s.Ymin - m, std::max(s.pOrg.x, s.pFin.x) + m, s.Ymax + m};
    found_.clear();
    grid_.Visit(box, [&](std::size_t j) {
      if (j >= from && starts_.pente[j] == s.Pente && !segs_[j].Deleted) found_.push_back(j);
    });
    if (found_.empty()) return;
    const std::size_t stop = stops_.Find(from, s.pFin.x);
    for (const std::size_t j : found_) {
      TUnSegment& t = segs_[j];
      if (j < stop && YRangesOverlap(s, t) && geometry::SegOverlap(s, t)) {
        t.Deleted = true;
        stops_.Remove(j);
      }
    }
  }

 private:
  struct StartData {
    std::vector<double> x;  // none for a segment already deleted
    std::vector<double> y, pente;
  };
  static StartData Starts(std::span<const TUnSegment> segs) {
    StartData d;
    d.x.resize(segs.size());
    d.y.resize(segs.size());
    d.pente.resize(segs.size());
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const TUnSegment& s = segs[i];
      d.x[i] = s.Deleted ? kNoValue : s.pOrg.x;
      d.y[i] = s.pOrg.y;
      d.pente[i] = s.Pente;
    }
    return d;
  }

  std::span<TUnSegment> segs_;
  StartData starts_;
  CellLists grid_;
  FirstAboveTree stops_;
  std::vector<std::size_t> found_;
};

// Drops the segments marked Deleted, keeping the others in order.
void KeepUndeleted(TSegmentList& list) {
  auto items = list.Items();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].Deleted) continue;
    if (kept != i) items[kept] = items[i];
    ++kept;
  }
  while (static_cast<std::size_t>(list.Count()) > kept) list.Delete(list.Count() - 1);
}

// Crossing-number point-in-polygon with the edges bucketed by y, so that a
// point meets only the edges whose y range can hold it. Each edge's test is
// the one of PointInPolygon, written the same way, so the answer is the
// same bit for bit.
class PolygonBands {
 public:
  explicit PolygonBands(std::span<const TUnPoint3D> poly) {
    const std::size_t k = poly.size();
    for (std::size_t i = 1; i <= k; ++i) {
      const TUnPoint3D& prev = poly[i - 1];
      const TUnPoint3D& cur = poly[i % k];
      if (prev.y == cur.y) continue;  // never counts
      edges_.push_back({prev.x, prev.y, cur.x, cur.y});
    }
    if (edges_.empty()) return;
    double lo = 1e308, hi = -1e308;
    for (const Edge& e : edges_) {
      lo = std::min({lo, e.py, e.cy});
      hi = std::max({hi, e.py, e.cy});
    }
    y0_ = lo;
    std::size_t nb = std::min<std::size_t>(edges_.size(), 4096);
    for (;;) {
      bands_ = nb;
      h_ = (hi - lo) / static_cast<double>(nb);
      if (!(h_ > 0)) {
        bands_ = 1;
        h_ = 1;
      }
      std::size_t total = 0;
      for (const Edge& e : edges_) total += Band(std::max(e.py, e.cy)) - Band(std::min(e.py, e.cy)) + 1;
      if (total <= 16 * edges_.size() + 1024 || bands_ == 1) break;
      nb = std::max<std::size_t>(1, nb / 2);
    }
    start_.assign(bands_ + 1, 0);
    for (const Edge& e : edges_) {
      for (std::size_t b = Band(std::min(e.py, e.cy)); b <= Band(std::max(e.py, e.cy)); ++b) ++start_[b + 1];
    }
    for (std::size_t b = 0; b < bands_; ++b) start_[b + 1] += start_[b];
    entries_.resize(start_[bands_]);
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      const Edge& e = edges_[i];
      for (std::size_t b = Band(std::min(e.py, e.cy)); b <= Band(std::max(e.py, e.cy)); ++b) {
        entries_[fill[b]++] = static_cast<std::int32_t>(i);
      }
    }
  }

  bool Contains(double x, double y) const {
    if (edges_.empty()) return false;
    const std::size_t b = Band(y);
    std::size_t n = 0;
    for (std::size_t k = start_[b]; k < start_[b + 1]; ++k) {
      const Edge& e = edges_[static_cast<std::size_t>(entries_[k])];
      if (y > std::min(e.py, e.cy) && y <= std::max(e.py, e.cy) && x <= std::max(e.px, e.cx) && e.py != e.cy) {
        if (e.px == e.cx || x <= (y - e.py) * (e.cx - e.px) / (e.cy - e.py) + e.px) ++n;
      }
    }
    return n % 2 == 1;
  }

 private:
  struct Edge {
    double px, py, cx, cy;
  };
  std::size_t Band(double y) const {
    const double f = std::floor((y - y0_) / h_);
    if (!(f > 0)) return 0;
    if (f >= static_cast<double>(bands_ - 1)) return bands_ - 1;
    return static_cast<std::size_t>(f);
  }

  std::vector<Edge> edges_;
  std::vector<std::size_t> start_;
  std::vector<std::int32_t> entries_;
  std::size_t bands_ = 1;
  double y0_ = 0, h_ = 1;
};

// A piece of break line that leaves the outline and comes back in has both
// ends on the outline, where the crossing-number test may answer either
// way; kept, it would close a pocket outside the outline that nothing
// removes. Pieces no longer cross the outline once split, so their middle
// tells which side they are on.
bool KeepForOutline(const TUnSegment& s, const geometry::TUneBBox& box, const auto& inside) {
  if (!geometry::InBBox(box, s.pOrg) && !geometry::InBBox(box, s.pFin)) return false;
  if (s.IsContourSeg) return true;
  if (!inside(s.p1) && !inside(s.p2)) return false;
  return inside(geometry::MidPoint(s.pOrg, s.pFin));
}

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

// The passes of DecoupeSegments over a list sorted by CompareSegments,
// crossing for crossing as the plain passes find them, at a cost that
// follows the crossings rather than the passes times the list.
//
// Where the list puts a segment. Starts further apart in x than the sort's
// tolerance (1e-6) compare by x both ways, so every sort of the list
// orders them by x. Only within a group of starts chained by that
// tolerance can the order be anything else, and there it depends on the
// whole merge sort: but the merge sort, looked at on one group, merges the
// group's members exactly as they sit in its runs, so the group's order is
// that of the merge sort replayed on the group alone, each member at its
// place in the list. A segment's place in the list is then its group's
// place (the smallest start) and its rank in the group.
//
// What a segment can cross. The plain pass gives segment s the first later
// segment, in list order, that crosses it among those not consumed before
// the first one starting beyond s's end. Unless a group with starts on
// both sides of that end (or s's own group) is spread in x, these are the
// live segments after s starting no further than its end. Once s found no
// crossing there, it finds none among them in the later passes either:
// segments only leave. So s is looked at again only for the pieces cut
// since, when its group changes, and always when a spread group makes its
// reach depend on which segments are left. Both directions go through a
// grid of the segments' boxes.
class CrossingSplitter {
 public:
  CrossingSplitter(std::span<const TUnSegment> sorted, TPointList& points) : in_(sorted), points_(points) {}

  // False when the sorted list does not keep each group together (a sort
  // that does not do what CompareSegments asks); the plain passes then run.
  bool Prepare();
  void Run();
  TSegmentList Result(geometry::SegmentComparison ordering) const;

 private:
  // kCrowded: the grid held many segments in s's reach last time.
  enum : std::uint8_t { kDeleted = 1, kUsed = 2, kDirty = 4, kFragile = 8, kCrowded = 16 };
  // What the scans and the sorts read of a segment, in one cache line.
  struct alignas(64) Seg {
    double x0, y0, pente;  // pOrg.x, pOrg.y, Pente: what CompareSegments reads
    double x1, y1;         // pFin
    std::int32_t group;    // -1: alone in its group
    std::int32_t rank;     // in its group
    std::uint32_t stamp;
    std::uint8_t state;
    // Ymin and Ymax, to compare with (not to compute with: the sign of a
    // zero may differ).
    double ymin() const { return std::min(y0, y1); }
    double ymax() const { return std::max(y0, y1); }
  };
  struct Key {
    double x;
    std::int32_t id;
    bool operator<(const Key& o) const { return x < o.x || (x == o.x && id < o.id); }
  };
  struct Group {
    double minX, maxX;
    std::uint32_t first, count;  // members, in list order, in pool_
    bool flat;                   // one x for all starts
    bool steady;                 // sorting again keeps the order
    bool alive;
  };
  // A segment's place in the list, as a key to sort by.
  struct Place {
    double x;
    std::int32_t rank, id;
    bool operator<(const Place& o) const { return x < o.x || (x == o.x && rank < o.rank); }
  };
  struct News {
    Place s, q;  // q is a piece new to s
    bool operator<(const News& o) const { return s < o.s || (!(o.s < s) && q < o.q); }
  };
  using Placed = std::pair<std::int64_t, std::int32_t>;  // place in the list being sorted, segment
  struct SortRun {
    std::int64_t block;
    std::size_t begin, end;
  };

  static std::size_t LowerBound(const std::vector<Key>& keys, double x) {
    return static_cast<std::size_t>(
        std::lower_bound(keys.begin(), keys.end(), Key{x, std::numeric_limits<std::int32_t>::min()}) -
        keys.begin());
  }
  static std::size_t Ix(std::int32_t id) { return static_cast<std::size_t>(id); }
  // A piece is kept as its two ends: its record is what AddPiece made.
  struct Piece {
    TUnPoint3D p1, p2;
    bool contour;
  };
  const TUnSegment& Rec(std::int32_t id, TUnSegment& scratch) const {
    if (Ix(id) < in_.size()) return in_[Ix(id)];
    const Piece& p = pieces_[Ix(id) - in_.size()];
    scratch = TUnSegment();
    scratch.p1 = p.p1;
    scratch.p2 = p.p2;
    scratch.IsContourSeg = p.contour;
    geometry::InitSegment(scratch);
    return scratch;
  }
  static Seg MakeSeg(const TUnSegment& s, std::uint8_t state) {
    return {s.pOrg.x, s.pOrg.y, s.Pente, s.pFin.x, s.pFin.y, -1, 0, 0, state};
  }
  // CompareSegments(a, b) on the copies of what it reads.
  int Compare(std::int32_t a, std::int32_t b) const {
    const Seg& L = seg_[Ix(a)];
    const Seg& R = seg_[Ix(b)];
    if (R.x0 > L.x0) return -1;
    if (!EqualTol(L.x0, R.x0, 1e-6)) return 1;
    if (EqualTol(L.y0, R.y0, 1e-6)) {
      if (L.pente == R.pente) return 0;
      return R.pente > L.pente ? -1 : 1;
    }
    return R.y0 > L.y0 ? -1 : 1;
  }
  // Asks for what a scan of segment id reads first: its copy and its record.
  void Prefetch(std::int32_t id) const {
    __builtin_prefetch(&seg_[Ix(id)]);
    const char* rec = Ix(id) < in_.size() ? reinterpret_cast<const char*>(&in_[Ix(id)])
                                          : reinterpret_cast<const char*>(&pieces_[Ix(id) - in_.size()]);
    __builtin_prefetch(rec);
    __builtin_prefetch(rec + 64);
    __builtin_prefetch(rec + 128);
  }
  bool Active(std::int32_t id) const { return (seg_[Ix(id)].state & (kDeleted | kUsed)) == 0; }
  std::span<const std::int32_t> Members(const Group& g) const { return {pool_.data() + g.first, g.count}; }
  std::span<std::int32_t> Members(Group& g) { return {pool_.data() + g.first, g.count}; }
  double PlaceX(const Seg& s) const { return s.group < 0 ? s.x0 : groups_[Ix(s.group)].minX; }
  Place PlaceOf(std::int32_t id) const {
    const Seg& s = seg_[Ix(id)];
    return {PlaceX(s), s.rank, id};
  }

  std::int32_t FullScan(std::int32_t s);
  std::int32_t PartialScan(std::int32_t s, std::size_t begin, std::size_t end);
  std::int32_t FirstBeyond(std::int32_t g, std::int32_t from, double end) const;
  // SegIntersect(s, t), from s's record and t's ends in plan (the crossing
  // takes nothing else of t).
  static bool Crosses(const TUnSegment& s, double x0, double y0, double x1, double y1, TUnPoint3D& x) {
    const TUnPoint3D org{x0, y0, 0, 0, 0}, fin{x1, y1, 0, 0, 0};
    return !SameXY(s.pFin, org, 1e-6) && geometry::SegmentsIntersect(s.pOrg, s.pFin, org, fin, x);
  }
  static bool Crosses(const TUnSegment& s, const Seg& t, TUnPoint3D& x) { return Crosses(s, t.x0, t.y0, t.x1, t.y1, x); }
  std::int32_t ScanInOrder(std::int32_t s, const TUnSegment& rs);
  void Cut(std::int32_t s, std::int32_t t);
  void MarkUsedBefore(std::int32_t first);
  void Integrate();
  // `pieces`: how many pieces lie before position a in `merged`.
  void Regroup(const std::vector<Key>& merged, std::size_t a, std::size_t b, std::size_t nOld, std::size_t pieces);
  void Resort(std::int32_t g, const std::vector<Key>& merged, const std::vector<std::size_t>& piecePos);
  std::int32_t NewGroup(std::span<const std::int32_t> members, double minX, double maxX);
  bool Steady(std::span<const std::int32_t> members) const;
  void ReplaySort(std::vector<Placed>& items, std::vector<std::int32_t>& out);
  void MarkDirty(std::int32_t id);
  void RefreshFragile();
  bool Straddles(double x) const;

  SegmentGrid::Entry GridEntry(std::int32_t id) const {
    const Seg& s = seg_[Ix(id)];
    return {s.x0, s.y0, s.x1, s.y1, id, -1};
  }
  void GridBuild();
  std::uint32_t NextStamp();

  std::span<const TUnSegment> in_;     // the sorted list: segments 0 .. n-1
  std::vector<Piece> pieces_;          // the pieces cut, in order: segments n ..
  std::vector<TUnSegment> cut_;
  std::vector<Seg> seg_;
  std::vector<Group> groups_;
  std::vector<std::int32_t> pool_;
  std::vector<std::int32_t> unsteady_;             // groups sorted again every pass
  std::vector<std::int32_t> spreadGroups_;         // the groups that are not flat
  std::vector<std::pair<double, double>> spread_;  // their x ranges
  bool spreadChanged_ = false;
  std::vector<Key> byX_;  // every segment, by start x
  std::size_t frontier_ = 0;  // before it in byX_ only `early_` can be live
  std::vector<std::int32_t> early_;
  std::vector<std::int32_t> dirty_, fragile_;
  std::vector<News> news_;
  SegmentGrid grid_;
  std::size_t gridLive_ = 0;  // live segments at the last rebuild
  std::uint32_t stampNow_ = 0;
  std::vector<Place> cand_, work_;
  std::vector<TUnPoint3D> hits_;
  std::size_t gone_ = 0;  // segments consumed or done since the last rebuild
  std::vector<Placed> placed_;
  std::vector<std::int32_t> order_, bufA_, bufB_;
  std::vector<SortRun> runs_, next_;
  std::vector<Key> fresh_, merged_;
  std::vector<std::size_t> piecePos_;
  TUnPoint3D hit_;
  TPointList& points_;
};

std::uint32_t CrossingSplitter::NextStamp() {
  if (++stampNow_ == 0) {
    for (Seg& s : seg_) s.stamp = 0;
    stampNow_ = 1;
  }
  return stampNow_;
}

// The live segments, laid out again.
void CrossingSplitter::GridBuild() {
  const auto live = [this](std::size_t i) { return (seg_[i].state & (kDeleted | kUsed)) == 0; };
  const auto entry = [this](std::size_t i) { return GridEntry(static_cast<std::int32_t>(i)); };
  std::size_t count = 0;
  double xmin = 1e308, ymin = 1e308, xmax = -1e308, ymax = -1e308;
  for (std::size_t i = 0; i < seg_.size(); ++i) {
    if (!live(i)) continue;
    ++count;
    xmin = std::min(xmin, seg_[i].x0);
    xmax = std::max(xmax, seg_[i].x1);
    ymin = std::min(ymin, seg_[i].ymin());
    ymax = std::max(ymax, seg_[i].ymax());
  }
  if (count == 0) return;
  // The frame is set once: the pieces lie within the segments they cut.
  if (gridLive_ == 0) grid_.SetFrame(GridFrame(xmin, ymin, xmax, ymax, count));
  gridLive_ = count;
  gone_ = 0;
  grid_.Rebuild(seg_.size(), live, entry);
}

bool CrossingSplitter::Prepare() {
  const std::size_t n = in_.size();
  // Room for the pieces of a usual amount of crossings, so that the lists
  // grow in place.
  seg_.reserve(2 * n + n / 2);
  pieces_.reserve(n + n / 2);
  groups_.reserve(n);
  pool_.reserve(2 * n);
  byX_.reserve(2 * n + n / 2);
  merged_.reserve(2 * n + n / 2);
  seg_.resize(n);
  byX_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TUnSegment& s = in_[i];
    seg_[i] = MakeSeg(s, s.Deleted ? kDeleted : s.Used ? kUsed : kDirty);
    byX_[i] = {s.pOrg.x, static_cast<std::int32_t>(i)};
  }
  // The list is sorted but for the order inside groups: insertion sort,
  // unless that turns out to move a lot.
  std::size_t moves = 0;
  for (std::size_t i = 1; i < n && moves <= 16 * n; ++i) {
    const Key k = byX_[i];
    std::size_t j = i;
    for (; j > 0 && k < byX_[j - 1]; --j, ++moves) byX_[j] = byX_[j - 1];
    byX_[j] = k;
  }
  if (moves > 16 * n) std::sort(byX_.begin(), byX_.end());

  // Each group must lie in one stretch of the list, groups in x order.
  std::vector<std::int32_t> members;
  std::size_t lastStart = 0;
  for (std::size_t a = 0, b = 0; a < n; a = b + 1) {
    b = a;
    while (b + 1 < n && EqualTol(byX_[b].x, byX_[b + 1].x, 1e-6)) ++b;
    members.clear();
    for (std::size_t k = a; k <= b; ++k) members.push_back(byX_[k].id);
    std::sort(members.begin(), members.end());
    if (Ix(members.front()) != lastStart || Ix(members.back()) - Ix(members.front()) != b - a) return false;
    lastStart = Ix(members.back()) + 1;
    if (b > a) NewGroup(members, byX_[a].x, byX_[b].x);
  }
  GridBuild();
  RefreshFragile();
  return true;
}

std::int32_t CrossingSplitter::NewGroup(std::span<const std::int32_t> members, double minX, double maxX) {
  const auto g = static_cast<std::int32_t>(groups_.size());
  const auto first = static_cast<std::uint32_t>(pool_.size());
  for (std::size_t r = 0; r < members.size(); ++r) {
    seg_[Ix(members[r])].group = g;
    seg_[Ix(members[r])].rank = static_cast<std::int32_t>(r);
    pool_.push_back(members[r]);
  }
  Group group{minX, maxX, first, static_cast<std::uint32_t>(members.size()), minX == maxX, false, true};
  group.steady = Steady(Members(group));
  if (!group.flat) {
    spreadChanged_ = true;
    spreadGroups_.push_back(g);
  }
  if (!group.steady) unsteady_.push_back(g);
  groups_.push_back(group);
  return g;
}

// No member would be taken before an earlier one by any merge: sorting
// leaves the order as it is. Large groups are simply sorted again.
bool CrossingSplitter::Steady(std::span<const std::int32_t> members) const {
  if (members.size() > 48) return false;
  for (std::size_t j = 1; j < members.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      if (Compare(members[j], members[i]) == -1) return false;
    }
  }
  return true;
}

// StableSortSegments on the whole list, seen on one group: at each width
// it merges the runs of the aligned blocks pairwise, so the group's
// members merge as they fall in those blocks.
void CrossingSplitter::ReplaySort(std::vector<Placed>& items, std::vector<std::int32_t>& out) {
  std::sort(items.begin(), items.end());
  const std::size_t m = items.size();
  out.resize(m);
  if (m == 2) {
    // They meet in one merge, the later one on the right.
    const bool swap = Compare(items[1].second, items[0].second) == -1;
    out[0] = items[swap ? 1 : 0].second;
    out[1] = items[swap ? 0 : 1].second;
    return;
  }
  std::vector<std::int32_t>& a = bufA_;
  std::vector<std::int32_t>& b = bufB_;
  a.resize(m);
  b.resize(m);
  runs_.resize(m);
  for (std::size_t k = 0; k < m; ++k) {
    a[k] = items[k].second;
    runs_[k] = {items[k].first, k, k + 1};
  }
  // Runs sit in blocks of the width being merged; two neighbouring runs
  // merge at the width where their blocks become siblings. Widths where
  // nothing merges are passed over.
  while (runs_.size() > 1) {
    int shift = 64;
    for (std::size_t r = 0; r + 1 < runs_.size(); ++r) {
      shift = std::min(shift, static_cast<int>(std::bit_width(static_cast<std::uint64_t>(runs_[r].block ^ runs_[r + 1].block))) - 1);
    }
    for (SortRun& r : runs_) r.block >>= shift;
    next_.clear();
    for (std::size_t r = 0; r < runs_.size();) {
      const SortRun x = runs_[r];
      if (r + 1 < runs_.size() && (x.block & 1) == 0 && runs_[r + 1].block == x.block + 1) {
        const SortRun y = runs_[r + 1];
        std::size_t i = x.begin, j = y.begin, k = x.begin;
        while (i < x.end && j < y.end) {
          if (Compare(a[j], a[i]) == -1) {
            b[k++] = a[j++];
          } else {
            b[k++] = a[i++];
          }
        }
        while (i < x.end) b[k++] = a[i++];
        while (j < y.end) b[k++] = a[j++];
        std::copy(b.begin() + static_cast<std::ptrdiff_t>(x.begin), b.begin() + static_cast<std::ptrdiff_t>(y.end),
                  a.begin() + static_cast<std::ptrdiff_t>(x.begin));
        next_.push_back({x.block / 2, x.begin, y.end});
        r += 2;
      } else {
        next_.push_back({x.block / 2, x.begin, x.end});
        ++r;
      }
    }
    runs_.swap(next_);
  }
  std::copy(a.begin(), a.end(), out.begin());
}

void CrossingSplitter::MarkDirty(std::int32_t id) {
  Seg& s = seg_[Ix(id)];
  if ((s.state & (kDeleted | kUsed | kDirty)) != 0) return;
  s.state |= kDirty;
  dirty_.push_back(id);
}

bool CrossingSplitter::Straddles(double x) const {
  const auto it =
      std::upper_bound(spread_.begin(), spread_.end(), std::make_pair(x, std::numeric_limits<double>::infinity()));
  return it != spread_.begin() && x <= std::prev(it)->second;
}

// Fragile segments are scanned whole in every pass: members of a spread
// group, and segments whose end lies within one. Those ends are found in
// the grid's columns over the groups (the pieces not yet in the grid are
// the caller's).
void CrossingSplitter::RefreshFragile() {
  spreadChanged_ = false;
  for (const std::int32_t id : fragile_) seg_[Ix(id)].state &= static_cast<std::uint8_t>(~kFragile);
  fragile_.clear();
  spread_.clear();
  std::size_t kept = 0;
  for (const std::int32_t g : spreadGroups_) {
    if (!groups_[Ix(g)].alive) continue;
    spreadGroups_[kept++] = g;
    spread_.emplace_back(groups_[Ix(g)].minX, groups_[Ix(g)].maxX);
  }
  spreadGroups_.resize(kept);
  std::sort(spread_.begin(), spread_.end());
  const auto mark = [this](std::int32_t id) {
    Seg& s = seg_[Ix(id)];
    if ((s.state & (kDeleted | kUsed | kFragile)) != 0) return;
    s.state |= kFragile;
    fragile_.push_back(id);
  };
  for (const std::int32_t g : spreadGroups_) {
    for (const std::int32_t m : Members(groups_[Ix(g)])) mark(m);
  }
  if (spread_.size() <= 64) {
    for (const auto& [lo, hi] : spread_) {
      grid_.Visit(lo, -1e308, hi, 1e308, [&](const SegmentGrid::Entry& e) {
        if (e.x1 >= lo && e.x1 <= hi) mark(e.id);
        return true;
      });
    }
  } else {
    for (std::size_t i = 0; i < seg_.size(); ++i) {
      if (Straddles(seg_[i].x1)) mark(static_cast<std::int32_t>(i));
    }
  }
}

void CrossingSplitter::Run() {
  bool firstPass = true;
  for (;;) {
    work_.clear();
    if (firstPass) {
      // The list order itself: every segment is scanned.
      for (std::size_t i = 0; i < seg_.size(); ++i) {
        if ((seg_[i].state & (kDeleted | kUsed)) == 0) work_.push_back(PlaceOf(static_cast<std::int32_t>(i)));
      }
      firstPass = false;
    } else {
      for (const std::int32_t id : dirty_) {
        if (Active(id)) work_.push_back(PlaceOf(id));
      }
      for (const std::int32_t id : fragile_) {
        if (Active(id)) work_.push_back(PlaceOf(id));
      }
      for (const News& sq : news_) work_.push_back(sq.s);
      std::sort(work_.begin(), work_.end());
      work_.erase(std::unique(work_.begin(), work_.end(), [](const Place& a, const Place& b) { return a.id == b.id; }),
                  work_.end());
      std::sort(news_.begin(), news_.end());
    }
    dirty_.clear();
    std::int32_t firstCut = -1;
    std::size_t n = 0;
    for (std::size_t k = 0; k < work_.size(); ++k) {
      // After the first pass the segments come in list order, scattered
      // over the storage: their records are fetched a few turns ahead.
      if (k + 8 < work_.size()) Prefetch(work_[k + 8].id);
      const std::int32_t s = work_[k].id;
      const std::size_t begin = n;
      while (n < news_.size() && news_[n].s.id == s) ++n;
      if (!Active(s)) continue;
      const std::int32_t t = (seg_[Ix(s)].state & (kDirty | kFragile)) != 0 ? FullScan(s) : PartialScan(s, begin, n);
      if (t >= 0) {
        Cut(s, t);
        if (firstCut < 0) firstCut = s;
      } else {
        seg_[Ix(s)].state &= static_cast<std::uint8_t>(~kDirty);
      }
    }
    news_.clear();
    if (firstCut < 0) break;
    MarkUsedBefore(firstCut);
    Integrate();
  }
}

std::int32_t CrossingSplitter::FullScan(std::int32_t s) {
  const Seg bs = seg_[Ix(s)];
  const double end = bs.x1;
  TUnSegment scratch;
  const TUnSegment& rs = Rec(s, scratch);
  // Where segments crowd (lines through one point), the scan in list order,
  // which stops at the first crossing, does less.
  if ((bs.state & kCrowded) != 0) return ScanInOrder(s, rs);
  // The crossings of s with the segments whose box meets its reach (those
  // after s that start no further than its end and meet its y range), then
  // the first of them in list order that is live and after s.
  constexpr std::size_t kCrowd = 48;
  const Place ps = PlaceOf(s);
  const double ymin = bs.ymin(), ymax = bs.ymax();
  const std::uint32_t stamp = NextStamp();
  std::size_t near = 0;
  cand_.clear();
  hits_.clear();
  const bool sparse = grid_.Visit(ps.x, ymin, end, ymax, [&](const SegmentGrid::Entry& e) {
    if (e.x0 > end || e.x0 < ps.x || e.Ymax() < ymin || e.Ymin() > ymax || e.id == s) return true;
    TUnPoint3D x;
    if (Crosses(rs, e.x0, e.y0, e.x1, e.y1, x)) {
      Seg& bt = seg_[Ix(e.id)];
      if ((bt.state & (kDeleted | kUsed)) == 0 && bt.stamp != stamp) {
        bt.stamp = stamp;
        const Place pt{PlaceX(bt), bt.rank, e.id};
        if (ps < pt) {
          cand_.push_back(pt);
          hits_.push_back(x);
        }
      }
    }
    return ++near <= kCrowd;
  });
  if (!sparse) {
    seg_[Ix(s)].state |= kCrowded;
    return ScanInOrder(s, rs);
  }
  if (cand_.empty()) return -1;
  std::size_t first = 0;
  for (std::size_t k = 1; k < cand_.size(); ++k) {
    if (cand_[k] < cand_[first]) first = k;
  }
  // The plain scan stops at the first live segment after s that starts
  // beyond s's end: only within a spread group can that come before one
  // that starts no further.
  const std::int32_t t = cand_[first].id;
  const Seg& st = seg_[Ix(t)];
  if (bs.group >= 0 && !groups_[Ix(bs.group)].flat) {
    const std::int32_t stop = FirstBeyond(bs.group, bs.rank + 1, end);
    if (st.group == bs.group ? stop < st.rank : Ix(stop) < groups_[Ix(bs.group)].count) return -1;
  }
  if (st.group >= 0 && st.group != bs.group && !groups_[Ix(st.group)].flat && groups_[Ix(st.group)].maxX > end &&
      FirstBeyond(st.group, 0, end) < st.rank) {
    return -1;
  }
  hit_ = hits_[first];
  return t;
}

// The plain scan itself: the list in order from s, through whole groups
// in their order, passing over what is no longer live, up to the first
// live segment that starts beyond s's end.
std::int32_t CrossingSplitter::ScanInOrder(std::int32_t s, const TUnSegment& rs) {
  const Seg& bs = seg_[Ix(s)];
  const double end = bs.x1;
  // Whether the scan goes on past t; `hit` when t crosses s.
  bool hit = false;
  const auto visit = [&](std::int32_t t) {
    const Seg& st = seg_[Ix(t)];
    if ((st.state & (kDeleted | kUsed)) != 0) return true;
    if (st.x0 > end) return false;
    if (st.ymax() < bs.ymin() || st.ymin() > bs.ymax()) return true;
    hit = Crosses(rs, st, hit_);
    return !hit;
  };
  std::size_t k;
  if (bs.group >= 0) {
    const Group& g = groups_[Ix(bs.group)];
    const auto m = Members(g);
    for (std::size_t r = Ix(bs.rank) + 1; r < m.size(); ++r) {
      if (!visit(m[r])) return hit ? m[r] : -1;
    }
    k = LowerBound(byX_, g.minX) + g.count;
  } else {
    k = static_cast<std::size_t>(std::lower_bound(byX_.begin(), byX_.end(), Key{bs.x0, s}) - byX_.begin()) + 1;
  }
  while (k < byX_.size()) {
    const std::int32_t t = byX_[k].id;
    const std::int32_t gt = seg_[Ix(t)].group;
    if (gt < 0) {
      if (!visit(t)) return hit ? t : -1;
      ++k;
      continue;
    }
    for (const std::int32_t m : Members(groups_[Ix(gt)])) {
      if (!visit(m)) return hit ? m : -1;
    }
    k += groups_[Ix(gt)].count;
  }
  return -1;
}

// The first member of a spread group, in list order and from rank
// `from` on, that is live and starts beyond `end`; the group's size when
// none is.
std::int32_t CrossingSplitter::FirstBeyond(std::int32_t g, std::int32_t from, double end) const {
  const auto m = Members(groups_[Ix(g)]);
  for (std::size_t r = Ix(from); r < m.size(); ++r) {
    if (Active(m[r]) && seg_[Ix(m[r])].x0 > end) return static_cast<std::int32_t>(r);
  }
  return static_cast<std::int32_t>(m.size());
}

// s crossed nothing it had met: only the pieces new to it can cross it.
std::int32_t CrossingSplitter::PartialScan(std::int32_t s, std::size_t begin, std::size_t end) {
  TUnSegment scratchS, scratchQ;
  const TUnSegment& rs = Rec(s, scratchS);
  for (std::size_t k = begin; k < end; ++k) {
    const std::int32_t q = news_[k].q.id;
    if (Active(q) && geometry::SegIntersect(rs, Rec(q, scratchQ), hit_)) return q;
  }
  return -1;
}

void CrossingSplitter::Cut(std::int32_t s, std::int32_t t) {
  const TUnPoint3D p = hit_;
  cut_.clear();
  TUnSegment scratchS, scratchT;
  AddCrossingPieces(cut_, Rec(s, scratchS), Rec(t, scratchT), p);
  for (const TUnSegment& q : cut_) {
    dirty_.push_back(static_cast<std::int32_t>(seg_.size()));
    seg_.push_back(MakeSeg(q, kDirty));
    pieces_.push_back({q.p1, q.p2, q.IsContourSeg});
  }
  seg_[Ix(s)].state |= kDeleted;
  seg_[Ix(t)].state |= kDeleted;
  gone_ += 2;
  points_.AddPoint(p);
}

// The pass marks Used every live segment it went through before its first
// crossing.
void CrossingSplitter::MarkUsedBefore(std::int32_t first) {
  const Place pf = PlaceOf(first);
  const std::size_t start = LowerBound(byX_, pf.x);
  for (; frontier_ < start; ++frontier_) {
    Seg& s = seg_[Ix(byX_[frontier_].id)];
    if ((s.state & (kDeleted | kUsed)) == 0) {
      s.state |= kUsed;
      ++gone_;
    }
  }
  std::size_t kept = 0;
  for (const std::int32_t id : early_) {
    if (Active(id) && PlaceOf(id) < pf) seg_[Ix(id)].state |= kUsed;
    if (Active(id)) early_[kept++] = id;
  }
  early_.resize(kept);
  const Seg& sf = seg_[Ix(first)];
  if (sf.group >= 0) {
    const auto m = Members(groups_[Ix(sf.group)]);
    for (std::size_t r = 0; r < Ix(sf.rank); ++r) {
      if (Active(m[r])) seg_[Ix(m[r])].state |= kUsed;
    }
  }
}

// The pieces of a pass join the list: they go to its end and the whole
// list is sorted again, which changes the order only within the groups
// that the pieces join and those that do not keep their order by
// themselves.
void CrossingSplitter::Integrate() {
  const std::size_t nOld = byX_.size();
  const std::size_t total = seg_.size();
  const std::size_t np = total - nOld;
  std::vector<Key>& fresh = fresh_;
  std::vector<Key>& merged = merged_;
  std::vector<std::size_t>& piecePos = piecePos_;
  fresh.resize(np);
  for (std::size_t k = 0; k < np; ++k) fresh[k] = {seg_[nOld + k].x0, static_cast<std::int32_t>(nOld + k)};
  std::sort(fresh.begin(), fresh.end());
  merged.resize(total);
  piecePos.resize(np);
  // Each piece goes before the first old key above it: a merge when the
  // pieces are many, else copies of the stretches between them.
  if (np * 16 < nOld) {
    std::size_t from = 0, k = 0;
    for (std::size_t j = 0; j < np; ++j) {
      const auto at = static_cast<std::size_t>(
          std::lower_bound(byX_.begin() + static_cast<std::ptrdiff_t>(from), byX_.end(), fresh[j]) - byX_.begin());
      k = static_cast<std::size_t>(std::copy(byX_.begin() + static_cast<std::ptrdiff_t>(from),
                                             byX_.begin() + static_cast<std::ptrdiff_t>(at),
                                             merged.begin() + static_cast<std::ptrdiff_t>(k)) -
                                   merged.begin());
      piecePos[j] = k;
      merged[k++] = fresh[j];
      from = at;
    }
    std::copy(byX_.begin() + static_cast<std::ptrdiff_t>(from), byX_.end(), merged.begin() + static_cast<std::ptrdiff_t>(k));
  } else {
    for (std::size_t i = 0, j = 0, k = 0; k < total; ++k) {
      if (j < np && (i == nOld || fresh[j] < byX_[i])) {
        piecePos[j] = k;
        merged[k] = fresh[j++];
      } else {
        merged[k] = byX_[i++];
      }
    }
  }
  // The frontier moves with the old key it stood at, or stays past the
  // last one.
  std::size_t before = 0;
  for (std::size_t j = 0; j < np; ++j) {
    const std::size_t oldBefore = piecePos[j] - j;
    if (frontier_ < nOld ? oldBefore <= frontier_ : oldBefore < nOld) ++before;
  }
  frontier_ = std::min(frontier_, nOld) + before;
  for (std::size_t j = 0; j < np; ++j) {
    if (piecePos[j] < frontier_) early_.push_back(fresh[j].id);
  }

  const std::size_t groupsBefore = groups_.size();
  for (std::size_t j = 0, covered = 0; j < np; ++j) {
    const std::size_t k = piecePos[j];
    if (k < covered) continue;
    std::size_t a = k, b = k;
    while (a > 0 && EqualTol(merged[a - 1].x, merged[a].x, 1e-6)) --a;
    while (b + 1 < total && EqualTol(merged[b].x, merged[b + 1].x, 1e-6)) ++b;
    covered = b + 1;
    // No piece before this one lies in [a, b]: it would have covered it.
    if (b > a) Regroup(merged, a, b, nOld, j);
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < unsteady_.size(); ++k) {
    const std::int32_t g = unsteady_[k];
    if (!groups_[Ix(g)].alive) continue;
    if (Ix(g) < groupsBefore) Resort(g, merged, piecePos);
    if (!groups_[Ix(g)].steady) unsteady_[kept++] = g;
  }
  unsteady_.resize(kept);
  byX_.swap(merged);

  if (spreadChanged_) RefreshFragile();
  for (std::size_t i = nOld; i < total; ++i) {
    Seg& q = seg_[i];
    if ((q.state & kFragile) == 0 && Straddles(q.x1)) {
      q.state |= kFragile;
      fragile_.push_back(static_cast<std::int32_t>(i));
    }
  }

  // Which live segments each piece is new to: those before it whose box
  // holds its start in x and meets its y range.
  // Laid out again once a quarter of it is new or gone.
  if (grid_.Added() + np + gone_ > gridLive_ / 4) {
    GridBuild();
  } else {
    for (std::size_t i = nOld; i < total; ++i) grid_.Add(GridEntry(static_cast<std::int32_t>(i)));
  }
  for (std::size_t i = nOld; i < total; ++i) {
    const auto q = static_cast<std::int32_t>(i);
    const Seg bq = seg_[i];
    const Place pq = PlaceOf(q);
    const std::uint32_t stamp = NextStamp();
    // A segment before q in the list starts no later than q, unless it is
    // in q's group: then it was marked dirty above.
    const double ymin = bq.ymin(), ymax = bq.ymax();
    grid_.Visit(bq.x0, ymin, bq.x0, ymax, [&](const SegmentGrid::Entry& e) {
      if (e.x0 > bq.x0 || bq.x0 > e.x1 || e.Ymax() < ymin || e.Ymin() > ymax) return true;
      Seg& b = seg_[Ix(e.id)];
      if ((b.state & (kDeleted | kUsed | kDirty | kFragile)) != 0 || b.stamp == stamp) return true;
      b.stamp = stamp;
      const Place ps{PlaceX(b), b.rank, e.id};
      if (ps < pq) news_.push_back({ps, pq});
      return true;
    });
  }
}

// A group that pieces join: its members, old and new, at their places in
// the list being sorted (the old list, then the pieces in the order they
// were cut), merged as the sort merges them.
void CrossingSplitter::Regroup(const std::vector<Key>& merged, std::size_t a, std::size_t b, std::size_t nOld,
                               std::size_t pieces) {
  placed_.clear();
  std::pair<std::int32_t, std::int64_t> lastGroup{-1, 0};  // an old group and its first place
  for (std::size_t k = a; k <= b; ++k) {
    const std::int32_t id = merged[k].id;
    if (Ix(id) >= nOld) {
      placed_.emplace_back(id, id);
      ++pieces;
      continue;
    }
    const auto place = static_cast<std::int64_t>(k - pieces);
    const Seg& s = seg_[Ix(id)];
    if (s.group < 0) {
      placed_.emplace_back(place, id);
      continue;
    }
    // An old group's members all lie in this stretch, first the one at
    // the group's first place.
    if (s.group != lastGroup.first) {
      lastGroup = {s.group, place};
      Group& g = groups_[Ix(s.group)];
      if (!g.flat) spreadChanged_ = true;
      g.alive = false;
    }
    placed_.emplace_back(lastGroup.second + s.rank, id);
  }
  ReplaySort(placed_, order_);
  const std::int32_t g = NewGroup(order_, merged[a].x, merged[b].x);
  for (const std::int32_t m : Members(groups_[Ix(g)])) MarkDirty(m);
}

// A group no piece joined, sorted again in place.
void CrossingSplitter::Resort(std::int32_t g, const std::vector<Key>& merged, const std::vector<std::size_t>& piecePos) {
  const std::size_t at = LowerBound(merged, groups_[Ix(g)].minX);
  const auto first = static_cast<std::int64_t>(
      at - static_cast<std::size_t>(std::lower_bound(piecePos.begin(), piecePos.end(), at) - piecePos.begin()));
  placed_.clear();
  const auto members = Members(groups_[Ix(g)]);
  for (std::size_t r = 0; r < members.size(); ++r) placed_.emplace_back(first + static_cast<std::int64_t>(r), members[r]);
  ReplaySort(placed_, order_);
  if (!std::equal(order_.begin(), order_.end(), members.begin())) {
    std::copy(order_.begin(), order_.end(), members.begin());
    for (std::size_t r = 0; r < members.size(); ++r) {
      seg_[Ix(members[r])].rank = static_cast<std::int32_t>(r);
      MarkDirty(members[r]);
    }
  }
  groups_[Ix(g)].steady = Steady(members);
}

TSegmentList CrossingSplitter::Result(geometry::SegmentComparison ordering) const {
  // The kept segments in list order first, then their records: the list
  // order jumps between the pieces of different passes, so the records are
  // fetched a little ahead of their turn.
  std::vector<std::int32_t> order;
  order.reserve(seg_.size());
  constexpr std::size_t kAhead = 16;
  std::int32_t last = -1;
  for (std::size_t k = 0; k < byX_.size(); ++k) {
    if (k + kAhead < byX_.size()) __builtin_prefetch(&seg_[Ix(byX_[k + kAhead].id)]);
    const std::int32_t id = byX_[k].id;
    const std::int32_t g = seg_[Ix(id)].group;
    if (g < 0) {
      if ((seg_[Ix(id)].state & kDeleted) == 0) order.push_back(id);
    } else if (g != last) {
      last = g;
      for (const std::int32_t m : Members(groups_[Ix(g)])) {
        if ((seg_[Ix(m)].state & kDeleted) == 0) order.push_back(m);
      }
    }
  }
  TSegmentList result(ordering);
  result.Reserve(order.size());
  // The last pass found no crossing, so it marked Used every segment left.
  TUnSegment scratch;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k + kAhead < order.size()) Prefetch(order[k + kAhead]);
    result.Add(Rec(order[k], scratch));
    result[result.Count() - 1].Used = true;
  }
  return result;
}

// The passes of DecoupeSegments as first written: every segment against
// the later ones, every pass, the whole list sorted again after each.
TSegmentList PlainPasses(std::vector<TUnSegment> S, bool startIndexSkips, TPointList& points,
                         geometry::SegmentComparison ordering) {
  std::ptrdiff_t start = -1;
  for (;;) {
    if (startIndexSkips) {
      ++start;
    } else {
      start = 0;
    }
    const std::size_t n = S.size();
    bool found = false;
    for (std::size_t i = static_cast<std::size_t>(start); i < n; ++i) {
      if (S[i].Used || S[i].Deleted) continue;
      for (std::size_t j = i + 1; j < n; ++j) {
        if (S[j].Used || S[j].Deleted) continue;
        if (S[j].pOrg.x > S[i].pFin.x) break;
        if (!YRangesOverlap(S[i], S[j])) continue;
        TUnPoint3D p;
        if (geometry::SegIntersect(S[i], S[j], p)) {
          const TUnSegment s = S[i], t = S[j];
          AddCrossingPieces(S, s, t, p);
          S[i].Deleted = true;
          S[j].Deleted = true;
          points.AddPoint(p);
          found = true;
          break;
        }
      }
      if (!found) S[i].Used = true;
    }
    if (!found) break;
    StableSortSegments(S);
  }
  TSegmentList result(ordering);
  for (const TUnSegment& s : S) {
    if (!s.Deleted) result.Add(s);
  }
  return result;
}

}  // namespace

// --- Line work --------------------------------------------------------------

void AddLineSegments(const TPointList& vertices, bool isContour, TSegmentList& into) {
  for (std::int32_t i = 0; i + 1 < vertices.Count(); ++i) {
    TUnSegment s;
    s.p1 = vertices[i];
    s.p2 = vertices[i + 1];
    s.IsContourSeg = isContour;
    geometry::InitSegment(s);
    into.Add(s);
  }
}

bool PointInsideSegment(const TUnPoint3D& p, const TUnSegment& s) {
  if (p.y < s.Ymin || p.y > s.Ymax) return false;
  if (SameXY(p, s.p1, 1e-6) || SameXY(p, s.p2, 1e-6)) return false;
  const TUnPoint3D& o = s.pOrg;
  const TUnPoint3D& f = s.pFin;
  if (std::abs((p.x - o.x) * (f.y - o.y) - (f.x - o.x) * (p.y - o.y)) > 1e-6) return false;
  const bool betweenX = p.x > o.x && p.x < f.x;
  const bool betweenY = p.y > s.Ymin && p.y < s.Ymax;
  return betweenX || betweenY;
}

bool ContourSeCroise(const TSegmentList& segContour) {
  const auto segs = segContour.Items();
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const TUnSegment& s = segs[i];
    for (std::size_t j = i + 1; j < segs.size(); ++j) {
      const TUnSegment& t = segs[j];
      if (t.pOrg.x > s.pFin.x) break;
      TUnPoint3D x;
      if (geometry::SegOverlap(s, t) || geometry::SegIntersect(s, t, x)) return true;
    }
  }
  return false;
}

void SuppDoublonsRuptures(TSegmentList& ruptures) {
  auto segs = ruptures.Items();
  OverlapScan scan(segs);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (!segs[i].Deleted) scan.Drop(segs[i], i + 1);
  }
  KeepUndeleted(ruptures);
}

void SuppRupturesSurContour(TSegmentList& ruptures, const TSegmentList& segContour) {
  OverlapScan scan(ruptures.Items());
  for (const TUnSegment& o : segContour.Items()) scan.Drop(o, 0);
  KeepUndeleted(ruptures);
}

void StableSortSegments(std::vector<TUnSegment>& segs) {
  const std::size_t n = segs.size();
  if (n < 2) return;
  std::vector<TUnSegment> buffer(n);
  TUnSegment* from = segs.data();
  TUnSegment* to = buffer.data();
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      MergeRuns(from + lo, mid - lo, from + mid, hi - mid, to + lo);
    }
    std::swap(from, to);
  }
  if (from != segs.data()) std::copy(from, from + n, segs.data());
}

TSegmentList DecoupeSegments(TSegmentList& ruptures, const TSegmentList* segContour, TPointList& points) {
  if (segContour) {
    ruptures.Reserve(static_cast<std::size_t>(ruptures.Count()) + static_cast<std::size_t>(segContour->Count()));
    for (const TUnSegment& s : segContour->Items()) ruptures.Add(s);
  }
  ruptures.SortByXY();
  CrossingSplitter splitter(ruptures.Items(), points);
  if (!splitter.Prepare()) {
    return PlainPasses({ruptures.Items().begin(), ruptures.Items().end()}, false, points, ruptures.Ordering());
  }
  splitter.Run();
  return splitter.Result(ruptures.Ordering());
}

void FiltreSegmentsContour(TSegmentList& segs, const TUnePolyligne& contour) {
  const auto poly = contour.Points.Points();
  const geometry::TUneBBox box = geometry::BBoxOfPoints(poly);
  const PolygonBands bands(poly);
  const auto inside = [&bands](const TUnPoint3D& p) { return bands.Contains(p.x, p.y); };
  auto items = segs.Items();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!KeepForOutline(items[i], box, inside)) continue;
    if (kept != i) items[kept] = items[i];
    ++kept;
  }
  while (static_cast<std::size_t>(segs.Count()) > kept) segs.Delete(segs.Count() - 1);
}

void SuppPointsSurSegments(TPointList& points, const TSegmentList& segs) {
  const auto list = segs.Items();
  // The scan from the first segment tests, for a point P, the segments
  // before the first one that starts right of P whose x range holds P: the
  // others it passes over or never reaches. Those are found through a grid
  // of the segments' boxes (P then lies in their box); a segment comes
  // before that first start when the running maximum of the starts up to
  // it has not passed P.
  struct Reach {
    double startMax, x0, x1, ymin, ymax;
  };
  std::vector<Reach> reach(list.size());
  double startMax = -1e308;
  Rect all{1e308, 1e308, -1e308, -1e308};
  for (std::size_t k = 0; k < list.size(); ++k) {
    const TUnSegment& s = list[k];
    startMax = std::max(startMax, s.pOrg.x);
    reach[k] = {startMax, s.pOrg.x, s.pFin.x, s.Ymin, s.Ymax};
    all = {std::min(all.x0, s.pOrg.x), std::min(all.y0, s.Ymin), std::max(all.x1, s.pFin.x), std::max(all.y1, s.Ymax)};
  }
  const auto nearSegments = [&all](const TUnPoint3D& p) {
    return p.x >= all.x0 && p.x <= all.x1 && p.y >= all.y0 && p.y <= all.y1;
  };
  const CellLists cells(
      list.size(), [&](std::size_t k) { return Rect{reach[k].x0, reach[k].ymin, reach[k].x1, reach[k].ymax}; },
      [](std::size_t) { return true; });

  // Points are taken cell by cell, so that each cell's segments are read
  // once for all its points; the points keep their order.
  auto pts = points.Points();
  std::vector<std::uint8_t> inside(pts.size(), 0);
  if (!cells.Empty()) {
    std::vector<std::uint32_t> start(cells.CellCount() + 1, 0), cellOf(pts.size());
    constexpr std::uint32_t kNoCell = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < pts.size(); ++i) {
      std::size_t c = nearSegments(pts[i]) ? cells.CellOf(pts[i].x, pts[i].y) : kNoCell;
      if (c != kNoCell && cells.Entries(c).empty()) c = kNoCell;
      cellOf[i] = static_cast<std::uint32_t>(c);
      if (c != kNoCell) ++start[c + 1];
    }
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    std::vector<std::uint32_t> order(start.back());
    {
      std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
      for (std::size_t i = 0; i < pts.size(); ++i) {
        if (cellOf[i] != kNoCell) order[fill[cellOf[i]]++] = static_cast<std::uint32_t>(i);
      }
    }
    for (std::size_t c = 0; c + 1 < start.size(); ++c) {
      const auto entries = cells.Entries(c);
      for (std::uint32_t o = start[c]; o < start[c + 1]; ++o) {
        // The points of a cell lie anywhere in the list: fetched ahead.
        if (o + 8 < order.size()) __builtin_prefetch(&pts[order[o + 8]]);
        const std::uint32_t i = order[o];
        const TUnPoint3D& p = pts[i];
        for (const std::uint32_t k : entries) {
          const Reach& r = reach[k];
          if (r.startMax <= p.x && r.x1 >= p.x && p.y >= r.ymin && p.y <= r.ymax && PointInsideSegment(p, list[k])) {
            inside[i] = 1;
            break;
          }
        }
      }
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (!inside[i]) pts[kept++] = pts[i];
  }
  // A new list, as the kept points appended one by one would make it.
  TPointList result;
  result.SetCapacity(geometry::CapacityAfterAdds(static_cast<std::int32_t>(kept)));
  result.AddPoints(std::span<const TUnPoint3D>(pts.data(), kept));
  points = std::move(result);
}

void AjouteCadre(TPointList& points) {
  points.FindMinMax();
  const double xmin = points.Xmin, ymin = points.Ymin, xmax = points.Xmax, ymax = points.Ymax;
  points.AddPoint(TUnPoint3D{xmin - 1, ymin - 1, 0, 0, 0});
  points.AddPoint(TUnPoint3D{xmin - 1, ymax + 1, 0, 0, 0});
  points.AddPoint(TUnPoint3D{xmax + 1, ymax + 1, 0, 0, 0});
  points.AddPoint(TUnPoint3D{xmax + 1, ymin - 1, 0, 0, 0});
}

bool PointsAlignes(const TPointList& points) {
  if (points.Count() < 2) return true;
  const TUnPoint3D f = points.FistPoint();
  const TUnPoint3D l = points.LastPoint();
  for (std::int32_t i = 1; i + 1 < points.Count(); ++i) {
    const TUnPoint3D& q = points[i];
    if (std::abs((f.x - q.x) * (l.y - q.y) - (f.y - q.y) * (l.x - q.x)) > 1e-8) return false;
  }
  return true;
}

std::int32_t ChercheIndexPoint(const TPointList& points, const TUnPoint3D& q) {
  std::int32_t lo = 0, hi = points.Count() - 1;
  while (hi >= lo) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const TUnPoint3D& p = points[mid];
    if (SameXY(p, q, 1e-6)) return mid;
    if (p.x > q.x || (EqualTol(p.x, q.x, 1e-6) && p.y > q.y)) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  for (std::int32_t i = 0; i < points.Count(); ++i) {
    const TUnPoint3D& p = points[i];
    if (p.x < q.x - 0.01) continue;
    if (p.x > q.x + 0.01) break;
    if (SameXY(p, q, 1e-6)) return i;
  }
  return -1;
}

bool IndexeSegments(const TPointList& points, const TSegmentList& segs, std::vector<std::int32_t>& pairs) {
  pairs.clear();
  pairs.reserve(2 * static_cast<std::size_t>(segs.Count()));
  for (const TUnSegment& s : segs.Items()) {
    const std::int32_t a = ChercheIndexPoint(points, s.p1);
    const std::int32_t b = ChercheIndexPoint(points, s.p2);
    if (a < 0 || b < 0) return false;
    pairs.push_back(std::min(a, b));
    pairs.push_back(std::max(a, b));
  }
  return true;
}
// --- Plain forms --------------------------------------------------------------

namespace literal {

void SuppDoublonsRuptures(TSegmentList& ruptures) {
  auto segs = ruptures.Items();
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const TUnSegment& s = segs[i];
    if (s.Deleted) continue;
    for (std::size_t j = i + 1; j < segs.size(); ++j) {
      TUnSegment& t = segs[j];
      if (t.Deleted) continue;
      if (t.pOrg.x > s.pFin.x) break;
      if (!YRangesOverlap(s, t)) continue;
      if (geometry::SegOverlap(s, t)) t.Deleted = true;
    }
  }
  TSegmentList kept(ruptures.Ordering());
  for (const TUnSegment& s : segs) {
    if (!s.Deleted) kept.Add(s);
  }
  ruptures = std::move(kept);
}

void SuppRupturesSurContour(TSegmentList& ruptures, const TSegmentList& segContour) {
  auto segs = ruptures.Items();
  for (const TUnSegment& o : segContour.Items()) {
    for (TUnSegment& t : segs) {
      if (t.Deleted) continue;
      if (t.pOrg.x > o.pFin.x) break;
      if (!YRangesOverlap(o, t)) continue;
      if (geometry::SegOverlap(o, t)) t.Deleted = true;
    }
  }
  TSegmentList kept(ruptures.Ordering());
  for (const TUnSegment& s : segs) {
    if (!s.Deleted) kept.Add(s);
  }
  ruptures = std::move(kept);
}

TSegmentList DecoupeSegments(TSegmentList& ruptures, const TSegmentList* segContour, TPointList& points,
                             bool startIndexSkips) {
  if (segContour) {
    for (const TUnSegment& s : segContour->Items()) ruptures.Add(s);
  }
  ruptures.SortByXY();
  return PlainPasses({ruptures.Items().begin(), ruptures.Items().end()}, startIndexSkips, points, ruptures.Ordering());
}

void FiltreSegmentsContour(TSegmentList& segs, const TUnePolyligne& contour) {
  const auto poly = contour.Points.Points();
  const geometry::TUneBBox box = geometry::BBoxOfPoints(poly);
  const auto inside = [poly](const TUnPoint3D& p) { return geometry::PointInPolygon(p.x, p.y, poly); };
  TSegmentList kept(segs.Ordering());
  for (const TUnSegment& s : segs.Items()) {
    if (KeepForOutline(s, box, inside)) kept.Add(s);
  }
  segs = std::move(kept);
}

void SuppPointsSurSegments(TPointList& points, const TSegmentList& segs, bool forwardStart) {
  const auto list = segs.Items();
  TPointList result;
  std::size_t start = 0;
  for (const TUnPoint3D& p : points.Points()) {
    double largest = -1e9;
    bool inside = false;
    for (std::size_t k = forwardStart ? start : 0; k < list.size(); ++k) {
      const TUnSegment& s = list[k];
      largest = std::max(largest, s.pFin.x);
      if (forwardStart && p.x > largest) start = k;
      if (s.pFin.x < p.x) continue;
      if (s.pOrg.x > p.x) break;
      if (PointInsideSegment(p, s)) {
        inside = true;
        break;
      }
    }
    if (!inside) result.AddPoint(p);
  }
  points = std::move(result);
}

}  // namespace literal

// --- Run state and steps --------------------------------------------------------

const TTriangulation* CurrentTriangulation() { return State().run.get(); }

void SetTriangulationObserver(TriangulationObserver observer) { State().observer = std::move(observer); }

void LibereTriangulation() {
  // Each part releases on its own; none of them can fail to.
  std::unique_ptr<TTriangulation> run = std::move(State().run);
  if (run) run->Engine.FreeArrays();
}

void Triangule_Init() {
  LibereTriangulation();
  State().run = std::make_unique<TTriangulation>();
}

void AjouteRupture() {
  TTriangulation& run = RequireRun(112);
  GuardedStep([&] {
    const TPointList vertices = ReadLine(112);
    AddLineSegments(vertices, false, run.Ruptures);
    run.Points.AddPoints2(vertices);
    run.FlagRuptures = true;
  });
}

void ChargePoints() {
  TTriangulation& run = RequireRun(113);
  GuardedStep([&] {
    TPointList points;
    points.LoadFromVar(host::Session().AXPoints, "AXPoints");
    points.SortByXY();
    points.DeleteDuplicate();
    run.Points = std::move(points);
    run.FlagPoints = true;
  });
}

void FaireContour() {
  TTriangulation& run = RequireRun(114);
  GuardedStep([&] {
    TPointList vertices = ReadLine(114);
    TSegmentList segs;
    AddLineSegments(vertices, true, segs);
    segs.SortByXY();
    run.Points.AddPoints2(vertices);
    run.Contour = TUnePolyligne();
    run.Contour.Points = std::move(vertices);
    run.SegContour = std::move(segs);
    run.FlagContour = !ContourSeCroise(run.SegContour);
    if (!run.FlagContour) host::ShowMessageId(707);
  });
}

void ChargeTrous() {
  TTriangulation& run = RequireRun(115);
  GuardedStep([&] {
    TPointList trous;
    trous.LoadFromVar(host::Session().AXPoints, "AXPoints");
    trous.SortByXY();
    trous.DeleteDuplicate();
    run.Trous = std::move(trous);
    run.FlagTrous = true;
  });
}

namespace {

// Ends the run early: the progress window closes, the message shows, the
// run is released.
void Abandon(int messageId, std::int32_t resultat) {
  ui::CloseProgress();
  host::ShowMessageId(messageId);
  LibereTriangulation();
  host::Session().resultat = resultat;
}

void Calcul(TTriangulation& run) {
  host::SessionState& session = host::Session();

  // 1
  ui::OpenProgress(13);
  run.NomDessin = RequireArray(session.AXData, "the drawing's name in AXData[0]", 116).GetString(0);

  // 2
  if (run.FlagRuptures) {
    run.Ruptures.SortByXY();
    ui::StepProgress();
    SuppDoublonsRuptures(run.Ruptures);
    ui::StepProgress();
    Report("SuppDoublonsRuptures", run);
    if (run.FlagContour) {
      SuppRupturesSurContour(run.Ruptures, run.SegContour);
      Report("SuppRupturesSurContour", run);
    }
    ui::StepProgress();
  }
  ui::SetProgress(4);

  // 3
  run.Contraintes = DecoupeSegments(run.Ruptures, run.FlagContour ? &run.SegContour : nullptr, run.Points);
  ui::StepProgress();
  Report("DecoupeSegments", run);

  // 4
  if (run.FlagContour) {
    FiltreSegmentsContour(run.Contraintes, run.Contour);
    Report("FiltreSegmentsContour", run);
  }
  ui::StepProgress();

  // 5
  if (run.Contraintes.Count() > 0) {
    SuppPointsSurSegments(run.Points, run.Contraintes);
    Report("SuppPointsSurSegments", run);
  }
  ui::StepProgress();

  // 6, 7
  if (run.FlagContour) {
    AjouteCadre(run.Points);
    Report("AjouteCadre", run);
  }
  run.Points.SortByXY();
  ui::StepProgress();
  run.NbPointsAvant = run.Points.Count();
  run.Points.DeleteDuplicate();
  ui::StepProgress();
  run.NbPointsApres = run.Points.Count();
  run.NbSegments = run.Contraintes.Count();
  ui::StepProgress();
  Report("DeleteDuplicate", run);

  // 8
  if (run.Points.Count() < 3 || PointsAlignes(run.Points)) {
    Abandon(704, 0);
    return;
  }

  // 9
  if (run.Contraintes.Count() > 0) {
    if (!IndexeSegments(run.Points, run.Contraintes, run.Paires)) {
      // A constraint end that is not among the points leaves the pairs
      // incomplete, and without them no model can be made: the run ends as
      // a failed one.
      ui::CloseProgress();
      host::ShowSimpleMessage(kErreurInterne1);
      LibereTriangulation();
      session.resultat = -1;
      return;
    }
    Report("IndexeSegments", run);
  }
  ui::StepProgress();

  // 10: the engine works near the origin; the list keeps the drawing's
  // coordinates, which go back to the host as they came.
  run.Points.FindMinMax();
  const double dx = run.Points.Xmin;
  const double dy = run.Points.Ymin;

  // 11
  Delaunay2D& engine = run.Engine;
  const std::int32_t n = run.Points.Count();
  engine.AllocateArrays(n);
  {
    auto X = engine.X();
    auto Y = engine.Y();
    auto Z = engine.Z();
    for (std::int32_t i = 0; i < n; ++i) {
      const TUnPoint3D& p = run.Points[i];
      X[static_cast<std::size_t>(i)] = p.x - dx;
      Y[static_cast<std::size_t>(i)] = p.y - dy;
      Z[static_cast<std::size_t>(i)] = p.z;
    }
  }
  engine.Triangulate();
  if (engine.ErrorCode() > 0) {
    Abandon(706, -1);
    return;
  }
  ui::StepProgress();
  Report("Triangulate", run);

  // 12
  if (!run.Paires.empty()) {
    engine.ReorderNeighbours();
    engine.BuildVertexMap();
    const std::size_t pairCount = run.Paires.size() / 2;
    engine.SizeConstraints(static_cast<std::int32_t>(pairCount));
    for (std::size_t k = 0; k < pairCount; ++k) engine.InsertConstraint(run.Paires[2 * k], run.Paires[2 * k + 1]);
    engine.MarkConstraintEdges();
    Report("InsertConstraint", run);
    // Links that no longer agree leave no sound model to cut holes in or to
    // return: the run ends as when the triangulation itself fails. (A
    // constraint the forcing could not finish leaves a sound model without
    // that edge, and the run goes on.)
    if (engine.ErrorCode() == Delaunay2D::kErrorLinks) {
      Abandon(706, -1);
      return;
    }
    if (run.FlagTrous) {
      for (const TUnPoint3D& h : run.Trous.Points()) engine.RemoveHoleAt(h.x - dx, h.y - dy);
      Report("RemoveHoleAt", run);
    }
    if (run.FlagContour) {
      engine.RemoveOutside();
      Report("RemoveOutside", run);
    }
  }
  ui::StepProgress();

  // 13
  if (engine.T() < 0) {
    host::ShowMessageId(706);
    ui::CloseProgress();
    LibereTriangulation();
    return;
  }

  // 14
  Report("CloseProgress", run);
  ui::CloseProgress();
  std::int32_t kept = 0;
  for (std::int32_t t = 0; t <= engine.T(); ++t) {
    if (!engine.Removed(t)) ++kept;
  }
  run.NbTriangles = kept;

  // 15
  TLogTriangulation log;
  log.NomDessin = run.NomDessin;
  log.FlagPoints = run.FlagPoints;
  log.FlagRuptures = run.FlagRuptures;
  log.FlagContour = run.FlagContour;
  log.FlagTrous = run.FlagTrous;
  log.NbPointsAvant = run.NbPointsAvant;
  log.NbSegments = run.NbSegments;
  log.NbPointsApres = run.NbPointsApres;
  log.NbTriangles = run.NbTriangles;
  run.NomDessin = EcritLog(log);
  Report("EcritLog", run);

  // 16
  if (host::ReadSetting(kSection, "cbRapport") == "1" && !AfficheRapport(run.NomDessin)) {
    LibereTriangulation();
    return;
  }

  // 17
  std::vector<double> out;
  out.reserve(9 * static_cast<std::size_t>(kept));
  for (std::int32_t t = 0; t <= engine.T(); ++t) {
    if (engine.Removed(t)) continue;
    for (const std::int32_t v : {engine.V1(t), engine.V2(t), engine.V3(t)}) {
      const TUnPoint3D& p = run.Points[v];
      out.push_back(p.x);
      out.push_back(p.y);
      out.push_back(p.z);
    }
  }
  session.AXPoints = platform::MakeDoubleArray(std::move(out));
  session.resultat = kept;

  // 18
  LibereTriangulation();
}

}  // namespace

void Triangule_Calcul() {
  TTriangulation& run = RequireRun(116);
  try {
    Calcul(run);
  } catch (...) {
    ui::CloseProgress();
    LibereTriangulation();
    throw;
  }
}

void RegisterTriangulation() {
  host::RegisterStep(111, Triangule_Init);
  host::RegisterStep(112, AjouteRupture);
  host::RegisterStep(113, ChargePoints);
  host::RegisterStep(114, FaireContour);
  host::RegisterStep(115, ChargeTrous);
  host::RegisterStep(116, Triangule_Calcul);
}

}  // namespace vx::tin
