/*
 * Sorts the model and computes its slopes once at construction, so that each point query is just
 * an index search and a copy of the found triangle's figures.
 */
#include "rendering/cotapentes.h"

namespace vx::rendering {

using geometry::TUnTriangle;

TCotaPentes::TCotaPentes(geometry::TTriangleList triangles) : Triangles(geometry::CompareTrianglesXY) {
  if (triangles.Ordering() == geometry::CompareTrianglesXY) {
    Triangles = std::move(triangles);
  } else {
    Triangles.Reserve(static_cast<std::size_t>(triangles.Count()));
    for (const TUnTriangle& t : triangles.Items()) Triangles.Add(t);
  }
  Triangles.Sort();
  for (TUnTriangle& t : Triangles.Items()) geometry::TriangleSlope(t);
  // Built last because its answers are positions in Triangles; reordering the list afterwards
  // would make Point read the wrong triangle.
  index_ = std::make_unique<TLocalisationMNT>(Triangles);
}

TPenteEnPoint TPenteEnPoint::De(const TUnTriangle& t, double z) {
  TPenteEnPoint r;
  r.Trouve = true;
  r.Z = z;
  r.Pente = t.Pente;
  r.AngRad = t.AngRad;
  return r;
}

TPenteEnPoint TCotaPentes::Point(double x, double y) const {
  double z = 0.0;
  const std::int32_t i = index_->TriangleContenant(x, y, z);
  if (i < 0) return {};
  return TPenteEnPoint::De(Triangles[i], z);
}

}  // namespace vx::rendering
