#include "tin/contour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <string>

#include "platform/engine_error.h"

namespace vx::tin {

using geometry::SameXY;
using geometry::TUneBBox;

namespace {

// The outline's own segment: directed p1 -> p2.
struct TSeg {
  TUnPoint3D p1, p2;
  TUneBBox bb;
  double Longueur = 0.0;  // squared plan length
  bool Processed = false;
  bool Deleted = false;
};

TSeg MakeSeg(const TUnPoint3D& a, const TUnPoint3D& b) {
  TSeg s;
  s.p1 = a;
  s.p2 = b;
  s.bb = geometry::BBoxOfTwoPoints(a, b);
  s.Longueur = geometry::SquaredDistance2D(a, b);
  return s;
}

std::int32_t ClampIndex(double f, std::int32_t n) {
  if (!(f > 0)) return 0;
  if (f >= n - 1) return n - 1;
  return static_cast<std::int32_t>(f);
}

// Cells over the outline's extent, listing every segment in each cell it
// passes through (widened by a margin), so that a segment that can cross
// or touch another shares a cell with it. It only proposes; the exact
// tests decide, so answers are those of a scan over every segment.
class SegmentCells {
 public:
  SegmentCells(double Dx, double Dy, double cell) {
    // Enough cells to keep lists short, never so many that the grid
    // outweighs the points.
    cell_ = std::max({cell, (Dx + Dy) / 2048.0, 1e-12});
    // At most about four million cells, however thin the cloud.
    while ((std::floor(Dx / cell_) + 1) * (std::floor(Dy / cell_) + 1) > 4194304.0) cell_ *= 2;
    nx_ = static_cast<std::int32_t>(std::floor(Dx / cell_) + 1);
    ny_ = static_cast<std::int32_t>(std::floor(Dy / cell_) + 1);
    margin_ = 1e-9 * (1.0 + Dx + Dy);
    lists_.resize(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_));
  }
  void Insert(std::uint32_t id, const TUnPoint3D& a, const TUnPoint3D& b, double extra = 0.0) {
    Cover(a, b, margin_ + extra, [&](std::size_t c) { lists_[c].push_back(id); });
  }
  // Every listed segment in the cells a-b passes through, each once.
  template <class F>
  bool Any(const TUnPoint3D& a, const TUnPoint3D& b, F&& f) {
    ++stamp_;
    if (seen_.size() < count_) seen_.resize(count_ + 1024, 0);
    bool found = false;
    Cover(a, b, margin_, [&](std::size_t c) {
      if (found) return;
      for (std::uint32_t id : lists_[c]) {
        if (seen_[id] == stamp_) continue;
        seen_[id] = stamp_;
        if (f(id)) {
          found = true;
          return;
        }
      }
    });
    return found;
  }
  void SetCount(std::size_t n) { count_ = n; }

 private:
  template <class F>
  void Cover(const TUnPoint3D& a, const TUnPoint3D& b, double m, F&& f) const {
    const double xa = std::min(a.x, b.x), xb = std::max(a.x, b.x);
    const std::int32_t c0 = ClampIndex((xa - m) / cell_, nx_), c1 = ClampIndex((xb + m) / cell_, nx_);
    for (std::int32_t c = c0; c <= c1; ++c) {
      double y0, y1;
      if (xb - xa <= 0.0 || c0 == c1) {
        y0 = std::min(a.y, b.y);
        y1 = std::max(a.y, b.y);
      } else {
        const double lo = std::clamp(c * cell_, xa, xb), hi = std::clamp((c + 1) * cell_, xa, xb);
        const double ylo = a.y + (b.y - a.y) * ((lo - a.x) / (b.x - a.x));
        const double yhi = a.y + (b.y - a.y) * ((hi - a.x) / (b.x - a.x));
        y0 = std::min(ylo, yhi);
        y1 = std::max(ylo, yhi);
        // The slope over a column can round; widen by the rounding of the
        // interpolation as well.
        const double r = 1e-12 * (std::abs(a.y) + std::abs(b.y) + 1.0);
        y0 -= r;
        y1 += r;
      }
      const std::int32_t r0 = ClampIndex((y0 - m) / cell_, ny_), r1 = ClampIndex((y1 + m) / cell_, ny_);
      for (std::int32_t r = r0; r <= r1; ++r) f(static_cast<std::size_t>(c) * ny_ + r);
    }
  }

