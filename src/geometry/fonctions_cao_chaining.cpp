// Chaining segments into polylines and joining polylines end to end.
//
// The results are defined by two plain scans (kept with the tests as the
// references these are checked against): a chain takes the first later segment that meets
// its last point, a joining polyline the first later polyline that meets one
// of its ends. Here those questions are answered from a grid of points
// (EndpointGrid) holding only what is still in play: the grid proposes the
// points near a position, the exact SameXY test decides, and the smallest
// index wins. Joining, whose ends never move, files them once in an
// EndpointIndex with the same cells, which also says up front which ends
// meet which. Matching within a tolerance is not transitive, so nothing is
// merged or rounded; every candidate is tested against the point itself.
//
// Joining also reverses polylines and appends them to each other. Done on
// the point lists themselves that is quadratic (every join reverses and
// copies the growing polyline), so the joins are recorded as a tree with a
// direction on each branch, and each joined polyline is written once at the
// end, at its final size. The capacities the lists would have had are
// tracked alongside and given back to them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry/endpoint_grid.h"
#include "geometry/fonctions_cao.h"
#include "geometry/fonctions_cao_internal.h"
#include "platform/engine_error.h"
#include "platform/large_pages.h"

namespace vx::geometry {

namespace {

using detail::EndpointGrid;
using detail::EndpointIndex;

constexpr double kTol = 1e-6;
// From this many lists, the passes over them whose pieces write places of
// their own only are shared between threads.
constexpr std::size_t kSplitFrom = detail::EndpointIndex::kSplitEach;

bool Meets(const TUnPoint3D& p, double x, double y) { return EqualTol(p.x, x, kTol) && EqualTol(p.y, y, kTol); }

void CheckSize(std::size_t n, const char* what) {
  // Two grid entries per item, numbered in 32 bits.
  if (n >= std::numeric_limits<std::uint32_t>::max() / 2) {
    throw EngineError(std::string("too many ") + what + " to chain: " + std::to_string(n));
  }
}

// A polyline while the joining passes run: its count and the capacity its
// list would have, the original ends that are its ends now, and the joins
// it took part in as a node of a tree: a leaf is an original list, read
// forwards or backwards; a join node holds its two sides, the second
// without its first point. Leaves are numbered by place, join nodes from
// the number of lists on.
struct Joining {
  std::int32_t count;
  std::int32_t capacity;
  std::uint32_t first;  // ends, numbered 2s and 2s + 1 for the list in place s
  std::uint32_t last;
  std::uint32_t node;   // its own place while it took in no other
  bool reversed;        // the node is to be read backwards
};

// An original list as a leaf: where its points are.
struct Leaf {
  const TUnPoint3D* points;
};

// The count of a node is known to whoever reads it (a polyline's own, or
// worked out from its parent's), so a node keeps its left side's only.
struct JoinNode {
  std::uint32_t left;
  std::uint32_t right;
  std::int32_t leftCount;
  bool leftReversed;
  bool rightReversed;
};

// Points [from, from + count) of a leaf, point i going to dest + step * i.
struct LeafCopy {
  std::uint32_t leaf;
  std::int32_t from;
  std::int32_t count;
  std::int32_t dest;
  std::int32_t step;
};

// The polyline that holds an end now: its number in the list, which decides
// the order of the joins, and its place in the working arrays.
struct Holder {
  std::uint32_t list;
  std::uint32_t place;
};
constexpr Holder kNoHolder{EndpointGrid::kNone, EndpointGrid::kNone};

// Sorts keys in their high 32 bits, least significant digit first, 11 bits
// a pass; records of equal keys keep their order.
void SortByHighHalf(detail::UnsetVector<std::uint64_t>& items) {
  constexpr int kDigit = 11;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << kDigit) - 1;
  detail::UnsetVector<std::uint64_t> other(items.size());
  std::vector<std::uint32_t> count(std::size_t{1} << kDigit);
  for (int shift = 32; shift < 64; shift += kDigit) {
    std::fill(count.begin(), count.end(), 0u);
    for (const std::uint64_t t : items) ++count[(t >> shift) & kMask];
    std::uint32_t sum = 0;
    for (std::uint32_t& c : count) {
      const std::uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (const std::uint64_t t : items) other[count[(t >> shift) & kMask]++] = t;
    items.swap(other);
  }
}

// 16 bits of each of x and y, interleaved.
std::uint32_t Interleaved(std::uint32_t x, std::uint32_t y) {
  const auto spread = [](std::uint32_t v) {
    v &= 0xFFFF;
    v = (v | (v << 8)) & 0x00FF00FF;
    v = (v | (v << 4)) & 0x0F0F0F0F;
    v = (v | (v << 2)) & 0x33333333;
    v = (v | (v << 1)) & 0x55555555;
    return v;
  };
  return spread(x) | (spread(y) << 1);
}

// Every end of every polyline at any moment is an end of one of the lists
// given: joining only consumes ends and passes the far ends on. So the ends
// are filed once, in a grid that never changes, and a table says which
// polyline, if any, holds each of them as an end now. A join then writes
// four entries of that table and one node; the points move once, at the
// end, into lists sized for them.
//
// A chain of joins goes from a polyline to the ones that meet it, which lie
// near it in the plan but anywhere in the list. The working arrays hold the
// lists in the order of their first points along a curve that fills the
// plan, so that a chain reads places near each other; the numbers of the
// lists still decide everything.
class Joiner {
 public:
  explicit Joiner(PolylineList& lists)
      : lists_(lists),
        placeOf_(lists.size()),
        state_(lists.size()),
        leaves_(lists.size()),
        holder_(lists.size() * 2),
        ends_(FileEnds()) {}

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
    nodes_.reserve(m);
    detail::UnsetVector<std::uint32_t> turn(m);
    for (std::uint32_t a = 0; a < m; ++a) turn[a] = a;
    detail::UnsetVector<std::uint32_t> grew;
    constexpr std::size_t kAhead = 6;
    // Small runs stay in the caches, where asking ahead for the polylines
    // a turn would join costs more than it saves.
    const bool deep = m >= kSplitFrom;
    while (!turn.empty()) {
      for (std::size_t i = 0; i < turn.size(); ++i) {
        // The turns to come are known: their states, then their ends, are
        // asked for ahead.
        if (i + 3 * kAhead < turn.size()) __builtin_prefetch(&state_[placeOf_[turn[i + 3 * kAhead]]]);
        if (i + 2 * kAhead < turn.size()) {
          const Joining& next = state_[placeOf_[turn[i + 2 * kAhead]]];
          ends_.Prefetch(next.first);
          ends_.Prefetch(next.last);
        }
        if (i + kAhead < turn.size()) {
          const Joining& next = state_[placeOf_[turn[i + kAhead]]];
          for (const std::uint32_t e : {next.first, next.last}) {
            const std::span<const std::uint32_t> meetings = ends_.Meetings(e);
            if (!meetings.empty() && meetings[0] != EndpointIndex::kCrowded) {
              __builtin_prefetch(&holder_[meetings[0]]);
              ends_.Prefetch(meetings[0]);
            }
          }
        }
        if (deep && i + kAhead / 2 < turn.size()) {
          // The polyline it would join first, which the join reads.
          const Joining& next = state_[placeOf_[turn[i + kAhead / 2]]];
          for (const std::uint32_t e : {next.first, next.last}) {
            const std::span<const std::uint32_t> meetings = ends_.Meetings(e);
            if (meetings.empty() || meetings[0] == EndpointIndex::kCrowded) continue;
            const Holder holder = holder_[meetings[0]];
            if (holder.list != EndpointGrid::kNone) __builtin_prefetch(&state_[holder.place]);
          }
        }
        const std::uint32_t a = turn[i];
        const std::uint32_t placeA = placeOf_[a];
        Joining& A = state_[placeA];
        if (A.count == 0 || Closed(A)) continue;
        std::uint32_t after = a;
        for (;;) {
          Holder b = FirstMeeting(A.first, after, kNoHolder);
          b = FirstMeeting(A.last, after, b);
          if (b.list == EndpointGrid::kNone) break;
          Join(Holder{a, placeA}, b);
          after = b.list;
        }
        if (after != a) grew.push_back(a);
      }
      turn.swap(grew);
      grew.clear();
    }
  }

