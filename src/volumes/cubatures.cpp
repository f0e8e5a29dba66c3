#include "volumes/cubatures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx::volumes {

using geometry::SameXY;
using geometry::TUnSegment;

namespace {

constexpr double kInfini = std::numeric_limits<double>::infinity();
// At most 3 + 3 vertices and 6 crossings; the halves add F and L.
constexpr std::size_t kMaxPoints = 16;
constexpr double kRafraichissement = 1e6;

struct TPolygone {
  std::array<TUnPoint3D, kMaxPoints> pts{};
  std::size_t n = 0;
  void Add(const TUnPoint3D& p) {
    if (n < kMaxPoints) pts[n++] = p;
  }
  std::span<TUnPoint3D> Span() { return {pts.data(), n}; }
};

TUnPoint3D Point(double x, double y, double z, double z2) {
  TUnPoint3D p;
  p.x = x;
  p.y = y;
  p.z = z;
  p.z2 = z2;
  return p;
}

// The plan crossing of edge P1-P2 of A with edge Q1-Q2 of B, away from the
// ends of both (those are counted as vertices).
bool CroisementAretes(const TUnPoint3D& P1, const TUnPoint3D& P2, const TUnPoint3D& Q1, const TUnPoint3D& Q2,
                      TUnPoint3D& X) {
  const double dx = P2.x - P1.x, dy = P2.y - P1.y;
  const double ex = Q2.x - Q1.x, ey = Q2.y - Q1.y;
  const double den = ey * dx - ex * dy;
  if (std::fabs(den) <= 1e-6) return false;
  const double s = (ex * (P1.y - Q1.y) - ey * (P1.x - Q1.x)) / den;
  const double u = (dx * (P1.y - Q1.y) - dy * (P1.x - Q1.x)) / den;
  if (s < -1e-7 || s > 1.0000001 || u < -1e-7 || u > 1.0000001) return false;
  const bool sBout = std::fabs(s) <= 1e-7 || std::fabs(s - 1) <= 1e-7;
  const bool uBout = std::fabs(u) <= 1e-7 || std::fabs(u - 1) <= 1e-7;
  if (sBout && uBout) return false;
  X = Point(P1.x + s * dx, P1.y + s * dy, P1.z + s * (P2.z - P1.z), Q1.z + u * (Q2.z - Q1.z));
  return true;
}

// ZInTriangle, without its edge and inside tests for a point that lies
// outside the triangle's box by more than they can accept: the vertex test
// takes 1e-6, and the edge test (the two distances to the ends within 1e-9
// of the edge's length) an ellipse whose half width is under
// sqrt(length · 1e-9).
// (The box is taken from the vertices: Xmin and Xmax follow the XY order,
// whose ties within 1e-6 can put them inside the true range.)
double ZSur(const TUnTriangle& t, const TUnPoint3D& p) {
  const auto& P = t.Pts;
  const double x0 = std::min({P[0].x, P[1].x, P[2].x}), x1 = std::max({P[0].x, P[1].x, P[2].x});
  const double y0 = std::min({P[0].y, P[1].y, P[2].y}), y1 = std::max({P[0].y, P[1].y, P[2].y});
  const double marge = 1e-6 + std::sqrt((x1 - x0 + y1 - y0) * 1e-9) + 1e-9 * (std::fabs(x1) + std::fabs(y1));
  if (p.x < x0 - marge || p.x > x1 + marge || p.y < y0 - marge || p.y > y1 + marge) return kInfini;
  return geometry::ZInTriangle(t, p);
}

void Recouvrement(const TUnTriangle& A, const TUnTriangle& B, TPolygone& poly) {
  poly.n = 0;
  int a = 0;
  for (const TUnPoint3D& v : B.Pts) {
    const double z = ZSur(A, v);
    if (z == kInfini) continue;
    poly.Add(Point(v.x, v.y, z, v.z));
    ++a;
  }
  int b = 0;
  if (a <= 2) {
    for (const TUnPoint3D& v : A.Pts) {
      const double z2 = ZSur(B, v);
      if (z2 == kInfini) continue;
      poly.Add(Point(v.x, v.y, v.z, z2));
      ++b;
    }
  }
  int cherches = 0;
  switch (std::abs(a - b)) {
    case 0: cherches = a == 0 ? 6 : 4; break;
    case 1: cherches = 4; break;
    case 2: cherches = 2; break;
    default: cherches = 0;
  }
  int trouves = 0;
  for (int i = 0; i < 3 && trouves < cherches; ++i) {
    for (int j = 0; j < 3 && trouves < cherches; ++j) {
      TUnPoint3D X;
      if (!CroisementAretes(geometry::EdgeStart(A, i), geometry::EdgeEnd(A, i), geometry::EdgeStart(B, j),
                            geometry::EdgeEnd(B, j), X)) {
        continue;
      }
      // A crossing at a vertex already taken (a vertex of one triangle on
      // an edge of the other) is that vertex again: counted, it would end
      // the search before the real crossings are found.
      bool deja = false;
      for (std::size_t k = 0; k < poly.n && !deja; ++k) deja = SameXY(poly.pts[k], X, 1e-6);
      if (deja) continue;
      poly.Add(X);
      ++trouves;
    }
  }
  // SortByXY, then DeleteDuplicate, of a point list.
  geometry::QuickSort(poly.Span(), [](const TUnPoint3D& L, const TUnPoint3D& R) {
    return geometry::ComparePointsXY(L, R);
  });
  if (poly.n == 0) return;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < poly.n; ++i) {
    if (!SameXY(poly.pts[kept - 1], poly.pts[i], 1e-6)) poly.pts[kept++] = poly.pts[i];
  }
  poly.n = kept;
}

