// Chaining segments into polylines and joining polylines end to end.
//
// The results are defined by two plain scans (kept with the tests as the
// references these are checked against): a chain takes the first later segment that meets
// its last point, a joining polyline the first later polyline that meets one
// of its ends. Here those questions are answered from a grid of points
// (EndpointGrid) holding only what is still in play: the grid proposes the
// points near a position, the exact SameXY test decides, and the smallest
// index wins. Matching within a tolerance is not transitive, so nothing is
// merged or rounded; every candidate is tested against the point itself.
//
// Joining also reverses polylines and appends them to each other. Done on
// the point lists themselves that is quadratic (every join reverses and
// copies the growing polyline), so a joining polyline is held in a deque
// with a direction flag until the end: reversing flips the flag, and a join
// copies the shorter of the two into the longer. The capacities the lists
// would have had are tracked alongside and given back to them.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "geometry/endpoint_grid.h"
#include "geometry/fonctions_cao.h"
#include "platform/engine_error.h"

namespace vx::geometry {

namespace {

using detail::EndpointGrid;

constexpr double kTol = 1e-6;

bool Meets(const TUnPoint3D& p, double x, double y) { return EqualTol(p.x, x, kTol) && EqualTol(p.y, y, kTol); }

void CheckSize(std::size_t n, const char* what) {
  // Two grid entries per item, numbered in 32 bits.
  if (n >= std::numeric_limits<std::uint32_t>::max() / 2) {
    throw EngineError(std::string("too many ") + what + " to chain: " + std::to_string(n));
  }
}

// The smallest owner above `after` (and below `best`) whose filed end meets
// p, the position of grid entry `entry`.
std::uint32_t FirstMeeting(const EndpointGrid& grid, std::uint32_t entry, const TUnPoint3D& p, std::uint32_t after,
                           std::uint32_t best) {
  grid.VisitNearEntry(entry, [&](std::uint32_t owner, double x, double y) {
    if (owner > after && owner < best && Meets(p, x, y)) best = owner;
  });
  return best;
}

// A sequence that grows and shrinks at both ends and reverses in O(1):
// physically reverse(front[frontStart:]) + back[backStart:], read backwards
// when reversed.
class PointDeque {
 public:
  std::size_t Size() const { return front_.size() - frontStart_ + back_.size() - backStart_; }
  void Reverse() { reversed_ = !reversed_; }
  void PushBack(const TUnPoint3D& p) { reversed_ ? front_.push_back(p) : back_.push_back(p); }
  void PushFront(const TUnPoint3D& p) { reversed_ ? back_.push_back(p) : front_.push_back(p); }
  void PopFront() { reversed_ ? PopPhysicalBack() : PopPhysicalFront(); }
  void Assign(std::span<const TUnPoint3D> points) {
    *this = PointDeque{};
    back_.assign(points.begin(), points.end());
  }
  template <class F>
  void ForEach(F f) const {
    if (!reversed_) {
      for (std::size_t i = front_.size(); i > frontStart_; --i) f(front_[i - 1]);
      for (std::size_t i = backStart_; i < back_.size(); ++i) f(back_[i]);
    } else {
      for (std::size_t i = back_.size(); i > backStart_; --i) f(back_[i - 1]);
      for (std::size_t i = frontStart_; i < front_.size(); ++i) f(front_[i]);
    }
  }
  template <class F>
  void ForEachBackwards(F f) const {
    if (!reversed_) {
      for (std::size_t i = back_.size(); i > backStart_; --i) f(back_[i - 1]);
      for (std::size_t i = frontStart_; i < front_.size(); ++i) f(front_[i]);
    } else {
      for (std::size_t i = front_.size(); i > frontStart_; --i) f(front_[i - 1]);
      for (std::size_t i = backStart_; i < back_.size(); ++i) f(back_[i]);
    }
  }

 private:
  void PopPhysicalFront() {
    if (front_.size() > frontStart_) {
      front_.pop_back();
    } else {
      ++backStart_;
    }
  }
  void PopPhysicalBack() {
    if (back_.size() > backStart_) {
      back_.pop_back();
    } else {
      ++frontStart_;
    }
  }

