#pragma once
// Volume of a terrain model against a reference plane: every triangle is
// sorted into the part under the plane, the part over it and the part lying
// in it, triangles that cross the plane being cut along the crossing line;
// each class is then measured (plan area, surface area, prism volume to the
// plane) and the crossing segments are chained into polylines.
//
// Plain types in and out: the steps (vol3d_steps.cpp) read the exchange
// arrays and the settings, and keep the result between calls.
#include <array>
#include <cstdint>

#include "geometry/fonctions_cao.h"

namespace vx::volumes {

using geometry::PolylineList;
using geometry::TSegmentList;
using geometry::TTriangleList;
using geometry::TUnPoint3D;
using geometry::TUnTriangle;

// The plane a model is measured against. Horizontal: z = Z. Otherwise
// a·x + b·y + c·z + d = 0, whose non-negative side counts as above.
struct TPlanReference {
  bool Horizontal = true;
  double Z = 0.0;
  double a = 0.0, b = 0.0, c = 1.0, d = 0.0;

  static TPlanReference HorizontalAt(double z);
  static TPlanReference Equation(double a, double b, double c, double d);
};

// Throws vx::EngineError when the plane cannot be measured against: a
// coefficient or altitude that is not finite, or (equation form) a plane
// with c = 0, which is vertical and has no altitude over a position.
void CheckPlan(const TPlanReference& plan);

// Index of each figure in Sommes (and in AXData after steps 151 and 152).
enum TIndiceSomme : int {
  kSurfPlanDessous = 0, kSurfDessous = 1, kVolDessous = 2,
  kSurfPlanDessus = 3, kSurfDessus = 4, kVolDessus = 5,
  kSurfPlanPlat = 6, kSurfPlat = 7, kVolPlat = 8,
};

struct TResultatVolume {
  TTriangleList Dessous{geometry::CompareTrianglesXY};  // below the plane
  TTriangleList Dessus{geometry::CompareTrianglesXY};   // above it
  TTriangleList Plats{geometry::CompareTrianglesXY};    // lying in it
  TSegmentList Segments;                                // one per cut triangle, when lines are wanted
  PolylineList Polylignes;                              // Segments chained
  std::array<double, 9> Sommes{};                       // TIndiceSomme order
};

// Classifies and cuts the triangles of `source` (in list order), measures
// the three classes and, with `lignes`, chains the crossing segments.
// Throws as CheckPlan does, before any work.
TResultatVolume CalculVolume(const TTriangleList& source, const TPlanReference& plan, bool lignes);

// The one-triangle pieces of the computation, for the tests.
// The class a whole triangle goes to, or cut pieces: returns the number of
// pieces written to dessous/dessus (each at most 2) and whether it was cut.
struct TDecoupe {
  int classe = 0;  // 0 below, 1 above, 2 flat, 3 cut
  int nDessous = 0;
  int nDessus = 0;
  std::array<std::array<TUnPoint3D, 3>, 2> dessous{};
  std::array<std::array<TUnPoint3D, 3>, 2> dessus{};
  TUnPoint3D P, Q;  // the crossing segment of a cut triangle
};
TDecoupe DecoupeTriangle(const TUnTriangle& t, const TPlanReference& plan);

}  // namespace vx::volumes