  // Gives the joined polylines their points and returns those left. Each
  // polyline left is written from the points of lists that no other takes
  // in, so large runs write them side by side.
  PolylineList Finish() {
    const std::size_t m = lists_.size();
    detail::UnsetVector<std::uint8_t> left(m, 0);
    const auto give = [&](std::size_t from, std::size_t to) {
      for (std::size_t p = from; p < to; ++p) {
        if (p + 8 < to) __builtin_prefetch(&state_[placeOf_[p + 8]]);
        const std::uint32_t place = placeOf_[p];
        const Joining& s = state_[place];
        if (s.count == 0) continue;
        left[p] = 1;
        if (s.node != place) {
          if (static_cast<std::size_t>(s.count) >= kSplitFrom) {
            left[p] = 2;  // written once the others are, by all threads
            continue;
          }
          WriteList(p, s);
        } else if (s.reversed) {
          lists_[p].ReverseOrder();
        }
      }
    };
    if (m >= kSplitFrom) {
      detail::ForRanges(m, give, kSplitFrom / 2);
    } else {
      give(0, m);
    }
    for (std::size_t p = 0; p < m; ++p) {
      if (left[p] == 2) WriteList(p, state_[placeOf_[p]]);
    }
    PolylineList result;
    result.reserve(m - static_cast<std::size_t>(std::count(left.begin(), left.end(), std::uint8_t{0})));
    for (std::size_t p = 0; p < m; ++p) {
      if (left[p]) result.push_back(std::move(lists_[p]));
    }
    return result;
  }

