#pragma once
// Cut and fill between two terrain models. The two triangle sets are laid
// over each other in plan: every pair of overlapping triangles gives the
// convex polygon where they overlap, cut along the line where the two
// surfaces cross, and each piece is measured as prisms between the two
// surfaces. Balancing moves model 2 in z until the volume where model 1 is
// above equals the volume where it is below, within a tolerance.
//
// Each overlay point carries model 1's altitude in z and model 2's in z2.
// Plain types in and out; the steps are in cubatures_steps.cpp.
#include <array>
#include <cstdint>
#include <functional>

#include "geometry/fonctions_cao.h"
#include "geometry/pair_scan.h"

namespace vx::volumes {

using geometry::PolylineList;
using geometry::TPointList;
using geometry::TSegmentList;
using geometry::TTriangleList;
using geometry::TUnPoint3D;
using geometry::TUnTriangle;

// Index of each sum (AXData[0..7] after steps 173 and 174; [8] is the shift).
enum TIndiceCubature : int {
  kVolDessusC = 0,     // volume where model 1 is above model 2
  kVolDessousC = 1,    // ... below
  kPlanDessusC = 2,    // plan areas: above, below, level
  kPlanDessousC = 3,
  kPlanEgalC = 4,
  kSurfDessusC = 5,    // surface areas of model 1: above, below, level
  kSurfDessousC = 6,
  kSurfEgalC = 7,
};

// What one overlay pass accumulates.
struct TPasseCubature {
  bool Lignes = false;    // record the crossing segments
  bool Couleurs = false;  // keep the measured pieces
  std::array<double, 8> Sommes{};
  std::int64_t Pieces = 0;  // fan triangles measured
  TTriangleList Dessus{geometry::CompareTrianglesXY};   // model 1 above
  TTriangleList Dessous{geometry::CompareTrianglesXY};  // model 1 below
  TTriangleList Egal{geometry::CompareTrianglesXY};     // level
  TSegmentList Segments;

  // Sums to 0, lists and segments emptied.
  void Vide();
  double Diff() const { return Sommes[kVolDessusC] - Sommes[kVolDessousC]; }
  double SurfacePlanTotale() const { return Sommes[kPlanDessusC] + Sommes[kPlanDessousC] + Sommes[kPlanEgalC]; }
};

// Told when a pass starts (with the number of triangles of model 1), after
// each triangle of model 1, and when the pass ends. Any may be empty.
struct TProgressionCubature {
  std::function<void(std::int32_t)> Ouvre;
  std::function<void()> Avance;
  std::function<void()> Ferme;
};

// The overlay of one pair (both prepared as loading prepares them: vertices
// in XY order, bounds computed), added to the pass.
void RecouvrePaire(const TUnTriangle& A, const TUnTriangle& B, TPasseCubature& passe);

// The overlap polygon of two triangles that share fewer than three vertices
// (before any cut), as the pass builds it. The edge crossings sought are
// bounded by the number the vertices found leave possible; a crossing that
// falls on a point already taken (a vertex of one triangle lying on an edge
// of the other) is not counted again, or it would end the search early.
TPointList PolygoneRecouvrement(const TUnTriangle& A, const TUnTriangle& B);
// Puts a polygon's points into counter-clockwise order around the point of
// smallest y (the first one on ties).
void OrdreAngulaire(std::span<TUnPoint3D> pts);
// The line where the two surfaces cross over a polygon in angular order
// (z and z2 at its points; their difference is linear over it): its two
// ends on the outline, or false when the difference does not change sign
// beyond 1e-6.
bool CroisementContour(std::span<const TUnPoint3D> poly, TUnPoint3D& F, TUnPoint3D& L);
// Adds the fan of the polygon (in list order) to the pass.
void MesurePolygone(std::span<const TUnPoint3D> pts, TPasseCubature& passe);

// One pass over two models sorted by CompareTrianglesXY, the pairs found by
// `scan` (built on m2). The pass is emptied first.
void PasseRecouvrement(const TTriangleList& m1, const geometry::TrianglePairScan& scan, TPasseCubature& passe,
                       const TProgressionCubature* progression = nullptr);

struct TResultatCubatures {
  TPasseCubature Passe;  // the last pass: sums, pieces, segments
  PolylineList Polylignes;
  double Decalage = 0.0;   // altitude added to model 2
  bool Equilibre = true;   // balancing: the tolerance was met
  std::int32_t PassesReelles = 0;  // overlay passes computed
  std::int32_t Iterations = 0;     // balancing moves considered
};

// Both models are sorted by CompareTrianglesXY (the lists are taken over).
TResultatCubatures CalculBrut(TTriangleList m1, TTriangleList m2, bool lignes, bool couleurs,
                              const TProgressionCubature* progression = nullptr);

// The balancing tolerance: `edDiff` in volume units, or with `pourcent` as
// a percentage of the volume above, taken after each pass.
struct TToleranceEquilibre {
  double edDiff = 0.01;
  bool pourcent = false;
  double Pour(double volumeDessus) const { return pourcent ? volumeDessus * edDiff / 100 : edDiff; }
};

// Bounds of the balancing loop: the halving of the step stops once it no
// longer moves model 2 at the models' altitudes or after this many moves,
// and no more than this many overlay passes are computed.
inline constexpr std::int32_t kMaxIterationsEquilibre = 2000;
inline constexpr std::int32_t kMaxPassesEquilibre = 24;

// Step 174's balancing. Model 2 is raised when model 1's excess volume is
// above the tolerance, lowered when it is negative, by a step that starts
// at half the gap between model 2's lowest and model 1's highest altitude
// and halves at every move; it stops once 0 < diff <= tolerance.
//
// The plan overlay of a pair does not change when model 2 moves in z, and
// diff = (volume above - volume below) falls by exactly the overlap's plan
// area for each unit model 2 rises. So the moves between two overlay passes
// are decided on that straight line from the last pass, and a full pass is
// computed only where the line says the loop stops, or once diff has
// shrunk a millionfold since the last pass (the volume above, which a
// tolerance in percent follows, is straight only near a pass); when a pass
// does not confirm the stop, the loop goes on from the pass's own figures,
// its step grown, if need be, to the distance that pass says is left (the
// halving steps to come add up to twice the step).
//
// The loop always ends: when the models do not overlap (nothing to
// balance: Equilibre = false, no shift), when the step no longer moves
// model 2 (Equilibre = |diff| <= tolerance, so identical models are
// balanced), or at the bounds above (Equilibre = false).
TResultatCubatures CalculEquilibre(TTriangleList m1, TTriangleList m2, bool lignes, bool couleurs,
                                   const TToleranceEquilibre& tolerance,
                                   const TProgressionCubature* progression = nullptr);

}  // namespace vx::volumes
