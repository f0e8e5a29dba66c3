#pragma once
// Intersection of two models: every pair of triangles, one of each model,
// that cross in space gives a segment; the segments chained are the lines
// where the models meet. The pairs come from the x-ordered pair scan of
// the two lists, so the cost follows the number of pairs whose boxes meet.
#include <cstdint>

#include "geometry/fonctions_cao.h"

namespace vx::queries {

using geometry::PolylineList;
using geometry::TPointList;
using geometry::TTriangleList;

// The two ends of every crossing segment, two consecutive points per
// segment, in the order of the scan. Both lists must be sorted by
// CompareTrianglesXY.
TPointList CroisementsMNT(const TTriangleList& m1, const TTriangleList& m2);
// Segments from the point pairs, chained; empty when there is no point.
PolylineList FaitPolysFromPoints(const TPointList& points);
// Sorts both models and chains their crossing lines.
PolylineList IntersectionMNT(TTriangleList& m1, TTriangleList& m2);

}  // namespace vx::queries
