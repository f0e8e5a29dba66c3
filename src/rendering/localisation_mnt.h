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
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::rendering {

class TLocalisationMNT {
 public:
  // The list must stay as it is while the locator is used.
  explicit TLocalisationMNT(const geometry::TTriangleList& sorted);
  ~TLocalisationMNT();

  // Index of the triangle, or -1; z receives its altitude there.
  std::int32_t TriangleContenant(double x, double y, double& z) const;
  // Reads only: several threads may ask at once (TriangleContenant may not).
  double AltitudeMNT(double x, double y) const;

  // How far in y a point may lie outside a triangle's box and still be on it.
  double Portee() const { return portee_; }

  // The plane of t at (x, y) when t holds the point in plan; false for a
  // point outside or a triangle flat in plan.
  static bool ZPlan(const geometry::TUnTriangle& t, double x, double y, double& z);

 private:
  // The triangles whose box holds (x, y), in list order, before the scan's
  // end for x; visit(index) returns true to stop. Through a grid of the
  // boxes over packed copies of the triangles, so that a query reads a few
  // cache lines and no triangle record.
  template <class Visit>
  std::int32_t FirstInBox(double x, double y, Visit visit) const;

  // The packed copies lie in the order of the grid cells their boxes start
  // in (column after column, up each column), not in list order: queries
  // made in that order (a column of grid nodes) then read memory forward,
  // each line serving several queries, where list order (by x) scattered
  // the triangles of a column over a whole band of x. The grid's lists give
  // the copies' places, ranked in list order.
  struct Packed {
    double runningMaxXmin;  // of the triangles up to this one, in list order
    double xmax, ymin, ymax;
    double v[9];
    std::int32_t k;  // the triangle's index in the list
  };
  const geometry::TTriangleList& list_;
  // For the points that no triangle holds (looked at within the reach
  // above); made at the first such query.
  mutable std::unique_ptr<geometry::TriangleScanIndex> index_;
  double portee_ = 0.0;
  std::vector<Packed> packed_;
  double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
  std::int64_t nx_ = 0, ny_ = 0;
  std::vector<std::int32_t> cellStart_;
  std::vector<std::int32_t> cellItems_;  // places in packed_
  std::vector<std::int32_t> wide_;  // places of the boxes over too many cells, looked at by every query
};

}  // namespace vx::rendering
