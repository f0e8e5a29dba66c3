#include "queries/intersectmnt.h"

#include <algorithm>
#include <cmath>

#include "geometry/pair_scan.h"

namespace vx::queries {

namespace {

// Whether two triangles lie so far apart in altitude that they cannot
// cross. Every point TriangleIntersection finds lies on an edge of one
// triangle (so within its altitudes) and in the other's plane inside it,
// whose inside test admits 1e-7 of its own spans: the margin covers that
// and the rounding of the meeting point many times over. Most pairs of two
// models whose boxes meet in plan are told apart here, before the six
// segment tests.
bool ApartInZ(const geometry::TUnTriangle& A, const geometry::TUnTriangle& B) {
  const double margin = 1e-6 * (1.0 + (A.Zmax - A.Zmin) + (B.Zmax - B.Zmin)) +
                        1e-9 * std::max({std::fabs(A.Zmin), std::fabs(A.Zmax), std::fabs(B.Zmin), std::fabs(B.Zmax)});
  return A.Zmax + margin < B.Zmin || B.Zmax + margin < A.Zmin;
}

}  // namespace

TPointList CroisementsMNT(const TTriangleList& m1, const TTriangleList& m2) {
  TPointList points;
  const geometry::TrianglePairScan scan(m2);
  for (const geometry::TUnTriangle& A : m1.Items()) {
    scan.ForEachPartner(A, [&](std::int32_t, const geometry::TUnTriangle& B) {
      if (ApartInZ(A, B) || geometry::SameTriangle(A, B)) return;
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
