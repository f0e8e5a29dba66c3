// JoinPolylines as it stood before its joins were recorded as a tree: the
// point lists held in deques while the passes run, and ends filed in a grid
// that follows every join. Its results are those of the plain scan; it is
// kept as a second reference, fast enough to check large inputs against.
#include "oracles/join_polylines_deque.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "geometry/endpoint_grid.h"
#include "platform/engine_error.h"

namespace vx::oracles {

using namespace vx::geometry;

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

PolylineList JoinPolylinesDeque(PolylineList lists) {
  CheckSize(lists.size(), "polylines");
  Joiner joiner(lists);
  joiner.Run();
  return joiner.Finish();
}

}  // namespace vx::oracles
