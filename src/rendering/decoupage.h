#pragma once
// Colouring of a terrain model in ten classes, by altitude or by slope.
//
// By altitude every triangle is cut along the horizontal planes that bound
// a class and the class receives the pieces lying between its two planes.
// By slope every triangle goes whole into the class whose slope range holds
// it. The triangles of one class are handed out in the order of the sorted
// model (Zmin for altitude, Pente for slope), as the walk over the sorted
// list meets them.
//
// A class [zs, ze] holds what lies at zs and above and below ze: a triangle
// whose lowest vertex is on ze (one touching the plane from above, or one
// lying flat on it) belongs to the classes above and is not painted into
// this one, so the plan areas of consecutive classes add up to the model's.
//
// TColoration::Classes finds where the candidates of every class lie in the
// sorted list (a range of it, from a few binary searches), so that a class
// looks only at the triangles it reaches and at a few next to them;
// ClasseAltitude then cuts only those.
#include <array>
#include <cstdint>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "platform/variant/variant.h"

namespace vx::rendering {

using geometry::TTriangleList;
using geometry::TUnPoint3D;
using geometry::TUnTriangle;

inline constexpr int kNbClasses = 10;
using TBornes = std::array<double, kNbClasses>;

// The rounded extremes the dialog proposes. Altitudes: the lowest truncated
// toward zero, less 1 when it is negative; the highest truncated toward
// zero, plus 1 when it is not negative. Slopes (ratios in, percent out):
// both truncated toward zero, the highest plus 1.
void ExtremesAltitude(double zmin, double zmax, double& low, double& high);
void ExtremesPente(double pmin, double pmax, double& low, double& high);
// Ten equal classes from low to high; consecutive classes share their bound.
void ClassesEgales(double low, double high, TBornes& debuts, TBornes& fins);

// The position of a triangle against the plane z = level, its vertices in
// ascending z: 0 when no vertex is alone on its side, 1 when V0 is (A1 on
// V0-V2, A2 on V0-V1), 2 when V2 is (A1 on V2-V0, A2 on V2-V1). A vertex on
// the level counts as not below.
int CoupeTriangleZ(const TUnPoint3D& V0, const TUnPoint3D& V1, const TUnPoint3D& V2, double level, TUnPoint3D& A1,
                   TUnPoint3D& A2);
// The triangles of a class as the host receives them: x, y, z of the three
// vertices of each (a million pieces must not become a million records),
// in the storage the exchange array takes over.
using TPieces = platform::DoubleVector;
inline std::int32_t NbPieces(const TPieces& p) { return static_cast<std::int32_t>(p.size() / 9); }

// Appends (P, Q, R) unless two of them coincide in plan within 1e-6.
void AjouteTriangle(TPieces& out, const TUnPoint3D& P, const TUnPoint3D& Q, const TUnPoint3D& R);
// The pieces of one triangle (vertices in ascending z) between zs and ze.
void PiecesEntre(const TUnTriangle& t, double zs, double ze, TPieces& out);
void PiecesEntre(const TUnPoint3D& V0, const TUnPoint3D& V1, const TUnPoint3D& V2, double zs, double ze,
                 TPieces& out);
// Orders a triangle's vertices by ascending z (ties keep their order).
void OrdonneSommetsZ(TUnTriangle& t);

class TColoration {
 public:
  // Takes the model (at least one triangle). Altitude: sorted by Zmin.
  // Slope: every slope computed, sorted by Pente. The extremes and ten
  // equal classes are proposed. Throws vx::EngineError on an empty model,
  // or, by slope, when no triangle has a slope (all vertical in plan).
  TColoration(TTriangleList triangles, bool pente);

  bool Pente;
  TTriangleList Triangles;
  double Bas = 0.0;
  double Haut = 0.0;
  TBornes Debuts{};
  TBornes Fins{};

  // After the dialog is confirmed by altitude: the vertices of every
  // triangle in ascending z, which the cutting relies on.
  void OrdonneSommets();

  // The candidates (triangles that reach the class) of each class whose
  // flag is set, in list order. By altitude: Zmin below ze and Zmax not
  // below zs. By slope: ps <= Pente < pe, the bounds read in percent.
  void Classes(const std::array<bool, kNbClasses>& actives);
  // The pieces of class k (0 to 9); Classes must have run with k active.
  void Classe(int k, TPieces& out) const;

  // One class without the prepared candidates (walks the sorted list).
  void ClasseAltitude(double zs, double ze, TPieces& out) const;
  void ClassePente(double ps, double pe, TPieces& out) const;

 private:
  // Zmin, Zmax and the vertices (9 doubles, ascending z) in list order,
  // packed so that the pass and the cuts read no whole triangle record.
  void Pack();
  std::vector<double> zmin_;
  std::vector<double> zmax_;
  std::vector<double> xyz_;
  std::vector<std::uint8_t> entiers_;  // by altitude: how a triangle standing inside a class goes out
  // By altitude, the highest Zmax of the first i + 1 triangles: the list is
  // in Zmin order, so the candidates of a class [zs, ze] lie from the first
  // triangle where this is not below zs to the last whose Zmin is below
  // ze, and all of them past the first Zmin not below zs.
  std::vector<double> zmaxCumule_;
  std::vector<double> pentes_;  // by slope
  std::vector<std::int32_t> gardes_;  // by slope: how many of the first i triangles AjouteTriangle keeps
  struct Plage {
    std::size_t debut = 0, fin = 0;  // the candidates lie in [debut, fin) of the list
  };
  std::array<Plage, kNbClasses> plages_{};
  std::array<bool, kNbClasses> prets_{};
};

// Whether a triangle reaches the altitude class [zs, ze] (see above).
inline bool AtteintClasse(const TUnTriangle& t, double zs, double ze) { return !(t.Zmax < zs) && t.Zmin < ze; }
// Whether a slope (ratio) lies in the class [ps, pe[ given in percent.
inline bool DansClassePente(double pente, double ps, double pe) { return ps / 100 <= pente && pente < pe / 100; }

}  // namespace vx::rendering