void Segment(const TUnPoint3D& F, const TUnPoint3D& L, TPasseCubature& passe) {
  TUnSegment seg;
  seg.p1 = F;
  seg.p2 = L;
  geometry::InitSegment(seg);
  seg.Deleted = false;
  seg.Used = false;
  passe.Segments.Add(seg);
}

TUnTriangle Piece(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& c) {
  TUnTriangle t;
  t.Pts = {a, b, c};
  return t;
}

}  // namespace

bool CroisementContour(std::span<const TUnPoint3D> poly, TUnPoint3D& F, TUnPoint3D& L) {
  const std::size_t n = poly.size();
  if (n < 3) return false;
  constexpr double kTol = 1e-6;
  bool plus = false, moins = false;
  for (const TUnPoint3D& p : poly) {
    const double d = p.z - p.z2;
    plus |= d > kTol;
    moins |= d < -kTol;
  }
  if (!plus || !moins) return false;
  std::array<TUnPoint3D, 4> found{};
  std::size_t count = 0;
  const auto add = [&](const TUnPoint3D& p) {
    for (std::size_t i = 0; i < count; ++i) {
      if (SameXY(found[i], p, 1e-6)) return;
    }
    if (count < found.size()) found[count++] = p;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const TUnPoint3D& P = poly[i];
    const TUnPoint3D& Q = poly[(i + 1) % n];
    const double dp = P.z - P.z2, dq = Q.z - Q.z2;
    if (std::fabs(dp) <= kTol) {
      add(P);
    } else if ((dp > kTol && dq < -kTol) || (dp < -kTol && dq > kTol)) {
      const double t = dp / (dp - dq);
      TUnPoint3D X = Point(P.x + t * (Q.x - P.x), P.y + t * (Q.y - P.y), P.z + t * (Q.z - P.z), 0.0);
      X.z2 = X.z;
      add(X);
    }
  }
  if (count != 2) return false;
  F = found[0];
  L = found[1];
  return true;
}

void TPasseCubature::Vide() {
  Sommes.fill(0.0);
  Pieces = 0;
  Dessus.Clear();
  Dessous.Clear();
  Egal.Clear();
  Segments.Clear();
}

void OrdreAngulaire(std::span<TUnPoint3D> pts) {
  const std::size_t n = pts.size();
  if (n < 3) return;
  std::size_t bas = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (pts[i].y < pts[bas].y) bas = i;
  }
  std::swap(pts[0], pts[bas]);
  // Bubble passes; a consistent order needs at most n of them, and the
  // bound keeps tolerance ties from cycling.
  for (std::size_t passe = 0; passe <= n; ++passe) {
    bool echange = false;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (geometry::Orientation(pts[0], pts[i], pts[i + 1]) == -1) {
        std::swap(pts[i], pts[i + 1]);
        echange = true;
      }
    }
    if (!echange) break;
  }
}