  double cell_ = 1.0, margin_ = 0.0;
  std::int32_t nx_ = 1, ny_ = 1;
  std::vector<std::vector<std::uint32_t>> lists_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
  std::size_t count_ = 0;
};

// The box of p1-p2 does not hold A and P on one side.
bool MayCross(const TSeg& s, const TUnPoint3D& A, const TUnPoint3D& P) {
  if (A.x < s.bb.p1.x && P.x < s.bb.p1.x) return false;
  if (A.x > s.bb.p2.x && P.x > s.bb.p2.x) return false;
  if (A.y < s.bb.p1.y && P.y < s.bb.p1.y) return false;
  if (A.y > s.bb.p2.y && P.y > s.bb.p2.y) return false;
  return true;
}

double Cosine(const TUnPoint3D& at, const TUnPoint3D& to, const TUnPoint3D& p) {
  const double ux = to.x - at.x, uy = to.y - at.y, vx = p.x - at.x, vy = p.y - at.y;
  return (ux * vx + uy * vy) / std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
}

class Digger {
 public:
  Digger(const TContourState& st, TUneGrille& grid) : st_(st), grid_(grid), cells_(st.Dx, st.Dy, grid.Cellsize) {}

  void AddSegment(const TUnPoint3D& a, const TUnPoint3D& b) {
    segs_.push_back(MakeSeg(a, b));
    const auto id = static_cast<std::uint32_t>(segs_.size() - 1);
    cells_.SetCount(segs_.size());
    cells_.Insert(id, a, b);
    heap_.push({segs_.back().Longueur, id});
  }

  bool CoupeContour(const TUnPoint3D& A, const TUnPoint3D& P) {
    return cells_.Any(A, P, [&](std::uint32_t id) {
      const TSeg& s = segs_[id];
      return MayCross(s, A, P) && geometry::SegmentsCross(A, P, s.p1, s.p2);
    });
  }

  TUnPoint3D MeilleurPoint(const TUnPoint3D& p1, const TUnPoint3D& p2, const std::vector<TUnPoint3D>& cands) {
    TUnPoint3D best = geometry::NullPoint;
    double a = 0.0, b = 0.0;
    for (const TUnPoint3D& P : cands) {
      const double ca = Cosine(p1, p2, P), cb = Cosine(p2, p1, P);
      if (ca > a && cb > b && !CoupeContour(p1, P) && !CoupeContour(p2, P)) {
        best = P;
        a = ca;
        b = cb;
      }
    }
    return best;
  }

  void Dig(double L2) {
    std::vector<TUnPoint3D> cands;
    while (!heap_.empty()) {
      const Entry top = heap_.top();
      if (!(top.length > L2)) break;
      heap_.pop();
      TSeg& s = segs_[top.id];
      s.Processed = true;
      TUneBBox box = s.bb;
      grid_.ReinitCellsVisited();
      TUnPoint3D P = geometry::NullPoint;
      for (std::int32_t c = 0;; ++c) {
        geometry::InflateBBox(box, c * grid_.Cellsize, c * grid_.Cellsize);
        cands.clear();
        grid_.RangePoints(box, cands);
        P = MeilleurPoint(s.p1, s.p2, cands);
        if (!geometry::IsNullPoint(P)) break;
        if (box.p2.x - box.p1.x > st_.Limit || grid_.AllVisited()) break;
      }
      if (geometry::IsNullPoint(P)) continue;
      const TUnPoint3D p1 = s.p1, p2 = s.p2;
      s.Deleted = true;
      AddSegment(p1, P);
      AddSegment(P, p2);
      grid_.removePoint(P);
    }
  }

  std::vector<TSeg>& Segments() { return segs_; }

