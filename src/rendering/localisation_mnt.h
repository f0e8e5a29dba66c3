#pragma once
// Point queries on a model sorted by CompareTrianglesXY, answered through
// the list's scan index (running maxima of the x bounds and a grid of the
// triangles' boxes) with the answers of the plain scans:
//   TriangleContenant: the first triangle, in list order, among those whose
//     x range holds x, on which ZInTriangle is finite;
//   AltitudeMNT: the same among those whose x and y ranges both hold the
//     point; +infinity when there is none.
// ZInTriangle accepts points a little outside a triangle (1e-6 from a
// vertex, and along an edge within the edge test's tolerance), so the
// first query looks at the triangles whose y range comes within that reach.
#include <cstdint>
#include <memory>

#include "geometry/fonctions_cao.h"

namespace vx::rendering {

class TLocalisationMNT {
 public:
  // The list must stay as it is while the locator is used.
  explicit TLocalisationMNT(const geometry::TTriangleList& sorted);
  ~TLocalisationMNT();

  // Index of the triangle, or -1; z receives its altitude there.
  std::int32_t TriangleContenant(double x, double y, double& z) const;
  double AltitudeMNT(double x, double y) const;

  // How far in y a point may lie outside a triangle's box and still be on it.
  double Portee() const { return portee_; }

 private:
  std::unique_ptr<geometry::TriangleScanIndex> index_;
  double portee_ = 0.0;
};

}  // namespace vx::rendering