void MesurePolygone(std::span<const TUnPoint3D> pts, TPasseCubature& passe) {
  if (pts.size() < 3) return;
  const TUnPoint3D& P0 = pts[0];
  auto& S_ = passe.Sommes;
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    const TUnPoint3D& Pi = pts[i];
    const TUnPoint3D& Pj = pts[i + 1];
    const double S = std::fabs((Pi.x - P0.x) * (Pj.y - P0.y) - (Pj.x - P0.x) * (Pi.y - P0.y)) / 2;
    const geometry::TVecteur3D u{Pi.x - P0.x, Pi.y - P0.y, Pi.z - P0.z};
    const geometry::TVecteur3D v{Pj.x - P0.x, Pj.y - P0.y, Pj.z - P0.z};
    const double T = geometry::Norm(geometry::Cross(u, v)) / 2;
    const double t = std::min({P0.z, Pi.z, Pj.z, P0.z2, Pi.z2, Pj.z2});
    const double V1 = std::fabs(((P0.z + Pi.z + Pj.z) / 3 - t) * S);
    const double V2 = std::fabs(((P0.z2 + Pi.z2 + Pj.z2) / 3 - t) * S);
    const double d = V1 - V2;
    ++passe.Pieces;
    if (d > 1e-7) {
      S_[kVolDessusC] += std::fabs(d);
      S_[kPlanDessusC] += S;
      S_[kSurfDessusC] += T;
      if (passe.Couleurs) passe.Dessus.Add(Piece(P0, Pi, Pj));
    } else if (d < -1e-7) {
      S_[kVolDessousC] += std::fabs(d);
      S_[kPlanDessousC] += S;
      S_[kSurfDessousC] += T;
      if (passe.Couleurs) passe.Dessous.Add(Piece(P0, Pi, Pj));
    } else {
      S_[kPlanEgalC] += S;
      S_[kSurfEgalC] += T;
      if (passe.Couleurs) passe.Egal.Add(Piece(P0, Pi, Pj));
    }
  }
}

TPointList PolygoneRecouvrement(const TUnTriangle& A, const TUnTriangle& B) {
  TPolygone poly;
  Recouvrement(A, B, poly);
  TPointList out;
  out.AddPoints(std::span<const TUnPoint3D>(poly.pts.data(), poly.n));
  return out;
}

