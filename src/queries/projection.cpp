/*
 * Drapes polylines over a triangle model. The constructor sorts the model, builds a point locator
 * for altitudes, collects the triangle edges and files them in a uniform grid. Drape then walks
 * the vertices: AltitudeSous gives each its altitude, and CrossingsInto supplies the points
 * between two vertices by picking edges from the grid and passing them in list order to TryEdge.
 * After construction the only member that changes is candidates_, a scratch list shared by the
 * const methods, so two calls on one object must not run at once.
 */
#include "queries/projection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace vx::queries {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr geometry::TLocatorScan kScan{0.01, true};
// A segment whose box covers more cells than this is looked up along the
// bounded scan instead.
constexpr std::int64_t kMaxCells = 4096;

TUnSegment MakeSegment(const TUnPoint3D& a, const TUnPoint3D& b) {
  TUnSegment s;
  s.p1 = a;
  s.p2 = b;
  // p1 and p2 must be set before this call: the left end pOrg, the right end pFin and the y range
  // read by the grid and by TryEdge are derived from them.
  geometry::InitSegment(s);
  return s;
}

// How far outside its box a segment may still be crossed: the crossing
// test accepts parameters up to 1e-7 beyond either end.
double Widening(const TUnSegment& s) {
  // Twice 1e-7 of the longer side of the box, plus a fixed 1e-9 and a few rounding steps of the
  // largest coordinate. A segment 100 long in x near x = 1000 gets about 2e-5.
  return 1e-7 * std::max(std::fabs(s.pFin.x - s.pOrg.x), s.Ymax - s.Ymin) * 2 + 1e-9 +
         8 * std::numeric_limits<double>::epsilon() *
             std::max({std::fabs(s.pOrg.x), std::fabs(s.pFin.x), std::fabs(s.Ymin), std::fabs(s.Ymax)});
}

// PointExist over the output of one object, which grows by hundreds of
// points: the points are kept in cells of twice the tolerance, so a point
// can only coincide with points of its cell and the eight around it.
class TPresence {
 public:
  // Keeps a reference, and cells_ stores indices into the list, so the list must outlive this
  // object and may only grow at its end.
  explicit TPresence(const TPointList& pts) : pts_(pts) {}
  bool Exists(const TUnPoint3D& p) {
    // Up to 32 points the list is searched directly. Beyond that, Catch must run before the
    // lookup, because DrapeWith adds points to the list without telling this object.
    if (pts_.Count() <= kLinear) return pts_.PointExist(p);
    Catch();
    const std::int64_t cx = Cell(p.x), cy = Cell(p.y);
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        const auto it = cells_.find(Key(cx + dx, cy + dy));
        if (it == cells_.end()) continue;
        for (const std::int32_t i : it->second) {
          if (geometry::SameXY(pts_[i], p, 1e-6)) return true;
        }
      }
    }
    return false;
  }

 private:
  static constexpr std::int32_t kLinear = 32;
  // floor rather than a plain cast keeps the cells equally wide across zero: 5e-6 falls in cell 2
  // and -1e-6 in cell -1.
  static std::int64_t Cell(double v) { return static_cast<std::int64_t>(std::floor(v / 2e-6)); }
  static std::uint64_t Key(std::int64_t cx, std::int64_t cy) {
    // Two cells may share a key; that only adds points to compare, since SameXY has the last word.
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
  }
  // Takes in the points added since the last look.
  void Catch() {
    for (; seen_ < pts_.Count(); ++seen_) cells_[Key(Cell(pts_[seen_].x), Cell(pts_[seen_].y))].push_back(seen_);
  }
  const TPointList& pts_;
  std::int32_t seen_ = 0;
  std::unordered_map<std::uint64_t, std::vector<std::int32_t>> cells_;
};

}  // namespace

