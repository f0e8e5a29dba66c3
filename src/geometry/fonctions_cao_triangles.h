#pragma once
// Triangles, triangle lists and the scan helper of fonctions_cao.
// Include "geometry/fonctions_cao.h" rather than this file.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/large_pages.h"
#include "geometry/fonctions_cao_points.h"
#include "platform/variant/variant.h"

namespace vx::geometry {

struct TUnTriangle {
  std::array<TUnPoint3D, 3> Pts{};
  double Xmin = 0.0;
  double Xmax = 0.0;
  double Ymin = 0.0;
  double Ymax = 0.0;
  double Zmin = 0.0;
  double Zmax = 0.0;
  double Pente = 0.0;
  double AngRad = 0.0;
  double Pente0 = 0.0;
  std::string HD;
};

// Edge k joins Pts[k] to Pts[(k + 1) % 3].
inline const TUnPoint3D& EdgeStart(const TUnTriangle& t, int k) { return t.Pts[static_cast<std::size_t>(k)]; }
inline const TUnPoint3D& EdgeEnd(const TUnTriangle& t, int k) { return t.Pts[static_cast<std::size_t>((k + 1) % 3)]; }

// --- Orderings ----------------------------------------------------------------
int CompareTrianglesXY(const TUnTriangle& L, const TUnTriangle& R);
int CompareTrianglesZ(const TUnTriangle& L, const TUnTriangle& R);
int CompareTrianglesPente(const TUnTriangle& L, const TUnTriangle& R);

using TriangleComparison = int (*)(const TUnTriangle&, const TUnTriangle&);

// --- Triangle functions -------------------------------------------------------
void SortVerticesXY(TUnTriangle& t);
// What loading does to a triangle once its vertices are set: vertices in
// XY order, then the bounds (Xmin and Xmax are the x of the first and last
// vertex in that order). The derived fields are left alone.
void PrepareTriangle(TUnTriangle& t);
// The centre and the unit normal are worked out by the few commands that
// use them, rather than kept in every triangle of every list.
TUnPoint3D TriangleCentre(const TUnTriangle& t);
TVecteur3D TriangleNormal(const TUnTriangle& t);
void TriangleSlope(TUnTriangle& t);
double SlopeMagnitude(const TUnTriangle& t);
// +infinity when p is outside t.
double ZInTriangle(const TUnTriangle& t, const TUnPoint3D& p);
double Area2D(const TUnTriangle& t);
double Area3D(const TUnTriangle& t);
double VolumeToPlane(const TUnTriangle& t, double z);
double VolumeAboveLowest(const TUnTriangle& t);
bool SameTriangle(const TUnTriangle& a, const TUnTriangle& b);
bool IsFlatInPlan(const TUnTriangle& t);
bool PointInTriangleStrict(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& c, const TUnPoint3D& p);
bool SegmentCutsTriangle(const TUnTriangle& t, const TUnPoint3D& s0, const TUnPoint3D& s1, TUnPoint3D& X);
TPointList TriangleIntersection(const TUnTriangle& t1, const TUnTriangle& t2);
TPointList SegmentTriangleCrossings(const TUnTriangle& t, const TUnPoint3D& s0, const TUnPoint3D& s1);

// The order TTriangleList::Sort puts a CompareTrianglesZ list in, for a
// list whose triangles have these Zmin (in list order): element k is the
// list index of the triangle that ends at k.
std::vector<std::int32_t> ZminOrder(std::span<const double> zmin);

// --- TTriangleList --------------------------------------------------------------
// The ordering is chosen once, when the list is made; every sort uses it.
class TTriangleList {
 public:
  explicit TTriangleList(TriangleComparison ordering);

  TriangleComparison Ordering() const { return FOrdering; }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  void Add(TUnTriangle t);
  void Insert(std::int32_t index, TUnTriangle t);
  void Delete(std::int32_t index);
  const TUnTriangle& Get(std::int32_t index) const;
  void Set(std::int32_t index, TUnTriangle t);
  void Clear();
  void Reserve(std::size_t n) { FItems.reserve(n); }
  void Sort();
  // True when a triangle equal to item under the ordering is found; index
  // is the first such triangle, or where item would be inserted.
  bool BinarySearch(const TUnTriangle& item, std::int32_t& index) const;

  void SortByXY() { Sort(); }
  void SortByZ() { Sort(); }
  void SortByPente() { Sort(); }

  // Appends the triangles of a triangle-layout array (9 doubles each). With
  // LoadHD, the handle of triangle i is element i of AXData; a missing
  // handle fails at that triangle, and those appended before it stay.
  void LoadFromVar(const platform::Variant& v, bool LoadHD = false,
                   const platform::Variant& AXData = platform::Variant());
  void SaveToVar(platform::Variant& v) const;
  void AddZValue(double Value);
  void FindMinZMaxZ(double& Zmi, double& Zma) const;
  void FindPenteMinMax(double& Pmi, double& Pma) const;

