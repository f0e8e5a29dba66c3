#pragma once
// Summits and pits of a model: points higher (lower) than their neighbours
// in every face around them.
#include <span>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::tin {

struct TPointsHautBas {
  std::vector<geometry::TUnPoint3D> hauts, bas;
};

// corners: three per face, a trailing incomplete triple ignored. With
// minMaxOnly, only points within 1e-6 of the overall lowest or highest
// corner altitude are kept. Both tests are strict, so a flat area gives
// neither summits nor pits.
TPointsHautBas PointsHB(std::span<const geometry::TUnPoint3D> corners, bool minMaxOnly);

}  // namespace vx::tin
