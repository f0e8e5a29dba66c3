#include "tin/controlemnt.h"

namespace vx::tin {

using geometry::TUnTriangle;

bool TrianglesOverlap(const TUnTriangle& t1, const TUnTriangle& t2) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (geometry::SegmentsCross(geometry::EdgeStart(t1, i), geometry::EdgeEnd(t1, i), geometry::EdgeStart(t2, j),
                                  geometry::EdgeEnd(t2, j))) {
        return true;
      }
    }
  }
  const auto& a = t1.Pts;
  const auto& b = t2.Pts;
  for (const auto& p : b) {
    if (geometry::PointInTriangleStrict(a[0], a[1], a[2], p)) return true;
  }
  for (const auto& p : a) {
    if (geometry::PointInTriangleStrict(b[0], b[1], b[2], p)) return true;
  }
  return false;
}

TControleResult ControleMNT(const geometry::TTriangleList& model, const TControleOptions& o) {
  TControleResult r;
  const auto items = model.Items();
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TUnTriangle& t = items[i];
    if (o.surfmin && o.surfminval > geometry::Area2D(t)) r.small.push_back(t.HD);
    if (o.pentemax && o.pentemaxval < geometry::SlopeMagnitude(t)) r.steep.push_back(t.HD);
    if (!o.superpose) continue;
    // The XY order puts every face that can meet t after it, up to the
    // first that starts beyond t's end in x.
    for (std::size_t j = i + 1; j < n && !(items[j].Xmin > t.Xmax); ++j) {
      const TUnTriangle& u = items[j];
      if (!(u.Ymax >= t.Ymin && t.Ymax >= u.Ymin)) continue;
      if (geometry::SameTriangle(t, u)) {
        r.coinciding.push_back(t.HD);
      } else if (TrianglesOverlap(t, u)) {
        r.overlapping.push_back(t.HD);
      }
    }
  }
  return r;
}

}  // namespace vx::tin