  std::span<const TUnTriangle> Items() const { return FItems; }
  std::span<TUnTriangle> Items() { return FItems; }
  TUnTriangle& operator[](std::int32_t i) { return FItems[static_cast<std::size_t>(i)]; }
  const TUnTriangle& operator[](std::int32_t i) const { return FItems[static_cast<std::size_t>(i)]; }

  // Every triangle has finite vertices and the bounds PrepareTriangle gives.
  bool IsValid(std::string* problem = nullptr) const;
  // No two neighbours out of order under the ordering.
  bool IsSorted() const;

 private:
  void CheckIndex(std::int32_t index, std::int32_t limit) const;

  TriangleComparison FOrdering;
  platform::LargeVector<TUnTriangle> FItems;
};

// --- The commands' triangle scans ----------------------------------------------------
// Commands look a position up in a list sorted by CompareTrianglesXY with one
// scan: triangles in list order, the scan ends at the first triangle whose
// Xmin exceeds xStop, a triangle whose Xmax is below xSkip is passed over,
// and (window form) so is one whose y range [Ymin, Ymax] does not meet
// [yLow, yHigh]. TriangleScanIndex gives the same answers without walking
// the list from its start.

// Built once on a list (which must not change while the index is used).
// The scan's end is the first index where the running maximum of Xmin
// exceeds xStop, and its useful start the first index where the running
// maximum of Xmax reaches xSkip: two binary searches, exact whatever the
// order of the list. Window scans also use a grid of the triangles' boxes,
// so that only triangles whose box meets the window are looked at; they are
// still offered in list order.
class TriangleScanIndex {
 public:
  explicit TriangleScanIndex(const TTriangleList& list);

  // The running maxima never decrease and every triangle with a finite box
  // is listed, in list order, in each cell its box covers (or is wide).
  bool IsValid(std::string* problem = nullptr) const;

  // First index whose Xmax is not below xSkip (Count when none).
  std::int32_t ScanStart(double xSkip) const;
  // First index whose Xmin exceeds xStop (Count when none).
  std::int32_t ScanEnd(double xStop) const;

  // visit(index, triangle) returns false to end the scan.
  template <class Visit>
  void ForEachInScan(double xSkip, double xStop, Visit visit) const {
    const std::int32_t end = ScanEnd(xStop);
    for (std::int32_t i = ScanStart(xSkip); i < end; ++i) {
      const TUnTriangle& t = (*list_)[i];
      if (t.Xmax < xSkip) continue;
      if (!visit(i, t)) return;
    }
  }

  template <class Test>
  std::int32_t FirstPassing(double xSkip, double xStop, Test test) const {
    std::int32_t found = -1;
    ForEachInScan(xSkip, xStop, [&](std::int32_t i, const TUnTriangle& t) {
      if (!test(t)) return true;
      found = i;
      return false;
    });
    return found;
  }

  template <class Visit>
  void ForEachInWindow(double xSkip, double xStop, double yLow, double yHigh, Visit visit) const {
    std::vector<std::int32_t> candidates;
    if (!WindowCandidates(xSkip, xStop, yLow, yHigh, candidates)) {
      ForEachInScan(xSkip, xStop, [&](std::int32_t i, const TUnTriangle& t) {
        if (!(t.Ymin <= yHigh && t.Ymax >= yLow)) return true;
        return static_cast<bool>(visit(i, t));
      });
      return;
    }
    for (const std::int32_t i : candidates) {
      if (!visit(i, (*list_)[i])) return;
    }
  }

  template <class Test>
  std::int32_t FirstPassingInWindow(double xSkip, double xStop, double yLow, double yHigh, Test test) const {
    std::int32_t found = -1;
    ForEachInWindow(xSkip, xStop, yLow, yHigh, [&](std::int32_t i, const TUnTriangle& t) {
      if (!test(t)) return true;
      found = i;
      return false;
    });
    return found;
  }

 private:
  // The indices, in list order, of the triangles the window scan visits.
  // False when the window covers too many cells for the grid to help.
  bool WindowCandidates(double xSkip, double xStop, double yLow, double yHigh, std::vector<std::int32_t>& out) const;
  std::int64_t CellX(double x) const;
  std::int64_t CellY(double y) const;

  const TTriangleList* list_;
  std::vector<double> runningMaxXmin_;
  std::vector<double> runningMaxXmax_;
  // Grid of boxes, cells in rows of nx_; cellStart_ has one entry per cell
  // plus one, cellItems_ the triangle indices of each cell in list order.
  double gridX0_ = 0.0;
  double gridY0_ = 0.0;
  double cellSize_ = 1.0;
  std::int64_t nx_ = 0;
  std::int64_t ny_ = 0;
  std::vector<std::int32_t> cellStart_;
  std::vector<std::int32_t> cellItems_;
  // Triangles whose box spans many cells (or is not finite): looked at by
  // every window scan.
  std::vector<std::int32_t> wide_;
};

}  // namespace vx::geometry