TProjection::TProjection(TTriangleList model, bool extOnly) : model_(std::move(model)), extOnly_(extOnly) {
  model_.SortByXY();
  locator_ = std::make_unique<geometry::TPointLocator>(model_, kScan);
  // An edge shared by two triangles is collected twice, so two neighbours give six entries for
  // five edges; the sort and DeleteDuplicate below deal with the repeats.
  edges_.Reserve(3 * static_cast<std::size_t>(model_.Count()));
  for (const auto& t : model_.Items()) {
    for (int k = 0; k < 3; ++k) edges_.Add(MakeSegment(geometry::EdgeStart(t, k), geometry::EdgeEnd(t, k)));
  }
  edges_.SortByXY();
  edges_.DeleteDuplicate();

  const auto items = edges_.Items();
  const std::size_t n = items.size();
  runningMaxOrgX_.resize(n);
  double run = -kInf, gx0 = kInf, gy0 = kInf, gx1 = -kInf, gy1 = -kInf, extent = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const TUnSegment& s = items[i];
    // Never decreases, whatever the order of the left ends, which is what the binary search in
    // CrossingsInto relies on.
    run = std::max(run, s.pOrg.x);
    runningMaxOrgX_[i] = run;
    const double w = Widening(s);
    gx0 = std::min(gx0, s.pOrg.x - w);
    gx1 = std::max(gx1, s.pFin.x + w);
    gy0 = std::min(gy0, s.Ymin - w);
    gy1 = std::max(gy1, s.Ymax + w);
    extent += std::max(s.pFin.x - s.pOrg.x, s.Ymax - s.Ymin);
  }
  // Without edges nx_ stays 0, which CrossingsInto takes as nothing to cross.
  if (n == 0) return;
  x0_ = gx0;
  y0_ = gy0;
  const double width = gx1 - gx0, height = gy1 - gy0, count = static_cast<double>(n);
  // Starts from the larger of the mean edge extent and the side that gives about one cell per
  // edge, then doubles until the cells number at most n + 16. With 100 edges of extent 10 over 100
  // by 100, size 10 gives 11 x 11 = 121 cells, above 116, so size becomes 20 and 36 cells remain.
  double size = std::max(extent / count, std::sqrt(width * height / count));
  if (!(size > 0) || !std::isfinite(size)) size = std::max({width, height, 1.0});
  while ((std::floor(width / size) + 1) * (std::floor(height / size) + 1) > count + 16.0) size *= 2;
  cell_ = size;
  nx_ = static_cast<std::int64_t>(std::floor(width / size)) + 1;
  ny_ = static_cast<std::int64_t>(std::floor(height / size)) + 1;
  cellStart_.assign(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
  const auto forCells = [&](const TUnSegment& s, auto&& f) {
    const double w = Widening(s);
    for (std::int64_t cy = CellY(s.Ymin - w); cy <= CellY(s.Ymax + w); ++cy) {
      for (std::int64_t cx = CellX(s.pOrg.x - w); cx <= CellX(s.pFin.x + w); ++cx) {
        f(static_cast<std::size_t>(cy * nx_ + cx));
      }
    }
  };
  // Counts go one slot ahead so that the running sum turns them into start positions: cells
  // holding 2, 0 and 3 edges give 0, 2, 2, 5, and cell c owns the entries from cellStart_[c] up to
  // cellStart_[c + 1].
  for (const auto& s : items) forCells(s, [&](std::size_t c) { ++cellStart_[c + 1]; });
  for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
  cellItems_.resize(static_cast<std::size_t>(cellStart_.back()));
  std::vector<std::int32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  // Edges are filed by rising index, so each cell's list is ascending; CrossingsInto stops early
  // on that basis.
  for (std::size_t i = 0; i < n; ++i) {
    forCells(items[i], [&](std::size_t c) { cellItems_[static_cast<std::size_t>(fill[c]++)] = static_cast<std::int32_t>(i); });
  }
}

