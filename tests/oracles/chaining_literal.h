#pragma once
// Chaining segments into polylines and joining polylines end to end,
// written as the plain scans that define their results. They are quadratic
// and kept as the references SegmentsToPolylines and JoinPolylines are
// checked and timed against.
#include "geometry/fonctions_cao.h"

namespace vx::geometry {

PolylineList SegmentsToPolylinesLiteral(TSegmentList& segs);
PolylineList JoinPolylinesLiteral(PolylineList lists);

}  // namespace vx::geometry
