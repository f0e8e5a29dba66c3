#pragma once
// Segments, polylines and vectors of fonctions_cao.
// Include "geometry/fonctions_cao.h" rather than this file.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/large_pages.h"
#include "geometry/fonctions_cao_points.h"
#include "platform/variant/variant.h"

namespace vx::geometry {

struct TUnSegment {
  TUnPoint3D p1;
  TUnPoint3D p2;
  TUnPoint3D pOrg;
  TUnPoint3D pFin;
  double Pente = 0.0;
  double Ymin = 0.0;
  double Ymax = 0.0;
  bool Deleted = false;
  bool Used = false;
  bool IsContourSeg = false;
};

void InitSegment(TUnSegment& s);
int CompareSegments(const TUnSegment& L, const TUnSegment& R);
// The ordering of a segment list made without one: field after field, each
// compared byte by byte as stored. It keeps identical segments together and
// follows no geometric order.
int CompareSegmentRecords(const TUnSegment& L, const TUnSegment& R);
using SegmentComparison = int (*)(const TUnSegment&, const TUnSegment&);

// Plan tests; the altitude of X is taken on a1-a2.
bool SegmentsIntersect(const TUnPoint3D& a1, const TUnPoint3D& a2, const TUnPoint3D& b1, const TUnPoint3D& b2,
                       TUnPoint3D& X);
bool SegmentsCross(const TUnPoint3D& p1, const TUnPoint3D& p2, const TUnPoint3D& p3, const TUnPoint3D& p4);
bool SegIntersect(const TUnSegment& A, const TUnSegment& B, TUnPoint3D& X);
bool SegIntersectNoSharedEnd(const TUnSegment& A, const TUnSegment& B, TUnPoint3D& X);
bool SegOverlap(const TUnSegment& A, const TUnSegment& B);
bool SameSegment(const TUnSegment& A, const TUnSegment& B);

class TSegmentList {
 public:
  explicit TSegmentList(SegmentComparison ordering = CompareSegments);

  SegmentComparison Ordering() const { return FOrdering; }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  void Add(const TUnSegment& s) { FItems.push_back(s); }
  void Insert(std::int32_t index, const TUnSegment& s);
  void Delete(std::int32_t index);
  TUnSegment Get(std::int32_t index) const;
  void Set(std::int32_t index, const TUnSegment& s);
  void Clear();
  void Reserve(std::size_t n) { FItems.reserve(n); }
  void SortByXY();
  std::int32_t DeleteDuplicate();
  void CreateFromPointList(const TPointList& Pts);

  std::span<const TUnSegment> Items() const { return FItems; }
  std::span<TUnSegment> Items() { return FItems; }
  TUnSegment& operator[](std::int32_t i) { return FItems[static_cast<std::size_t>(i)]; }
  const TUnSegment& operator[](std::int32_t i) const { return FItems[static_cast<std::size_t>(i)]; }

  // Every segment has finite ends and the orientation, slope and y range
  // InitSegment gives its p1 and p2.
  bool IsValid(std::string* problem = nullptr) const;
  bool IsSorted() const;

 private:
  void CheckIndex(std::int32_t index, std::int32_t limit) const;

  SegmentComparison FOrdering;
  platform::LargeVector<TUnSegment> FItems;
};

class TUnePolyligne {
 public:
  std::string HD;
  TPointList Points;
  bool Closed = false;
  bool Fermee = false;
};

class TDesVecteurs3D {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  void Add(const TVecteur3D& v) { FItems.push_back(v); }
  TVecteur3D Get(std::int32_t index) const;
  void Clear() { FItems.clear(); }
  std::span<const TVecteur3D> Items() const { return FItems; }
  void SaveToVar(platform::Variant& v) const;

 private:
  std::vector<TVecteur3D> FItems;
};

// A list of polyline results, each a TPointList.
using PolylineList = std::vector<TPointList>;

// Chains the segments into polylines, then joins the chains end to end.
// segs is sorted, cleared of duplicates and its consumed segments are
// marked Deleted. Ends meet when they are SameXY within 1e-6. Each chain
// only grows at its last point, from the first later segment that is not
// Deleted and meets it. The result is that of the plain scan below, found
// in one sweep over the sorted list with a grid of the chains' last points.
PolylineList SegmentsToPolylines(TSegmentList& segs);
// Passes over the list until one makes no join: each polyline that is not
// empty and not closed (first and last point SameXYZ within 1e-6) takes in
// turn every later polyline that meets one of its ends (first-first,
// last-first, first-last, last-last, in that order of preference), growing
// as it goes. Returns the polylines left that are not empty, in order. The
// ends are found through a grid, and after the first pass only the
// polylines that grew take a turn; the result is that of the plain scan.
PolylineList JoinPolylines(PolylineList lists);

// Checks polylines made from segments: each has at least two points, there
// are as many polyline edges as segments, every edge stands for a segment
// (its ends within 2e-6 in plan of the segment's ends: chaining and joining
// each let an end move by up to the tolerance) and every segment has such an
// edge. `segments` are those that were not Deleted when the chaining
// started.
bool ChainingIsValid(std::span<const TUnSegment> segments, const PolylineList& polylines,
                     std::string* problem = nullptr);

}  // namespace vx::geometry