  std::vector<TUnPoint3D> front_;
  std::vector<TUnPoint3D> back_;
  std::size_t frontStart_ = 0;
  std::size_t backStart_ = 0;
  bool reversed_ = false;
};

// A polyline while the joining passes run: its count and the capacity its
// list would have, its ends, and, once it takes part in a join, its points.
struct Joining {
  std::int32_t count = 0;
  std::int32_t capacity = 0;
  TUnPoint3D first;
  TUnPoint3D last;
  bool touched = false;   // the points are in `points`, not in the list
  bool reversed = false;  // (untouched) the list is to be read backwards
  PointDeque points;
};

class Joiner {
 public:
  explicit Joiner(PolylineList& lists) : lists_(lists), state_(lists.size()), grid_(lists.size() * 2) {
    for (std::size_t p = 0; p < lists.size(); ++p) {
      Joining& s = state_[p];
      s.count = lists[p].Count();
      s.capacity = lists[p].Capacity();
      if (s.count == 0) continue;
      s.first = lists[p][0];
      s.last = lists[p][s.count - 1];
      File(static_cast<std::uint32_t>(p));
    }
  }

  // The plain scan runs whole passes until one makes no join. A polyline
  // that did not grow in its turn of a pass finds nothing in the next one:
  // when its turn ended, no later polyline had an end meeting its ends; the
  // later polylines then only take ends that later polylines already had
  // (which it would have met), or lose members to earlier ones. One that
  // grew may meet the polylines it passed over before its last join. So
  // after the first pass only the polylines that grew take a turn, in list
  // order, and the passes end when none grew.
  void Run() {
    const auto m = static_cast<std::uint32_t>(lists_.size());
    std::vector<std::uint32_t> turn(m);
    for (std::uint32_t a = 0; a < m; ++a) turn[a] = a;
    std::vector<std::uint32_t> grew;
    while (!turn.empty()) {
      for (const std::uint32_t a : turn) {
        Joining& A = state_[a];
        if (A.count == 0 || SameXYZ(A.first, A.last, kTol)) continue;
        std::uint32_t after = a;
        for (;;) {
          std::uint32_t b = FirstMeeting(grid_, 2 * a, A.first, after, EndpointGrid::kNone);
          b = FirstMeeting(grid_, 2 * a + 1, A.last, after, b);
          if (b == EndpointGrid::kNone) break;
          Join(a, b);
          after = b;
        }
        if (after != a) grew.push_back(a);
      }
      turn.swap(grew);
      grew.clear();
    }
  }

  // Gives the joined polylines their points back and returns those left.
  PolylineList Finish() {
    PolylineList result;
    for (std::size_t p = 0; p < lists_.size(); ++p) {
      Joining& s = state_[p];
      if (s.count == 0) continue;
      TPointList& list = lists_[p];
      if (s.touched) {
        list.Clear();
        list.SetCapacity(s.capacity);
        s.points.ForEach([&list](const TUnPoint3D& pt) { list.AddPoint(pt); });
        s = Joining{};
      } else if (s.reversed) {
        list.ReverseOrder();
      }
      result.push_back(std::move(lists_[p]));
    }
    return result;
  }

 private:
  void File(std::uint32_t p) {
    grid_.Place(2 * p, state_[p].first.x, state_[p].first.y);
    grid_.Place(2 * p + 1, state_[p].last.x, state_[p].last.y);
  }
  void Unfile(std::uint32_t p) {
    grid_.Remove(2 * p);
    grid_.Remove(2 * p + 1);
  }

  void Touch(std::uint32_t p) {
    Joining& s = state_[p];
    if (s.touched) return;
    s.points.Assign(lists_[p].Points());
    if (s.reversed) s.points.Reverse();
    s.touched = true;
    s.reversed = false;
  }

