#include "queries/intersectmnt.h"

#include "geometry/pair_scan.h"

namespace vx::queries {

TPointList CroisementsMNT(const TTriangleList& m1, const TTriangleList& m2) {
  TPointList points;
  const geometry::TrianglePairScan scan(m2);
  for (const geometry::TUnTriangle& A : m1.Items()) {
    scan.ForEachPartner(A, [&](std::int32_t, const geometry::TUnTriangle& B) {
      if (geometry::SameTriangle(A, B)) return;
      const TPointList crossing = geometry::TriangleIntersection(A, B);
      if (crossing.Count() != 2) return;
      points.AddPoint(crossing[0]);
      points.AddPoint(crossing[1]);
    });
  }
  return points;
}

PolylineList FaitPolysFromPoints(const TPointList& points) {
  if (points.Count() < 2) return {};
  geometry::TSegmentList segs;
  segs.Reserve(static_cast<std::size_t>(points.Count() / 2));
  for (std::int32_t i = 0; i + 1 < points.Count(); i += 2) {
    geometry::TUnSegment s;
    s.p1 = points[i];
    s.p2 = points[i + 1];
    geometry::InitSegment(s);
    s.Deleted = false;
    s.Used = false;
    segs.Add(s);
  }
  return geometry::SegmentsToPolylines(segs);
}

PolylineList IntersectionMNT(TTriangleList& m1, TTriangleList& m2) {
  m1.SortByXY();
  m2.SortByXY();
  return FaitPolysFromPoints(CroisementsMNT(m1, m2));
}

}  // namespace vx::queries
