#pragma once
// The plan-position scan written out: the XY-sorted list walked from its
// first triangle. The point locator must answer with the same triangle.
#include <cstdint>
#include <limits>

#include "geometry/point_locator.h"

namespace vx::queries::oracles {

using geometry::TLocatorScan;
using geometry::TTriangleList;
using geometry::TUnPoint3D;
using geometry::TUnTriangle;

// z receives the answer (+infinity when none).
inline std::int32_t LocateLiteral(const TTriangleList& list, const TLocatorScan& scan, double x, double y,
                                  double& z) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  z = kInf;
  const TUnPoint3D p{x, y, 0.0};
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const TUnTriangle& t = list[i];
    if (t.Xmin > x + scan.xMargin) return -1;
    if (x - scan.xMargin > t.Xmax) continue;
    if (scan.testYRange && !(t.Ymin <= y && y <= t.Ymax)) continue;
    const double h = geometry::ZInTriangle(t, p);
    if (h != kInf) {
      z = h;
      return i;
    }
  }
  return -1;
}

}  // namespace vx::queries::oracles
