#include "tin/verifdessin.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/engine_error.h"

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
  std::vector<std::int32_t> keep(n, 1);
  const double r2 = r * r;
  std::vector<std::uint32_t> group;
  for (std::size_t a = 0; a < n; ++a) {
    const std::uint32_t i = order[a];
    if (!keep[i]) continue;
    const TUnPoint3D& p = pts[i];
    group.assign(1, i);
    std::uint32_t low = i, high = i;
    for (std::size_t b = a + 1; b < n && !(pts[order[b]].x - p.x > r); ++b) {
      const std::uint32_t j = order[b];
      if (!(geometry::SquaredDistance2D(p, pts[j]) < r2)) continue;
      group.push_back(j);
      if (pts[j].z < pts[low].z) low = j;
      if (pts[j].z > pts[high].z) high = j;
    }
    if (group.size() < 2) continue;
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

TVerifPolylignes::Result TVerifPolylignes::ControlePolylignes() const {
  Result out;
  geometry::TSegmentList all;
  all.Reserve(segments_.size());
  for (const TUnSegment& s : segments_) all.Add(s);
  all.SortByXY();
  auto items = all.Items();
  geometry::TSegmentList kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    TUnSegment& s = items[i];
    if (s.Deleted) continue;
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      TUnSegment& t = items[j];
      if (t.Deleted) continue;
      if (t.pOrg.x > s.pFin.x) break;
      if (geometry::SegOverlap(s, t)) {
        t.Deleted = true;
        out.overlaps.push_back(geometry::MidPoint(s.p1, s.p2));
      }
    }
    kept.Add(s);
  }
  kept.SortByXY();
  const auto k = kept.Items();
  for (std::size_t i = 0; i < k.size(); ++i) {
    for (std::size_t j = i + 1; j < k.size() && !(k[j].pOrg.x > k[i].pFin.x); ++j) {
      TUnPoint3D X;
      if (geometry::SegIntersect(k[i], k[j], X)) out.crossings.push_back(X);
    }
  }
  return out;
}

}  // namespace vx::tin
