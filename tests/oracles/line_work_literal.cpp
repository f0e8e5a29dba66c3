#include "oracles/line_work_literal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vx::tin::literal {

namespace {

using geometry::EqualTol;

bool YRangesOverlap(const TUnSegment& a, const TUnSegment& b) { return !(b.Ymax < a.Ymin || b.Ymin > a.Ymax); }

void AddPiece(std::vector<TUnSegment>& into, const TUnPoint3D& end, const TUnPoint3D& p, bool contour) {
  if (EqualTol(end.x, p.x, 1e-6) && EqualTol(end.y, p.y, 1e-6)) return;
  TUnSegment s;
  s.p1 = end;
  s.p2 = p;
  s.IsContourSeg = contour;
  geometry::InitSegment(s);
  into.push_back(s);
}

// The four pieces of a crossing of s (sorting first) and t at p.
void AddCrossingPieces(std::vector<TUnSegment>& into, const TUnSegment& s, const TUnSegment& t, const TUnPoint3D& p) {
  AddPiece(into, s.pOrg, p, s.IsContourSeg);
  AddPiece(into, s.pFin, p, s.IsContourSeg);
  AddPiece(into, t.pOrg, p, t.IsContourSeg);
  AddPiece(into, t.pFin, p, t.IsContourSeg);
}

// A piece of break line that leaves the outline and comes back in has both
// ends on the outline, where the crossing-number test may answer either
// way; kept, it would close a pocket outside the outline that nothing
// removes. Pieces no longer cross the outline once split, so their middle
// tells which side they are on.
bool KeepForOutline(const TUnSegment& s, const geometry::TUneBBox& box, const auto& inside) {
  if (!geometry::InBBox(box, s.pOrg) && !geometry::InBBox(box, s.pFin)) return false;
  if (s.IsContourSeg) return true;
  if (!inside(s.p1) && !inside(s.p2)) return false;
  return inside(geometry::MidPoint(s.pOrg, s.pFin));
}

// The crossing test of the splitting: SegIntersect, with two mends. Short
// segments (lengths whose product is below 1) that SegIntersect takes as
// parallel on its 1e-6 bound of the cross product cross when the sine of
// their angle exceeds 1e-6, the crossing computed as SegmentsIntersect
// computes it. And segments with a common end (bit for bit in plan) do
// not cross.
bool Crossing(const TUnSegment& s, const TUnSegment& t, TUnPoint3D& p) {
  for (const TUnPoint3D* a : {&s.pOrg, &s.pFin}) {
    for (const TUnPoint3D* b : {&t.pOrg, &t.pFin}) {
      if (a->x == b->x && a->y == b->y) return false;
    }
  }
  if (geometry::SegIntersect(s, t, p)) return true;
  if (geometry::SameXY(s.pFin, t.pOrg, 1e-6)) return false;
  const double ax = s.pFin.x - s.pOrg.x, ay = s.pFin.y - s.pOrg.y;
  const double bx = t.pFin.x - t.pOrg.x, by = t.pFin.y - t.pOrg.y;
  const double cross = by * ax - bx * ay;
  const double lengths = std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
  if (std::fabs(cross) > 1e-6 || lengths >= 1 || std::fabs(cross) <= 1e-6 * lengths) return false;
  const double u = (bx * (s.pOrg.y - t.pOrg.y) - by * (s.pOrg.x - t.pOrg.x)) / cross;
  const double v = (ax * (s.pOrg.y - t.pOrg.y) - ay * (s.pOrg.x - t.pOrg.x)) / cross;
  if (u < -1e-7 || u > 1.0000001 || v < -1e-7 || v > 1.0000001) return false;
  const auto atEnd = [](double w) { return std::fabs(w) <= 1e-7 || std::fabs(w - 1) <= 1e-7; };
  if (atEnd(u) && atEnd(v)) return false;
  p = TUnPoint3D{s.pOrg.x + u * ax, s.pOrg.y + u * ay, s.pOrg.z + u * (s.pFin.z - s.pOrg.z), 0.0, 0};
  return true;
}

// Every segment against the later ones, every pass, the whole list sorted
// again after each.
TSegmentList PlainPasses(std::vector<TUnSegment> S, bool startIndexSkips, TPointList& points,
                         geometry::SegmentComparison ordering) {
  std::ptrdiff_t start = -1;
  for (;;) {
    if (startIndexSkips) {
      ++start;
    } else {
      start = 0;
    }
    const std::size_t n = S.size();
    bool found = false;
    for (std::size_t i = static_cast<std::size_t>(start); i < n; ++i) {
      if (S[i].Used || S[i].Deleted) continue;
      for (std::size_t j = i + 1; j < n; ++j) {
        if (S[j].Used || S[j].Deleted) continue;
        if (S[j].pOrg.x > S[i].pFin.x) break;
        if (!YRangesOverlap(S[i], S[j])) continue;
        TUnPoint3D p;
        if (Crossing(S[i], S[j], p)) {
          const TUnSegment s = S[i], t = S[j];
          AddCrossingPieces(S, s, t, p);
          S[i].Deleted = true;
          S[j].Deleted = true;
          points.AddPoint(p);
          found = true;
          break;
        }
      }
      if (!found) S[i].Used = true;
    }
    if (!found) break;
    StableSortSegments(S);
  }
  TSegmentList result(ordering);
  for (const TUnSegment& s : S) {
    if (!s.Deleted) result.Add(s);
  }
  return result;
}

}  // namespace

