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
  // A cell's points are read one after the other.
  inCells_.reserve(static_cast<std::size_t>(n));
  for (const std::uint32_t id : grid_.Order()) inCells_.push_back(points_[static_cast<std::int32_t>(id)]);
}

std::int32_t TRepositionne::Repositionne(TPointList& polyligne) const {
  std::int32_t moved = 0;
  for (TUnPoint3D& v : polyligne.Points()) {
    std::int64_t best = -1;
    grid_.ForEachCell(v.x, v.y, [&](std::span<const std::uint32_t> ids, std::size_t slot) {
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint32_t id = ids[i];
        if (best >= 0 && id >= best) break;
        const TUnPoint3D& r = inCells_[slot + i];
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
