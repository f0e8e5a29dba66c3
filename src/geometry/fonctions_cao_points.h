#pragma once
// Points, vectors, boxes and the two point containers of fonctions_cao.
// Include "geometry/fonctions_cao.h" rather than this file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/large_pages.h"
#include "platform/variant/variant.h"

namespace vx::geometry {

struct TUnPoint3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double z2 = 0.0;
  std::int32_t Tag = 0;
};

// Stands for "no point".
inline constexpr TUnPoint3D NullPoint{-1e99, -1e99, -1e99, 0.0, 0};

struct TVecteur3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Only the plan coordinates of the corners are meaningful.
struct TUneBBox {
  TUnPoint3D p1;  // low corner
  TUnPoint3D p2;  // high corner
};

// Every field, bit for bit (NaN payloads and the sign of zero included).
bool IdenticalPoints(const TUnPoint3D& a, const TUnPoint3D& b);

// --- Tolerance and distance primitives ------------------------------------
// All tolerances are absolute: coordinates are in drawing units and the
// callers pick tolerances in those units.

inline bool EqualTol(double a, double b, double tol) {
  const double d = a - b;
  return (d < 0 ? -d : d) <= tol;
}
inline bool SameXY(const TUnPoint3D& p, const TUnPoint3D& q, double tol) {
  return EqualTol(p.x, q.x, tol) && EqualTol(p.y, q.y, tol);
}
inline bool SameXYZ(const TUnPoint3D& p, const TUnPoint3D& q, double tol) {
  return EqualTol(p.x, q.x, tol) && EqualTol(p.y, q.y, tol) && EqualTol(p.z, q.z, tol);
}
bool IsNullPoint(const TUnPoint3D& p);
double Distance2D(const TUnPoint3D& p, const TUnPoint3D& q);
double Distance3D(const TUnPoint3D& p, const TUnPoint3D& q);
double SquaredDistance2D(const TUnPoint3D& p, const TUnPoint3D& q);
TUnPoint3D MidPoint(const TUnPoint3D& p, const TUnPoint3D& q);
// Only x and y are produced; the caller sets the rest.
TUnPoint3D PolarPoint(const TUnPoint3D& p, double angle, double d);
bool IsBetween(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& p);
// +infinity when p is not on the plan segment a-b.
double ZOnSegment(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& p);
// 1 for a counter-clockwise turn, -1 clockwise, 0 within 1e-5 of collinear.
int Orientation(const TUnPoint3D& p1, const TUnPoint3D& p2, const TUnPoint3D& p3);
// Crossing-number test; the polygon closes implicitly. An empty polygon
// contains nothing.
bool PointInPolygon(double x, double y, std::span<const TUnPoint3D> poly);

// --- Bounding boxes -----------------------------------------------------------
TUneBBox BBoxOfTwoPoints(const TUnPoint3D& a, const TUnPoint3D& b);
// For no point at all: p1 = (1e99, 1e99), p2 = (-1e99, -1e99), a box that
// holds nothing.
TUneBBox BBoxOfPoints(std::span<const TUnPoint3D> points);
bool InBBox(const TUneBBox& box, const TUnPoint3D& p);
void InflateBBox(TUneBBox& box, double dx, double dy);

// --- Vectors ------------------------------------------------------------------
double Dot(const TVecteur3D& u, const TVecteur3D& v);
TVecteur3D Cross(const TVecteur3D& u, const TVecteur3D& v);
double Norm(const TVecteur3D& u);
TVecteur3D UnitVector(const TVecteur3D& u);
// to - from.
TVecteur3D VectorFromTo(const TUnPoint3D& from, const TUnPoint3D& to);

// --- Point orderings (-1, 0, 1) -----------------------------------------------
// The first test is exact and the second has a tolerance, so this is not a
// strict weak ordering: only the quicksort below may sort with it.
inline int ComparePointsXY(const TUnPoint3D& L, const TUnPoint3D& R) {
  if (R.x > L.x) return -1;
  if (!EqualTol(L.x, R.x, 1e-6)) return 1;
  if (EqualTol(L.y, R.y, 1e-6)) return 0;
  if (R.y > L.y) return -1;
  return 1;
}
int ComparePointsZ(const TUnPoint3D& L, const TUnPoint3D& R);
int ComparePointsDist(const TUnPoint3D& base, const TUnPoint3D& L, const TUnPoint3D& R);

