#include "rendering/decoupage.h"

#include <algorithm>
#include <cmath>

#include "platform/engine_error.h"
#include "rendering/output_blocks.h"

namespace vx::rendering {

using geometry::SameXY;

void ExtremesAltitude(double zmin, double zmax, double& low, double& high) {
  // The sign of the altitude decides, not that of its truncation: -0.5
  // truncates to -0, and 0 would not be below the model.
  low = std::trunc(zmin);
  if (zmin < 0) low -= 1;
  high = std::trunc(zmax);
  if (zmax >= 0) high += 1;
}

void ExtremesPente(double pmin, double pmax, double& low, double& high) {
  low = std::trunc(pmin * 100);
  high = std::trunc(pmax * 100) + 1;
}

void ClassesEgales(double low, double high, TBornes& debuts, TBornes& fins) {
  const double step = (high - low) / kNbClasses;
  debuts[0] = low;
  for (int k = 0; k < kNbClasses; ++k) {
    const auto i = static_cast<std::size_t>(k);
    fins[i] = debuts[i] + step;
    if (k + 1 < kNbClasses) debuts[i + 1] = fins[i];
  }
}

namespace {

TUnPoint3D Crossing(const TUnPoint3D& L, double dL, const TUnPoint3D& O, double dO, double level) {
  TUnPoint3D p;
  p.x = L.x - dL * (O.x - L.x) / (dO - dL);
  p.y = L.y - dL * (O.y - L.y) / (dO - dL);
  p.z = level;
  return p;
}

}  // namespace

int CoupeTriangleZ(const TUnPoint3D& V0, const TUnPoint3D& V1, const TUnPoint3D& V2, double level, TUnPoint3D& A1,
                   TUnPoint3D& A2) {
  const double d0 = V0.z - level, d1 = V1.z - level, d2 = V2.z - level;
  const bool b0 = d0 < 0, b1 = d1 < 0, b2 = d2 < 0;
  if (b0 != b1 && b0 != b2) {
    A1 = Crossing(V0, d0, V2, d2, level);
    A2 = Crossing(V0, d0, V1, d1, level);
    return 1;
  }
  if (b2 != b0 && b2 != b1) {
    A1 = Crossing(V2, d2, V0, d0, level);
    A2 = Crossing(V2, d2, V1, d1, level);
    return 2;
  }
  return 0;
}

namespace {

bool PlatEnPlan(const TUnPoint3D& P, const TUnPoint3D& Q, const TUnPoint3D& R) {
  constexpr double kTol = 1e-6;
  return SameXY(P, Q, kTol) || SameXY(Q, R, kTol) || SameXY(P, R, kTol);
}

struct AjoutPieces {
  TPieces& out;
  void operator()(const TUnPoint3D& P, const TUnPoint3D& Q, const TUnPoint3D& R) { AjouteTriangle(out, P, Q, R); }
};

template <class Emit>
void Pieces(const TUnPoint3D& V0, const TUnPoint3D& V1, const TUnPoint3D& V2, double zs, double ze, Emit& emit) {
  const double zt = ze <= V2.z ? ze : V2.z;
  TUnPoint3D A1, A2, B1, B2;
  const int a = CoupeTriangleZ(V0, V1, V2, zs, A1, A2);
  const int c = CoupeTriangleZ(V0, V1, V2, zt, B1, B2);
  switch (a * 3 + c) {
    case 0:  // 0, 0
      emit(V0, V1, V2);
      break;
    case 1:  // 0, 1
      emit(V0, B1, B2);
      break;
    case 2:  // 0, 2
      emit(V1, B1, V0);
      emit(V1, B2, B1);
      break;
    case 4:  // 1, 1
    case 8:  // 2, 2
      emit(A1, B1, B2);
      emit(A1, B2, A2);
      break;
    case 5:  // 1, 2
      emit(V1, B1, B2);
      emit(V1, B1, A1);
      emit(V1, A2, A1);
      break;
    default:  // cannot occur with zs < ze and the vertices in ascending z
      break;
  }
}

// The cut of Pieces on a packed triangle (9 doubles, ascending z), for the
// classes of a whole model: the very operations of CoupeTriangleZ and
// Crossing in the same order, on bare coordinates, so that every value is
// the one PiecesEntre gives, without the point records it copies.
struct Sommet {
  double x, y, z;
};

inline Sommet Traverse(const Sommet& L, double dL, const Sommet& O, double dO, double level) {
  return {L.x - dL * (O.x - L.x) / (dO - dL), L.y - dL * (O.y - L.y) / (dO - dL), level};
}

inline int Coupe(const Sommet (&V)[3], double level, Sommet& A1, Sommet& A2) {
  const double d0 = V[0].z - level, d1 = V[1].z - level, d2 = V[2].z - level;
  const bool b0 = d0 < 0, b1 = d1 < 0, b2 = d2 < 0;
  if (b0 != b1 && b0 != b2) {
    A1 = Traverse(V[0], d0, V[2], d2, level);
    A2 = Traverse(V[0], d0, V[1], d1, level);
    return 1;
  }
  if (b2 != b0 && b2 != b1) {
    A1 = Traverse(V[2], d2, V[0], d0, level);
    A2 = Traverse(V[2], d2, V[1], d1, level);
    return 2;
  }
  return 0;
}

// PlatEnPlan on bare coordinates.
inline bool Plat(const Sommet& P, const Sommet& Q, const Sommet& R) {
  constexpr double kTol = 1e-6;
  const auto same = [](const Sommet& a, const Sommet& b) {
    return geometry::EqualTol(a.x, b.x, kTol) & geometry::EqualTol(a.y, b.y, kTol);
  };
  return same(P, Q) | same(Q, R) | same(P, R);
}

// Counts the pieces kept (the first pass: where each block's pieces go).
struct ComptePieces {
  std::size_t n = 0;
  void operator()(const Sommet& P, const Sommet& Q, const Sommet& R) { n += Plat(P, Q, R) ? 0 : 1; }
};
// Writes the pieces kept (the second pass, into the block's stretch).
struct EcritPieces {
  double* at;
  void operator()(const Sommet& P, const Sommet& Q, const Sommet& R) {
    if (Plat(P, Q, R)) return;
    using D = detail::Depot;
    D::Ecrit(at, P.x), D::Ecrit(at + 1, P.y), D::Ecrit(at + 2, P.z);
    D::Ecrit(at + 3, Q.x), D::Ecrit(at + 4, Q.y), D::Ecrit(at + 5, Q.z);
    D::Ecrit(at + 6, R.x), D::Ecrit(at + 7, R.y), D::Ecrit(at + 8, R.z);
    at += 9;
  }
};

// A triangle standing inside a class (its lowest vertex not below zs, its
// highest below ze) is cut along z = Zmax: the top vertex is its own
// crossing, so the cut gives (V1, B, V0), B being V2 up to the sign of a
// zero coordinate, and a second piece flat in plan on B. Whether the first
// is kept is then the triangle's own flatness, known once for all classes.
// kEntierGarde / kEntierPlat: it goes out so, kept or dropped; kEntierCoupe:
// the full cut decides (the middle vertex as high as the top, coordinates
// too large for their differences to be finite, or bounds not those of the
// vertices).
// A candidate is read and cut twice: blocks of a quarter of the usual size
// keep a narrow class on several threads. The candidates that must be cut
// gather at the two ends of a class's list (their Zmin below zs, or near
// ze), so each thread's share is split in eight, handed out as threads
// finish.
constexpr std::size_t kCandidatsParBloc = std::size_t{1} << 14;
constexpr unsigned kBlocsParFil = 8;

constexpr std::uint8_t kEntierPlat = 0, kEntierGarde = 1, kEntierCoupe = 2;

inline std::uint8_t Entier(const double* p, double zmin, double zmax) {
  constexpr double kGrand = 1e300;
  for (int k = 0; k < 9; ++k) {
    if (!(std::fabs(p[k]) <= kGrand)) return kEntierCoupe;
  }
  if (!(p[5] < p[8]) || zmin != p[2] || zmax != p[8]) return kEntierCoupe;
  const Sommet V0{p[0], p[1], p[2]}, V1{p[3], p[4], p[5]}, V2{p[6], p[7], p[8]};
  return Plat(V1, V2, V0) ? kEntierPlat : kEntierGarde;
}

// Whether the triangle goes out as Entier tells in the class [zs, ze]: the
// tests of the cut itself (V0 not below zs, ze not at or below V2).
inline bool DansLaClasse(std::uint8_t entier, double zmin, double zmax, double zs, double ze) {
  return entier != kEntierCoupe && !(zmin - zs < 0) && !(ze <= zmax);
}

// The first piece of such a triangle, with B computed as the cut computes
// it (the sign of a zero included).
inline void EcritEntier(const double* p, double*& at) {
  const Sommet V0{p[0], p[1], p[2]}, V2{p[6], p[7], p[8]};
  const double d2 = V2.z - V2.z, d0 = V0.z - V2.z;
  const Sommet B = Traverse(V2, d2, V0, d0, V2.z);
  using D = detail::Depot;
  D::Ecrit(at, p[3]), D::Ecrit(at + 1, p[4]), D::Ecrit(at + 2, p[5]);
  D::Ecrit(at + 3, B.x), D::Ecrit(at + 4, B.y), D::Ecrit(at + 5, B.z);
  D::Ecrit(at + 6, p[0]), D::Ecrit(at + 7, p[1]), D::Ecrit(at + 8, p[2]);
  at += 9;
}

template <class Emit>
inline void PiecesPaquet(const double* p, double zs, double ze, Emit& emit) {
  const Sommet V[3] = {{p[0], p[1], p[2]}, {p[3], p[4], p[5]}, {p[6], p[7], p[8]}};
  const double zt = ze <= V[2].z ? ze : V[2].z;
  Sommet A1{}, A2{}, B1{}, B2{};
  const int a = Coupe(V, zs, A1, A2);
  const int c = Coupe(V, zt, B1, B2);
  switch (a * 3 + c) {
    case 0:
      emit(V[0], V[1], V[2]);
      break;
    case 1:
      emit(V[0], B1, B2);
      break;
    case 2:
      emit(V[1], B1, V[0]);
      emit(V[1], B2, B1);
      break;
    case 4:
    case 8:
      emit(A1, B1, B2);
      emit(A1, B2, A2);
      break;
    case 5:
      emit(V[1], B1, B2);
      emit(V[1], B1, A1);
      emit(V[1], A2, A1);
      break;
    default:
      break;
  }
}

}  // namespace

void AjouteTriangle(TPieces& out, const TUnPoint3D& P, const TUnPoint3D& Q, const TUnPoint3D& R) {
  if (PlatEnPlan(P, Q, R)) return;
  out.insert(out.end(), {P.x, P.y, P.z, Q.x, Q.y, Q.z, R.x, R.y, R.z});
}

void PiecesEntre(const TUnTriangle& t, double zs, double ze, TPieces& out) {
  PiecesEntre(t.Pts[0], t.Pts[1], t.Pts[2], zs, ze, out);
}

void PiecesEntre(const TUnPoint3D& V0, const TUnPoint3D& V1, const TUnPoint3D& V2, double zs, double ze,
                 TPieces& out) {
  AjoutPieces emit{out};
  Pieces(V0, V1, V2, zs, ze, emit);
}

void OrdonneSommetsZ(TUnTriangle& t) {
  auto& P = t.Pts;
  if (P[1].z < P[0].z) std::swap(P[0], P[1]);
  if (P[2].z < P[1].z) {
    std::swap(P[1], P[2]);
    if (P[1].z < P[0].z) std::swap(P[0], P[1]);
  }
}

namespace {

TTriangleList Ordonnee(TTriangleList triangles, geometry::TriangleComparison ordering) {
  if (triangles.Ordering() == ordering) return triangles;
  TTriangleList out(ordering);
  out.Reserve(static_cast<std::size_t>(triangles.Count()));
  for (const TUnTriangle& t : triangles.Items()) out.Add(t);
  return out;
}

}  // namespace

TColoration::TColoration(TTriangleList triangles, bool pente)
    : Pente(pente),
      Triangles(Ordonnee(std::move(triangles), pente ? geometry::CompareTrianglesPente : geometry::CompareTrianglesZ)) {
  if (Triangles.Count() == 0) throw EngineError("The colouring needs the model's triangles in AXPoints: there are none");
  if (Pente) {
    for (TUnTriangle& t : Triangles.Items()) geometry::TriangleSlope(t);
    Triangles.Sort();
    // A triangle standing vertical in plan has no slope (infinite, sorted
    // last); the classes are made for the others.
    std::int32_t last = Triangles.Count() - 1;
    while (last >= 0 && !std::isfinite(Triangles[last].Pente)) --last;
    if (last < 0) {
      throw EngineError("The colouring by slope needs a model with at least one triangle that is not vertical in plan");
    }
    ExtremesPente(Triangles[0].Pente, Triangles[last].Pente, Bas, Haut);
    Pack();
  } else {
    Triangles.Sort();
    double zmax = Triangles[0].Zmax;
    for (const TUnTriangle& t : Triangles.Items()) zmax = std::max(zmax, t.Zmax);
    ExtremesAltitude(Triangles[0].Zmin, zmax, Bas, Haut);
  }
  ClassesEgales(Bas, Haut, Debuts, Fins);
}

void TColoration::OrdonneSommets() {
  for (TUnTriangle& t : Triangles.Items()) OrdonneSommetsZ(t);
  Pack();
}

void TColoration::Pack() {
  const auto n = static_cast<std::size_t>(Triangles.Count());
  zmin_.resize(n);
  zmax_.resize(n);
  xyz_.resize(9 * n);
  if (Pente) pentes_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TUnTriangle& t = Triangles[static_cast<std::int32_t>(i)];
    zmin_[i] = t.Zmin;
    zmax_[i] = t.Zmax;
    if (Pente) pentes_[i] = t.Pente;
    double* c = &xyz_[9 * i];
    for (std::size_t k = 0; k < 3; ++k) {
      c[3 * k] = t.Pts[k].x;
      c[3 * k + 1] = t.Pts[k].y;
      c[3 * k + 2] = t.Pts[k].z;
    }
  }
  if (!Pente) {
    entiers_.resize(n);
    zmaxCumule_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      entiers_[i] = Entier(&xyz_[9 * i], zmin_[i], zmax_[i]);
      zmaxCumule_[i] = i == 0 ? zmax_[i] : std::max(zmaxCumule_[i - 1], zmax_[i]);
    }
    return;
  }
  // By slope a triangle goes out whole, so whether AjouteTriangle keeps it
  // does not depend on the class.
  gardes_.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& P = Triangles[static_cast<std::int32_t>(i)].Pts;
    gardes_[i + 1] = gardes_[i] + (PlatEnPlan(P[0], P[1], P[2]) ? 0 : 1);
  }
}

