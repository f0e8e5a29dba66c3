#pragma once
// Flooded areas: the water line where the model meets the level of the
// ground at a picked point plus a height. The water line covers the whole
// model: every place where the model crosses the level gives a line.
//
// The ground is the first triangle, in the order of increasing Zmin, whose
// y range holds the point and that answers ZInTriangle there; the level is
// cut on the triangles of that order whose [Zmin, Zmax] holds it. Both are
// found without walking the model: the ground through a plan index of the
// triangles, the cut triangles through buckets of altitude, each answer the
// same, in the same order, as the walk.
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::queries {

using geometry::PolylineList;
using geometry::TSegmentList;
using geometry::TTriangleList;
using geometry::TUnPoint3D;
using geometry::TUnSegment;
using geometry::TUnTriangle;

// The water line of a triangle at level L; false when it gives none.
bool CoupeNiveauEau(const TUnTriangle& t, double L, TUnSegment& seg);

struct TInondation {
  bool Trouve = false;  // a triangle holds the point
  double Sol = 0.0;     // ground altitude at the point
  double Niveau = 0.0;  // Sol + height
  double AngRad = 0.0;  // level-line direction of the triangle holding the point
  PolylineList Lignes;
};

class TInonde {
 public:
  // Sorts the triangles by CompareTrianglesZ and gives each its slope and
  // direction.
  explicit TInonde(TTriangleList model);

  const TTriangleList& Model() const { return model_; }

  // Index in Model() of the triangle that gives the ground at (x, y), -1
  // when none; z receives the ground altitude.
  std::int32_t Sol(double x, double y, double& z) const;
  // The segments at level L, in the order of the model.
  TSegmentList Segments(double L) const;
  PolylineList LignesEau(double L) const;
  TInondation Inonde(double x, double y, double hauteur) const;

 private:
  std::int64_t Bucket(double z) const;

  TTriangleList model_{geometry::CompareTrianglesZ};
  // The same triangles by CompareTrianglesXY; Centre.Tag holds the index
  // in model_.
  TTriangleList plan_{geometry::CompareTrianglesXY};
  std::unique_ptr<geometry::TriangleScanIndex> planIndex_;
  double xTol_ = 0.0;  // how far outside its x range a triangle may still answer ZInTriangle
  double z0_ = 0.0, zTop_ = 0.0, width_ = 1.0;
  std::int64_t buckets_ = 0;
  std::vector<std::int32_t> bucketStart_;
  std::vector<std::int32_t> bucketItems_;  // indices in model_, increasing within each bucket
};

}  // namespace vx::queries
