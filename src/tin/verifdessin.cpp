#include "tin/verifdessin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "platform/engine_error.h"
#include "tin/segment_grid.h"

namespace vx::tin {

using geometry::TUnSegment;

std::vector<std::int32_t> PointsSuperposes(std::span<const TUnPoint3D> pts, double r, bool keepLowest) {
  if (!std::isfinite(r)) throw EngineError("the search distance for superposed points is not a finite number");
  const std::size_t n = pts.size();
  // The search stops at the first point beyond r in x, so it runs over the
  // points in x order; points that come unsorted are taken in that order
  // too (ties keep the order received) and answered in the order received.
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return pts[a].x < pts[b].x; });
  std::vector<std::uint32_t> position(n);
  for (std::size_t a = 0; a < n; ++a) position[order[a]] = static_cast<std::uint32_t>(a);
  std::vector<std::int32_t> keep(n, 1);
  if (!(r > 0)) return keep;  // nothing lies closer than no distance
  const double r2 = r * r;
  // A later point within r lies in the point's column of width r or in
  // the next one (the x order puts columns one after the other); in each
  // column the points sorted by y give those within r in y. That keeps the
  // x-ordered scan's answers without its long runs through a strip of the
  // whole survey.
  double extent = 0;
  for (const TUnPoint3D& p : pts) extent = std::max({extent, std::abs(p.x), std::abs(p.y)});
  const bool columns = extent / r < 1e15;
  std::vector<std::int64_t> column(n);
  std::vector<std::uint32_t> runOf(n);             // position -> its column's run
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [begin, end) of positions
  std::vector<std::uint32_t> byY(n);               // positions, each run sorted by y
  if (columns) {
    for (std::size_t a = 0; a < n; ++a) {
      column[a] = static_cast<std::int64_t>(std::floor(pts[order[a]].x / r));
      if (a == 0 || column[a] != column[a - 1]) runs.push_back({a, a});
      runs.back().second = a + 1;
      runOf[a] = static_cast<std::uint32_t>(runs.size() - 1);
      byY[a] = static_cast<std::uint32_t>(a);
    }
    for (const auto& [b, e] : runs) {
      std::sort(byY.begin() + b, byY.begin() + e,
                [&](std::uint32_t l, std::uint32_t m) { return pts[order[l]].y < pts[order[m]].y; });
    }
  }
  std::vector<std::uint32_t> group, found;
  for (std::size_t a = 0; a < n; ++a) {
    const std::uint32_t i = order[a];
    if (!keep[i]) continue;
    const TUnPoint3D& p = pts[i];
    group.assign(1, i);
    if (columns) {
      found.clear();
      for (std::size_t run = runOf[a]; run < runs.size() && run <= runOf[a] + 1; ++run) {
        const auto [b, e] = runs[run];
        if (column[b] > column[a] + 1) break;
        auto it = std::lower_bound(byY.begin() + b, byY.begin() + e, p.y - r,
                                   [&](std::uint32_t q, double y) { return pts[order[q]].y < y; });
        for (; it != byY.begin() + e && !(pts[order[*it]].y > p.y + r); ++it) {
          const std::uint32_t q = *it;
          const TUnPoint3D& c = pts[order[q]];
          if (q > a && !(c.x - p.x > r) && geometry::SquaredDistance2D(p, c) < r2) found.push_back(q);
        }
      }
      std::sort(found.begin(), found.end());
      for (const std::uint32_t q : found) group.push_back(order[q]);
    } else {
      for (std::size_t b = a + 1; b < n && !(pts[order[b]].x - p.x > r); ++b) {
        if (geometry::SquaredDistance2D(p, pts[order[b]]) < r2) group.push_back(order[b]);
      }
    }
    if (group.size() < 2) continue;
    std::uint32_t low = i, high = i;
    for (const std::uint32_t j : group) {
      if (pts[j].z < pts[low].z) low = j;
      if (pts[j].z > pts[high].z) high = j;
    }
    const std::uint32_t kept = keepLowest ? low : high;
    for (std::uint32_t j : group) {
      if (j != kept) keep[j] = 0;
    }
  }
  return keep;
}

void TVerifPolylignes::AjoutePolyligne(std::span<const TUnPoint3D> v, bool closed) {
  std::vector<TUnPoint3D> pts(v.begin(), v.end());
  if (closed && !pts.empty()) pts.push_back(pts.front());
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    TUnSegment s;
    s.p1 = pts[i];
    s.p2 = pts[i + 1];
    geometry::InitSegment(s);
    segments_.push_back(s);
  }
}

