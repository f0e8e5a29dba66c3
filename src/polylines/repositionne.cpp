#include "polylines/repositionne.h"

#include <cmath>
#include <utility>

namespace vx::polylines {

using geometry::TUnPoint3D;

TRepositionne::TRepositionne(TPointList points, double rayon) : points_(std::move(points)), rayonCarre_(rayon * rayon) {
  points_.SortByXY();
  const std::int32_t n = points_.Count();
  xs_.resize(static_cast<std::size_t>(n));
  ys_.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    xs_[static_cast<std::size_t>(i)] = points_[i].x;
    ys_[static_cast<std::size_t>(i)] = points_[i].y;
  }
  // A plan distance passes d * d <= r * r only within |r| of the vertex,
  // up to the roundings the grid allows for.
  grid_.Build(xs_, ys_, std::isinf(rayonCarre_) ? rayonCarre_ : std::abs(rayon));
}

std::int32_t TRepositionne::Repositionne(TPointList& polyligne) const {
  std::int32_t moved = 0;
  for (TUnPoint3D& v : polyligne.Points()) {
    std::int64_t best = -1;
    grid_.ForEachCell(v.x, v.y, [&](std::span<const std::uint32_t> ids) {
      for (const std::uint32_t id : ids) {
        if (best >= 0 && id >= best) break;
        const TUnPoint3D& r = points_[static_cast<std::int32_t>(id)];
        if (geometry::SameXYZ(r, v, 1e-6)) continue;
        if (geometry::SquaredDistance2D(v, r) <= rayonCarre_) {
          best = id;
          break;
        }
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
