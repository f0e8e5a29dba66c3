/*
 * Supplies plan and space geometry on points (distances, orientation, inclusion, boxes, vectors)
 * and two point containers built on it. TPointList keeps a count apart from the length of its item
 * array and follows its own growth steps through Resize, while TDesPoints3D relies on the size of
 * its vector. Both load through ReadTriples, write back through FlatArray, and share the XY
 * ordering and the duplicate removal. Duplicate removal looks at neighbours only, so equal points
 * must first be brought together by a sort. Extents and extreme points are stored values: after
 * points change, FindMinMax has to run again before they are used.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "geometry/fonctions_cao.h"
#include "geometry/fonctions_cao_internal.h"
#include "platform/engine_error.h"
#include "platform/textfile.h"

namespace vx::geometry {

namespace {

using detail::FlatArray;
using detail::ReadTriples;

// ZOnSegment's answer for a point off the segment; callers must test for it before computing with
// the altitude.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool Finite(const TUnPoint3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Compares each item with the last one kept, not with its predecessor, and moves survivors forward
// in the same storage. Only runs collapse: A A B A becomes A B A and the result is 3. Slots from
// the returned count on hold leftovers that the caller must cut off.
template <class Vec>
std::size_t DeleteDuplicateInPlace(Vec& items, std::size_t count) {
  if (count == 0) return 0;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < count; ++i) {
    if (!SameXY(items[kept - 1], items[i], 1e-6)) items[kept++] = items[i];
  }
  return kept;
}

// Writes at most 15 significant digits, so 1/3 becomes 0.333333333333333 and reading it back need
// not give the same bits. std::to_chars ignores the locale: the decimal mark stays a point and
// cannot be confused with the commas of SaveToFile. Such a text is far shorter than 64 characters,
// so the conversion cannot run out of room.
void AppendGeneral(std::string& line, double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  line.append(buffer, result.ptr);
}

// As lambdas, so that the sort inlines them.
constexpr auto ByXY = [](const TUnPoint3D& L, const TUnPoint3D& R) { return ComparePointsXY(L, R); };
constexpr auto ByZ = [](const TUnPoint3D& L, const TUnPoint3D& R) { return ComparePointsZ(L, R); };

// Returns false in every case, so a check can fail and explain itself in one return statement. A
// null problem means the caller wants only the verdict.
bool Report(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

}  // namespace

// Compares bits, not values: 0.0 and -0.0 differ, while two NaNs with the same bits match. Going
// field by field keeps padding bytes out of the comparison.
bool IdenticalPoints(const TUnPoint3D& a, const TUnPoint3D& b) {
  return std::memcmp(&a.x, &b.x, sizeof(double)) == 0 && std::memcmp(&a.y, &b.y, sizeof(double)) == 0 &&
         std::memcmp(&a.z, &b.z, sizeof(double)) == 0 && std::memcmp(&a.z2, &b.z2, sizeof(double)) == 0 &&
         a.Tag == b.Tag;
}

// --- Primitives ------------------------------------------------------------------

bool IsNullPoint(const TUnPoint3D& p) { return p.x == -1e99 && p.y == -1e99 && p.z == -1e99; }

double Distance2D(const TUnPoint3D& p, const TUnPoint3D& q) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

double Distance3D(const TUnPoint3D& p, const TUnPoint3D& q) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  const double dz = q.z - p.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Orders distances just as Distance2D does but spares the square root; the result must not be
// mixed with plain lengths.
double SquaredDistance2D(const TUnPoint3D& p, const TUnPoint3D& q) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  return dx * dx + dy * dy;
}

TUnPoint3D MidPoint(const TUnPoint3D& p, const TUnPoint3D& q) {
  // z2 and Tag are set to zero, not derived from the two ends.
  return TUnPoint3D{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2, 0.0, 0};
}

// The angle is in radians, counterclockwise from the x axis. The altitude of p is not carried over
// to the result.
TUnPoint3D PolarPoint(const TUnPoint3D& p, double angle, double d) {
  TUnPoint3D r;
  r.x = p.x + d * std::cos(angle);
  r.y = p.y + d * std::sin(angle);
  return r;
}

// Works in plan: p lies on the segment when the detour through it is no longer than the segment.
// With a=(0,0) and b=(10,0), p=(4,0) gives 4+6=10 and passes, p=(4,3) gives about 11.7 and fails.
// A sideways offset counts only through its square: 1e-5 off the middle lengthens the path by just
// 2e-11.
bool IsBetween(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& p) {
  return EqualTol(Distance2D(a, b), Distance2D(a, p) + Distance2D(b, p), 1e-9);
}

double ZOnSegment(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& p) {
  if (!IsBetween(a, b, p)) return kInfinity;
  const double length = Distance2D(a, b);
  // A segment of no plan length has nowhere to interpolate: p is at its
  // end (the ratio would be 0/0 and hand a NaN altitude on).
  if (length == 0.0) return a.z;
  // Linear in plan distance from a: altitudes 10 and 20 over a length of 10, with p at 4 from a,
  // give 10 + 10 * 4 / 10 = 14.
  return a.z + (b.z - a.z) * Distance2D(a, p) / length;
}

// The sign of the cross product, twice the signed area of the triangle: 1 for a counterclockwise
// turn, -1 for clockwise, 0 for aligned. (0,0), (1,0), (0,1) give c = 1. The threshold bears on
// area, not distance, so a right triangle with legs of 0.003 (c = 9e-6) already counts as aligned.
int Orientation(const TUnPoint3D& p1, const TUnPoint3D& p2, const TUnPoint3D& p3) {
  const double c = (p2.x - p1.x) * (p3.y - p1.y) - (p3.x - p1.x) * (p2.y - p1.y);
  if (std::fabs(c) <= 1e-5) return 0;
  return c > 0 ? 1 : -1;
}

// Counts the edges crossed by a ray going from the point towards +x; an odd count means inside. In
// the square (0,0) to (10,10), the point (5,5) crosses only the right side, (-5,5) crosses both
// sides and is outside. Points on the right or top side of that square count as inside, those on
// the left or bottom side as outside.
bool PointInPolygon(double x, double y, std::span<const TUnPoint3D> poly) {
  const std::size_t k = poly.size();
  if (k == 0) return false;
  std::size_t n = 0;
  TUnPoint3D prev = poly[0];
  // Running to k with the modulo adds the closing edge from the last point to the first. A polygon
  // that repeats its first point works too, since the extra edge has no height and is skipped.
  for (std::size_t i = 1; i <= k; ++i) {
    const TUnPoint3D& cur = poly[i % k];
    // The y range is open below and closed above, so a ray through a vertex between a rising and a
    // further rising edge counts it once. Excluding level edges also keeps the division below from
    // a zero divisor.
    if (y > std::min(prev.y, cur.y) && y <= std::max(prev.y, cur.y) && x <= std::max(prev.x, cur.x) &&
        prev.y != cur.y) {
      // On a vertical edge the test against the larger x has already decided, so no intersection
      // is computed.
      if (prev.x == cur.x || x <= (y - prev.y) * (cur.x - prev.x) / (cur.y - prev.y) + prev.x) ++n;
    }
    prev = cur;
  }
  return n % 2 == 1;
}

// --- Boxes and vectors ------------------------------------------------------------

TUneBBox BBoxOfTwoPoints(const TUnPoint3D& a, const TUnPoint3D& b) {
  // p1 becomes the low corner and p2 the high one whatever the order of a and b; InBBox relies on
  // this.
  TUneBBox box;
  box.p1.x = std::min(a.x, b.x);
  box.p1.y = std::min(a.y, b.y);
  box.p2.x = std::max(a.x, b.x);
  box.p2.y = std::max(a.y, b.y);
  return box;
}

TUneBBox BBoxOfPoints(std::span<const TUnPoint3D> points) {
  TUneBBox box;
  // Starts inside out so that the first point sets both corners. With no points the box stays
  // inverted, and InBBox finds no ordinary point in it.
  box.p1.x = box.p1.y = 1e99;
  box.p2.x = box.p2.y = -1e99;
  for (const TUnPoint3D& p : points) {
    box.p1.x = std::min(box.p1.x, p.x);
    box.p1.y = std::min(box.p1.y, p.y);
    box.p2.x = std::max(box.p2.x, p.x);
    box.p2.y = std::max(box.p2.y, p.y);
  }
  return box;
}

bool InBBox(const TUneBBox& box, const TUnPoint3D& p) {
  return box.p1.x <= p.x && p.x <= box.p2.x && box.p1.y <= p.y && p.y <= box.p2.y;
}

// Each side moves, so the width grows by twice dx. Negative values shrink the box and can turn it
// inside out: a width of 10 with dx = -6 puts p1.x beyond p2.x.
void InflateBBox(TUneBBox& box, double dx, double dy) {
  box.p1.x -= dx;
  box.p1.y -= dy;
  box.p2.x += dx;
  box.p2.y += dy;
}

double Dot(const TVecteur3D& u, const TVecteur3D& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

TVecteur3D Cross(const TVecteur3D& u, const TVecteur3D& v) {
  return TVecteur3D{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double Norm(const TVecteur3D& u) { return std::sqrt(Dot(u, u)); }

// A vector without length has no direction and yields a default vector instead of dividing by
// zero; a NaN norm fails the test and ends there too.
TVecteur3D UnitVector(const TVecteur3D& u) {
  const double n = Norm(u);
  if (n > 0) return TVecteur3D{u.x / n, u.y / n, u.z / n};
  return TVecteur3D{};
}

TVecteur3D VectorFromTo(const TUnPoint3D& from, const TUnPoint3D& to) {
  return TVecteur3D{to.x - from.x, to.y - from.y, to.z - from.z};
}

// --- Orderings --------------------------------------------------------------------

int ComparePointsZ(const TUnPoint3D& L, const TUnPoint3D& R) {
  // The orderings answer exactly -1, 0 or 1, as the partition loops compare with -1 and 1 rather
  // than testing the sign.
  if (L.z < R.z) return -1;
  if (R.z < L.z) return 1;
  return 0;
}

int ComparePointsDist(const TUnPoint3D& base, const TUnPoint3D& L, const TUnPoint3D& R) {
  const double l = SquaredDistance2D(base, L);
  const double r = SquaredDistance2D(base, R);
  if (l < r) return -1;
  if (l > r) return 1;
  return 0;
}

// --- TPointList ----------------------------------------------------------------------

namespace {

// From zero the steps are 4, 8, 12, 28, 44, 60, 76, 95, 118. The sum is made in 64 bits because a
// quarter more than a large 32-bit capacity would overflow.
std::int64_t GrownCapacity(std::int64_t capacity) {
  if (capacity > 64) return capacity + capacity / 4;
  if (capacity > 8) return capacity + 16;
  return capacity + 4;
}

std::int32_t CheckedCapacity(std::int64_t capacity) {
  if (capacity > std::numeric_limits<std::int32_t>::max()) {
    throw EngineError("point list: " + std::to_string(capacity) + " points are more than a list can hold");
  }
  return static_cast<std::int32_t>(capacity);
}

}  // namespace

// Replays the growth of an empty list filled by n calls of AddPoint: 12 points end at a capacity
// of 12, 13 points at 28.
std::int32_t CapacityAfterAdds(std::int32_t n) {
  std::int64_t capacity = 0;
  while (capacity < n) capacity = GrownCapacity(capacity);
  // Past the largest count, the last step may overshoot what 32 bits hold;
  // the list then stops at the largest count.
  return static_cast<std::int32_t>(std::min<std::int64_t>(capacity, std::numeric_limits<std::int32_t>::max()));
}

// The limit is passed apart from the count because an insertion may also aim just past the last
// point; the message still reports the true count.
void TPointList::CheckIndex(std::int32_t index, std::int32_t limit, const char* what) const {
  if (index < 0 || index >= limit) {
    throw EngineError(std::string("point list: ") + what + " " + std::to_string(index) +
                      " is out of range (the list holds " + std::to_string(FCount) + " points)");
  }
}

// A request below Count is raised to it in Resize, so this cannot drop points.
void TPointList::SetCapacity(std::int32_t n) { Resize(n, false); }

// Discards the old points and returns a view of the first count slots for the caller to fill. The
// view dies with the next change that reallocates the storage.
std::span<TUnPoint3D> TPointList::SizeForWriting(std::int32_t count, std::int32_t capacity) {
  if (count < 0 || capacity < count) {
    throw EngineError("point list: " + std::to_string(count) + " points do not fit in a capacity of " +
                      std::to_string(capacity));
  }
  // The old storage goes before the new is requested, so the two never coexist. With the count
  // already at zero, a failed allocation leaves a valid empty list.
  FCount = 0;
  decltype(FItems)().swap(FItems);
  decltype(FItems) items;
  items.reserve(static_cast<std::size_t>(capacity));
  // Heap blocks mostly reuse pages already there.
  if (static_cast<std::size_t>(capacity) * sizeof(TUnPoint3D) >= platform::kLargePageThreshold) {
    // Belongs between reserve and resize: the memory must exist, but no item may live in it yet,
    // since zeros are written over it.
    detail::FaultInTail(items, static_cast<std::size_t>(capacity));
  }
  items.resize(static_cast<std::size_t>(capacity));
  FItems.swap(items);
  FCount = count;
  return Points();
}

// The list's capacity (the length of FItems) always follows the rules of
// the operations; the allocation behind it need not. Bulk appends, which
// size the list exactly, reserve a quarter more than they need, so that a
// list fed line after line is copied a bounded number of times instead of
// once per line. The slots past Count read as zero after a change, as they
// would in fresh storage.
void TPointList::Resize(std::int32_t n, bool headroom) {
  if (n < FCount) n = FCount;
  const auto size = static_cast<std::size_t>(n);
  if (size == FItems.size()) return;
  const std::size_t allocated = FItems.capacity();
  // Reallocates to grow past the allocation or when less than half of it would remain in use;
  // smaller changes stay in place.
  if (size > allocated || size < allocated / 2) {
    std::size_t reserve = size;
    // With 1000 allocated, a need of 1001 reserves 1250, while a need of 3000 reserves 3000.
    if (headroom && size > allocated) reserve = std::max(size, allocated + allocated / 4);
    decltype(FItems) items;
    items.reserve(reserve);
    // Copies only the live points; the following resize fills the rest with fresh items. The swap
    // comes last, so a failed allocation leaves the list as it was.
    items.assign(FItems.begin(), FItems.begin() + FCount);
    items.resize(size);
    FItems.swap(items);
    return;
  }
  // Resizing initializes only slots it adds, so points left behind by removals must be wiped here.
  std::fill(FItems.begin() + FCount, FItems.end(), TUnPoint3D{});
  FItems.resize(size);
}

void TPointList::Grow() {
  const std::int64_t grown = GrownCapacity(Capacity());
  // At the largest count the grown value is always too big, so this call throws; below it, the
  // next line caps the step instead.
  if (Capacity() == std::numeric_limits<std::int32_t>::max()) CheckedCapacity(grown);
  SetCapacity(static_cast<std::int32_t>(std::min<std::int64_t>(grown, std::numeric_limits<std::int32_t>::max())));
}

void TPointList::AddPoint(const TUnPoint3D& Pt) {
  if (FCount == Capacity()) {
    const TUnPoint3D copy = Pt;  // Pt may live in our own storage
    Grow();
    FItems[static_cast<std::size_t>(FCount++)] = copy;
    return;
  }
  FItems[static_cast<std::size_t>(FCount++)] = Pt;
}

void TPointList::InsertPoint(const TUnPoint3D& Pt, std::int32_t Idx) {
  // Idx equal to Count is allowed and appends.
  if (Idx < 0 || Idx > FCount) CheckIndex(Idx, FCount + 1, "insertion index");
  // Taken before growing and shifting, either of which could change or free the point if Pt refers
  // into this list.
  const TUnPoint3D copy = Pt;
  if (FCount == Capacity()) Grow();
  // Copies from the end because the ranges overlap; going forwards would overwrite points not yet
  // moved.
  std::copy_backward(FItems.begin() + Idx, FItems.begin() + FCount, FItems.begin() + FCount + 1);
  FItems[static_cast<std::size_t>(Idx)] = copy;
  ++FCount;
}

void TPointList::AddPoints(std::span<const TUnPoint3D> Pts) {
  // The sum is checked in 64 bits before narrowing, so an excessive total throws with the list
  // untouched.
  const std::int32_t n = CheckedCapacity(static_cast<std::int64_t>(Pts.size()) + FCount) - FCount;
  if (n == 0 && FCount < Capacity()) return;
  std::vector<TUnPoint3D> copy;
  if (!Pts.empty() && Pts.data() >= FItems.data() && Pts.data() < FItems.data() + FItems.size()) {
    copy.assign(Pts.begin(), Pts.end());  // appending part of ourselves
    Pts = copy;
  }
  // Sizes the list exactly instead of by the growth steps: 10 points in a capacity of 12 plus 5
  // more give a capacity of 15.
  if (FCount + n >= Capacity()) Resize(FCount + n, true);
  std::copy(Pts.begin(), Pts.end(), FItems.begin() + FCount);
  FCount += n;
}

void TPointList::AddPoints2(const TPointList& Pts) { AddPoints(Pts.Points()); }

TUnPoint3D TPointList::Get(std::int32_t Index) const {
  CheckIndex(Index, FCount, "index");
  return FItems[static_cast<std::size_t>(Index)];
}

void TPointList::Set(std::int32_t Index, const TUnPoint3D& Pt) {
  CheckIndex(Index, FCount, "index");
  FItems[static_cast<std::size_t>(Index)] = Pt;
}

TUnPoint3D TPointList::FistPoint() const {
  CheckIndex(0, FCount, "first point of an empty list, index");
  return FItems[0];
}

TUnPoint3D TPointList::LastPoint() const {
  // On an empty list the index is -1, which the check rejects before the item is read.
  CheckIndex(FCount - 1, FCount, "last point of an empty list, index");
  return FItems[static_cast<std::size_t>(FCount - 1)];
}

// Shifts all remaining points, so the cost grows with Count; the capacity stays.
void TPointList::RemoveFirstPoint() {
  if (FCount == 0) return;
  std::copy(FItems.begin() + 1, FItems.begin() + FCount, FItems.begin());
  --FCount;
}

void TPointList::RemoveLastPoint() {
  if (FCount > 0) --FCount;
}

void TPointList::ReverseOrder() { std::reverse(FItems.begin(), FItems.begin() + FCount); }

void TPointList::Rotate() {
  if (FCount > 1) std::rotate(FItems.begin(), FItems.begin() + 1, FItems.begin() + FCount);
}

// Swapping with an empty vector gives the memory back, which clearing the vector would not do.
void TPointList::Clear() {
  FCount = 0;
  decltype(FItems)().swap(FItems);
}

bool TPointList::PointExist(const TUnPoint3D& pt) const {
  for (const TUnPoint3D& p : Points()) {
    if (SameXY(p, pt, 1e-6)) return true;
  }
  return false;
}

// Subtracts the offsets, so passing a point's own coordinates brings that point to the origin:
// (12,7) moved by (10,5) becomes (2,2).
void TPointList::MoveByXY(double dx, double dy) {
  for (TUnPoint3D& p : Points()) {
    p.x -= dx;
    p.y -= dy;
  }
}

void TPointList::SortByXY() { QuickSort(Points(), ByXY); }

void TPointList::SortByZ() { QuickSort(Points(), ByZ); }

void TPointList::SortByDistFromPoint(const TUnPoint3D& Pbase) {
  // Pbase may be one of the points being sorted; without the copy the reference would change as
  // items are swapped.
  const TUnPoint3D base = Pbase;
  QuickSort(Points(), [&base](const TUnPoint3D& L, const TUnPoint3D& R) { return ComparePointsDist(base, L, R); });
}

std::int32_t TPointList::DeleteDuplicate() {
  const auto before = FCount;
  if (before == 0) {
    SetCapacity(0);
    return 0;
  }
  const auto kept = static_cast<std::int32_t>(DeleteDuplicateInPlace(FItems, static_cast<std::size_t>(FCount)));
  // The count must drop first, because Resize refuses to go below it and would keep the old
  // capacity.
  FCount = kept;
  SetCapacity(kept);
  return before - kept;
}

void TPointList::FindMinMax() {
  Xmin = Ymin = Zmin = 1e99;
  Xmax = Ymax = Zmax = -1e99;
  for (const TUnPoint3D& p : Points()) {
    // Separate tests, not else branches: the first point has to set both the minimum and the
    // maximum.
    if (p.x < Xmin) Xmin = p.x;
    if (p.y < Ymin) Ymin = p.y;
    if (p.z < Zmin) Zmin = p.z;
    if (p.x > Xmax) Xmax = p.x;
    if (p.y > Ymax) Ymax = p.y;
    if (p.z > Zmax) Zmax = p.z;
  }
}

void TPointList::LoadFromVar(const platform::Variant& v, std::string_view what) {
  ReadTriples(v, what, [this](const double* d, std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw EngineError("point list: " + std::to_string(n) + " points are more than a list can hold");
    }
    // An empty array leaves the storage as it was: only the count drops.
    if (n > 0) {
      // Filled apart and swapped in, so a failed allocation keeps the old points. Afterwards the
      // capacity equals the number of points loaded.
      decltype(FItems) items(n);
      for (std::size_t i = 0; i < n; ++i) {
        items[i].x = d[3 * i];
        items[i].y = d[3 * i + 1];
        items[i].z = d[3 * i + 2];
      }
      FItems.swap(items);
    }
    FCount = static_cast<std::int32_t>(n);
  });
}

// Only x, y and z go into the array; z2 and Tag do not survive a save and reload.
void TPointList::SaveToVar(platform::Variant& v) const { v = FlatArray(Points()); }

// One line per point, as x,y,z,z2; Tag is not written.
void TPointList::SaveToFile(const std::string& f) const {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(FCount));
  for (const TUnPoint3D& p : Points()) {
    std::string line;
    AppendGeneral(line, p.x);
    line += ',';
    AppendGeneral(line, p.y);
    line += ',';
    AppendGeneral(line, p.z);
    line += ',';
    AppendGeneral(line, p.z2);
    lines.push_back(std::move(line));
  }
  platform::WriteTextFileAtomic(f, lines);
}

// Stops at the first problem found. Only x, y and z are tested, not z2.
bool TPointList::IsValid(std::string* problem) const {
  if (FCount < 0 || FCount > Capacity()) {
    return Report(problem, "count " + std::to_string(FCount) + " outside 0.." + std::to_string(Capacity()));
  }
  for (std::int32_t i = 0; i < FCount; ++i) {
    if (!Finite(FItems[static_cast<std::size_t>(i)])) {
      return Report(problem, "point " + std::to_string(i) + " has a coordinate that is not finite");
    }
  }
  return true;
}

// --- TDesPoints3D -------------------------------------------------------------------

void TDesPoints3D::InitListe(const platform::Variant& AXPoints) {
  ReadTriples(AXPoints, "AXPoints", [this](const double* d, std::size_t n) {
    Xmin = Ymin = 1e99;
    Xmax = Ymax = -1e99;
    if (n == 0) return;
    // Replaces old items by default ones first, so no earlier z2 or Tag remains beside the new
    // coordinates.
    Items.assign(n, TUnPoint3D{});
    for (std::size_t i = 0; i < n; ++i) {
      TUnPoint3D& p = Items[i];
      p.x = d[3 * i];
      p.y = d[3 * i + 1];
      p.z = d[3 * i + 2];
      if (p.x < Xmin) Xmin = p.x;
      if (p.y < Ymin) Ymin = p.y;
      if (p.x > Xmax) Xmax = p.x;
      if (p.y > Ymax) Ymax = p.y;
    }
  });
}

void TDesPoints3D::Sauve(platform::Variant& AXPoints) const { AXPoints = FlatArray(Items); }

void TDesPoints3D::SortByXY() { QuickSort(std::span<TUnPoint3D>(Items), ByXY); }

std::int32_t TDesPoints3D::DeleteDuplicate() {
  const std::size_t before = Items.size();
  Items.resize(DeleteDuplicateInPlace(Items, before));
  Items.shrink_to_fit();
  return static_cast<std::int32_t>(before - Items.size());
}

void TDesPoints3D::ReverseOrder() { std::reverse(Items.begin(), Items.end()); }

void TDesPoints3D::MoveByXY(double dx, double dy) {
  for (TUnPoint3D& p : Items) {
    p.x -= dx;
    p.y -= dy;
  }
}

// Tests every item against Pts in plan, so the cost is the product of the two sizes. The set
// itself is unchanged and the survivors keep their order.
std::vector<TUnPoint3D> TDesPoints3D::RemovePoints(std::span<const TUnPoint3D> Pts) const {
  std::vector<TUnPoint3D> kept;
  for (const TUnPoint3D& item : Items) {
    const bool listed =
        std::any_of(Pts.begin(), Pts.end(), [&item](const TUnPoint3D& p) { return SameXY(item, p, 1e-6); });
    if (!listed) kept.push_back(item);
  }
  return kept;
}

void TDesPoints3D::FindMinMax() {
  // Null points mark an empty set; RemovePointsInQuad leaves them out of its quad.
  LeftMost = RightMost = TopMost = BottomMost = NullPoint;
  if (Items.empty()) return;
  // Ties keep the first item met; the caller only needs some point on each
  // extreme.
  LeftMost = RightMost = TopMost = BottomMost = Items.front();
  for (const TUnPoint3D& p : Items) {
    if (p.x < LeftMost.x) LeftMost = p;
    if (p.x > RightMost.x) RightMost = p;
    if (p.y > TopMost.y) TopMost = p;
    if (p.y < BottomMost.y) BottomMost = p;
  }
}

// Drops points inside the quad of the four extremes, which cannot be corners of the convex hull.
// FindMinMax must have run since the last change to Items, as the extremes are read, not
// recomputed.
TDesPoints3D TDesPoints3D::RemovePointsInQuad() const {
  std::vector<TUnPoint3D> quad;
  // Left, top, right, bottom goes round the outline; another order could make the edges cross and
  // spoil the inside test. One point serving as two extremes only adds an edge of no length.
  for (const TUnPoint3D* p : {&LeftMost, &TopMost, &RightMost, &BottomMost}) {
    if (!IsNullPoint(*p)) quad.push_back(*p);
  }
  TDesPoints3D result;
  if (quad.size() <= 2) {
    result.Items = Items;
    return result;
  }
  for (const TUnPoint3D& item : Items) {
    // Extremes are kept explicitly because the inside test accepts some borders: in the diamond
    // (0,5), (5,10), (10,5), (5,0) the right corner counts as inside and would be lost.
    const bool corner =
        std::any_of(quad.begin(), quad.end(), [&item](const TUnPoint3D& q) { return SameXY(item, q, 1e-6); });
    if (corner || !PointInPolygon(item.x, item.y, quad)) result.Items.push_back(item);
  }
  return result;
}

double TDesPoints3D::LonguestEdge() const {
  double longest = 0.0;
  // Gives the squared plan length: an edge from (0,0) to (3,4) yields 25. The edge from last to
  // first is not considered. Writing i + 1 < size avoids the wraparound of size - 1 on an empty
  // set.
  for (std::size_t i = 0; i + 1 < Items.size(); ++i) longest = std::max(longest, SquaredDistance2D(Items[i], Items[i + 1]));
  return longest;
}

double TDesPoints3D::ShortestEdge() const {
  // Returned as it stands when there are fewer than two points.
  double shortest = 1e308;
  for (std::size_t i = 0; i + 1 < Items.size(); ++i) {
    shortest = std::min(shortest, SquaredDistance2D(Items[i], Items[i + 1]));
  }
  return shortest;
}

// Only the items are joined; the extremes of the result are not computed, so FindMinMax is needed
// before RemovePointsInQuad.
TDesPoints3D TDesPoints3D::Concat(const TDesPoints3D& other) const {
  TDesPoints3D result;
  result.Items.reserve(Items.size() + other.Items.size());
  result.Items = Items;
  result.Items.insert(result.Items.end(), other.Items.begin(), other.Items.end());
  return result;
}

void TDesPoints3D::AppendPoint(const TUnPoint3D& p) { Items.push_back(p); }

void TDesPoints3D::AppendPoints(std::span<const TUnPoint3D> points) {
  // The span may view Items itself, and a vector must not insert a range of its own elements.
  const std::vector<TUnPoint3D> copy(points.begin(), points.end());
  Items.insert(Items.end(), copy.begin(), copy.end());
}

void TDesPoints3D::RemoveLast() {
  if (!Items.empty()) Items.pop_back();
}

void TDesPoints3D::DeleteAt(std::size_t index) {
  if (index >= Items.size()) {
    throw EngineError("point set: index " + std::to_string(index) + " is out of range (the set holds " +
                      std::to_string(Items.size()) + " points)");
  }
  // Later points move down by one, so a loop deleting as it goes must not advance after a
  // deletion.
  Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(index));
}

bool TDesPoints3D::IsValid(std::string* problem) const {
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (!Finite(Items[i])) return Report(problem, "item " + std::to_string(i) + " has a coordinate that is not finite");
  }
  return true;
}

}  // namespace vx::geometry
