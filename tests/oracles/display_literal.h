#pragma once
// Literal forms of the display commands' walks, kept as references for the
// fast forms: the colouring walk from the first triangle for every class,
// and the plain scans of a model sorted by CompareTrianglesXY for the slope
// labels and the mesh.
#include <limits>

#include "geometry/fonctions_cao.h"
#include "rendering/cotapentes.h"
#include "rendering/decoupage.h"

namespace vx::oracles {

// Step 192 for one class: walk in Zmin order, stop at the first Zmin above
// ze, skip what does not reach the class.
inline void ClasseAltitudeLiteral(const geometry::TTriangleList& sortedZ, double zs, double ze,
                                  rendering::TPieces& out) {
  out.clear();
  for (std::int32_t i = 0; i < sortedZ.Count(); ++i) {
    const geometry::TUnTriangle& t = sortedZ[i];
    if (t.Zmin > ze) break;
    if (t.Zmax < zs) continue;
    if (!rendering::AtteintClasse(t, zs, ze)) continue;
    rendering::PiecesEntre(t, zs, ze, out);
  }
}

// Step 193 for one class: walk in Pente order, stop at the first above pe.
inline void ClassePenteLiteral(const geometry::TTriangleList& sortedP, double ps, double pe, rendering::TPieces& out) {
  out.clear();
  for (std::int32_t i = 0; i < sortedP.Count(); ++i) {
    const geometry::TUnTriangle& t = sortedP[i];
    if (t.Pente > pe / 100) break;
    if (ps / 100 <= t.Pente && t.Pente < pe / 100) rendering::AjouteTriangle(out, t.Pts[0], t.Pts[1], t.Pts[2]);
  }
}

// Step 212: the first triangle whose x range holds x and ZInTriangle is finite.
inline rendering::TPenteEnPoint CotaPenteLiteral(const geometry::TTriangleList& sortedXY, double x, double y) {
  geometry::TUnPoint3D p;
  p.x = x;
  p.y = y;
  for (std::int32_t i = 0; i < sortedXY.Count(); ++i) {
    const geometry::TUnTriangle& t = sortedXY[i];
    if (t.Xmax < x) continue;
    if (t.Xmin > x) break;
    const double z = geometry::ZInTriangle(t, p);
    if (z != std::numeric_limits<double>::infinity()) return rendering::TPenteEnPoint::De(t, z);
  }
  return {};
}

// AltitudeMNT of the mesh: as above, among the triangles whose y range holds y.
inline double AltitudeMNTLiteral(const geometry::TTriangleList& sortedXY, double x, double y) {
  geometry::TUnPoint3D p;
  p.x = x;
  p.y = y;
  for (std::int32_t i = 0; i < sortedXY.Count(); ++i) {
    const geometry::TUnTriangle& t = sortedXY[i];
    if (t.Xmax < x) continue;
    if (t.Xmin > x) break;
    if (t.Ymin <= y && y <= t.Ymax) {
      const double z = geometry::ZInTriangle(t, p);
      if (z != std::numeric_limits<double>::infinity()) return z;
    }
  }
  return std::numeric_limits<double>::infinity();
}

}  // namespace vx::oracles
