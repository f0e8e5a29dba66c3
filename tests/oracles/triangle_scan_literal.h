#pragma once
// The commands' triangle scans written out: triangles in list order, the
// scan ends at the first triangle whose Xmin exceeds xStop, a triangle whose
// Xmax is below xSkip is passed over, and (window form) so is one whose y
// range does not meet [yLow, yHigh]. The references TriangleScanIndex is
// checked and timed against.
#include <cstdint>

#include "geometry/fonctions_cao.h"

namespace vx::geometry {

template <class Visit>
void ForEachInScanLiteral(const TTriangleList& list, double xSkip, double xStop, Visit visit) {
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const TUnTriangle& t = list[i];
    if (t.Xmin > xStop) return;
    if (t.Xmax < xSkip) continue;
    if (!visit(i, t)) return;
  }
}

template <class Test>
std::int32_t FirstPassingLiteral(const TTriangleList& list, double xSkip, double xStop, Test test) {
  std::int32_t found = -1;
  ForEachInScanLiteral(list, xSkip, xStop, [&](std::int32_t i, const TUnTriangle& t) {
    if (!test(t)) return true;
    found = i;
    return false;
  });
  return found;
}

template <class Test>
std::int32_t FirstPassingInWindowLiteral(const TTriangleList& list, double xSkip, double xStop, double yLow,
                                         double yHigh, Test test) {
  return FirstPassingLiteral(list, xSkip, xStop, [&](const TUnTriangle& t) {
    return t.Ymin <= yHigh && t.Ymax >= yLow && test(t);
  });
}

}  // namespace vx::geometry