  void Reverse(std::uint32_t p) {
    Joining& s = state_[p];
    if (s.touched) {
      s.points.Reverse();
    } else {
      s.reversed = !s.reversed;
    }
    std::swap(s.first, s.last);
  }

  // The points of p in order (or backwards), wherever they are.
  template <class F>
  void ForEachPoint(std::uint32_t p, bool backwards, F f) const {
    const Joining& s = state_[p];
    if (s.touched) {
      backwards ? s.points.ForEachBackwards(f) : s.points.ForEach(f);
      return;
    }
    const std::span<const TUnPoint3D> points = lists_[p].Points();
    if (backwards != s.reversed) {
      for (auto it = points.rbegin(); it != points.rend(); ++it) f(*it);
    } else {
      for (const TUnPoint3D& pt : points) f(pt);
    }
  }

  // B's first point goes, the rest is appended to A, B is emptied. The
  // shorter of the two is copied into the longer's storage, so that no
  // point is copied more than a logarithmic number of times.
  void Join(std::uint32_t a, std::uint32_t b) {
    Joining& A = state_[a];
    Joining& B = state_[b];
    if (SameXY(A.first, B.first, kTol)) {
      Reverse(a);
    } else if (SameXY(A.last, B.first, kTol)) {
    } else if (SameXY(A.first, B.last, kTol)) {
      Reverse(a);
      Reverse(b);
    } else {
      Reverse(b);
    }
    const std::int32_t added = B.count - 1;
    if (A.count + added >= A.capacity) A.capacity = A.count + added;
    if (A.count >= added) {
      Touch(a);
      bool skipped = false;
      ForEachPoint(b, false, [&](const TUnPoint3D& pt) {
        if (skipped) A.points.PushBack(pt);
        skipped = true;
      });
    } else {
      Touch(b);
      B.points.PopFront();
      ForEachPoint(a, true, [&B](const TUnPoint3D& pt) { B.points.PushFront(pt); });
      A.points = std::move(B.points);
      A.touched = true;
      A.reversed = false;
    }
    A.count += added;
    if (added > 0) A.last = B.last;
    Unfile(a);
    File(a);
    Unfile(b);
    B = Joining{};
    lists_[b].Clear();
  }