 private:
  struct Entry {
    double length;
    std::uint32_t id;
  };
  // Longest first; on equal lengths the first in array order.
  struct Before {
    bool operator()(const Entry& l, const Entry& r) const {
      return l.length < r.length || (l.length == r.length && l.id > r.id);
    }
  };
  const TContourState& st_;
  TUneGrille& grid_;
  SegmentCells cells_;
  std::vector<TSeg> segs_;
  std::priority_queue<Entry, std::vector<Entry>, Before> heap_;
};

// No p2 of a segment lies on a later segment away from that segment's ends.
bool ContourValide(const std::vector<TSeg>& segs, const TContourState& st) {
  SegmentCells cells(st.Dx, st.Dy, std::max(st.Dx, st.Dy) / 256.0);
  cells.SetCount(segs.size());
  for (std::size_t j = 0; j < segs.size(); ++j) {
    if (segs[j].Deleted) continue;
    // How far off the segment IsBetween still answers "on it".
    const double len = std::sqrt(segs[j].Longueur);
    const double eps = 2e-9 + 1e-14 * (len + st.Dx + st.Dy);
    cells.Insert(static_cast<std::uint32_t>(j), segs[j].p1, segs[j].p2, std::sqrt(eps * (2.0 * len + eps)) + 2.0 * eps);
  }
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].Deleted) continue;
    const TUnPoint3D& p = segs[i].p2;
    const bool bad = cells.Any(p, p, [&](std::uint32_t j) {
      if (j <= i || segs[j].Deleted) return false;
      const TSeg& t = segs[j];
      return !SameXY(p, t.p1, 1e-6) && !SameXY(p, t.p2, 1e-6) && geometry::IsBetween(t.p1, t.p2, p);
    });
    if (bad) return false;
  }
  return true;
}

// The polygon through the segments that remain, from the first one on.
std::vector<TUnPoint3D> SauveContour(std::vector<TSeg>& segs) {
  std::vector<TUnPoint3D> poly;
  std::size_t first = 0;
  while (first < segs.size() && segs[first].Deleted) ++first;
  if (first == segs.size()) return poly;
  poly.push_back(segs[first].p1);
  poly.push_back(segs[first].p2);
  std::vector<std::uint32_t> byX;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (!segs[i].Deleted) byX.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(byX.begin(), byX.end(), [&](std::uint32_t l, std::uint32_t r) {
    return segs[l].p1.x < segs[r].p1.x || (segs[l].p1.x == segs[r].p1.x && l < r);
  });
  // A scan in array order takes the first match after the segment it just
  // took, and a new scan starts over from the first segment.
  std::size_t pos = first;
  for (std::size_t guard = 0; guard <= segs.size(); ++guard) {
    const TUnPoint3D last = poly.back();
    auto it = std::lower_bound(byX.begin(), byX.end(), last.x - 1e-6,
                               [&](std::uint32_t id, double x) { return segs[id].p1.x < x; });
    std::int64_t after = -1, any = -1;
    for (; it != byX.end() && segs[*it].p1.x <= last.x + 1e-6; ++it) {
      const std::uint32_t id = *it;
      if (segs[id].Deleted || !SameXY(segs[id].p1, last, 1e-6)) continue;
      if (id > pos && (after < 0 || id < after)) after = id;
      if (any < 0 || id < any) any = id;
    }
    const std::int64_t next = after >= 0 ? after : any;
    if (next < 0) break;
    segs[static_cast<std::size_t>(next)].Deleted = true;
    poly.push_back(segs[static_cast<std::size_t>(next)].p2);
    pos = static_cast<std::size_t>(next);
  }
  poly.pop_back();
  return poly;
}

double Longest(std::span<const TUnPoint3D> poly) {
  double longest = 0.0;
  for (std::size_t i = 0; i + 1 < poly.size(); ++i) longest = std::max(longest, geometry::SquaredDistance2D(poly[i], poly[i + 1]));
  return std::sqrt(longest);
}

