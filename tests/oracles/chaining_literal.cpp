/*
 * Builds polylines from loose segments by plain repeated scans. Segments are sorted and rid of
 * duplicates, each one left starts a polyline that takes up later segments touching its end, and
 * the pieces are then joined end to end until a pass changes nothing. The caller's segment list is
 * reordered and marked along the way.
 */
#include "oracles/chaining_literal.h"

#include <cstdint>
#include <utility>

namespace vx::geometry {

namespace {

constexpr double kTol = 1e-6;

}  // namespace

PolylineList SegmentsToPolylinesLiteral(TSegmentList& segs) {
  if (segs.Count() == 0) return {};
  segs.SortByXY();
  segs.DeleteDuplicate();
  PolylineList work;
  const std::int32_t n = segs.Count();
  for (std::int32_t i = 0; i < n; ++i) {
    const TUnSegment& S = segs[i];
    if (S.Deleted) continue;
    TPointList P;
    P.AddPoint(S.pOrg);
    P.AddPoint(S.pFin);
    // A single forward scan that extends only the end of P. Segments that fit its start, or that
    // come earlier in the order, are left to the joining step.
    for (std::int32_t j = i + 1; j < n; ++j) {
      TUnSegment& T = segs[j];
      if (T.Deleted) continue;
      const TUnPoint3D last = P.LastPoint();
      if (SameXY(last, T.pOrg, kTol)) {
        P.AddPoint(T.pFin);
        T.Deleted = true;
      } else if (SameXY(last, T.pFin, kTol)) {
        P.AddPoint(T.pOrg);
        T.Deleted = true;
      }
    }
    work.push_back(std::move(P));
  }
  return JoinPolylinesLiteral(std::move(work));
}

PolylineList JoinPolylinesLiteral(PolylineList lists) {
  bool joined = true;
  while (joined) {
    joined = false;
    for (std::size_t a = 0; a < lists.size(); ++a) {
      TPointList& A = lists[a];
      // Emptied and closed lists take nothing more. Closure also compares z, whereas the joins
      // below compare x and y only.
      if (A.Count() == 0 || SameXYZ(A.FistPoint(), A.LastPoint(), kTol)) continue;
      for (std::size_t b = a + 1; b < lists.size(); ++b) {
        TPointList& B = lists[b];
        if (B.Count() == 0) continue;
        // Each case turns the lists so that A's end meets B's start. With A (0,0),(1,0) and B
        // (0,0),(0,1), A is reversed and the result is (1,0),(0,0),(0,1).
        bool match = true;
        if (SameXY(A.FistPoint(), B.FistPoint(), kTol)) {
          A.ReverseOrder();
        } else if (SameXY(A.LastPoint(), B.FistPoint(), kTol)) {
        } else if (SameXY(A.FistPoint(), B.LastPoint(), kTol)) {
          A.ReverseOrder();
          B.ReverseOrder();
        } else if (SameXY(A.LastPoint(), B.LastPoint(), kTol)) {
          B.ReverseOrder();
        } else {
          match = false;
        }
        if (!match) continue;
        // B's first point repeats A's last, so it is dropped.
        B.RemoveFirstPoint();
        A.AddPoints2(B);
        // Emptied and not erased, which keeps the indices and the reference A valid; the empty
        // lists are left out at the end.
        B.Clear();
        joined = true;
      }
    }
  }
  PolylineList result;
  for (TPointList& list : lists) {
    if (list.Count() > 0) result.push_back(std::move(list));
  }
  return result;
}

}  // namespace vx::geometry
