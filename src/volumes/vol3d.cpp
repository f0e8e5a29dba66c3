/*
 * Splits a terrain model along a reference plane and measures the parts under it, over it and in
 * it. CalculVolume checks the plane, then passes the triangles through DecoupeTriangle twice,
 * first to size the lists and then to fill them. Each triangle is kept whole or cut into three
 * pieces, with separate code for a horizontal and an inclined plane. Mesure then sums areas and
 * volume for each class, and the crossing segments are chained into polylines if lines were asked
 * for.
 */
#include "volumes/vol3d.h"

#include <cmath>
#include <string>

#include "platform/engine_error.h"

namespace vx::volumes {

using geometry::TUnSegment;

namespace {

// kTolHorizontal bounds a difference of altitude, kTolPlan a distance at right angles to an
// inclined plane, and kSurfaceMinPlan a plan area.
constexpr double kTolHorizontal = 1e-5;
constexpr double kTolPlan = 1e-6;
constexpr double kSurfaceMinPlan = 1e-5;

// The three vertices by z ascending. Equal altitudes keep their loaded
// order, so that a run is reproducible.
std::array<TUnPoint3D, 3> ParZ(const TUnTriangle& t) {
  std::array<TUnPoint3D, 3> v = t.Pts;
  if (geometry::ComparePointsZ(v[1], v[0]) < 0) std::swap(v[0], v[1]);
  if (geometry::ComparePointsZ(v[2], v[1]) < 0) {
    std::swap(v[1], v[2]);
    // The vertex just moved down to the middle may also be lower than the first: altitudes 3, 2, 1
    // become 2, 3, 1, then 2, 1, 3, and only this swap gives 1, 2, 3.
    if (geometry::ComparePointsZ(v[1], v[0]) < 0) std::swap(v[0], v[1]);
  }
  return v;
}

// V - s(V)·(W - V)/(s(W) - s(V)), coordinate by coordinate.
TUnPoint3D Croisement(const TUnPoint3D& V, const TUnPoint3D& W, double sV, double sW) {
  // sV and sW must differ; callers pass one negative and one non-negative value. With V at
  // altitude 2, W at 6 and the plane at 3, sV is -1, sW is 3 and k is -0.25, so p.z = 2 + 0.25 * 4
  // = 3.
  const double k = sV / (sW - sV);
  TUnPoint3D p;
  p.x = V.x - k * (W.x - V.x);
  p.y = V.y - k * (W.y - V.y);
  p.z = V.z - k * (W.z - V.z);
  return p;
}

TDecoupe DecoupeHorizontal(const TUnTriangle& t, double Z) {
  TDecoupe r;
  const auto v = ParZ(t);
  const TUnPoint3D &L = v[0], &M = v[1], &H = v[2];
  // Tested first, because a triangle lying within the tolerance would otherwise be taken by one of
  // the two tests that follow. L and H bound M, so two comparisons are enough.
  if (std::fabs(L.z - Z) <= kTolHorizontal && std::fabs(H.z - Z) <= kTolHorizontal) {
    r.classe = 2;
    return r;
  }
  if (Z > H.z) {
    r.classe = 0;
    return r;
  }
  // From here H is at or over the plane. A triangle whose lowest point touches the plane within
  // the tolerance goes above whole, which avoids cutting off a sliver.
  if (L.z > Z || std::fabs(L.z - Z) <= kTolHorizontal) {
    r.classe = 1;
    return r;
  }
  r.classe = 3;
  const auto onZ = [Z](TUnPoint3D p) {
    // Sets the altitude to exactly Z, so rounding in the interpolation cannot leave crossing
    // points slightly off the plane.
    p.z = Z;
    return p;
  };
  const double sL = L.z - Z, sM = M.z - Z, sH = H.z - Z;
  // M on the plane counts as over it. Q then falls on M and the first upper piece has no area, but
  // the number of pieces stays the same.
  if (!(sM < 0)) {
    // L alone under the plane.
    r.P = onZ(Croisement(L, H, sL, sH));
    r.Q = onZ(Croisement(L, M, sL, sM));
    r.nDessous = 1;
    r.dessous[0] = {L, r.P, r.Q};
    r.nDessus = 2;
    r.dessus[0] = {r.P, M, r.Q};
    r.dessus[1] = {r.P, M, H};
  } else {
    // H alone over the plane.
    r.P = onZ(Croisement(H, L, sH, sL));
    r.Q = onZ(Croisement(H, M, sH, sM));
    r.nDessous = 2;
    r.dessous[0] = {L, r.P, r.Q};
    r.dessous[1] = {L, r.Q, M};
    r.nDessus = 1;
    r.dessus[0] = {r.P, H, r.Q};
  }
  return r;
}

TDecoupe DecoupeIncline(const TUnTriangle& t, const TPlanReference& pl) {
  TDecoupe r;
  const auto V = ParZ(t);
  // Dividing by the length of the normal turns s into a distance, so multiplying the equation by a
  // constant does not change what counts as flat. CheckPlan has ruled out c = 0, so n is not zero.
  const double n = std::sqrt(pl.a * pl.a + pl.b * pl.b + pl.c * pl.c);
  std::array<double, 3> s{};
  for (int i = 0; i < 3; ++i) s[i] = pl.a * V[i].x + pl.b * V[i].y + pl.c * V[i].z + pl.d;
  if (std::fabs(s[0]) / n <= kTolPlan && std::fabs(s[1]) / n <= kTolPlan && std::fabs(s[2]) / n <= kTolPlan) {
    r.classe = 2;
    return r;
  }
  const bool n0 = s[0] < 0, n1 = s[1] < 0, n2 = s[2] < 0;
  int A = -1, B = -1, C = -1;
  // Looks for the vertex A alone on its side of the plane. B and C follow it in cyclic order, so
  // the pieces are built the same way in all three cases.
  if (n0 != n1 && n0 != n2) {
    A = 0, B = 1, C = 2;
  } else if (n2 != n0 && n2 != n1) {
    A = 2, B = 0, C = 1;
  } else if (n1 != n0 && n1 != n2) {
    A = 1, B = 2, C = 0;
  }
  // No vertex stands alone, so all three are on the same side and s[0] speaks for them.
  if (A < 0) {
    r.classe = s[0] >= 0 ? 1 : 0;
    return r;
  }
  r.classe = 3;
  r.P = Croisement(V[A], V[B], s[A], s[B]);
  r.Q = Croisement(V[A], V[C], s[A], s[C]);
  const std::array<TUnPoint3D, 3> T1{V[A], r.P, r.Q};
  const std::array<TUnPoint3D, 3> T2{r.P, V[B], r.Q};
  // The part away from A is the quadrilateral P, B, C, Q; T2 and T3 split it along the diagonal
  // from Q to B.
  const std::array<TUnPoint3D, 3> T3{r.Q, V[B], V[C]};
  if (s[A] >= 0) {
    r.nDessus = 1;
    r.dessus[0] = T1;
    r.nDessous = 2;
    r.dessous = {T2, T3};
  } else {
    r.nDessous = 1;
    r.dessous[0] = T1;
    r.nDessus = 2;
    r.dessus = {T2, T3};
  }
  return r;
}

TUnTriangle Morceau(const std::array<TUnPoint3D, 3>& pts) {
  TUnTriangle t;
  t.Pts = pts;
  return t;
}

// Writes plan area, surface area and volume, in that order, to three consecutive places from
// sommes on, matching TIndiceSomme.
void Mesure(const TTriangleList& classe, const TPlanReference& pl, double* sommes) {
  double plan = 0.0, surface = 0.0, volume = 0.0;
  for (const TUnTriangle& t : classe.Items()) {
    const double s = geometry::Area2D(t);
    if (pl.Horizontal) {
      plan += s;
      surface += geometry::Area3D(t);
      volume += geometry::VolumeToPlane(t, pl.Z);
      continue;
    }
    // Against an inclined plane, a piece that is nearly vertical is left out of all three sums,
    // its surface area included.
    if (std::fabs(s) <= kSurfaceMinPlan) continue;
    plan += s;
    surface += geometry::Area3D(t);
    double h = 0.0;
    for (const TUnPoint3D& p : t.Pts) h += p.z - (-(pl.a * p.x + pl.b * p.y + pl.d) / pl.c);
    // Volume of the prism between piece and plane: plan area times the mean height of the three
    // vertices. With an area of 6 and heights 1, 2 and 3, h is 6 and the volume 12. The absolute
    // value makes pieces under the plane add to the total too.
    volume += std::fabs(s * h / 3);
  }
  sommes[0] = plan;
  sommes[1] = surface;
  sommes[2] = volume;
}

}  // namespace

TPlanReference TPlanReference::HorizontalAt(double z) {
  TPlanReference p;
  p.Horizontal = true;
  p.Z = z;
  return p;
}

TPlanReference TPlanReference::Equation(double a, double b, double c, double d) {
  TPlanReference p;
  p.Horizontal = false;
  p.a = a;
  p.b = b;
  p.c = c;
  p.d = d;
  return p;
}

void CheckPlan(const TPlanReference& plan) {
  if (plan.Horizontal) {
    if (!std::isfinite(plan.Z)) {
      throw EngineError("Volume against a plane: the altitude of the plane (AXData[0]) is not a finite number");
    }
    return;
  }
  const double k[4] = {plan.a, plan.b, plan.c, plan.d};
  static const char* const names[4] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(k[i])) {
      throw EngineError(std::string("Volume against a plane: the coefficient ") + names[i] + " (AXData[" +
                        std::to_string(i) + "]) of the plane is not a finite number");
    }
  }
  // Mesure divides by c to find the altitude of the plane, so this has to be refused before any
  // triangle is handled.
  if (plan.c == 0.0) {
    throw EngineError(
        "Volume against a plane: the plane a·x + b·y + c·z + d = 0 has c = 0; it is vertical and gives no "
        "altitude over the model, so no volume can be measured against it");
  }
}

