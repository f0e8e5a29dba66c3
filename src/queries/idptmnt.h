#pragma once
// Point identification: the model's altitude at a plan position, with the
// slope and slope direction of the triangle under it. The host asks while
// the cursor moves, so a query goes through a point locator rather than
// along the model; it answers with the triangle the model-order scan would
// find (the first, in the order of CompareTrianglesXY, that holds the
// position; the scan is bounded by x alone).
#include <cstdint>
#include <memory>

#include "geometry/fonctions_cao.h"
#include "geometry/point_locator.h"

namespace vx::queries {

using geometry::TTriangleList;

// What step 222 returns when no triangle holds the position.
inline constexpr double kPasDeTriangle = 1e308;

struct TIdentification {
  std::int32_t Triangle = -1;  // index in the sorted model, -1 when none
  double Z = kPasDeTriangle;
  double Pente = 0.0;
  double AngRad = 0.0;
};

class TIdPtMNT {
 public:
  // Sorts the triangles and gives each its slope and direction.
  explicit TIdPtMNT(TTriangleList model);

  const TTriangleList& Model() const { return model_; }
  TIdentification Query(double x, double y) const;
  // The answer for triangle `index` of the sorted model (-1: none) at
  // altitude z.
  TIdentification Answer(std::int32_t index, double z) const;

 private:

  TTriangleList model_{geometry::CompareTrianglesXY};
  std::unique_ptr<geometry::TPointLocator> locator_;
};

}  // namespace vx::queries
