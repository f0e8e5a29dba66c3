/*
 * Orients segments in plan, orders them, intersects them, keeps them in a list and checks
 * polylines chained from them. InitSegment derives the ordered ends, the slope and the y range
 * from p1 and p2; the orderings, the overlap and duplicate tests and the tests that take whole
 * segments read those derived fields, so it has to run first and again after p1 or p2 changes.
 * DeleteDuplicate compares neighbours only and therefore relies on a sort that brings equal
 * segments together. The IsValid and ChainingIsValid checks change nothing in the geometry and
 * stop at the first problem they meet.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "geometry/endpoint_grid.h"
#include "geometry/fonctions_cao.h"
#include "geometry/fonctions_cao_internal.h"
#include "platform/engine_error.h"

namespace vx::geometry {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Returns false in every case, so a check can report and fail in one return statement. A null
// problem just drops the text.
bool Report(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

// Orders by raw bytes, not by value: the result is no numeric order, 0.0 and -0.0 differ, and a
// NaN equals another with the same bits.
template <class T>
int CompareBytes(const T& a, const T& b) {
  const int c = std::memcmp(&a, &b, sizeof(T));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Goes field by field because a memcmp of the whole struct could also read padding bytes, whose
// content is unspecified.
int ComparePointBytes(const TUnPoint3D& a, const TUnPoint3D& b) {
  if (const int c = CompareBytes(a.x, b.x)) return c;
  if (const int c = CompareBytes(a.y, b.y)) return c;
  if (const int c = CompareBytes(a.z, b.z)) return c;
  if (const int c = CompareBytes(a.z2, b.z2)) return c;
  return CompareBytes(a.Tag, b.Tag);
}

// CompareSegments reads three numbers of a segment; sorting those (same
// comparisons, same swaps) and moving the records once gives the order a
// sort of the records gives.
struct SegmentKey {
  double x;
  double y;
  double pente;
  std::int32_t index;
};

// Must stay test for test the same as CompareSegments; a difference would change the swaps and so
// which of two tied segments comes first.
int CompareSegmentKeys(const SegmentKey& L, const SegmentKey& R) {
  if (R.x > L.x) return -1;
  if (!EqualTol(L.x, R.x, 1e-6)) return 1;
  if (EqualTol(L.y, R.y, 1e-6)) {
    if (L.pente == R.pente) return 0;
    return R.pente > L.pente ? -1 : 1;
  }
  return R.y > L.y ? -1 : 1;
}

// z2 and Tag are not looked at.
bool FinitePoint(const TUnPoint3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// --- Segment operations ---------------------------------------------------------------

void InitSegment(TUnSegment& s) {
  // The origin is the end with the smaller x, or the smaller y when x is equal. With p1 = (4, 1)
  // and p2 = (1, 3), pOrg is (1, 3), pFin is (4, 1), Pente is -2/3, Ymin is 1 and Ymax is 3.
  s.pOrg = s.p2;
  s.pFin = s.p1;
  if (s.p2.x > s.p1.x || (s.p2.x == s.p1.x && s.p2.y > s.p1.y)) {
    s.pOrg = s.p1;
    s.pFin = s.p2;
  }
  const double dx = s.pFin.x - s.pOrg.x;
  // A vertical segment gets +infinity whichever way it was drawn, so two verticals compare equal
  // in slope. A segment of zero length gets the same value.
  s.Pente = dx != 0 ? (s.pFin.y - s.pOrg.y) / dx : kInfinity;
  s.Ymin = std::min(s.pOrg.y, s.pFin.y);
  s.Ymax = std::max(s.pOrg.y, s.pFin.y);
}

int CompareSegments(const TUnSegment& L, const TUnSegment& R) {
  // The exact test comes before the tolerant one, so the result depends on the argument order:
  // with equal y and slope, x = 0 against x = 5e-7 gives -1, but the reverse falls through to 0.
  if (R.pOrg.x > L.pOrg.x) return -1;
  if (!EqualTol(L.pOrg.x, R.pOrg.x, 1e-6)) return 1;
  if (EqualTol(L.pOrg.y, R.pOrg.y, 1e-6)) {
    if (L.Pente == R.Pente) return 0;
    return R.Pente > L.Pente ? -1 : 1;
  }
  return R.pOrg.y > L.pOrg.y ? -1 : 1;
}

// Returns 0 only when all the fields listed here match bit for bit, unlike CompareSegments, which
// ties segments whose far ends or flags differ.
int CompareSegmentRecords(const TUnSegment& L, const TUnSegment& R) {
  for (const auto member : {&TUnSegment::p1, &TUnSegment::p2, &TUnSegment::pOrg, &TUnSegment::pFin}) {
    if (const int c = ComparePointBytes(L.*member, R.*member)) return c;
  }
  for (const auto member : {&TUnSegment::Pente, &TUnSegment::Ymin, &TUnSegment::Ymax}) {
    if (const int c = CompareBytes(L.*member, R.*member)) return c;
  }
  for (const auto member : {&TUnSegment::Deleted, &TUnSegment::Used, &TUnSegment::IsContourSeg}) {
    if (const int c = CompareBytes(L.*member, R.*member)) return c;
  }
  return 0;
}

bool SegmentsIntersect(const TUnPoint3D& a1, const TUnPoint3D& a2, const TUnPoint3D& b1, const TUnPoint3D& b2,
                       TUnPoint3D& X) {
  const double dxa = a2.x - a1.x, dya = a2.y - a1.y;
  const double dxb = b2.x - b1.x, dyb = b2.y - b1.y;
  const double det = dyb * dxa - dxb * dya;
  // det is the cross product of the two directions. It shrinks with the lengths as well as the
  // angle, so very short segments are also treated as parallel.
  if (std::fabs(det) <= 1e-6) return false;
  const double ry = a1.y - b1.y, rx = a1.x - b1.x;
  // t is the position along a and r the position along b, both as fractions of the length. For a =
  // (0,0,0)-(4,0,8) and b = (1,-1)-(1,3), det is 16, t and r are 0.25, and X is (1, 0, 2).
  const double t = (dxb * ry - dyb * rx) / det;
  if (t < -1e-7 || t > 1.0000001) return false;
  const double r = (dxa * ry - dya * rx) / det;
  if (r < -1e-7 || r > 1.0000001) return false;
  const bool tAtEnd = std::fabs(t) <= 1e-7 || std::fabs(t - 1) <= 1e-7;
  const bool rAtEnd = std::fabs(r) <= 1e-7 || std::fabs(r - 1) <= 1e-7;
  // Two segments meeting end to end do not count as intersecting, but an end touching the inside
  // of the other segment does.
  if (tAtEnd && rAtEnd) return false;
  // The height comes from segment a alone, so swapping the segments can change X.z. X is left
  // untouched whenever the result is false.
  X = TUnPoint3D{a1.x + t * dxa, a1.y + t * dya, a1.z + t * (a2.z - a1.z), 0.0, 0};
  return true;
}

// Stricter than SegmentsIntersect: the crossing must be strictly inside both segments, so an end
// resting on the other segment does not count.
bool SegmentsCross(const TUnPoint3D& p1, const TUnPoint3D& p2, const TUnPoint3D& p3, const TUnPoint3D& p4) {
  if (SameXY(p1, p3, 1e-6) || SameXY(p1, p4, 1e-6) || SameXY(p2, p3, 1e-6) || SameXY(p2, p4, 1e-6)) return false;
  const double det = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
  if (det == 0) return false;
  const double t = ((p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x)) / det;
  // Written as a negation so that a NaN is rejected too.
  if (!(t > 0 && t < 1)) return false;
  const double r = ((p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x)) / det;
  return r > 0 && r < 1;
}

bool SegIntersect(const TUnSegment& A, const TUnSegment& B, TUnPoint3D& X) {
  // Only the end of A against the start of B is tested here, so the argument order matters.
  if (SameXY(A.pFin, B.pOrg, 1e-6)) return false;
  return SegmentsIntersect(A.pOrg, A.pFin, B.pOrg, B.pFin, X);
}

bool SegIntersectNoSharedEnd(const TUnSegment& A, const TUnSegment& B, TUnPoint3D& X) {
  if (SameXY(A.pOrg, B.pOrg, 1e-6) || SameXY(A.pOrg, B.pFin, 1e-6) || SameXY(A.pFin, B.pOrg, 1e-6) ||
      SameXY(A.pFin, B.pFin, 1e-6)) {
    return false;
  }
  return SegmentsIntersect(A.pOrg, A.pFin, B.pOrg, B.pFin, X);
}

// Asks whether B starts on A, not whether A starts on B, so swapping the arguments can change the
// answer.
bool SegOverlap(const TUnSegment& A, const TUnSegment& B) {
  return A.Pente == B.Pente && !SameXY(A.pFin, B.pOrg, 1e-6) && IsBetween(A.pOrg, A.pFin, B.pOrg);
}

// The drawing direction and z play no part, but the slopes must be exactly equal even though the
// ends have a tolerance.
bool SameSegment(const TUnSegment& A, const TUnSegment& B) {
  return A.Pente == B.Pente && SameXY(A.pOrg, B.pOrg, 1e-6) && SameXY(A.pFin, B.pFin, 1e-6);
}

// --- TSegmentList ----------------------------------------------------------------------

TSegmentList::TSegmentList(SegmentComparison ordering) : FOrdering(ordering) {
  // SortByXY and IsSorted call the ordering without testing it, so a null one is refused here.
  if (!FOrdering) throw EngineError("segment list: an ordering is required");
}

void TSegmentList::CheckIndex(std::int32_t index, std::int32_t limit) const {
  if (index < 0 || index >= limit) {
    throw EngineError("segment list: index " + std::to_string(index) + " is out of range (the list holds " +
                      std::to_string(Count()) + " segments)");
  }
}

void TSegmentList::Insert(std::int32_t index, const TUnSegment& s) {
  // The limit is exclusive, so Count() + 1 lets an index equal to Count() append.
  CheckIndex(index, Count() + 1);
  FItems.insert(FItems.begin() + index, s);
}

void TSegmentList::Delete(std::int32_t index) {
  CheckIndex(index, Count());
  FItems.erase(FItems.begin() + index);
}

TUnSegment TSegmentList::Get(std::int32_t index) const {
  CheckIndex(index, Count());
  return FItems[static_cast<std::size_t>(index)];
}

void TSegmentList::Set(std::int32_t index, const TUnSegment& s) {
  CheckIndex(index, Count());
  FItems[static_cast<std::size_t>(index)] = s;
}

// Swapping with an empty temporary gives up the storage as well, which clear() need not do.
void TSegmentList::Clear() { decltype(FItems)().swap(FItems); }

void TSegmentList::SortByXY() {
  if (FItems.size() < 2) return;
  // The key shortcut reproduces CompareSegments only; any other ordering may read other fields and
  // has to sort the records themselves.
  if (FOrdering != &CompareSegments) {
    QuickSort(std::span<TUnSegment>(FItems), FOrdering);
    return;
  }
  std::vector<SegmentKey> keys(FItems.size());
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    // The index ties each key to its record's old position, which is what the final reordering
    // works from.
    keys[i] = SegmentKey{FItems[i].pOrg.x, FItems[i].pOrg.y, FItems[i].Pente, static_cast<std::int32_t>(i)};
  }
  QuickSort(std::span<SegmentKey>(keys), [](const SegmentKey& L, const SegmentKey& R) { return CompareSegmentKeys(L, R); });
  detail::ApplyOrder(FItems, keys);
}

std::int32_t TSegmentList::DeleteDuplicate() {
  if (FItems.empty()) return 0;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < FItems.size(); ++i) {
    // Compares with the last segment kept, so the first of a run survives and separated duplicates
    // stay: A A B A becomes A B A and 1 is returned.
    if (SameSegment(FItems[kept - 1], FItems[i])) continue;
    // Until the first duplicate every segment is already in place; copying
    // it onto itself would still write back the whole list.
    if (kept != i) FItems[kept] = FItems[i];
    ++kept;
  }
  const auto removed = static_cast<std::int32_t>(FItems.size() - kept);
  FItems.resize(kept);
  return removed;
}

void TSegmentList::CreateFromPointList(const TPointList& Pts) {
  // Points are taken two by two and an odd last one is ignored: 5 points give 2 segments. They are
  // appended to what the list already holds.
  const std::int32_t pairs = Pts.Count() / 2;
  detail::ReserveForAppend(FItems, FItems.size() + static_cast<std::size_t>(pairs));
  for (std::int32_t i = 0; i < pairs; ++i) {
    TUnSegment s;
    s.p1 = Pts[2 * i];
    s.p2 = Pts[2 * i + 1];
    InitSegment(s);
    s.Deleted = false;
    s.Used = false;
    FItems.push_back(s);
  }
}

bool TSegmentList::IsValid(std::string* problem) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const TUnSegment& s = FItems[i];
    const std::string which = "segment " + std::to_string(i);
    if (!FinitePoint(s.p1) || !FinitePoint(s.p2)) return Report(problem, which + " has an end that is not finite");
    TUnSegment expected;
    expected.p1 = s.p1;
    expected.p2 = s.p2;
    // Recomputes the derived fields from p1 and p2, so a segment whose ends were edited without a
    // new InitSegment is caught.
    InitSegment(expected);
    if (!IdenticalPoints(s.pOrg, expected.pOrg) || !IdenticalPoints(s.pFin, expected.pFin) ||
        std::memcmp(&s.Pente, &expected.Pente, sizeof(double)) != 0 || s.Ymin != expected.Ymin ||
        s.Ymax != expected.Ymax) {
      return Report(problem, which + " is not oriented as its ends require");
    }
  }
  return true;
}

bool TSegmentList::IsSorted() const {
  for (std::size_t i = 1; i < FItems.size(); ++i) {
    // Only 1 is a failure; ties between neighbours are accepted.
    if (FOrdering(FItems[i - 1], FItems[i]) == 1) return false;
  }
  return true;
}

// --- TDesVecteurs3D ----------------------------------------------------------------------

TVecteur3D TDesVecteurs3D::Get(std::int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw EngineError("vector list: index " + std::to_string(index) + " is out of range (the list holds " +
                      std::to_string(Count()) + " vectors)");
  }
  return FItems[static_cast<std::size_t>(index)];
}

void TDesVecteurs3D::SaveToVar(platform::Variant& v) const {
  // Three values per vector, so vector i starts at index 3 * i.
  platform::DoubleVector values(FItems.size() * 3);
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    values[3 * i] = FItems[i].x;
    values[3 * i + 1] = FItems[i].y;
    values[3 * i + 2] = FItems[i].z;
  }
  v = platform::MakeDoubleArray(std::move(values));
}

// --- Chaining check --------------------------------------------------------------------

namespace {

// A chain edge has the ends of its segment, one of them possibly replaced by
// the chain's point within 1e-6 of it; a join drops the first point of a
// polyline and leaves the joining polyline's end (within 1e-6 of it) in its
// place, and each end of an edge is replaced so at most once. So every edge
// lies within twice the tolerance of its segment's ends.
constexpr double kEdgeTolerance = 2e-6 * (1 + 1e-9);

bool Near(const TUnPoint3D& p, const TUnPoint3D& q) { return SameXY(p, q, kEdgeTolerance); }

// Accepts both directions, since a polyline may run through a segment from pFin to pOrg.
bool EdgeStandsFor(const TUnPoint3D& a, const TUnPoint3D& b, const TUnSegment& s) {
  return (Near(a, s.pOrg) && Near(b, s.pFin)) || (Near(a, s.pFin) && Near(b, s.pOrg));
}

}  // namespace

bool ChainingIsValid(std::span<const TUnSegment> segments, const PolylineList& polylines, std::string* problem) {
  // Keeps the slot number 2 * owner + 1 below within 32 bits.
  if (segments.size() >= 0x7FFFFFFFu) return Report(problem, "too many segments to check");
  detail::EndpointGrid ends(segments.size() * 2, 2, kEdgeTolerance);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto owner = static_cast<std::uint32_t>(i);
    // Slots 2i and 2i + 1 hold the two ends of segment i.
    ends.Place(2 * owner, segments[i].pOrg.x, segments[i].pOrg.y);
    ends.Place(2 * owner + 1, segments[i].pFin.x, segments[i].pFin.y);
  }
  std::vector<bool> covered(segments.size(), false);
  std::size_t edges = 0;
  for (std::size_t k = 0; k < polylines.size(); ++k) {
    const TPointList& poly = polylines[k];
    std::string listProblem;
    if (!poly.IsValid(&listProblem)) return Report(problem, "polyline " + std::to_string(k) + ": " + listProblem);
    // A single point has no edge, so the edge count below would not notice it.
    if (poly.Count() < 2) return Report(problem, "polyline " + std::to_string(k) + " has fewer than two points");
    for (std::int32_t i = 0; i + 1 < poly.Count(); ++i) {
      ++edges;
      const TUnPoint3D& a = poly[i];
      const TUnPoint3D& b = poly[i + 1];
      bool found = false;
      // Looking around a is enough, because a matching segment must have an end there;
      // EdgeStandsFor then checks b. All matches are marked, so coincident segments are covered by
      // the same edge.
      ends.VisitNear(a.x, a.y, [&](std::uint32_t owner, double, double) {
        if (EdgeStandsFor(a, b, segments[owner])) {
          covered[owner] = true;
          found = true;
        }
      });
      if (!found) {
        return Report(problem, "edge " + std::to_string(i) + " of polyline " + std::to_string(k) +
                                   " stands for no segment");
      }
    }
  }
  // Coverage alone would accept a segment chained twice: 2 segments and 3 edges can leave nothing
  // uncovered, and only the count tells.
  if (edges != segments.size()) {
    return Report(problem, std::to_string(edges) + " polyline edges for " + std::to_string(segments.size()) +
                               " segments");
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (!covered[i]) return Report(problem, "segment " + std::to_string(i) + " is in no polyline");
  }
  return true;
}

}  // namespace vx::geometry