 private:
  // The list's own points are one of the leaves, so its storage is let go
  // once the new one is written. A moved-from list keeps its other members.
  void WriteList(std::size_t p, const Joining& s) {
    TPointList& list = lists_[p];
    const TPointList own = std::move(list);
    Write(s.node, s.reversed, s.count, list.SizeForWriting(s.count, s.capacity));
  }

  // The places of the lists, then the positions of their ends in place
  // order (those of lists without points are not finite, and never filed),
  // read from the lists where they are. Each list is read, and each place
  // written, by one range only, so the ranges may run side by side.
  EndpointIndex FileEnds() {
    const std::size_t m = lists_.size();
    const bool shared = m >= kSplitFrom;
    const auto forRanges = [shared](std::size_t n, const auto& work) {
      if (shared) {
        detail::ForRanges(n, work, kSplitFrom / 2);
      } else {
        work(std::size_t{0}, n);
      }
    };
    // Below kSplitFrom lists the working arrays mostly stay in the caches,
    // and the lists keep their own order as places.
    detail::UnsetVector<std::uint32_t> order(m);
    if (!shared) {
      for (std::size_t p = 0; p < m; ++p) order[p] = static_cast<std::uint32_t>(p);
    } else {
      PlacesAlongThePlan(forRanges, order);
    }
    const double none = std::numeric_limits<double>::quiet_NaN();
    EndpointIndex::Positions at(m * 2);
    forRanges(m, [&](std::size_t from, std::size_t to) {
      for (std::size_t place = from; place < to; ++place) {
        // The lists, then their points, lie anywhere: asked for ahead,
        // their reads overlap instead of waiting one after the other.
        if (place + 16 < to) {
          const char* next = reinterpret_cast<const char*>(&lists_[order[place + 16]]);
          __builtin_prefetch(next);
          __builtin_prefetch(next + sizeof(TPointList) - 1);
        }
        if (place + 8 < to) {
          const TPointList& next = lists_[order[place + 8]];
          if (next.Count() > 0) {
            __builtin_prefetch(next.Points().data());
            __builtin_prefetch(&next.Points().back());
          }
        }
        const std::uint32_t p = order[place];
        const TPointList& list = lists_[p];
        const auto first = static_cast<std::uint32_t>(2 * place);
        const std::int32_t count = list.Count();
        placeOf_[p] = static_cast<std::uint32_t>(place);
        state_[place] = Joining{count, list.Capacity(), first, first + 1, static_cast<std::uint32_t>(place), false};
        leaves_[place] = Leaf{list.Points().data()};
        if (count == 0) {
          at[first] = EndpointIndex::Position{none, none, none, 0, 0};
          at[first + 1] = at[first];
          holder_[first] = holder_[first + 1] = kNoHolder;
          continue;
        }
        const TUnPoint3D& a = list[0];
        const TUnPoint3D& b = list[count - 1];
        at[first] = EndpointIndex::Position{a.x, a.y, a.z, 0, 0};
        at[first + 1] = EndpointIndex::Position{b.x, b.y, b.z, 0, 0};
        holder_[first] = holder_[first + 1] = Holder{p, static_cast<std::uint32_t>(place)};
      }
    });
    return EndpointIndex(std::move(at), kTol, kTol);
  }

