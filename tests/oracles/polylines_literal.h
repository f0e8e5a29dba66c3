/*
 * Thins a polyline, joins a list of polylines and snaps vertices to reference points. Only the
 * joining keeps state: fill polys, then call Next until it answers 2. Each call may extend the
 * polyline at the cursor and empties those it absorbs, so later calls meet them as empty.
 */
#pragma once
// The polyline tools written as their plain scans: the look-back of the
// thinning over every kept vertex, the joining's pass over every later
// polyline for each one, and the repositioning's walk through every
// reference point for each vertex. The fast forms must give exactly these
// results.
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::oracles {

using geometry::TPointList;
using geometry::TUnPoint3D;

// Closeness is measured from the last kept vertex: with t = 1, equal y and x at 0, 0.6, 1.2, the
// 0.6 goes and the 1.2 stays.
inline TPointList EpureLiteral(const TPointList& in, double t) {
  TPointList out;
  if (in.Count() == 0) return out;
  out.AddPoint(in[0]);
  TUnPoint3D ref = in[0];
  for (std::int32_t k = 1; k < in.Count(); ++k) {
    const TUnPoint3D p = in[k];
    if (geometry::EqualTol(p.x, ref.x, t) && geometry::EqualTol(p.y, ref.y, t)) continue;
    bool back = false;
    // Index 0 is left out, so a polyline may return to its start and close.
    for (std::int32_t i = out.Count() - 1; i >= 1; --i) {
      if (out[i].x == p.x && out[i].y == p.y) {
        back = true;
        break;
      }
    }
    if (back) continue;
    out.AddPoint(p);
    ref = p;
  }
  return out;
}

struct JonctionLiteral {
  struct Poly {
    std::string HD;
    TPointList Points;
  };
  struct Answer {
    // 0: empty polyline, 1: joined, 2: past the end, 3: unchanged, Points left empty.
    std::int32_t resultat;
    std::string HD;
    TPointList Points;
  };

  double tol = 0;
  std::int32_t mode = 2;  // 0, 1 or anything else
  std::vector<Poly> polys;
  std::int32_t cursor = -1;

  Answer Next() {
    ++cursor;
    const std::int32_t n = static_cast<std::int32_t>(polys.size());
    if (cursor >= n) return {2, "", {}};
    TPointList& A = polys[static_cast<std::size_t>(cursor)].Points;
    if (A.Count() == 0) return {0, "", {}};
    bool changed = false;
    for (std::int32_t j = cursor + 1; j < n; ++j) {
      // A single point counts as closed too.
      if (geometry::SameXYZ(A.FistPoint(), A.LastPoint(), 1e-6)) break;
      TPointList& B = polys[static_cast<std::size_t>(j)].Points;
      if (B.Count() == 0) continue;
      int c = 0;
      if (geometry::SameXY(A.FistPoint(), B.FistPoint(), tol)) c = 1;
      else if (geometry::SameXY(A.LastPoint(), B.FistPoint(), tol)) c = 2;
      else if (geometry::SameXY(A.FistPoint(), B.LastPoint(), tol)) c = 3;
      else if (geometry::SameXY(A.LastPoint(), B.LastPoint(), tol)) c = 4;
      if (c == 0) continue;
      // After these turns A's last point meets B's first.
      if (c == 1 || c == 3) A.ReverseOrder();
      if (c == 3 || c == 4) B.ReverseOrder();
      const double za = A.LastPoint().z;
      const double zb = B.FistPoint().z;
      // Mode 0 keeps the joint point with the higher z, mode 1 the lower, other modes both. With
      // za = 5 and zb = 3, mode 0 drops B's point.
      if (mode == 0) {
        if (za > zb) B.RemoveFirstPoint(); else A.RemoveLastPoint();
      } else if (mode == 1) {
        if (za < zb) B.RemoveFirstPoint(); else A.RemoveLastPoint();
      }
      A.AddPoints2(B);
      B.Clear();
      changed = true;
    }
    const std::string hd = polys[static_cast<std::size_t>(cursor)].HD;
    if (changed) return {1, hd, A};
    return {3, hd, {}};
  }
};

// r2 is a squared distance. The first reference within reach in list order wins, not the nearest.
inline std::int32_t RepositionneLiteral(const TPointList& sortedRefs, double r2, TPointList& pl) {
  std::int32_t moved = 0;
  for (TUnPoint3D& v : pl.Points()) {
    for (const TUnPoint3D& r : sortedRefs.Points()) {
      if (geometry::SameXYZ(r, v, 1e-6)) continue;
      if (geometry::SquaredDistance2D(v, r) <= r2) {
        v = r;
        ++moved;
        break;
      }
    }
  }
  return moved;
}

}  // namespace vx::oracles
