#pragma once
// Checks of the survey drawing before a model is built: superposed points,
// overlapping 3D polyline segments and crossings between 3D polylines.
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::tin {

using geometry::TUnPoint3D;

// 1 for each point kept, 0 for each point superposed on a kept one: within
// a group of points closer than r to the group's first point only the
// lowest (keepLowest) or the highest remains.
std::vector<std::int32_t> PointsSuperposes(std::span<const TUnPoint3D> points, double r, bool keepLowest);

// The segments of the 3D polylines, as they are added one polyline at a time.
class TVerifPolylignes {
 public:
  // closed: the first vertex is appended again.
  void AjoutePolyligne(std::span<const TUnPoint3D> vertices, bool closed);
  std::size_t SegmentCount() const { return segments_.size(); }

  struct Result {
    std::vector<TUnPoint3D> overlaps;   // the middle of a segment, once per overlapping partner
    std::vector<TUnPoint3D> crossings;  // altitude taken on the segment that sorts first
  };
  Result ControlePolylignes() const;

 private:
  std::vector<geometry::TUnSegment> segments_;
};

}  // namespace vx::tin
