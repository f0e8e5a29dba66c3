#pragma once
// Point queries on a model sorted by CompareTrianglesXY, through the list's
// scan index (running maxima of the x bounds and a grid of the triangles'
// boxes), visiting the triangles in list order as the plain scans do.
//
// The triangle that answers is the first, in list order, that holds the
// point in plan (barycentric coordinates all >= 0), and the altitude is
// that of its plane. Only when no triangle holds it does the first one on
// which ZInTriangle is finite answer, with that altitude: ZInTriangle also
// accepts points a little outside a triangle (1e-6 from a vertex, and
// along an edge within the edge test's tolerance), and gives them the
// altitude of the vertex or of the edge, which is off the plane of the
// triangle that really holds the point by up to the slope times that
// reach. So a point inside the model gets the exact altitude of the model
// there, and one just outside its border still gets the border's.
//   TriangleContenant: among the triangles whose x range holds x;
//   AltitudeMNT: among those whose x and y ranges both hold the point;
//     +infinity when there is none.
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

  // The plane of t at (x, y) when t holds the point in plan; false for a
  // point outside or a triangle flat in plan.
  static bool ZPlan(const geometry::TUnTriangle& t, double x, double y, double& z);

 private:
  std::unique_ptr<geometry::TriangleScanIndex> index_;
  double portee_ = 0.0;
};

}  // namespace vx::rendering
