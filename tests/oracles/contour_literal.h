#pragma once
// The contour level walk as first written, kept as the reference for
// TCourbesNiveau::Calcul: every level scans the Zmin-sorted triangles from
// the first until one starts above the level, and the levels already done
// are looked up in the plain list.
#include <cstdint>

#include "rendering/courbesniveau.h"

namespace vx::oracles {

// Calcul(interval) on `run`, the literal way: the same result, done levels
// and cursor. Only for intervals Calcul accepts (finite, within the bound).
std::int32_t ContourLiteral(rendering::TCourbesNiveau& run, double interval);

}  // namespace vx::oracles
