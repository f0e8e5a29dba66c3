#pragma once
// Draping objects onto a model: every vertex takes the model's altitude
// under it and, unless only the vertices are wanted, a vertex is inserted
// wherever a segment of the object crosses an edge of the model.
//
// The model-order scans (triangles for the altitude, the sorted edge list
// for the crossings) are reached through indexes that visit, in list
// order, only the entries that can answer, so results are those of the
// scans that ask every entry in list order.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "geometry/point_locator.h"

namespace vx::queries {

using geometry::TPointList;
using geometry::TSegmentList;
using geometry::TTriangleList;
using geometry::TUnPoint3D;
using geometry::TUnSegment;

struct TDrape {
  TPointList Points;
  bool SommetHors = false;  // some vertex lay off the model
};

class TProjection {
 public:
  TProjection(TTriangleList model, bool extOnly);

  const TTriangleList& Model() const { return model_; }
  const TSegmentList& Edges() const { return edges_; }
  bool ExtOnly() const { return extOnly_; }

  // The altitude under (x, y); false off the model.
  bool AltitudeSous(double x, double y, double& z) const;
  // The crossings of A->B with the model's edges, ordered from A.
  TPointList Crossings(const TUnPoint3D& a, const TUnPoint3D& b) const;

  TDrape Drape(std::span<const TUnPoint3D> vertices) const;

  // Applies the tests of the edge scan and the crossing to edge i of
  // Edges(): adds the crossing of A->B with it to `found` unless it lies on
  // A or B or on a crossing already found.
  void TryEdge(std::int32_t i, const TUnSegment& ab, const TUnPoint3D& a, const TUnPoint3D& b,
               std::vector<TUnPoint3D>& found) const;

 private:
  template <class Altitude, class Cross>
  TDrape DrapeWith(std::span<const TUnPoint3D> vertices, Altitude altitude, Cross cross) const;
  void CrossingsInto(const TUnPoint3D& a, const TUnPoint3D& b, std::vector<TUnPoint3D>& found) const;
  std::int64_t CellX(double x) const;
  std::int64_t CellY(double y) const;

  TTriangleList model_{geometry::CompareTrianglesXY};
  TSegmentList edges_;
  bool extOnly_ = false;
  std::unique_ptr<geometry::TPointLocator> locator_;
  // The edge index: running maximum of the left ends' x (ends the scan),
  // and a grid of the edges' boxes widened by the crossing test's
  // tolerance, each cell listing its edges in list order.
  std::vector<double> runningMaxOrgX_;
  double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
  std::int64_t nx_ = 0, ny_ = 0;
  std::vector<std::int32_t> cellStart_;
  std::vector<std::int32_t> cellItems_;
  mutable std::vector<std::int32_t> candidates_;
};

}  // namespace vx::queries