TDecoupe DecoupeTriangle(const TUnTriangle& t, const TPlanReference& plan) {
  return plan.Horizontal ? DecoupeHorizontal(t, plan.Z) : DecoupeIncline(t, plan);
}

TResultatVolume CalculVolume(const TTriangleList& source, const TPlanReference& plan, bool lignes) {
  CheckPlan(plan);
  TResultatVolume r;
  // The classes are counted first: on millions of triangles, growing the
  // lists as they fill would copy them over and over.
  std::size_t nDessous = 0, nDessus = 0, nPlats = 0, nCoupes = 0;
  for (const TUnTriangle& t : source.Items()) {
    const TDecoupe dc = DecoupeTriangle(t, plan);
    // A whole triangle leaves nDessous and nDessus at zero, so its class adds the 1; a cut one
    // adds its pieces, for instance one under and two over.
    nDessous += dc.classe == 0 ? 1 : static_cast<std::size_t>(dc.nDessous);
    nDessus += dc.classe == 1 ? 1 : static_cast<std::size_t>(dc.nDessus);
    nPlats += dc.classe == 2;
    nCoupes += dc.classe == 3;
  }
  r.Dessous.Reserve(nDessous);
  r.Dessus.Reserve(nDessus);
  r.Plats.Reserve(nPlats);
  if (lignes) r.Segments.Reserve(nCoupes);
  for (const TUnTriangle& t : source.Items()) {
    const TDecoupe dc = DecoupeTriangle(t, plan);
    switch (dc.classe) {
      case 0: r.Dessous.Add(t); break;
      case 1: r.Dessus.Add(t); break;
      case 2: r.Plats.Add(t); break;
      default: {
        // Pieces carry only their three points, while an uncut triangle is added as it came from
        // the source.
        for (int i = 0; i < dc.nDessous; ++i) r.Dessous.Add(Morceau(dc.dessous[static_cast<std::size_t>(i)]));
        for (int i = 0; i < dc.nDessus; ++i) r.Dessus.Add(Morceau(dc.dessus[static_cast<std::size_t>(i)]));
        if (lignes) {
          TUnSegment seg;
          seg.p1 = dc.P;
          seg.p2 = dc.Q;
          geometry::InitSegment(seg);
          seg.Deleted = false;
          seg.Used = false;
          r.Segments.Add(seg);
        }
      }
    }
  }
  // Each call fills three figures, starting at index 0, 3 and 6 of Sommes.
  Mesure(r.Dessous, plan, &r.Sommes[kSurfPlanDessous]);
  Mesure(r.Dessus, plan, &r.Sommes[kSurfPlanDessus]);
  Mesure(r.Plats, plan, &r.Sommes[kSurfPlanPlat]);
  if (r.Segments.Count() > 0) r.Polylignes = geometry::SegmentsToPolylines(r.Segments);
  return r;
}

}  // namespace vx::volumes
