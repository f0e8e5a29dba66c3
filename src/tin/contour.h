#pragma once
// Outline of a cloud of points: the convex hull, then the hull dug inwards
// through inner points until no edge longer than a given length can be
// replaced by two shorter ones.
#include <cstdint>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::tin {

using geometry::TDesPoints3D;
using geometry::TUnPoint3D;

// What the hull step keeps for the digging step. Coordinates are moved so
// that (X0, Y0), the low corner of the input, is the origin.
struct TContourState {
  TDesPoints3D points;             // sorted, without duplicates
  TDesPoints3D hull;               // closed: the first point repeated at the end
  std::vector<TUnPoint3D> inner;   // every point that is not a hull vertex
  double X0 = 0.0, Y0 = 0.0;
  double Dx = 0.0, Dy = 0.0;
  double Limit = 0.0;              // how far a digging search may reach
};

// The hull of the points. Throws vx::EngineError when there are fewer than
// three distinct points or all of them lie on one line: there is no area
// to outline then, and the digging grid would have no extent.
TContourState ContourConvexe(std::span<const TUnPoint3D> points);

// The hull as the drawing has it, and the length of its longest edge.
std::vector<TUnPoint3D> HullInDrawing(const TContourState& state);
double HullLongestEdge(const TContourState& state);

struct TContourCreuse {
  std::vector<TUnPoint3D> polygon;  // closed, in the drawing's coordinates
  double longest = 0.0;             // its longest edge
  bool valid = true;                // no vertex lies on another edge
};

// Digs the hull with the maximum edge length L (L must not be NaN).
TContourCreuse ContourCreuse(const TContourState& state, double L);

// The uniform bucket grid over the inner points (about 40 points a cell).
class TUneGrille {
 public:
  double Cellsize = 0.0;
  std::int32_t NbCellsX = 0;
  std::int32_t NbCellsY = 0;

  void Init(std::span<const TUnPoint3D> points, double Dx, double Dy);
  // The points of the cells the box meets that were not visited yet;
  // those cells become visited. A search grows its box between two
  // ReinitCellsVisited: only the cells the box newly meets are looked at.
  void RangePoints(const geometry::TUneBBox& box, std::vector<TUnPoint3D>& out);
  void removePoint(const TUnPoint3D& p);
  void ReinitCellsVisited();
  // Every cell visited since ReinitCellsVisited: a wider box finds nothing.
  bool AllVisited() const;

 private:
  std::int32_t Column(double x) const;
  std::int32_t Row(double y) const;
  std::vector<std::vector<TUnPoint3D>> cells_;
  std::vector<char> visited_;
  std::vector<std::size_t> touched_;  // the visited cells, to clear only those
  // The cells the last box met (none after ReinitCellsVisited).
  std::int32_t c0_ = 0, c1_ = -1, r0_ = 0, r1_ = -1;
};

}  // namespace vx::tin