void RecouvrePaire(const TUnTriangle& A, const TUnTriangle& B, TPasseCubature& passe) {
  int k = 0;
  std::array<int, 3> communs{};
  for (int i = 0; i < 3; ++i) {
    if (SameXY(A.Pts[static_cast<std::size_t>(i)], B.Pts[static_cast<std::size_t>(i)], 1e-6)) communs[k++] = i;
  }
  TPolygone poly;
  if (k == 3) {
    for (std::size_t i = 0; i < 3; ++i) {
      TUnPoint3D p = A.Pts[i];
      p.z2 = B.Pts[i].z;
      poly.Add(p);
    }
  } else {
    Recouvrement(A, B, poly);
    if (poly.n == 0) return;
  }
  // Around the polygon, not in the x-then-y order of its construction: a
  // fan over that order overlaps itself.
  if (poly.n > 3) OrdreAngulaire(poly.Span());

  // The crossing line of the pair. A shared edge is where both surfaces
  // meet only when they have the same altitude at both of its ends; two
  // surfaces apart along it cross elsewhere, if at all.
  TUnPoint3D F, L;
  int nLigne = 0;
  if (k == 2) {
    const TUnPoint3D& a0 = A.Pts[static_cast<std::size_t>(communs[0])];
    const TUnPoint3D& a1 = A.Pts[static_cast<std::size_t>(communs[1])];
    const TUnPoint3D& b0 = B.Pts[static_cast<std::size_t>(communs[0])];
    const TUnPoint3D& b1 = B.Pts[static_cast<std::size_t>(communs[1])];
    if (geometry::EqualTol(a0.z, b0.z, 1e-6) && geometry::EqualTol(a1.z, b1.z, 1e-6)) {
      F = a0;
      L = a1;
      nLigne = 2;
    }
  }
  // Where one surface is above the other by more than 1e-6 at every corner
  // of the polygon (their difference is linear over it), they do not meet
  // over it and there is no line to look for.
  double dMin = kInfini, dMax = -kInfini;
  for (std::size_t i = 0; i < poly.n; ++i) {
    const double d = poly.pts[i].z - poly.pts[i].z2;
    dMin = std::min(dMin, d);
    dMax = std::max(dMax, d);
  }
  const bool seRencontrent = !(dMin >= 1e-6) && !(dMax <= -1e-6);
  if (nLigne == 0 && k < 3 && seRencontrent) {
    const TPointList ligne = geometry::TriangleIntersection(A, B);
    nLigne = ligne.Count();
    if (nLigne >= 1) F = ligne[0];
    if (nLigne >= 1) L = ligne[ligne.Count() - 1];
  }
  // The triangle test misses a crossing whose end lies on an edge of the
  // other triangle (an edge on an edge, as along a shared outline), and two
  // triangles with the same corners are not tested at all: where the two
  // surfaces still change sides over the polygon, the line is where their
  // difference, linear over it, passes 0 on its outline.
  if (nLigne != 2) {
    TUnPoint3D f, l;
    if (CroisementContour(poly.Span(), f, l)) {
      F = f;
      L = l;
      nLigne = 2;
    }
  }
  if (nLigne == 2 && passe.Lignes) Segment(F, L, passe);

  if (nLigne != 2) {
    MesurePolygone(poly.Span(), passe);
    return;
  }
  F.z2 = F.z;
  L.z2 = L.z;
  TPolygone moitie1, moitie2;
  moitie1.Add(F);
  moitie1.Add(L);
  moitie2.Add(F);
  moitie2.Add(L);
  for (std::size_t i = 0; i < poly.n; ++i) {
    const TUnPoint3D& P = poly.pts[i];
    const double c = (L.x - F.x) * (P.y - F.y) - (P.x - F.x) * (L.y - F.y);
    if (std::fabs(c) <= 1e-5) continue;
    if (c < 0) {
      moitie1.Add(P);
    } else {
      moitie2.Add(P);
    }
  }
  if (moitie1.n > 3) OrdreAngulaire(moitie1.Span());
  if (moitie2.n > 3) OrdreAngulaire(moitie2.Span());
  MesurePolygone(moitie1.Span(), passe);
  MesurePolygone(moitie2.Span(), passe);
}

void PasseRecouvrement(const TTriangleList& m1, const geometry::TrianglePairScan& scan, TPasseCubature& passe,
                       const TProgressionCubature* progression) {
  passe.Vide();
  if (progression && progression->Ouvre) progression->Ouvre(m1.Count());
  for (const TUnTriangle& A : m1.Items()) {
    scan.ForEachPartner(A, [&](std::int32_t, const TUnTriangle& B) { RecouvrePaire(A, B, passe); });
    if (progression && progression->Avance) progression->Avance();
  }
  if (progression && progression->Ferme) progression->Ferme();
}

namespace {

void Chaine(TResultatCubatures& r) {
  if (r.Passe.Segments.Count() > 0) r.Polylignes = geometry::SegmentsToPolylines(r.Passe.Segments);
}

}  // namespace

TResultatCubatures CalculBrut(TTriangleList m1, TTriangleList m2, bool lignes, bool couleurs,
                              const TProgressionCubature* progression) {
  m1.Sort();
  m2.Sort();
  TResultatCubatures r;
  r.Passe.Lignes = lignes;
  r.Passe.Couleurs = couleurs;
  const geometry::TrianglePairScan scan(m2);
  PasseRecouvrement(m1, scan, r.Passe, progression);
  r.PassesReelles = 1;
  Chaine(r);
  return r;
}