std::int64_t TProjection::CellX(double x) const {
  const double c = std::floor((x - x0_) / cell_);
  // Positions outside the grid go to the border cells. The negated test also sends NaN to 0, and
  // the upper limit is tested on the double because casting a value too large for the integer is
  // undefined.
  if (!(c > 0)) return 0;
  return c >= static_cast<double>(nx_ - 1) ? nx_ - 1 : static_cast<std::int64_t>(c);
}

std::int64_t TProjection::CellY(double y) const {
  const double c = std::floor((y - y0_) / cell_);
  if (!(c > 0)) return 0;
  return c >= static_cast<double>(ny_ - 1) ? ny_ - 1 : static_cast<std::int64_t>(c);
}

bool TProjection::AltitudeSous(double x, double y, double& z) const { return locator_->Locate(x, y, z) >= 0; }

void TProjection::TryEdge(std::int32_t i, const TUnSegment& ab, const TUnPoint3D& a, const TUnPoint3D& b,
                          std::vector<TUnPoint3D>& found) const {
  const TUnSegment& e = edges_[i];
  // Only this side is tested in x. CrossingsInto passes indices below its end bound, and those
  // edges have their left end at or before the segment's right end.
  if (ab.pOrg.x > e.pFin.x) return;
  if (ab.Ymax < e.Ymin || ab.Ymin > e.Ymax) return;
  TUnPoint3D x;
  if (!geometry::SegIntersectNoSharedEnd(e, ab, x)) return;
  // Crossings at A or B are left out because DrapeWith projects the vertices itself.
  if (geometry::SameXY(x, a, 1e-6) || geometry::SameXY(x, b, 1e-6)) return;
  for (const TUnPoint3D& q : found) {
    if (geometry::SameXY(q, x, 1e-6)) return;
  }
  found.push_back(x);
}

namespace {

// SortByDistFromPoint of the point lists, on a plain vector.
void SortFrom(std::vector<TUnPoint3D>& pts, const TUnPoint3D& a) {
  if (pts.size() < 2) return;
  geometry::QuickSort(std::span<TUnPoint3D>(pts),
                      [&a](const TUnPoint3D& L, const TUnPoint3D& R) { return geometry::ComparePointsDist(a, L, R); });
}

TPointList AsList(const std::vector<TUnPoint3D>& pts) {
  TPointList l;
  l.AddPoints(pts);
  return l;
}

}  // namespace