// The in-place quicksort every ordering of the engine sorts with. Which of
// two tied items ends first (and therefore which one a later duplicate
// removal keeps) is a result of exactly this sequence of comparisons and
// swaps, so it must not be replaced by another sort. The comparisons are
// not required to be consistent: the inner scans are bounded by the range,
// and the larger half is looped on so that the stack stays logarithmic; the
// two halves are disjoint, so the order in which they are sorted changes
// nothing.
//
// Some orders defeat the middle pivot and make the partitions quadratic
// (points along most of a circle, in their order round it: 1M of them took
// minutes). The partitions share a budget of element visits, about three
// times what any ordinary list needs; once it is spent, the ranges still to
// sort are merged instead, which keeps ties in the order they stand. Lists
// that stay within the budget are sorted exactly as before.
namespace sort_detail {

// Stable bottom-up merge of items[0..n) with the same three-way comparison:
// an item moves ahead of an earlier one only when it compares below it.
template <class T, class Compare>
void MergeSort(T* items, std::ptrdiff_t n, Compare& compare) {
  if (n < 2) return;
  std::vector<T> buffer(items, items + n);
  T* from = buffer.data();
  T* to = items;
  // The first pass reads the buffer and writes the items; passes alternate.
  for (std::ptrdiff_t width = 1; width < n; width *= 2) {
    for (std::ptrdiff_t lo = 0; lo < n; lo += 2 * width) {
      const std::ptrdiff_t mid = std::min(lo + width, n);
      const std::ptrdiff_t hi = std::min(lo + 2 * width, n);
      std::ptrdiff_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) to[k++] = compare(from[j], from[i]) == -1 ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + n, items);
}

template <class T, class Compare>
void QuickSort(T* items, std::ptrdiff_t lo, std::ptrdiff_t hi, Compare& compare, std::int64_t& budget) {
  while (lo < hi) {
    if (budget < 0) {
      MergeSort(items + lo, hi - lo + 1, compare);
      return;
    }
    budget -= hi - lo + 1;
    const T pivot = items[lo + (hi - lo) / 2];
    std::ptrdiff_t i = lo;
    std::ptrdiff_t j = hi;
    do {
      while (i < hi && compare(items[i], pivot) == -1) ++i;
      while (j > lo && compare(items[j], pivot) == 1) --j;
      if (i <= j) {
        if (i != j) {
          using std::swap;
          swap(items[i], items[j]);
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(items, lo, j, compare, budget);
      lo = i;
    } else {
      if (i < hi) QuickSort(items, i, hi, compare, budget);
      hi = j;
    }
  }
}

}  // namespace sort_detail

template <class T, class Compare>
void QuickSort(T* items, std::ptrdiff_t lo, std::ptrdiff_t hi, Compare compare) {
  if (hi <= lo) return;
  const std::int64_t n = static_cast<std::int64_t>(hi - lo + 1);
  std::int64_t levels = 1;
  while ((std::int64_t{1} << levels) < n) ++levels;
  std::int64_t budget = 3 * n * levels + 1024;
  sort_detail::QuickSort(items, lo, hi, compare, budget);
}

template <class T, class Compare>
void QuickSort(std::span<T> items, Compare compare) {
  if (items.size() > 1) QuickSort(items.data(), 0, static_cast<std::ptrdiff_t>(items.size()) - 1, compare);
}

// --- TPointList -----------------------------------------------------------------
// The length of the storage is the list's capacity, and it is observable
// (ItemsArray), so growth follows the one rule of AddPoint and the exact
// sizes of the bulk operations rather than std::vector's own policy.
class TPointList {
 public:
  double Xmin = 0.0;
  double Ymin = 0.0;
  double Zmin = 0.0;
  double Xmax = 0.0;
  double Ymax = 0.0;
  double Zmax = 0.0;

  TPointList() = default;

  std::int32_t Count() const { return FCount; }
  std::int32_t Capacity() const { return static_cast<std::int32_t>(FItems.size()); }
  // Storage length becomes exactly n (never below Count).
  void SetCapacity(std::int32_t n);
  // Drops the points and gives the list `count` zero points in fresh storage
  // exactly `capacity` long (at least count), as Clear then SetCapacity
  // would, for the caller to write in place. Large storage is faulted in
  // from several threads first.
  std::span<TUnPoint3D> SizeForWriting(std::int32_t count, std::int32_t capacity);

  void AddPoint(const TUnPoint3D& Pt);
  void InsertPoint(const TUnPoint3D& Pt, std::int32_t Idx);
  void AddPoints(std::span<const TUnPoint3D> Pts);
  void AddPoints2(const TPointList& Pts);
  TUnPoint3D Get(std::int32_t Index) const;
  void Set(std::int32_t Index, const TUnPoint3D& Pt);
  TUnPoint3D FistPoint() const;
  TUnPoint3D LastPoint() const;
  void RemoveFirstPoint();
  void RemoveLastPoint();
  void ReverseOrder();
  void Rotate();
  void Clear();
  bool PointExist(const TUnPoint3D& pt) const;
  void MoveByXY(double dx, double dy);
  void SortByXY();
  void SortByZ();
  void SortByDistFromPoint(const TUnPoint3D& Pbase);
  std::int32_t DeleteDuplicate();
  void FindMinMax();
  // `what` names the array in error messages.
  void LoadFromVar(const platform::Variant& v, std::string_view what = "AXPoints");
  void SaveToVar(platform::Variant& v) const;
  void SaveToFile(const std::string& f) const;

  // The whole storage (Capacity() long); Points() is the part in use.
  std::span<TUnPoint3D> ItemsArray() { return FItems; }
  std::span<const TUnPoint3D> ItemsArray() const { return FItems; }
  std::span<TUnPoint3D> Points() { return {FItems.data(), static_cast<std::size_t>(FCount)}; }
  std::span<const TUnPoint3D> Points() const { return {FItems.data(), static_cast<std::size_t>(FCount)}; }
  TUnPoint3D& operator[](std::int32_t i) { return FItems[static_cast<std::size_t>(i)]; }
  const TUnPoint3D& operator[](std::int32_t i) const { return FItems[static_cast<std::size_t>(i)]; }

  // 0 <= Count <= capacity, and every point in use has finite coordinates.
  bool IsValid(std::string* problem = nullptr) const;

 private:
  void Grow();
  void Resize(std::int32_t n, bool headroom);
  void CheckIndex(std::int32_t index, std::int32_t limit, const char* what) const;

  platform::LargeVector<TUnPoint3D> FItems;  // its size is the capacity
  std::int32_t FCount = 0;
};

// Capacity of a list that received n points one AddPoint at a time from
// empty.
std::int32_t CapacityAfterAdds(std::int32_t n);

// --- TDesPoints3D ----------------------------------------------------------------
class TDesPoints3D {
 public:
  std::vector<TUnPoint3D> Items;
  double Xmin = 0.0;
  double Ymin = 0.0;
  double Xmax = 0.0;
  double Ymax = 0.0;
  TUnPoint3D LeftMost = NullPoint;
  TUnPoint3D RightMost = NullPoint;
  TUnPoint3D TopMost = NullPoint;
  TUnPoint3D BottomMost = NullPoint;

  // Reads the flat point array the host passed (AXPoints).
  void InitListe(const platform::Variant& AXPoints);
  // Writes the items as a new flat point array.
  void Sauve(platform::Variant& AXPoints) const;
  void SortByXY();
  std::int32_t DeleteDuplicate();
  void ReverseOrder();
  void MoveByXY(double dx, double dy);
  std::vector<TUnPoint3D> RemovePoints(std::span<const TUnPoint3D> Pts) const;
  void FindMinMax();
  TDesPoints3D RemovePointsInQuad() const;
  double LonguestEdge() const;
  double ShortestEdge() const;
  TDesPoints3D Concat(const TDesPoints3D& other) const;
  void AppendPoint(const TUnPoint3D& p);
  void AppendPoints(std::span<const TUnPoint3D> points);
  void RemoveLast();
  void DeleteAt(std::size_t index);

  // Every item has finite coordinates.
  bool IsValid(std::string* problem = nullptr) const;
};

}  // namespace vx::geometry
