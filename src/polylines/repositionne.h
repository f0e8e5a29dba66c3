#pragma once
// Repositioning of 3D polyline vertices onto reference points (steps 301
// to 303): a vertex takes x, y and z of the first reference point, in the
// points' x-then-y order, that lies within the search radius of it in plan
// and does not already coincide with it in 3D. The first qualifying point
// wins, not the nearest.
//
// The reference points are filed in a grid whose cells hold them in their
// sorted order; a vertex looks only at the cells within the radius and, in
// each, stops at the first point that qualifies, so the answer is the one
// of a scan of the whole sorted list at a cost of a few points per vertex.
#include <cstdint>

#include "geometry/fonctions_cao.h"
#include "polylines/plan_grid.h"

namespace vx::polylines {

using geometry::TPointList;

class TRepositionne {
 public:
  // Sorts the points by x then y (ComparePointsXY) and files them.
  TRepositionne(TPointList points, double rayon);

  // The points in their sorted order.
  const TPointList& Points() const { return points_; }

  // Step 302 on one polyline, in place; returns the number of vertices moved.
  std::int32_t Repositionne(TPointList& polyligne) const;

 private:
  TPointList points_;
  double rayonCarre_;
  detail::PlanGrid grid_;
};

}  // namespace vx::polylines