void TProjection::CrossingsInto(const TUnPoint3D& a, const TUnPoint3D& b, std::vector<TUnPoint3D>& found) const {
  const TUnSegment ab = MakeSegment(a, b);
  found.clear();
  if (nx_ == 0) return;
  // The scan's end: the first edge whose running maximum of left-end x
  // passes the segment's right end.
  const auto end = static_cast<std::int32_t>(
      std::partition_point(runningMaxOrgX_.begin(), runningMaxOrgX_.end(), [&](double m) { return !(m > ab.pFin.x); }) -
      runningMaxOrgX_.begin());
  const double w = Widening(ab);
  const std::int64_t cx0 = CellX(ab.pOrg.x - w), cx1 = CellX(ab.pFin.x + w);
  const std::int64_t cy0 = CellY(ab.Ymin - w), cy1 = CellY(ab.Ymax + w);
  // A box of 64 x 64 cells still uses the grid, one of 65 x 64 the plain scan. Both offer the
  // edges in rising order, so the result does not depend on the route.
  if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCells) {
    for (std::int32_t i = 0; i < end; ++i) TryEdge(i, ab, a, b, found);
  } else {
    candidates_.clear();
    const double dx = ab.pFin.x - ab.pOrg.x, dy = ab.pFin.y - ab.pOrg.y;
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      // Only the cells of this row that the segment (widened) passes
      // through: the part of the line inside the row's band of y.
      std::int64_t rx0 = cx0, rx1 = cx1;
      // Below a slope of about 1e-9 the division by dy would be useless or impossible, so the row
      // keeps the full column range.
      if (dy != 0 && std::fabs(dy) * 1e-3 > std::fabs(dx) * 1e-12) {
        const double slack = w + 1e-9 * cell_;
        const double bandLo = std::max(y0_ + static_cast<double>(cy) * cell_ - slack, ab.Ymin - w);
        const double bandHi = std::min(y0_ + static_cast<double>(cy + 1) * cell_ + slack, ab.Ymax + w);
        // Where the line enters and leaves the row's band. From (0,0) to (10,5) with cells of 1
        // starting at the origin, row 2 spans y 2 to 3, hence x 4 to 6; with the slack, columns 3
        // to 6 are visited instead of 0 to 10.
        const double xa = ab.pOrg.x + (bandLo - ab.pOrg.y) * dx / dy;
        const double xb = ab.pOrg.x + (bandHi - ab.pOrg.y) * dx / dy;
        // The widening across the line, seen along x.
        const double across = slack * (1.0 + std::fabs(dx / dy));
        rx0 = std::max(cx0, CellX(std::max(std::min(xa, xb), ab.pOrg.x) - across));
        rx1 = std::min(cx1, CellX(std::min(std::max(xa, xb), ab.pFin.x) + across));
      }
      for (std::int64_t cx = rx0; cx <= rx1; ++cx) {
        const auto c = static_cast<std::size_t>(cy * nx_ + cx);
        for (std::int32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
          const std::int32_t i = cellItems_[static_cast<std::size_t>(k)];
          // The rest of this cell's list has higher indices still, so it lies past the end as
          // well.
          if (i >= end) break;
          candidates_.push_back(i);
        }
      }
    }
    // Each edge once and in list order, as the scan meets them: which of
    // two coinciding crossings is kept depends on it.
    std::sort(candidates_.begin(), candidates_.end());
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
    for (const std::int32_t i : candidates_) TryEdge(i, ab, a, b, found);
  }
  SortFrom(found, a);
}

TPointList TProjection::Crossings(const TUnPoint3D& a, const TUnPoint3D& b) const {
  std::vector<TUnPoint3D> found;
  CrossingsInto(a, b, found);
  return AsList(found);
}

// For vertices A, B, C the output is A, the crossings of AB, B, the crossings of BC, C. The
// altitude and crossing lookups are passed in as callables.
template <class Altitude, class Cross>
TDrape TProjection::DrapeWith(std::span<const TUnPoint3D> vertices, Altitude altitude, Cross cross) const {
  TDrape r;
  TPresence presence(r.Points);
  const auto project = [&](const TUnPoint3D& v) {
    double z = 0.0;
    // A vertex off the model is dropped and flagged, but the crossings of its segments are still
    // added.
    if (!altitude(v.x, v.y, z)) {
      r.SommetHors = true;
      return;
    }
    TUnPoint3D p = v;
    p.z = z;
    // A vertex at a position already in the output is not repeated, so an outline that ends on its
    // first vertex gets that point once.
    if (!presence.Exists(p)) r.Points.AddPoint(p);
  };
  if (vertices.empty()) return r;
  std::vector<TUnPoint3D> found;
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
    project(vertices[i]);
    if (extOnly_) continue;
    cross(vertices[i], vertices[i + 1], found);
    r.Points.AddPoints(found);
  }
  // The loop projects only the start of each segment, so the last vertex, or a lone one, is
  // handled here.
  project(vertices.back());
  return r;
}

TDrape TProjection::Drape(std::span<const TUnPoint3D> vertices) const {
  return DrapeWith(
      vertices, [&](double x, double y, double& z) { return AltitudeSous(x, y, z); },
      [&](const TUnPoint3D& a, const TUnPoint3D& b, std::vector<TUnPoint3D>& f) { CrossingsInto(a, b, f); });
}

}  // namespace vx::queries
