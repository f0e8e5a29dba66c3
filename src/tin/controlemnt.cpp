#include "tin/controlemnt.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "tin/segment_grid.h"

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
  using linework::CellLists;
  using linework::FirstAboveTree;
  using linework::Rect;
  TControleResult r;
  const auto items = model.Items();
  const std::size_t n = items.size();
  // The pair scan in list order examines, for each face t, the later faces
  // up to the first whose Xmin exceeds t's Xmax. Where that run is long (a
  // strip of the model across its whole height), the faces in the cells of
  // t's box are the only ones that can meet it: those are tested, in list
  // order, and the answers are the scan's.
  std::vector<double> xmins(n);
  for (std::size_t i = 0; i < n; ++i) xmins[i] = items[i].Xmin;
  const FirstAboveTree stops(xmins);
  std::optional<CellLists> cells;
  std::vector<std::uint32_t> seen(n, std::numeric_limits<std::uint32_t>::max());
  std::vector<std::uint32_t> near;
  for (std::size_t i = 0; i < n; ++i) {
    const TUnTriangle& t = items[i];
    if (o.surfmin && o.surfminval > geometry::Area2D(t)) r.small.push_back(t.HD);
    if (o.pentemax && o.pentemaxval < geometry::SlopeMagnitude(t)) r.steep.push_back(t.HD);
    if (!o.superpose) continue;
    const std::size_t stop = stops.Find(i + 1, t.Xmax);
    auto test = [&](std::size_t j) {
      const TUnTriangle& u = items[j];
      if (!(u.Ymax >= t.Ymin && t.Ymax >= u.Ymin)) return;
      if (geometry::SameTriangle(t, u)) {
        r.coinciding.push_back(t.HD);
      } else if (TrianglesOverlap(t, u)) {
        r.overlapping.push_back(t.HD);
      }
    };
    if (stop - (i + 1) <= 16) {
      for (std::size_t j = i + 1; j < stop; ++j) test(j);
      continue;
    }
    if (!cells) {
      cells.emplace(
          n, [&](std::size_t k) { return Rect{items[k].Xmin, items[k].Ymin, items[k].Xmax, items[k].Ymax}; },
          [](std::size_t) { return true; });
    }
    near.clear();
    // A face that coincides or overlaps meets t's box; the margin covers
    // the tolerance of the corner comparison.
    cells->Visit(Rect{t.Xmin - 1e-5, t.Ymin - 1e-5, t.Xmax + 1e-5, t.Ymax + 1e-5}, [&](std::size_t j) {
      if (j > i && j < stop && seen[j] != i) {
        seen[j] = static_cast<std::uint32_t>(i);
        near.push_back(static_cast<std::uint32_t>(j));
      }
    });
    std::sort(near.begin(), near.end());
    for (const std::uint32_t j : near) test(j);
  }
  return r;
}

}  // namespace vx::tin