namespace {

using linework::CellLists;
using linework::FirstAboveTree;
using linework::Rect;

Rect BoxOf(const TUnSegment& s, double m) {
  return Rect{std::min(s.pOrg.x, s.pFin.x) - m, s.Ymin - m, std::max(s.pOrg.x, s.pFin.x) + m, s.Ymax + m};
}

double Rounding(const TUnSegment& s) {
  return 1e-9 * (1.0 + std::abs(s.pOrg.x) + std::abs(s.pOrg.y) + std::abs(s.pFin.x) + std::abs(s.pFin.y));
}

// The later segments a scan from i in list order would examine before it
// stops (at the first one left whose pOrg x exceeds `bound`) and that the
// cells of `box` hold, in list order; short runs are taken whole.
template <class Left>
void Partners(std::size_t i, double bound, const Rect& box, const FirstAboveTree& stops, std::optional<CellLists>& cells,
              std::span<const TUnSegment> items, Left&& left, std::vector<std::uint32_t>& seen,
              std::vector<std::uint32_t>& out) {
  out.clear();
  const std::size_t stop = stops.Find(i + 1, bound);
  if (stop - (i + 1) <= 16) {
    for (std::size_t j = i + 1; j < stop; ++j) {
      if (left(j)) out.push_back(static_cast<std::uint32_t>(j));
    }
    return;
  }
  if (!cells) {
    cells.emplace(items.size(), [&](std::size_t k) { return BoxOf(items[k], Rounding(items[k])); },
                  [](std::size_t) { return true; });
  }
  cells->Visit(box, [&](std::size_t j) {
    if (j > i && j < stop && seen[j] != i && left(j)) {
      seen[j] = static_cast<std::uint32_t>(i);
      out.push_back(static_cast<std::uint32_t>(j));
    }
  });
  std::sort(out.begin(), out.end());
}

}  // namespace

TVerifPolylignes::Result TVerifPolylignes::ControlePolylignes() const {
  Result out;
  geometry::TSegmentList all;
  all.Reserve(segments_.size());
  for (const TUnSegment& s : segments_) all.Add(s);
  all.SortByXY();
  auto items = all.Items();
  const std::size_t n = items.size();
  std::vector<double> orgs(n);
  for (std::size_t i = 0; i < n; ++i) orgs[i] = items[i].pOrg.x;
  // Deleted segments are skipped before the stop test, so they leave the
  // tree that finds where the scan stops.
  FirstAboveTree stops(orgs);
  std::optional<CellLists> cells;
  std::vector<std::uint32_t> seen(n, std::numeric_limits<std::uint32_t>::max()), near;
  geometry::TSegmentList kept;
  for (std::size_t i = 0; i < n; ++i) {
    TUnSegment& s = items[i];
    if (s.Deleted) continue;
    // A segment that overlaps s starts on s, within the reach of IsBetween.
    const Rect box = BoxOf(s, linework::OnSegmentMargin(s) + Rounding(s));
    Partners(i, s.pFin.x, box, stops, cells, items, [&](std::size_t j) { return !items[j].Deleted; }, seen, near);
    for (const std::uint32_t j : near) {
      TUnSegment& t = items[j];
      if (geometry::SegOverlap(s, t)) {
        t.Deleted = true;
        stops.Remove(j);
        out.overlaps.push_back(geometry::MidPoint(s.p1, s.p2));
      }
    }
    kept.Add(s);
  }
  kept.SortByXY();
  const auto k = kept.Items();
  std::vector<double> keptOrgs(k.size());
  for (std::size_t i = 0; i < k.size(); ++i) keptOrgs[i] = k[i].pOrg.x;
  const FirstAboveTree keptStops(keptOrgs);
  std::optional<CellLists> keptCells;
  std::vector<std::uint32_t> keptSeen(k.size(), std::numeric_limits<std::uint32_t>::max());
  for (std::size_t i = 0; i < k.size(); ++i) {
    Partners(i, k[i].pFin.x, BoxOf(k[i], 2 * Rounding(k[i])), keptStops, keptCells, k, [](std::size_t) { return true; },
             keptSeen, near);
    for (const std::uint32_t j : near) {
      TUnPoint3D X;
      if (geometry::SegIntersect(k[i], k[j], X)) out.crossings.push_back(X);
    }
  }
  return out;
}

}  // namespace vx::tin
