#pragma once
// Retriangulation of the two sides of a constraint's channel: the triangles
// a constraint crosses are taken out, and each side of the constraint is a
// polygon every vertex of which sees the constraint. Such a polygon is
// triangulated from its base by picking, each time, the vertex whose circle
// through the base holds no other vertex of the polygon, which gives the
// constrained Delaunay triangles of that side.
//
// The .cpp also holds the channel forcing of Delaunay2D (ForceByChannel and
// its helpers), apart from the engine's hot loops.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vx::tin {

// poly lists point numbers counter-clockwise; poly.front()-poly.back() is
// the base (the constraint) and the others are the chain on one side of
// it. xy holds x0, y0, x1, y1, ... Appends poly.size() - 2 triangles to
// out, each counter-clockwise. The work is an explicit stack of pending
// bases (the pairs of positions into poly), so no recursion grows with the
// length of the chain. Returns false when poly has fewer than 2 points.
bool TriangulateChannelSide(std::span<const int32_t> poly, const double* xy,
                            std::vector<std::array<int32_t, 3>>& out,
                            std::vector<std::pair<int32_t, int32_t>>& pending);

// True when d lies strictly inside the circle through a, b, c (a, b, c
// counter-clockwise). Differences are formed against d in extended
// precision, which decides the choice of vertex well enough; the caller
// checks the orientation of what it builds with exact signs.
bool StrictlyInCircle(const double* xy, int32_t a, int32_t b, int32_t c, int32_t d);

}  // namespace vx::tin