  // order[place]: the list at each place, lists by their first points along
  // the curve, over the extent of the finite ones; the others last, in list
  // order.
  template <class ForRanges>
  void PlacesAlongThePlan(const ForRanges& forRanges, detail::UnsetVector<std::uint32_t>& order) const {
    const std::size_t m = lists_.size();
    const double none = std::numeric_limits<double>::quiet_NaN();
    struct Plan {
      double x, y;
    };
    detail::UnsetVector<Plan> firstPoints(m);
    forRanges(m, [&](std::size_t from, std::size_t to) {
      for (std::size_t p = from; p < to; ++p) {
        if (p + 8 < to && lists_[p + 8].Count() > 0) __builtin_prefetch(lists_[p + 8].Points().data());
        const TPointList& list = lists_[p];
        firstPoints[p] = list.Count() > 0 ? Plan{list[0].x, list[0].y} : Plan{none, none};
      }
    });
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Plan& e : firstPoints) {
      if (!std::isfinite(e.x) || !std::isfinite(e.y)) continue;
      x0 = std::min(x0, e.x);
      x1 = std::max(x1, e.x);
      y0 = std::min(y0, e.y);
      y1 = std::max(y1, e.y);
    }
    const double sx = x1 > x0 ? 65535.0 / (x1 - x0) : 0.0;
    const double sy = y1 > y0 ? 65535.0 / (y1 - y0) : 0.0;
    // An extent too wide or too narrow for doubles overflows to infinity,
    // or gives 0 * infinity; those only blur the order.
    const auto quantized = [](double v, double low, double scale) {
      const double q = (v - low) * scale;
      return q >= 0.0 ? static_cast<std::uint32_t>(std::min(q, 65535.0)) : 0u;
    };
    detail::UnsetVector<std::uint64_t> keys(m);
    forRanges(m, [&](std::size_t from, std::size_t to) {
      for (std::size_t p = from; p < to; ++p) {
        const Plan& e = firstPoints[p];
        std::uint64_t key = 0xFFFFFFFFu;
        if (std::isfinite(e.x) && std::isfinite(e.y)) key = Interleaved(quantized(e.x, x0, sx), quantized(e.y, y0, sy));
        keys[p] = key << 32 | p;
      }
    });
    detail::UnsetVector<Plan>().swap(firstPoints);
    SortByHighHalf(keys);
    forRanges(m, [&](std::size_t from, std::size_t to) {
      for (std::size_t place = from; place < to; ++place) order[place] = static_cast<std::uint32_t>(keys[place]);
    });
  }

  // The holder with the smallest number above `after` (and below `best`)
  // of an end that meets end e. End e itself is held by the polyline whose
  // turn it is, which is never above `after`.
  Holder FirstMeeting(std::uint32_t e, std::uint32_t after, Holder best) const {
    const std::span<const std::uint32_t> meetings = ends_.Meetings(e);
    if (meetings.empty() || meetings[0] != EndpointIndex::kCrowded) {
      for (const std::uint32_t f : meetings) {
        const Holder holder = holder_[f];
        if (holder.list != EndpointGrid::kNone && holder.list > after && holder.list < best.list) best = holder;
      }
      return best;
    }
    const double ex = ends_.X(e), ey = ends_.Y(e);
    ends_.VisitNearEntry(e, [&](std::uint32_t end, double x, double y) {
      const Holder holder = holder_[end];
      if (holder.list != EndpointGrid::kNone && holder.list > after && holder.list < best.list &&
          EqualTol(ex, x, kTol) && EqualTol(ey, y, kTol)) {
        best = holder;
      }
    });
    return best;
  }

  // SameXYZ of the two ends, read from the index rather than the lists.
  bool Closed(const Joining& A) const {
    return EqualTol(ends_.X(A.first), ends_.X(A.last), kTol) && EqualTol(ends_.Y(A.first), ends_.Y(A.last), kTol) &&
           EqualTol(ends_.Z(A.first), ends_.Z(A.last), kTol);
  }

