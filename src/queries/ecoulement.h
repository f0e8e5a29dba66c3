#pragma once
// Water-drop flow paths: from a picked point the drop runs down the line of
// steepest descent of each triangle, slides along valley edges from vertex
// to lower vertex, and divides where several triangles drain from where it
// stands. Every branch is followed to its end, first come first served.
//
// On faces that overlap in plan (a model drawn twice at two heights), a
// branch may climb back onto a point it has passed, and branches that keep
// dividing can multiply without end. A branch therefore stops on a point it
// has already visited, and a trace stops as a whole once it has made
// kMaxPointsEcoulement points or kMaxBranchesEcoulement branches; the
// branches finished by then are kept and the trace says it was cut short.
// On a model without overlaps every point is lower than the one before, so
// neither rule changes anything there.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "geometry/point_locator.h"

namespace vx::queries {

using geometry::PolylineList;
using geometry::TPointList;
using geometry::TTriangleList;
using geometry::TUnPoint3D;
using geometry::TUnTriangle;

inline constexpr std::int64_t kMaxPointsEcoulement = 2'000'000;
inline constexpr std::int64_t kMaxBranchesEcoulement = 100'000;

struct TLimitesEcoulement {
  std::int64_t Points = kMaxPointsEcoulement;
  std::int64_t Branches = kMaxBranchesEcoulement;
};

struct TTraceEcoulement {
  bool Depart = false;   // a triangle holds the start
  bool Tronque = false;  // the trace reached a bound before its end
  PolylineList Branches;  // finished branches of two points or more, in the order they finished
};

// The exit of a triangle from P along its steepest descent; NullPoint when
// it has none (flat triangle, a ray through a vertex, or P on the exit
// edge already).
TUnPoint3D SortieTriangle(const TUnTriangle& t, const TUnPoint3D& P);

class TEcoulement {
 public:
  // Sorts the triangles by CompareTrianglesXY and gives each its slope and
  // direction.
  explicit TEcoulement(TTriangleList model);

  const TTriangleList& Model() const { return model_; }

  // The start's altitude: the first triangle of the model-order scan that
  // holds (x, y); false when none does.
  bool AltitudeDepart(double x, double y, double& z) const;
  // Every triangle that holds P in plan, flat ones left out, sorted by
  // increasing slope when there are several.
  TTriangleList FindTrisAtPoint(const TUnPoint3D& P) const;
  // One step from P; NullPoint when the branch ends there. A division adds
  // its branches to `pending` and ends the current branch.
  TUnPoint3D UnPas(const TUnPoint3D& P, std::deque<TPointList>& pending) const;

  TTraceEcoulement Trace(double x, double y, const TLimitesEcoulement& limites = {}) const;

 private:
  TTriangleList model_{geometry::CompareTrianglesXY};
  std::unique_ptr<geometry::TriangleScanIndex> index_;
  std::unique_ptr<geometry::TPointLocator> locator_;
};

}  // namespace vx::queries
