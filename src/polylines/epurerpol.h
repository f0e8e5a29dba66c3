#pragma once
// Thinning of one 3D polyline (step 42): a vertex goes when it repeats in
// plan, within the tolerance, the vertex kept just before it, or when it
// falls exactly (same x, same y) onto a vertex kept further back, the first
// one excepted. Altitudes take no part: a kept vertex keeps its own z.
//
// The look-back over the kept vertices only matters for vertices whose
// exact plan position recurs; a small table of hashes tells which may, and
// only those are looked up among the kept positions, so a polyline costs
// two passes whatever its length.
#include <cstdint>

#include "geometry/fonctions_cao.h"

namespace vx::polylines {

using geometry::TPointList;

// The kept vertices of `in` (the first always stays); an empty list gives
// an empty list.
TPointList EpurePolyligne(const TPointList& in, double tolerance);

// Whether `kept` lost vertices against `in`: the count step 42 answers
// (kept vertices, or 0 for an unchanged polyline).
std::int32_t ResultatEpure(const TPointList& in, const TPointList& kept);

}  // namespace vx::polylines
