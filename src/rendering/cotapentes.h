#pragma once
// Slope labels: the model's altitude at a plan point, with the slope and
// the slope direction of the triangle that holds it, for the host to write
// a label there. The triangles are sorted by CompareTrianglesXY and the
// first one in that order that holds the point answers (a point on an edge
// shared by two triangles takes the first of them).
#include <cstdint>
#include <memory>

#include "geometry/fonctions_cao.h"
#include "rendering/localisation_mnt.h"

namespace vx::rendering {

struct TPenteEnPoint {
  static TPenteEnPoint De(const geometry::TUnTriangle& t, double z);
  bool Trouve = false;
  double Z = 1e308;    // 1e308 when no triangle holds the point
  double Pente = 0.0;  // ratio
  double AngRad = 0.0;
};

class TCotaPentes {
 public:
  // Takes the model: sorted, slopes computed. An empty model answers every
  // point with "not found".
  explicit TCotaPentes(geometry::TTriangleList triangles);
  TCotaPentes(const TCotaPentes&) = delete;
  TCotaPentes& operator=(const TCotaPentes&) = delete;

  geometry::TTriangleList Triangles;

  TPenteEnPoint Point(double x, double y) const;

 private:
  std::unique_ptr<TLocalisationMNT> index_;
};

}  // namespace vx::rendering