  PolylineList& lists_;
  std::vector<Joining> state_;
  EndpointGrid grid_;
};

}  // namespace

// The plain scan runs one chain at a time, each to the end of the list. The
// same chains come out of a single sweep over the list in which all chains
// grow together: segment j goes to the earliest-started chain whose last
// point meets one of j's ends, and starts a chain of its own when none does.
// That chain would have taken j in the plain scan: the chains started
// before it did not meet j (else the earliest of them would be chosen), so
// j was still there when it came to j, and its last point then was the one
// it has here, since it had taken the same segments below j. The chains
// started later find j taken, as in the plain scan. The sweep reads the
// segments in order and keeps only the chains' last points in its grid.
PolylineList SegmentsToPolylines(TSegmentList& segs) {
  if (segs.Count() == 0) return {};
  segs.SortByXY();
  segs.DeleteDuplicate();
  const std::span<TUnSegment> items = segs.Items();
  const std::size_t n = items.size();
  CheckSize(n, "segments");

  // Entry c: the last point of chain c. Only the chains still open near
  // the sweep hold a filed point, a few thousand even for millions of
  // segments; a table sized for them (it grows when needed) stays in cache.
  EndpointGrid lasts(1024, 1);
  std::vector<std::uint32_t> chainOf(n, EndpointGrid::kNone);
  std::vector<std::uint8_t> appendsFin(n, 0);
  std::uint32_t chains = 0;
  // In a list sorted by CompareSegments no segment has its origin more than
  // 1e-6 to the left of an earlier one's (each partition of the sort keeps
  // to its side of the pivot within the tolerance), and a segment's ends lie
  // at or right of its origin. A chain whose last point lies well left of
  // the origin of segment j can therefore take no segment from j on, and
  // leaves the grid: only the chains open across the sweep stay filed.
  // Placements are queued in sweep order; a queued one that is still its
  // chain's current one goes once the sweep has passed it.
  const bool sweepsInX = segs.Ordering() == &CompareSegments;
  constexpr double kPassed = 1e-5;  // well over twice the tolerance
  struct Placement {
    std::uint32_t chain;
    std::uint32_t at;  // the segment that placed it
  };
  std::vector<Placement> placed;
  std::size_t placedHead = 0;
  std::vector<std::uint32_t> placedAt;
  const auto Retire = [&](double sweepX) {
    while (placedHead < placed.size()) {
      const Placement& q = placed[placedHead];
      if (placedAt[q.chain] == q.at) {
        if (!(sweepX - lasts.X(q.chain) > kPassed)) break;
        lasts.Remove(q.chain);
      }
      ++placedHead;
    }
    if (placedHead > 4096 && placedHead * 2 > placed.size()) {
      placed.erase(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(placedHead));
      placedHead = 0;
    }
  };
  const auto Queue = [&](std::uint32_t c, std::size_t j) {
    if (!sweepsInX) return;
    placedAt[c] = static_cast<std::uint32_t>(j);
    placed.push_back(Placement{c, static_cast<std::uint32_t>(j)});
  };
  if (sweepsInX) placedAt.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    TUnSegment& T = items[j];
    if (T.Deleted) continue;
    if (sweepsInX) Retire(T.pOrg.x);
    std::uint32_t c = EndpointGrid::kNone;
    for (const TUnPoint3D* end : {&T.pOrg, &T.pFin}) {
      lasts.VisitNear(end->x, end->y, [&](std::uint32_t owner, double x, double y) {
        if (owner < c && Meets(*end, x, y)) c = owner;
      });
    }
    if (c == EndpointGrid::kNone) {
      chainOf[j] = chains;
      lasts.Place(chains, T.pFin.x, T.pFin.y);
      Queue(chains++, j);
      continue;
    }
    // pOrg first, as the scan tests it first.
    const bool fromOrg = Meets(T.pOrg, lasts.X(c), lasts.Y(c));
    const TUnPoint3D& next = fromOrg ? T.pFin : T.pOrg;
    chainOf[j] = c;
    appendsFin[j] = fromOrg ? 1 : 0;
    T.Deleted = true;
    lasts.Remove(c);
    lasts.Place(c, next.x, next.y);
    Queue(c, j);
  }

  // Each chain's segments in list order (its start first), then its points.
  std::vector<std::uint32_t> first(static_cast<std::size_t>(chains) + 1, 0);
  for (std::size_t j = 0; j < n; ++j) {
    if (chainOf[j] != EndpointGrid::kNone) ++first[chainOf[j] + 1];
  }
  for (std::size_t c = 0; c < chains; ++c) first[c + 1] += first[c];
  std::vector<std::uint32_t> order(first.back());
  {
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::size_t j = 0; j < n; ++j) {
      if (chainOf[j] != EndpointGrid::kNone) order[fill[chainOf[j]]++] = static_cast<std::uint32_t>(j);
    }
  }
  PolylineList work(chains);
  for (std::uint32_t c = 0; c < chains; ++c) {
    TPointList& P = work[c];
    const std::uint32_t begin = first[c], end = first[c + 1];
    P.SetCapacity(CapacityAfterAdds(static_cast<std::int32_t>(end - begin + 1)));
    P.AddPoint(items[order[begin]].pOrg);
    P.AddPoint(items[order[begin]].pFin);
    for (std::uint32_t k = begin + 1; k < end; ++k) {
      if (k + 16 < order.size()) __builtin_prefetch(&items[order[k + 16]]);
      const TUnSegment& T = items[order[k]];
      P.AddPoint(appendsFin[order[k]] ? T.pFin : T.pOrg);
    }
  }
  return JoinPolylines(std::move(work));
}

PolylineList JoinPolylines(PolylineList lists) {
  CheckSize(lists.size(), "polylines");
  Joiner joiner(lists);
  joiner.Run();
  return joiner.Finish();
}

}  // namespace vx::geometry