void TColoration::Classes(const std::array<bool, kNbClasses>& actives) {
  for (std::size_t k = 0; k < kNbClasses; ++k) {
    plages_[k] = Plage{};
    // Bounds that are not numbers compare in no useful order: such a class
    // takes the plain walk.
    prets_[k] = actives[k] && !std::isnan(Debuts[k]) && !std::isnan(Fins[k]);
  }
  if (Pente) return;  // slope classes are ranges of the sorted list
  if (xyz_.size() != 9 * static_cast<std::size_t>(Triangles.Count())) Pack();
  for (std::size_t k = 0; k < kNbClasses; ++k) {
    if (!prets_[k]) continue;
    const double zs = Debuts[k], ze = Fins[k];
    const auto below = [](double v, double bound) { return v < bound; };
    const std::size_t debut = static_cast<std::size_t>(
        std::lower_bound(zmaxCumule_.begin(), zmaxCumule_.end(), zs, below) - zmaxCumule_.begin());
    const std::size_t fin = static_cast<std::size_t>(std::lower_bound(zmin_.begin(), zmin_.end(), ze, below) - zmin_.begin());
    plages_[k] = Plage{debut, std::max(debut, fin)};
  }
}

void TColoration::Classe(int k, TPieces& out) const {
  out.clear();
  if (k < 0 || k >= kNbClasses) return;
  const auto i = static_cast<std::size_t>(k);
  if (Pente) {
    ClassePente(Debuts[i], Fins[i], out);
    return;
  }
  if (!prets_[i]) {
    ClasseAltitude(Debuts[i], Fins[i], out);
    return;
  }
  const double zs = Debuts[i], ze = Fins[i];
  const std::size_t debut = plages_[i].debut;
  const double* xyz = xyz_.data();
  const double* zmin = zmin_.data();
  const double* zmax = zmax_.data();
  const std::uint8_t* entiers = entiers_.data();
  // Each block cuts its triangles twice: once counting the pieces kept, so
  // that it knows where its own go in the final array, once writing them
  // there. Cutting costs less than moving the pieces afterwards. In the
  // range, only triangles before the first Zmin not below zs may end below
  // the class.
  detail::FillInBlocks(
      plages_[i].fin - debut, out,
      [&](std::size_t a, std::size_t b) {
        ComptePieces count;
        for (std::size_t id = debut + a; id < debut + b; ++id) {
          if (zmax[id] < zs) continue;
          if (DansLaClasse(entiers[id], zmin[id], zmax[id], zs, ze)) {
            count.n += entiers[id];
          } else {
            PiecesPaquet(xyz + 9 * id, zs, ze, count);
          }
        }
        return 9 * count.n;
      },
      [&](std::size_t a, std::size_t b, double* at) {
        EcritPieces write{at};
        for (std::size_t id = debut + a; id < debut + b; ++id) {
          if (zmax[id] < zs) continue;
          if (DansLaClasse(entiers[id], zmin[id], zmax[id], zs, ze)) {
            if (entiers[id] == kEntierGarde) EcritEntier(xyz + 9 * id, write.at);
          } else {
            PiecesPaquet(xyz + 9 * id, zs, ze, write);
          }
        }
      },
      kCandidatsParBloc, kBlocsParFil);
}

