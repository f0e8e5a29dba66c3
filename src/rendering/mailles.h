#pragma once
// The mesh: a regular rectangular grid draped over a terrain model and
// returned as quadrilaterals. P0 is a corner of the rectangle, P1 the next
// corner along the grid's X direction, P2 the corner after P1 along Y. The
// grid keeps the exact spacings, so its last column and row may stop short
// of, or pass, P1 and P2 by up to half a spacing.
//
// A node's altitude is the model's there (AltitudeMNT through the scan
// index), exaggerated from the model's lowest altitude by a factor; a node
// off the model takes the base altitude when a base is asked for, and has
// no altitude otherwise: the up to four quadrilaterals around it are left
// out.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "platform/variant/variant.h"
#include "rendering/localisation_mnt.h"

namespace vx::rendering {

// More nodes than this are refused (larger spacings are needed).
inline constexpr std::int64_t kMaxNoeudsMaille = 16'000'000;

struct TParamMaille {
  double a = 0.0;   // spacing along X
  double b = 0.0;   // spacing along Y
  double f = 1.0;   // exaggeration factor
  bool Socle = false;
  double zb = 0.0;  // base altitude
};

struct TResultatMaille {
  std::int32_t nx = 0;  // nodes per row
  std::int32_t ny = 0;  // rows
  platform::DoubleVector Noeuds;    // x, y, z per node, row by row; z infinite when off the model
  platform::DoubleVector Quads;     // x, y, z of the four vertices of each quadrilateral
  std::vector<std::int32_t> Bandes;  // quadrilaterals per row band (ny - 1 of them)
  std::int32_t NbQuads() const { return static_cast<std::int32_t>(Quads.size() / 12); }
};

// Round(L / a) with halves to the even neighbour.
std::int64_t Arrondi(double v);
// The number of faces the dialog shows: Round(Lx / a) x Round(Ly / b).
std::int64_t NbFaces(double Lx, double Ly, double a, double b);

class TMaille {
 public:
  // Takes the model (at least one triangle) and the frame's three corners.
  // Throws vx::EngineError on an empty model.
  TMaille(geometry::TTriangleList triangles, const geometry::TUnPoint3D& P0, const geometry::TUnPoint3D& P1,
          const geometry::TUnPoint3D& P2);
  TMaille(const TMaille&) = delete;
  TMaille& operator=(const TMaille&) = delete;

  geometry::TTriangleList Triangles;
  double ModeleBas = 0.0;
  double ModeleHaut = 0.0;
  geometry::TUnPoint3D P0, P1, P2;
  double Lx = 0.0;
  double Ly = 0.0;

  double AltitudeMNT(double x, double y) const { return index_->AltitudeMNT(x, y); }

  // Throws vx::EngineError on spacings that are not above 0, a factor or a
  // base that is not finite, or a grid of more than kMaxNoeudsMaille nodes.
  TResultatMaille Calcul(const TParamMaille& p) const;

 private:
  std::unique_ptr<TLocalisationMNT> index_;
};

}  // namespace vx::rendering