  static void Reverse(Joining& s) {
    s.reversed = !s.reversed;
    std::swap(s.first, s.last);
  }

  // B's first point goes, the rest is appended to A, B is emptied.
  void Join(Holder a, Holder b) {
    Joining& A = state_[a.place];
    Joining& B = state_[b.place];
    // The index holds the plan positions of the ends, and has just been
    // read at those of A and at one of B's.
    const auto same = [this](std::uint32_t e, std::uint32_t f) {
      return EqualTol(ends_.X(e), ends_.X(f), kTol) && EqualTol(ends_.Y(e), ends_.Y(f), kTol);
    };
    if (same(A.first, B.first)) {
      Reverse(A);
    } else if (same(A.last, B.first)) {
    } else if (same(A.first, B.last)) {
      Reverse(A);
      Reverse(B);
    } else {
      Reverse(B);
    }
    const std::int32_t added = B.count - 1;
    if (A.count + added >= A.capacity) A.capacity = A.count + added;
    nodes_.push_back(JoinNode{A.node, B.node, A.count, A.reversed, B.reversed});
    A.node = static_cast<std::uint32_t>(lists_.size() + nodes_.size() - 1);
    A.reversed = false;
    A.count += added;
    holder_[B.first] = kNoHolder;
    if (added > 0) {
      holder_[A.last] = kNoHolder;
      A.last = B.last;
      holder_[A.last] = a;
    } else {
      holder_[B.last] = kNoHolder;
    }
    B = Joining{0, 0, 0, 0, 0, false};
  }

  // A piece of work: the points [lo, hi) of a node's sequence of `count`
  // points read in its direction, point i going to base + step * i. A join
  // node's sequence is its left side then its right side from its second
  // point, and read backwards it is the same sequence written from the
  // other end.
  struct Piece {
    std::uint32_t node;
    bool reversed;
    std::int32_t count;
    std::int32_t lo, hi, base, step;
  };

  // A piece read forwards.
  static Piece Forwards(Piece w) {
    if (!w.reversed) return w;
    // Point i read backwards is point n - 1 - i read forwards.
    const std::int32_t n = w.count;
    return Piece{w.node, false, n, n - w.hi, n - w.lo, w.base + w.step * (n - 1), -w.step};
  }

  // The two sides of join node j's piece w, left first.
  static void PushSides(const JoinNode& j, const Piece& w, std::vector<Piece>& out) {
    const std::int32_t nl = j.leftCount;
    out.push_back(Piece{j.left, j.leftReversed, nl, w.lo, std::min(w.hi, nl), w.base, w.step});
    // Point i >= nl of the join is point i - nl + 1 of the right side.
    out.push_back(Piece{j.right, j.rightReversed, w.count - nl + 1, std::max(w.lo, nl) - nl + 1, w.hi - nl + 1,
                        w.base + w.step * (nl - 1), w.step});
  }

  // copy(LeafCopy) for the leaves of a piece, in no particular order. The
  // pieces write disjoint places, so their order does not matter, and the
  // work list stands in for a recursion as deep as the chain of joins.
  // Join nodes are asked for as they are listed: the sides listed first
  // are worked last.
  template <class Copy>
  void Walk(const Piece& start, std::vector<Piece>& work, Copy& copy) const {
    work.clear();
    work.push_back(start);
    const auto m = lists_.size();
    while (!work.empty()) {
      const Piece w = Forwards(work.back());
      work.pop_back();
      if (w.lo >= w.hi) continue;
      if (w.node < m) {
        copy(LeafCopy{w.node, w.lo, w.hi - w.lo, w.base + w.step * w.lo, w.step});
        continue;
      }
      const JoinNode& j = nodes_[w.node - m];
      PushSides(j, w, work);
      if (j.left >= m) __builtin_prefetch(&nodes_[j.left - m]);
      if (j.right >= m) __builtin_prefetch(&nodes_[j.right - m]);
    }
  }