double Cross(const TUnPoint3D& A, const TUnPoint3D& B, const TUnPoint3D& C) {
  return (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
}

void Chain(const std::vector<TUnPoint3D>& pts, std::vector<TUnPoint3D>& chain) {
  const std::size_t start = chain.size();
  for (const TUnPoint3D& C : pts) {
    while (chain.size() >= start + 2 && Cross(chain[chain.size() - 2], chain.back(), C) <= 0) chain.pop_back();
    chain.push_back(C);
  }
  chain.pop_back();
}

}  // namespace

// --- TUneGrille ---------------------------------------------------------------------

void TUneGrille::Init(std::span<const TUnPoint3D> points, double Dx, double Dy) {
  const double n = static_cast<double>(points.size());
  // With no point at all one cell is enough: the searches find nothing.
  Cellsize = n > 0 ? std::sqrt(40.0 / (n / (Dx * Dy))) : std::max(Dx, Dy);
  // Extents whose product overflows or underflows (1e200 by 1e200, 1e-200
  // by 1e-200) take the same size computed factor by factor.
  if (n > 0 && !(Cellsize > 0 && std::isfinite(Cellsize))) Cellsize = std::sqrt(40.0 / n) * std::sqrt(Dx) * std::sqrt(Dy);
  // A thin cloud (one side a millionth of the other, or less) gets cells no
  // smaller than a millionth of its long side, as many as the grid has
  // across: smaller ones would all fall in its last column, and a search
  // growing by a cell at a time would take that many steps to cross it.
  Cellsize = std::max(Cellsize, std::max(Dx, Dy) / 1e6);
  if (!(Cellsize > 0)) Cellsize = 1.0;  // no extent: one cell
  // Cells across a side: at most a million and one; one where the side is
  // no number (an infinite extent over an infinite cell).
  const auto across = [this](double side) {
    const double k = side / Cellsize;
    return static_cast<std::int32_t>(k >= 1.0 ? std::min(1e6, std::trunc(k)) + 1 : 1.0);
  };
  NbCellsX = across(Dx);
  NbCellsY = across(Dy);
  cells_.assign(static_cast<std::size_t>(NbCellsX) * static_cast<std::size_t>(NbCellsY), {});
  visited_.assign(cells_.size(), 0);
  touched_.clear();
  for (const TUnPoint3D& p : points) cells_[static_cast<std::size_t>(Column(p.x)) * NbCellsY + Row(p.y)].push_back(p);
}

std::int32_t TUneGrille::Column(double x) const { return ClampIndex(std::trunc(x / Cellsize), NbCellsX); }
std::int32_t TUneGrille::Row(double y) const { return ClampIndex(std::trunc(y / Cellsize), NbCellsY); }