void TColoration::ClasseAltitude(double zs, double ze, TPieces& out) const {
  out.clear();
  for (const TUnTriangle& t : Triangles.Items()) {
    if (t.Zmin > ze) break;
    if (AtteintClasse(t, zs, ze)) PiecesEntre(t, zs, ze, out);
  }
}

void TColoration::ClassePente(double ps, double pe, TPieces& out) const {
  out.clear();
  const double lo = ps / 100;
  const auto first = std::lower_bound(pentes_.begin(), pentes_.end(), lo);
  auto last = first;
  while (last != pentes_.end() && DansClassePente(*last, ps, pe)) ++last;
  // The triangles AjouteTriangle keeps are known from the packing, so each
  // block knows where its pieces go before any is written.
  const auto from = static_cast<std::size_t>(first - pentes_.begin());
  detail::FillInBlocks(
      static_cast<std::size_t>(last - first), out,
      [&](std::size_t a, std::size_t b) {
        return 9 * static_cast<std::size_t>(gardes_[from + b] - gardes_[from + a]);
      },
      [&](std::size_t a, std::size_t b, double* at) {
        for (std::size_t i = from + a; i < from + b; ++i) {
          if (gardes_[i + 1] == gardes_[i]) continue;
          for (std::size_t c = 0; c < 9; ++c) detail::Depot::Ecrit(at + c, xyz_[9 * i + c]);
          at += 9;
        }
      });
}

}  // namespace vx::rendering
