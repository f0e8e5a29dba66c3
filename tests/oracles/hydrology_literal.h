#pragma once
// The hydrology scans written out: each walks the model from its first
// triangle, as the commands were first written. The flow, flood and
// intersection units must give the same answers, in the same order.
#include <cmath>
#include <deque>
#include <limits>

#include "oracles/point_locator_literal.h"
#include "queries/ecoulement.h"
#include "queries/inonde.h"
#include "queries/intersectmnt.h"

namespace vx::queries::oracles {

// Every triangle of the XY-sorted model that holds P, flat ones left out,
// sorted by slope.
inline TTriangleList FindTrisAtPointLiteral(const TTriangleList& model, const TUnPoint3D& P) {
  TTriangleList found(geometry::CompareTrianglesPente);
  const TUnPoint3D at{P.x, P.y, 0.0, 0.0, 0};
  for (const TUnTriangle& t : model.Items()) {
    if (P.x > t.Xmax) continue;
    if (t.Xmin > P.x) break;
    if (!(t.Ymin <= P.y && P.y <= t.Ymax)) continue;
    if (geometry::IsFlatInPlan(t)) continue;
    if (std::isinf(geometry::ZInTriangle(t, at))) continue;
    found.Add(t);
  }
  if (found.Count() > 1) found.SortByPente();
  return found;
}

// The whole trace as first written, with no bound and no visited
// points: on a model without overlaps it ends by itself.
inline PolylineList TraceLiteral(const TTriangleList& model, double x, double y) {
  PolylineList results;
  double z = 0.0;
  if (LocateLiteral(model, geometry::TLocatorScan{0.0, true}, x, y, z) < 0) return results;
  std::deque<TPointList> pending(1);
  pending.front().AddPoint(TUnPoint3D{x, y, z, 0.0, 0});
  while (!pending.empty()) {
    TPointList branch = std::move(pending.front());
    pending.pop_front();
    for (;;) {
      const TUnPoint3D P = branch.LastPoint();
      const TTriangleList T = FindTrisAtPointLiteral(model, P);
      TUnPoint3D next = geometry::NullPoint;
      std::vector<TUnPoint3D> exits;
      for (const TUnTriangle& t : T.Items()) {
        const TUnPoint3D e = SortieTriangle(t, P);
        if (!geometry::IsNullPoint(e)) exits.push_back(e);
      }
      if (exits.size() == 1) {
        next = exits[0];
      } else if (exits.size() > 1) {
        for (const TUnPoint3D& e : exits) {
          TPointList b;
          b.AddPoint(P);
          b.AddPoint(e);
          pending.push_back(std::move(b));
        }
      } else if (T.Count() > 1) {
        double best = 0.0;
        for (const TUnTriangle& t : T.Items()) {
          for (const TUnPoint3D& v : t.Pts) {
            if (geometry::SameXY(v, P, 1e-6)) continue;
            const double slope = (v.z - P.z) / geometry::Distance2D(P, v);
            if (slope < best) best = slope, next = TUnPoint3D{v.x, v.y, v.z, 0.0, 0};
          }
        }
      }
      if (geometry::IsNullPoint(next)) break;
      branch.AddPoint(next);
    }
    if (branch.Count() > 1) results.push_back(std::move(branch));
  }
  return results;
}

// The ground of the flood: the first triangle of the Z-sorted model whose
// y range holds y and that answers at (x, y).
inline std::int32_t SolLiteral(const TTriangleList& model, double x, double y, double& z) {
  z = std::numeric_limits<double>::infinity();
  const TUnPoint3D p{x, y, 0.0, 0.0, 0};
  for (std::int32_t i = 0; i < model.Count(); ++i) {
    const TUnTriangle& t = model[i];
    if (!(t.Ymin <= y && y <= t.Ymax)) continue;
    const double h = geometry::ZInTriangle(t, p);
    if (!std::isinf(h)) {
      z = h;
      return i;
    }
  }
  return -1;
}

// The cut at L, the Z-sorted model walked until a triangle starts above L.
inline TSegmentList SegmentsLiteral(const TTriangleList& model, double L) {
  TSegmentList segs;
  TUnSegment s;
  for (const TUnTriangle& t : model.Items()) {
    if (t.Zmin > L) break;
    if (t.Zmax < L) continue;
    if (CoupeNiveauEau(t, L, s)) segs.Add(s);
  }
  return segs;
}

// The crossing points of two XY-sorted models, model 2 walked from its
// first triangle for every triangle of model 1; the pairs that only meet
// along a line go through the same sorting out as in the unit.
inline TPointList CroisementsMNTLiteral(const TTriangleList& m1, const TTriangleList& m2) {
  TPointList points;
  ModelCrossings crossings;
  for (const TUnTriangle& A : m1.Items()) {
    for (const TUnTriangle& B : m2.Items()) {
      if (A.Xmin > B.Xmax) continue;
      if (B.Xmin > A.Xmax) break;
      if (!(B.Ymax >= A.Ymin && A.Ymax >= B.Ymin)) continue;
      if (geometry::SameTriangle(A, B)) continue;
      crossings.AddPair(A, B, points);
    }
  }
  crossings.Finish(points);
  return points;
}

}  // namespace vx::queries::oracles