void TUneGrille::RangePoints(const TUneBBox& box, std::vector<TUnPoint3D>& out) {
  const std::int32_t c0 = Column(box.p1.x), c1 = Column(box.p2.x);
  const std::int32_t r0 = Row(box.p1.y), r1 = Row(box.p2.y);
  // The cells inside the last box were all visited then.
  const bool grown = c0 <= c0_ && c1 >= c1_ && r0 <= r0_ && r1 >= r1_;
  for (std::int32_t c = c0; c <= c1; ++c) {
    const bool inner = grown && c >= c0_ && c <= c1_;
    for (std::int32_t r = r0; r <= r1; ++r) {
      if (inner && r == r0_ && r1_ >= r0_) {
        r = r1_;
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(c) * NbCellsY + r;
      if (visited_[k]) continue;
      visited_[k] = 1;
      touched_.push_back(k);
      out.insert(out.end(), cells_[k].begin(), cells_[k].end());
    }
  }
  c0_ = c0;
  c1_ = c1;
  r0_ = r0;
  r1_ = r1;
}

void TUneGrille::removePoint(const TUnPoint3D& p) {
  auto& cell = cells_[static_cast<std::size_t>(Column(p.x)) * NbCellsY + Row(p.y)];
  const auto it = std::find_if(cell.begin(), cell.end(), [&](const TUnPoint3D& q) { return SameXY(p, q, 1e-6); });
  if (it != cell.end()) cell.erase(it);
}

void TUneGrille::ReinitCellsVisited() {
  for (std::size_t k : touched_) visited_[k] = 0;
  touched_.clear();
  c0_ = r0_ = 0;
  c1_ = r1_ = -1;
}

bool TUneGrille::AllVisited() const { return c0_ == 0 && r0_ == 0 && c1_ == NbCellsX - 1 && r1_ == NbCellsY - 1; }

// --- Steps' algorithms ----------------------------------------------------------------

TContourState ContourConvexe(std::span<const TUnPoint3D> points) {
  TContourState st;
  double xmin = 1e99, ymin = 1e99, xmax = -1e99, ymax = -1e99;
  for (const TUnPoint3D& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      throw EngineError("the outline needs finite point coordinates");
    }
    xmin = std::min(xmin, p.x);
    ymin = std::min(ymin, p.y);
    xmax = std::max(xmax, p.x);
    ymax = std::max(ymax, p.y);
  }
  st.points.Items.assign(points.begin(), points.end());
  st.X0 = xmin;
  st.Y0 = ymin;
  // MoveByXY subtracts its offsets.
  st.points.MoveByXY(xmin, ymin);
  st.points.FindMinMax();
  st.points.SortByXY();
  st.points.DeleteDuplicate();
  if (st.points.Items.size() < 3) {
    throw EngineError("an outline needs at least three distinct points, " + std::to_string(st.points.Items.size()) +
                      " were given");
  }
  const std::vector<TUnPoint3D> rest = st.points.RemovePointsInQuad().Items;
  std::vector<TUnPoint3D>& hull = st.hull.Items;
  Chain(rest, hull);
  std::vector<TUnPoint3D> reversed(rest.rbegin(), rest.rend());
  Chain(reversed, hull);
  hull.push_back(st.points.Items.front());
  if (hull.size() < 4) {
    throw EngineError("the points lie on one line: they have no outline");
  }
  st.Dx = xmax - xmin;
  st.Dy = ymax - ymin;
  st.Limit = 0.8 * (st.Dy > st.Dx ? st.Dy : st.Dx);
  // Inner points: not within 1e-6 of a hull vertex (hull sorted by x to find
  // the few that can be).
  std::vector<TUnPoint3D> corners(hull.begin(), hull.end() - 1);
  std::sort(corners.begin(), corners.end(), [](const TUnPoint3D& l, const TUnPoint3D& r) { return l.x < r.x; });
  for (const TUnPoint3D& p : st.points.Items) {
    auto it = std::lower_bound(corners.begin(), corners.end(), p.x - 1e-6,
                               [](const TUnPoint3D& c, double x) { return c.x < x; });
    bool corner = false;
    for (; it != corners.end() && it->x <= p.x + 1e-6 && !corner; ++it) corner = SameXY(*it, p, 1e-6);
    if (!corner) st.inner.push_back(p);
  }
  return st;
}

std::vector<TUnPoint3D> HullInDrawing(const TContourState& st) {
  std::vector<TUnPoint3D> out = st.hull.Items;
  for (TUnPoint3D& p : out) {
    p.x += st.X0;
    p.y += st.Y0;
  }
  return out;
}

double HullLongestEdge(const TContourState& st) { return std::sqrt(st.hull.LonguestEdge()); }

TContourCreuse ContourCreuse(const TContourState& st, double L) {
  if (std::isnan(L) || L < 0) throw EngineError("the maximum edge length of the outline must be a length of 0 or more");
  if (st.hull.Items.size() < 4) throw EngineError("the outline needs the hull of its points first (step 31)");
  TUneGrille grid;
  grid.Init(st.inner, st.Dx, st.Dy);
  Digger digger(st, grid);
  const auto& hull = st.hull.Items;
  for (std::size_t i = 0; i + 1 < hull.size(); ++i) digger.AddSegment(hull[i], hull[i + 1]);
  digger.Dig(L * L);
  std::vector<TSeg>& segs = digger.Segments();
  TContourCreuse out;
  out.valid = ContourValide(segs, st);
  out.polygon = SauveContour(segs);
  out.longest = Longest(out.polygon);
  for (TUnPoint3D& p : out.polygon) {
    p.x += st.X0;
    p.y += st.Y0;
  }
  return out;
}

}  // namespace vx::tin
