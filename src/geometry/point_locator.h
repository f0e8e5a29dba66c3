#pragma once
// Which triangle of a model lies under a plan position. The commands that
// query a model (identification, draping, flow paths, slope labels) answer
// with the first triangle, in list order, that a scan of the list sorted by
// CompareTrianglesXY finds and whose ZInTriangle answers:
//   the scan ends at the first triangle whose Xmin exceeds x + xMargin,
//   a triangle whose Xmax is below x - xMargin is passed over,
//   with the y test, so is one whose [Ymin, Ymax] does not hold y.
// TPointLocator gives that answer from one grid cell instead of walking the
// list: each triangle is listed, in list order, in every cell its box
// (widened by what the scan and ZInTriangle's tolerances allow) meets, so
// every triangle that could answer at a position is in that position's
// cell, in the scan's order.
#include <cstdint>
#include <vector>

#include "geometry/fonctions_cao_triangles.h"
#include "platform/large_pages.h"

namespace vx::geometry {

struct TLocatorScan {
  double xMargin = 0.0;
  bool testYRange = false;
};

class TPointLocator {
 public:
  // The list must not change while the locator is used.
  TPointLocator(const TTriangleList& list, TLocatorScan scan);

  // The index of the answering triangle and its altitude in z; -1 and
  // +infinity when no triangle answers.
  std::int32_t Locate(double x, double y, double& z) const;

  // Every triangle is in each cell its widened box meets, cells in list
  // order.
  bool IsValid(std::string* problem = nullptr) const;

 private:
  std::int64_t CellX(double x) const;
  std::int64_t CellY(double y) const;

  struct Box {
    double runningMaxXmin;  // ends the scan exactly, whatever the ties of the sort
    double xmax, ymin, ymax;
    double x[3], y[3], z[3];  // the corners, so that a query reads no triangle record
    double orient;      // the sign of the doubled plan area, 0 when flat
  };
  // True when the position lies farther than zTol_ outside one of the
  // triangle's edge lines: no corner, no edge and no interior point of
  // ZInTriangle can then answer, so it need not be asked.
  bool ClearlyOutside(const Box& b, double x, double y) const;

  const TTriangleList* list_;
  TLocatorScan scan_;
  double yWiden_ = 0.0;  // how far outside its y range a triangle may still answer
  double zTol_ = 0.0;    // how far outside its edges ZInTriangle may still answer
  // On 2 MB pages where the system offers them: queries land anywhere in
  // these arrays, and with small pages most of a query goes to page walks.
  platform::LargeVector<Box> boxes_;
  double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
  std::int64_t nx_ = 0, ny_ = 0;
  platform::LargeVector<std::int32_t> cellStart_;
  platform::LargeVector<std::int32_t> cellItems_;
  // Beside each cell item, its box relative to the grid's origin in floats
  // rounded outwards (and the running maximum rounded down): a cell is read
  // in one sweep, and only the items these bounds cannot rule out are
  // looked at in full.
  struct Near {
    float runningMaxXmin, xmax, ymin, ymax;
  };
  platform::LargeVector<Near> cellNear_;
};

}  // namespace vx::geometry
