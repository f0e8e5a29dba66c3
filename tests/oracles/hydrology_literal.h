#pragma once
// The hydrology scans written out: each walks the model from its first
// triangle, as the commands were first written. The flow, flood and
// intersection units must give the same answers, in the same order.
#include <cmath>
#include <limits>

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
// first triangle for every triangle of model 1.
inline TPointList CroisementsMNTLiteral(const TTriangleList& m1, const TTriangleList& m2) {
  TPointList points;
  for (const TUnTriangle& A : m1.Items()) {
    for (const TUnTriangle& B : m2.Items()) {
      if (A.Xmin > B.Xmax) continue;
      if (B.Xmin > A.Xmax) break;
      if (!(B.Ymax >= A.Ymin && A.Ymax >= B.Ymin)) continue;
      if (geometry::SameTriangle(A, B)) continue;
      const TPointList c = geometry::TriangleIntersection(A, B);
      if (c.Count() != 2) continue;
      points.AddPoint(c[0]);
      points.AddPoint(c[1]);
    }
  }
  return points;
}

}  // namespace vx::queries::oracles
