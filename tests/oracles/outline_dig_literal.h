/*
 * Starts from the hull's edges and digs inwards: an edge longer than L gives way to two edges
 * through a nearby inner point, until no such edge is left to try. A point leaves the grid once
 * used, so each serves at most once and the digging ends. The surviving segments are then checked,
 * chained into a closed polygon and measured, and X0 and Y0 are added to its points last.
 */
#pragma once
// The outline's digging as first written, kept as the reference for
// ContourCreuse: the longest segment found by a scan of the whole list,
// every segment tested for crossings, every pair tested for validity, and
// the polygon chained by repeated scans.
#include <cmath>
#include <vector>

#include "tin/contour.h"

namespace vx::oracles {

struct OutlineLiteral {
  std::vector<geometry::TUnPoint3D> polygon;
  double longest = 0.0;
  bool valid = true;
};

inline OutlineLiteral OutlineDigLiteral(const tin::TContourState& st, double L) {
  using geometry::TUnPoint3D;
  struct Seg {
    TUnPoint3D p1, p2;
    geometry::TUneBBox bb;
    // Squared, hence the comparison with L * L.
    double len;
    bool processed = false, deleted = false;
  };
  std::vector<Seg> segs;
  auto add = [&](const TUnPoint3D& a, const TUnPoint3D& b) {
    segs.push_back({a, b, geometry::BBoxOfTwoPoints(a, b), geometry::SquaredDistance2D(a, b)});
  };
  // Replaced segments stay in the list and still block a line.
  auto cuts = [&](const TUnPoint3D& A, const TUnPoint3D& P) {
    for (const Seg& s : segs) {
      if ((A.x < s.bb.p1.x && P.x < s.bb.p1.x) || (A.x > s.bb.p2.x && P.x > s.bb.p2.x) ||
          (A.y < s.bb.p1.y && P.y < s.bb.p1.y) || (A.y > s.bb.p2.y && P.y > s.bb.p2.y)) {
        continue;
      }
      if (geometry::SegmentsCross(A, P, s.p1, s.p2)) return true;
    }
    return false;
  };
  auto cosine = [](const TUnPoint3D& at, const TUnPoint3D& to, const TUnPoint3D& p) {
    const double ux = to.x - at.x, uy = to.y - at.y, vx = p.x - at.x, vy = p.y - at.y;
    return (ux * vx + uy * vy) / std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
  };
  tin::TUneGrille grid;
  grid.Init(st.inner, st.Dx, st.Dy);
  const auto& hull = st.hull.Items;
  for (std::size_t i = 0; i + 1 < hull.size(); ++i) add(hull[i], hull[i + 1]);
  for (;;) {
    std::size_t best = segs.size();
    for (std::size_t i = 0; i < segs.size(); ++i) {
      if (segs[i].processed || segs[i].deleted || !(segs[i].len > L * L)) continue;
      if (best == segs.size() || segs[i].len > segs[best].len) best = i;
    }
    if (best == segs.size()) break;
    // Marked before the search, so an edge that finds no point stays in the outline and is not
    // picked again.
    segs[best].processed = true;
    geometry::TUneBBox box = segs[best].bb;
    grid.ReinitCellsVisited();
    TUnPoint3D P = geometry::NullPoint;
    for (int c = 0;; ++c) {
      geometry::InflateBBox(box, c * grid.Cellsize, c * grid.Cellsize);
      std::vector<TUnPoint3D> cands;
      grid.RangePoints(box, cands);
      const TUnPoint3D p1 = segs[best].p1, p2 = segs[best].p2;
      double a = 0, b = 0;
      for (const TUnPoint3D& q : cands) {
        const double ca = cosine(p1, p2, q), cb = cosine(p2, p1, q);
        // Both cosines must beat the best so far; starting from 0, that admits only points seen at
        // acute angles from both ends. After a point with 0.9 and 0.5, one with 0.8 and 0.9 is
        // refused. A point lying on an end gives 0/0, and NaN fails the comparison.
        if (ca > a && cb > b && !cuts(p1, q) && !cuts(p2, q)) {
          P = q;
          a = ca;
          b = cb;
        }
      }
      if (!geometry::IsNullPoint(P)) break;
      if (box.p2.x - box.p1.x > st.Limit) break;
    }
    if (geometry::IsNullPoint(P)) continue;
    segs[best].deleted = true;
    // Copies, because add may reallocate segs.
    const TUnPoint3D p1 = segs[best].p1, p2 = segs[best].p2;
    add(p1, P);
    add(P, p2);
    grid.removePoint(P);
  }
  OutlineLiteral out;
  for (std::size_t i = 0; i < segs.size() && out.valid; ++i) {
    for (std::size_t j = i + 1; j < segs.size() && out.valid; ++j) {
      if (segs[i].deleted || segs[j].deleted) continue;
      const TUnPoint3D& p = segs[i].p2;
      if (!geometry::SameXY(p, segs[j].p1, 1e-6) && !geometry::SameXY(p, segs[j].p2, 1e-6) &&
          geometry::IsBetween(segs[j].p1, segs[j].p2, p)) {
        out.valid = false;
      }
    }
  }
  std::size_t first = 0;
  while (first < segs.size() && segs[first].deleted) ++first;
  if (first < segs.size()) {
    // This segment is not marked deleted, so the chain takes it again on coming round: edges AB,
    // BC, CA give A B C A B, and dropping the last point leaves the ring closed on A.
    out.polygon = {segs[first].p1, segs[first].p2};
    for (bool added = true; added;) {
      added = false;
      for (Seg& s : segs) {
        if (!s.deleted && geometry::SameXY(s.p1, out.polygon.back(), 1e-6)) {
          out.polygon.push_back(s.p2);
          s.deleted = true;
          added = true;
        }
      }
    }
    out.polygon.pop_back();
  }
  double longest = 0;
  for (std::size_t i = 0; i + 1 < out.polygon.size(); ++i) {
    longest = std::max(longest, geometry::SquaredDistance2D(out.polygon[i], out.polygon[i + 1]));
  }
  out.longest = std::sqrt(longest);
  for (TUnPoint3D& p : out.polygon) {
    p.x += st.X0;
    p.y += st.Y0;
  }
  return out;
}

}  // namespace vx::oracles
