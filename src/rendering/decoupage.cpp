#include "rendering/decoupage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// What AjouteTriangle does, writing into an array made beforehand.
struct EcriturePieces {
  double* at;
  void operator()(const TUnPoint3D& P, const TUnPoint3D& Q, const TUnPoint3D& R) {
    if (PlatEnPlan(P, Q, R)) return;
    *at++ = P.x, *at++ = P.y, *at++ = P.z, *at++ = Q.x, *at++ = Q.y, *at++ = Q.z, *at++ = R.x, *at++ = R.y,
    *at++ = R.z;
  }
};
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

// How many pieces Pieces emits for vertices at these altitudes (ascending),
// before AjouteTriangle drops any: the side of each vertex against the two
// planes decides, as in CoupeTriangleZ.
int NbPiecesAuPlus(double z0, double z1, double z2, double zs, double ze) {
  const auto cas = [&](double level) {
    const bool b0 = z0 - level < 0, b1 = z1 - level < 0, b2 = z2 - level < 0;
    if (b0 != b1 && b0 != b2) return 1;
    if (b2 != b0 && b2 != b1) return 2;
    return 0;
  };
  const int a = cas(zs);
  const int c = cas(ze <= z2 ? ze : z2);
  static constexpr int kPieces[9] = {1, 1, 2, 0, 2, 3, 0, 0, 2};
  return kPieces[a * 3 + c];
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
  if (!Pente) return;
  // By slope a triangle goes out whole, so whether AjouteTriangle keeps it
  // does not depend on the class.
  gardes_.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& P = Triangles[static_cast<std::int32_t>(i)].Pts;
    gardes_[i + 1] = gardes_[i] + (PlatEnPlan(P[0], P[1], P[2]) ? 0 : 1);
  }
}

void TColoration::Classes(const std::array<bool, kNbClasses>& actives) {
  for (int k = 0; k < kNbClasses; ++k) {
    candidats_[static_cast<std::size_t>(k)].clear();
    prets_[static_cast<std::size_t>(k)] = actives[static_cast<std::size_t>(k)];
  }
  if (Pente) return;  // slope classes are ranges of the sorted list
  std::array<int, kNbClasses> ks{};
  int n = 0;
  for (int k = 0; k < kNbClasses; ++k) {
    if (actives[static_cast<std::size_t>(k)]) ks[static_cast<std::size_t>(n++)] = k;
  }
  if (n == 0) return;
  // No class reaches a triangle whose Zmin is above every class's end: the
  // sorted list ends the pass there.
  double top = Fins[static_cast<std::size_t>(ks[0])];
  for (int j = 0; j < n; ++j) top = std::max(top, Fins[static_cast<std::size_t>(ks[static_cast<std::size_t>(j)])]);
  if (xyz_.size() != 9 * static_cast<std::size_t>(Triangles.Count())) Pack();
  std::array<double, kNbClasses> zs{}, ze{};
  for (int j = 0; j < n; ++j) {
    zs[static_cast<std::size_t>(j)] = Debuts[static_cast<std::size_t>(ks[static_cast<std::size_t>(j)])];
    ze[static_cast<std::size_t>(j)] = Fins[static_cast<std::size_t>(ks[static_cast<std::size_t>(j)])];
  }
  // Blocks of the list find their candidates apart; each class then takes
  // them block after block, in list order.
  const detail::Blocks blocks(zmin_.size());
  std::vector<std::array<std::vector<std::int32_t>, kNbClasses>> found(blocks.Count());
  blocks.Run([&](std::size_t b) {
    auto& mine = found[b];
    for (std::size_t i = blocks.From(b); i < blocks.To(b); ++i) {
      const double lo = zmin_[i], hi = zmax_[i];
      if (lo > top) break;
      for (int j = 0; j < n; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        // AtteintClasse on the packed bounds.
        if (!(hi < zs[jj]) && lo < ze[jj]) mine[jj].push_back(static_cast<std::int32_t>(i));
      }
    }
  });
  for (int j = 0; j < n; ++j) {
    const auto jj = static_cast<std::size_t>(j);
    std::vector<std::int32_t>& all = candidats_[static_cast<std::size_t>(ks[jj])];
    std::size_t size = 0;
    for (const auto& mine : found) size += mine[jj].size();
    all.reserve(size);
    for (auto& mine : found) {
      all.insert(all.end(), mine[jj].begin(), mine[jj].end());
      mine[jj] = {};
    }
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
  const std::vector<std::int32_t>& candidats = candidats_[i];
  const auto sommets = [&](std::size_t j, TUnPoint3D (&V)[3]) {
    const double* p = &xyz_[9 * static_cast<std::size_t>(candidats[j])];
    for (std::size_t v = 0; v < 3; ++v) {
      V[v].x = p[3 * v];
      V[v].y = p[3 * v + 1];
      V[v].z = p[3 * v + 2];
    }
  };
  // Where the planes pass a triangle tells how many pieces it gives at most
  // (fewer only when AjouteTriangle drops one flat in plan), so each block
  // knows where its pieces go before cutting any.
  detail::FillWithinBounds(
      candidats.size(), out,
      [&](std::size_t a, std::size_t b) {
        std::size_t bound = 0;
        for (std::size_t j = a; j < b; ++j) {
          const double* p = &xyz_[9 * static_cast<std::size_t>(candidats[j])];
          bound += 9 * static_cast<std::size_t>(NbPiecesAuPlus(p[2], p[5], p[8], zs, ze));
        }
        return bound;
      },
      [&](std::size_t a, std::size_t b, double* at) {
        EcriturePieces write{at};
        TUnPoint3D V[3];
        for (std::size_t j = a; j < b; ++j) {
          sommets(j, V);
          Pieces(V[0], V[1], V[2], zs, ze, write);
        }
        return static_cast<std::size_t>(write.at - at);
      });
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
          std::memcpy(at, &xyz_[9 * i], 9 * sizeof(double));
          at += 9;
        }
      });
}

}  // namespace vx::rendering
