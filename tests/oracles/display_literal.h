#pragma once
// Literal forms of the display commands' walks, kept as references for the
// fast forms: the colouring walk from the first triangle for every class,
// and the plain scans of a model sorted by CompareTrianglesXY for the slope
// labels and the mesh (which the scan index replaces).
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

// The scan of a list sorted by CompareTrianglesXY for the position (x, y):
// triangles in list order, skipping those whose Xmax is below x, ending at
// the first whose Xmin is above x; with `window`, also skipping those whose
// y range does not hold y. First pass: the first triangle that holds the
// point in plan, with its plane's altitude; second pass (none holds it):
// the first on which ZInTriangle is finite. -1 when none.
inline std::int32_t ScanXYLiteral(const geometry::TTriangleList& sortedXY, double x, double y, bool window,
                                  double& z) {
  geometry::TUnPoint3D p;
  p.x = x;
  p.y = y;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int32_t i = 0; i < sortedXY.Count(); ++i) {
      const geometry::TUnTriangle& t = sortedXY[i];
      if (t.Xmax < x) continue;
      if (t.Xmin > x) break;
      if (window && !(t.Ymin <= y && y <= t.Ymax)) continue;
      if (pass == 0) {
        if (rendering::TLocalisationMNT::ZPlan(t, x, y, z)) return i;
      } else {
        z = geometry::ZInTriangle(t, p);
        if (z != std::numeric_limits<double>::infinity()) return i;
      }
    }
  }
  z = std::numeric_limits<double>::infinity();
  return -1;
}

// Step 212.
inline rendering::TPenteEnPoint CotaPenteLiteral(const geometry::TTriangleList& sortedXY, double x, double y) {
  double z = 0;
  const std::int32_t i = ScanXYLiteral(sortedXY, x, y, false, z);
  return i < 0 ? rendering::TPenteEnPoint{} : rendering::TPenteEnPoint::De(sortedXY[i], z);
}

// AltitudeMNT of the mesh.
inline double AltitudeMNTLiteral(const geometry::TTriangleList& sortedXY, double x, double y) {
  double z = 0;
  ScanXYLiteral(sortedXY, x, y, true, z);
  return z;
}

}  // namespace vx::oracles