  void CopyLeaf(const LeafCopy& c, std::span<TUnPoint3D> out) const {
    // Leaves mostly hold a few points, too few for a call to memmove.
    const TUnPoint3D* pts = leaves_[c.leaf].points + c.from;
    TUnPoint3D* to = out.data() + c.dest;
    for (std::int32_t i = 0; i < c.count; ++i) to[static_cast<std::ptrdiff_t>(c.step) * i] = pts[i];
  }

  // Copies leaves into `out` a few steps after they are handed in, so that
  // their leaves, then their points, are asked for ahead: both lie anywhere
  // in memory.
  class AheadCopies {
   public:
    AheadCopies(const Joiner& joiner, std::span<TUnPoint3D> out) : joiner_(joiner), out_(out) {}
    void operator()(const LeafCopy& c) {
      __builtin_prefetch(&joiner_.leaves_[c.leaf]);
      held_[taken_++ % kHeld] = c;
      if (taken_ - done_ > kAhead) {
        const LeafCopy& next = held_[(taken_ - kAhead) % kHeld];
        const TUnPoint3D* pts = joiner_.leaves_[next.leaf].points + next.from;
        __builtin_prefetch(pts);
        __builtin_prefetch(pts + next.count - 1);
      }
      if (taken_ - done_ == kHeld) joiner_.CopyLeaf(held_[done_++ % kHeld], out_);
    }
    void Flush() {
      while (done_ < taken_) joiner_.CopyLeaf(held_[done_++ % kHeld], out_);
    }

   private:
    static constexpr std::size_t kAhead = 8;
    static constexpr std::size_t kHeld = 2 * kAhead;
    const Joiner& joiner_;
    std::span<TUnPoint3D> out_;
    LeafCopy held_[kHeld];
    std::size_t taken_ = 0, done_ = 0;
  };

  // The points of a polyline of `count` points into `out`. A long one's
  // tree is cut into subtrees that threads take one by one, largest first.
  void Write(std::uint32_t root, bool reversed, std::int32_t count, std::span<TUnPoint3D> out) const {
    const Piece whole{root, reversed, count, 0, count, 0, 1};
    if (static_cast<std::size_t>(count) < kSplitFrom) {
      std::vector<Piece> work;
      AheadCopies copy(*this, out);
      Walk(whole, work, copy);
      copy.Flush();
      return;
    }
    const unsigned threads = detail::PassThreads(static_cast<std::size_t>(count), kSplitFrom / 2);
    const std::vector<Piece> pieces = Cut(whole, threads);
    std::atomic<std::size_t> nextPiece{0};
    detail::ForRanges(threads, [&](std::size_t, std::size_t) {
      std::vector<Piece> work;
      AheadCopies copy(*this, out);
      for (std::size_t k; (k = nextPiece.fetch_add(1, std::memory_order_relaxed)) < pieces.size();) {
        Walk(pieces[k], work, copy);
      }
      copy.Flush();
    }, 1);
  }

  // Pieces that together write what `whole` writes, for `threads` to share:
  // the largest join node is split until there are a few pieces a thread.
  // A tree that is one long chain of joins on one side keeps most of its
  // points in one piece; it is written as fast as by one thread.
  std::vector<Piece> Cut(const Piece& whole, unsigned threads) const {
    const std::size_t wanted = std::size_t{threads} * 16;
    const auto m = lists_.size();
    std::vector<Piece> pieces{Forwards(whole)};
    while (pieces.size() < wanted) {
      std::size_t largest = pieces.size();
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        if (p.node >= m && (largest == pieces.size() || p.hi - p.lo > pieces[largest].hi - pieces[largest].lo)) {
          largest = k;
        }
      }
      if (largest == pieces.size()) break;
      const Piece w = Forwards(pieces[largest]);
      pieces[largest] = pieces.back();
      pieces.pop_back();
      PushSides(nodes_[w.node - m], w, pieces);
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.hi - a.lo > b.hi - b.lo; });
    return pieces;
  }

  PolylineList& lists_;
  detail::UnsetVector<std::uint32_t> placeOf_;  // of each list
  detail::UnsetVector<Joining> state_;          // by place
  detail::UnsetVector<Leaf> leaves_;            // by place
  detail::UnsetVector<Holder> holder_;          // of each end: the polyline it ends now
  detail::UnsetVector<JoinNode> nodes_;
  EndpointIndex ends_;  // last: filed from the lists and the states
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