TResultatCubatures CalculEquilibre(TTriangleList m1, TTriangleList m2, bool lignes, bool couleurs,
                                   const TToleranceEquilibre& tolerance, const TProgressionCubature* progression) {
  m1.Sort();
  m2.Sort();
  TResultatCubatures r;
  r.Passe.Lignes = lignes;
  r.Passe.Couleurs = couleurs;
  if (m1.Count() == 0 || m2.Count() == 0) {
    r.Equilibre = false;
    return r;
  }
  double zmin1 = 0, zmax1 = 0, zmin2 = 0, zmax2 = 0;
  m1.FindMinZMaxZ(zmin1, zmax1);
  m2.FindMinZMaxZ(zmin2, zmax2);
  double pas = std::fabs(zmin2 - zmax1) / 2;
  const double note = m2[0].Zmin;
  // A step that no longer changes an altitude of the models ends the loop.
  const double zRef = std::max({std::fabs(zmin1), std::fabs(zmax1), std::fabs(zmin2), std::fabs(zmax2), 1.0});

  const geometry::TrianglePairScan scan(m2);
  double applique = 0.0;  // what has been added to model 2
  double position = 0.0;  // where the loop has moved model 2 to
  // The last pass's figures: where it was made, diff, plan areas, volume above.
  double posPasse = 0.0, diffPasse = 0.0, airePasse = 0.0, aireDessusPasse = 0.0, volDessusPasse = 0.0;
  const auto passeReelle = [&] {
    if (position != applique) {
      m2.AddZValue(position - applique);
      applique = position;
    }
    PasseRecouvrement(m1, scan, r.Passe, progression);
    ++r.PassesReelles;
    posPasse = position;
    diffPasse = r.Passe.Diff();
    airePasse = r.Passe.SurfacePlanTotale();
    // After the first pass: the halving steps still to come add up to twice
    // the step; when that falls short of the distance this pass says is
    // left (the line it came from was a little off), the step grows to that
    // distance, or the balance would be out of reach.
    if (r.PassesReelles > 1 && airePasse > 0) {
      const double reste = std::fabs(diffPasse) / airePasse;
      if (2 * pas < reste) pas = reste;
    }
    aireDessusPasse = r.Passe.Sommes[kPlanDessusC];
    volDessusPasse = r.Passe.Sommes[kVolDessusC];
  };

  passeReelle();
  if (!(airePasse > 0)) {
    // No overlap: both volumes stay 0 wherever model 2 goes.
    r.Equilibre = false;
    Chaine(r);
    return r;
  }
  bool fini = false;
  bool atteint = false;
  while (!fini) {
    const bool reelle = position == posPasse;
    const double ecart = position - posPasse;
    const double diff = reelle ? diffPasse : diffPasse - ecart * airePasse;
    const double volDessus = reelle ? volDessusPasse : std::max(0.0, volDessusPasse - ecart * aireDessusPasse);
    // The volume above (and with it a tolerance in percent) follows the
    // line only near the pass it was taken from: once diff has shrunk a
    // millionfold, a new pass gives the line a fresh start.
    if (!reelle && std::fabs(diff) * kRafraichissement <= std::fabs(diffPasse) &&
        r.PassesReelles < kMaxPassesEquilibre) {
      passeReelle();
      continue;
    }
    const double tol = tolerance.Pour(volDessus);
    if (diff > 0 && diff <= tol) {
      if (reelle) {
        atteint = true;
        break;
      }
      if (r.PassesReelles >= kMaxPassesEquilibre) break;
      passeReelle();
      continue;
    }
    if (r.Iterations >= kMaxIterationsEquilibre || zRef + pas == zRef) break;
    ++r.Iterations;
    if (diff > tol) {
      position += pas;
    } else if (diff < 0) {
      position -= pas;
    }
    pas /= 2;
  }
  if (!atteint) {
    if (position != posPasse && r.PassesReelles < kMaxPassesEquilibre + 1) passeReelle();
    const double diff = r.Passe.Diff();
    const double tol = tolerance.Pour(r.Passe.Sommes[kVolDessusC]);
    atteint = (diff > 0 && diff <= tol) || std::fabs(diff) <= tol;
  }
  r.Equilibre = atteint;
  r.Decalage = m2[0].Zmin - note;
  Chaine(r);
  return r;
}

}  // namespace vx::volumes
