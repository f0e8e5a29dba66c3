#pragma once
// Joining polylines end to end with the point lists in deques and a grid of
// ends that follows every join: the form JoinPolylines had before it
// recorded its joins as a tree. Same results as the plain scan, at a cost
// that lets tests compare inputs of a hundred thousand polylines.
#include "geometry/fonctions_cao.h"

namespace vx::oracles {

geometry::PolylineList JoinPolylinesDeque(geometry::PolylineList lists);

}  // namespace vx::oracles