void SuppDoublonsRuptures(TSegmentList& ruptures) {
  auto segs = ruptures.Items();
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const TUnSegment& s = segs[i];
    if (s.Deleted) continue;
    for (std::size_t j = i + 1; j < segs.size(); ++j) {
      TUnSegment& t = segs[j];
      if (t.Deleted) continue;
      if (t.pOrg.x > s.pFin.x) break;
      if (!YRangesOverlap(s, t)) continue;
      if (geometry::SegOverlap(s, t)) t.Deleted = true;
    }
  }
  TSegmentList kept(ruptures.Ordering());
  for (const TUnSegment& s : segs) {
    if (!s.Deleted) kept.Add(s);
  }
  ruptures = std::move(kept);
}

void SuppRupturesSurContour(TSegmentList& ruptures, const TSegmentList& segContour) {
  auto segs = ruptures.Items();
  for (const TUnSegment& o : segContour.Items()) {
    for (TUnSegment& t : segs) {
      if (t.Deleted) continue;
      if (t.pOrg.x > o.pFin.x) break;
      if (!YRangesOverlap(o, t)) continue;
      if (geometry::SegOverlap(o, t)) t.Deleted = true;
    }
  }
  TSegmentList kept(ruptures.Ordering());
  for (const TUnSegment& s : segs) {
    if (!s.Deleted) kept.Add(s);
  }
  ruptures = std::move(kept);
}

TSegmentList DecoupeSegments(TSegmentList& ruptures, const TSegmentList* segContour, TPointList& points,
                             bool startIndexSkips) {
  if (segContour) {
    for (const TUnSegment& s : segContour->Items()) ruptures.Add(s);
  }
  ruptures.SortByXY();
  return PlainPasses({ruptures.Items().begin(), ruptures.Items().end()}, startIndexSkips, points, ruptures.Ordering());
}

void FiltreSegmentsContour(TSegmentList& segs, const TUnePolyligne& contour) {
  const auto poly = contour.Points.Points();
  const geometry::TUneBBox box = geometry::BBoxOfPoints(poly);
  const auto inside = [poly](const TUnPoint3D& p) { return geometry::PointInPolygon(p.x, p.y, poly); };
  TSegmentList kept(segs.Ordering());
  for (const TUnSegment& s : segs.Items()) {
    if (KeepForOutline(s, box, inside)) kept.Add(s);
  }
  segs = std::move(kept);
}

void SuppPointsSurSegments(TPointList& points, const TSegmentList& segs, bool forwardStart) {
  const auto list = segs.Items();
  TPointList result;
  std::size_t start = 0;
  for (const TUnPoint3D& p : points.Points()) {
    double largest = -1e9;
    bool inside = false;
    for (std::size_t k = forwardStart ? start : 0; k < list.size(); ++k) {
      const TUnSegment& s = list[k];
      largest = std::max(largest, s.pFin.x);
      if (forwardStart && p.x > largest) start = k;
      if (s.pFin.x < p.x) continue;
      if (s.pOrg.x > p.x) break;
      if (PointInsideSegment(p, s)) {
        inside = true;
        break;
      }
    }
    if (!inside) result.AddPoint(p);
  }
  points = std::move(result);
}

}  // namespace vx::tin::literal
