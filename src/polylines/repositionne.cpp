#include "polylines/repositionne.h"

#include <cmath>
#include <utility>

namespace vx::polylines {

using geometry::TUnPoint3D;

TRepositionne::TRepositionne(TPointList points, double rayon) : points_(std::move(points)), rayonCarre_(rayon * rayon) {
  points_.SortByXY();
  const std::int32_t n = points_.Count();
  std::vector<double> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    xs[static_cast<std::size_t>(i)] = points_[i].x;
    ys[static_cast<std::size_t>(i)] = points_[i].y;
  }
  // A plan distance passes d * d <= r * r only within |r| of the vertex,
  // up to the roundings the grid allows for.
  grid_.Build(xs, ys, std::isinf(rayonCarre_) ? rayonCarre_ : std::abs(rayon));
}

std::int32_t TRepositionne::Repositionne(TPointList& polyligne) const {
  std::int32_t moved = 0;
  for (TUnPoint3D& v : polyligne.Points()) {
    std::int64_t best = -1;
    grid_.ForEachCell(v.x, v.y, [&](std::span<const detail::PlanGrid::Entry> entries) {
      for (const detail::PlanGrid::Entry& e : entries) {
        if (best >= 0 && e.id >= best) break;
        // Both tests must pass; the plan one reads only the grid.
        TUnPoint3D r;
        r.x = e.x;
        r.y = e.y;
        if (!(geometry::SquaredDistance2D(v, r) <= rayonCarre_)) continue;
        if (geometry::SameXYZ(points_[static_cast<std::int32_t>(e.id)], v, 1e-6)) continue;
        best = e.id;
        break;
      }
      return true;
    });
    if (best >= 0) {
      v = points_[static_cast<std::int32_t>(best)];
      ++moved;
    }
  }
  return moved;
}

}  // namespace vx::polylines
