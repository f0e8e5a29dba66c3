#pragma once
// Splitting the line work at its crossings. The passes of DecoupeSegments
// are defined as plain scans over the whole list, pass after pass; the
// splitter below finds the same crossings, in the same order, without
// going over the list again each pass.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "tin/segment_grid.h"

namespace vx::tin::linework {

using geometry::EqualTol;
using geometry::SameXY;
using geometry::TPointList;
using geometry::TSegmentList;
using geometry::TUnPoint3D;

// Two segments with a common end (the same x and y to the last bit) meet
// there and nowhere else, unless they lie along each other, which the
// crossing test takes as parallel. SegmentsIntersect passes over that
// contact when the parameters come out exact; between a long segment and a
// short, nearly parallel one they round away from the end, and a crossing
// appears at the end or a few micrometres from it. Its split gives back the
// two segments (or pieces that split back again), which then meet again in
// every later pass, without end.
inline bool SamePlace(const TUnPoint3D& p, const TUnPoint3D& q) { return p.x == q.x && p.y == q.y; }
inline bool ShareAnEnd(const TUnPoint3D& a0, const TUnPoint3D& a1, const TUnPoint3D& b0, const TUnPoint3D& b1) {
  return SamePlace(a0, b0) || SamePlace(a0, b1) || SamePlace(a1, b0) || SamePlace(a1, b1);
}

// SegmentsIntersect, but for the segments it takes as parallel. Its test
// bounds the cross product of the two directions by 1e-6, an area: it
// stands for the angle only on segments about a unit long. Two pieces a
// millimetre long (at unit scale, or a break line cut again and again near
// a knot of crossings) give less than that crossing square on, and were
// left uncut, each then in the way of the other's forcing. Where the
// product of the lengths is below 1, the bound is taken on the angle
// (1e-6 in its sine); elsewhere, and in all it computes, it is the test
// of SegmentsIntersect.
inline bool SplitIntersect(const TUnPoint3D& a1, const TUnPoint3D& a2, const TUnPoint3D& b1, const TUnPoint3D& b2,
                           TUnPoint3D& X) {
  const double dxa = a2.x - a1.x, dya = a2.y - a1.y;
  const double dxb = b2.x - b1.x, dyb = b2.y - b1.y;
  const double det = dyb * dxa - dxb * dya;
  if (std::fabs(det) > 1e-6) return geometry::SegmentsIntersect(a1, a2, b1, b2, X);
  const double lengths = std::sqrt((dxa * dxa + dya * dya) * (dxb * dxb + dyb * dyb));
  if (!(lengths < 1) || std::fabs(det) <= 1e-6 * lengths) return false;
  const double ry = a1.y - b1.y, rx = a1.x - b1.x;
  const double t = (dxb * ry - dyb * rx) / det;
  if (t < -1e-7 || t > 1.0000001) return false;
  const double r = (dxa * ry - dya * rx) / det;
  if (r < -1e-7 || r > 1.0000001) return false;
  const bool tAtEnd = std::fabs(t) <= 1e-7 || std::fabs(t - 1) <= 1e-7;
  const bool rAtEnd = std::fabs(r) <= 1e-7 || std::fabs(r - 1) <= 1e-7;
  if (tAtEnd && rAtEnd) return false;
  X = TUnPoint3D{a1.x + t * dxa, a1.y + t * dya, a1.z + t * (a2.z - a1.z), 0.0, 0};
  return true;
}

// SegIntersect with the test above, less the contacts at a common end:
// the crossing test of the splitting.
inline bool SplitCrossing(const TUnSegment& s, const TUnSegment& t, TUnPoint3D& p) {
  return !SameXY(s.pFin, t.pOrg, 1e-6) && !ShareAnEnd(s.pOrg, s.pFin, t.pOrg, t.pFin) &&
         SplitIntersect(s.pOrg, s.pFin, t.pOrg, t.pFin, p);
}

// How many crossings the splitting may find among `segments` segments.
// Two segments cross once at most, so a split that goes beyond one crossing
// per pair (and a few for rounding) no longer converges; it also stops
// before the numbering of the pieces and points would overflow.
inline std::size_t CrossingBudget(std::size_t segments) {
  const std::size_t n = segments;
  const std::size_t pairs = n * (n > 0 ? n - 1 : 0) / 2 + n + 64;
  constexpr std::size_t kIdRoom = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / 8;
  return std::min(pairs, kIdRoom > n ? (kIdRoom - n) / 4 : 0);
}

// The passes of DecoupeSegments over a list sorted by CompareSegments,
// crossing for crossing as the plain passes find them, at a cost that
// follows the crossings rather than the passes times the list.
//
// Where the list puts a segment. Starts further apart in x than the sort's
// tolerance (1e-6) compare by x both ways, so every sort of the list
// orders them by x. Only within a group of starts chained by that
// tolerance can the order be anything else, and there it depends on the
// whole merge sort: but the merge sort, looked at on one group, merges the
// group's members exactly as they sit in its runs, so the group's order is
// that of the merge sort replayed on the group alone, each member at its
// place in the list. A segment's place in the list is then its group's
// place (the smallest start) and its rank in the group.
//
// What a segment can cross. The plain pass gives segment s the first later
// segment, in list order, that crosses it among those not consumed before
// the first one starting beyond s's end. Unless a group with starts on
// both sides of that end (or s's own group) is spread in x, these are the
// live segments after s starting no further than its end. Once s found no
// crossing there, it finds none among them in the later passes either:
// segments only leave. So s is looked at again only for the pieces cut
// since, when its group changes, and always when a spread group makes its
// reach depend on which segments are left. Both directions go through a
// grid of the segments' boxes.
class CrossingSplitter {
 public:
  CrossingSplitter(std::span<const TUnSegment> sorted, TPointList& points) : in_(sorted), points_(points) {}

  // False when the sorted list does not keep each group together (a sort
  // that does not do what CompareSegments asks); the plain passes then run.
  bool Prepare();
  // False when the crossings found ran past CrossingBudget: the list is
  // then left as it stood.
  bool Run();
  TSegmentList Result(geometry::SegmentComparison ordering) const;

 private:
  // kCrowded: the grid held many segments in s's reach last time.
  enum : std::uint8_t { kDeleted = 1, kUsed = 2, kDirty = 4, kFragile = 8, kCrowded = 16 };
  // What the scans and the sorts read of a segment, in one cache line.
  struct alignas(64) Seg {
    double x0, y0, pente;  // pOrg.x, pOrg.y, Pente: what CompareSegments reads
    double x1, y1;         // pFin
    std::int32_t group;    // -1: alone in its group
    std::int32_t rank;     // in its group
    std::uint32_t stamp;
    std::uint8_t state;
    // Ymin and Ymax, to compare with (not to compute with: the sign of a
    // zero may differ).
    double ymin() const { return std::min(y0, y1); }
    double ymax() const { return std::max(y0, y1); }
  };
  struct Key {
    double x;
    std::int32_t id;
    bool operator<(const Key& o) const { return x < o.x || (x == o.x && id < o.id); }
  };
  struct Group {
    double minX, maxX;
    std::uint32_t first, count;  // members, in list order, in pool_
    bool flat;                   // one x for all starts
    bool steady;                 // sorting again keeps the order
    bool alive;
  };
  // A segment's place in the list, as a key to sort by.
  struct Place {
    double x;
    std::int32_t rank, id;
    bool operator<(const Place& o) const { return x < o.x || (x == o.x && rank < o.rank); }
  };
  struct News {
    Place s, q;  // q is a piece new to s
    bool operator<(const News& o) const { return s < o.s || (!(o.s < s) && q < o.q); }
  };
  using Placed = std::pair<std::int64_t, std::int32_t>;  // place in the list being sorted, segment
  struct SortRun {
    std::int64_t block;
    std::size_t begin, end;
  };

  static std::size_t LowerBound(const std::vector<Key>& keys, double x) {
    return static_cast<std::size_t>(
        std::lower_bound(keys.begin(), keys.end(), Key{x, std::numeric_limits<std::int32_t>::min()}) -
        keys.begin());
  }
  static std::size_t Ix(std::int32_t id) { return static_cast<std::size_t>(id); }
  // A piece is kept as its two ends: its record is what AddPiece made.
  struct Piece {
    TUnPoint3D p1, p2;
    bool contour;
  };
  const TUnSegment& Rec(std::int32_t id, TUnSegment& scratch) const {
    if (Ix(id) < in_.size()) return in_[Ix(id)];
    const Piece& p = pieces_[Ix(id) - in_.size()];
    scratch = TUnSegment();
    scratch.p1 = p.p1;
    scratch.p2 = p.p2;
    scratch.IsContourSeg = p.contour;
    geometry::InitSegment(scratch);
    return scratch;
  }
  static Seg MakeSeg(const TUnSegment& s, std::uint8_t state) {
    return {s.pOrg.x, s.pOrg.y, s.Pente, s.pFin.x, s.pFin.y, -1, 0, 0, state};
  }
  // CompareSegments(a, b) on the copies of what it reads.
  int Compare(std::int32_t a, std::int32_t b) const {
    const Seg& L = seg_[Ix(a)];
    const Seg& R = seg_[Ix(b)];
    if (R.x0 > L.x0) return -1;
    if (!EqualTol(L.x0, R.x0, 1e-6)) return 1;
    if (EqualTol(L.y0, R.y0, 1e-6)) {
      if (L.pente == R.pente) return 0;
      return R.pente > L.pente ? -1 : 1;
    }
    return R.y0 > L.y0 ? -1 : 1;
  }
  // Asks for what a scan of segment id reads first: its copy and its record.
  void Prefetch(std::int32_t id) const {
    __builtin_prefetch(&seg_[Ix(id)]);
    const char* rec = Ix(id) < in_.size() ? reinterpret_cast<const char*>(&in_[Ix(id)])
                                          : reinterpret_cast<const char*>(&pieces_[Ix(id) - in_.size()]);
    __builtin_prefetch(rec);
    __builtin_prefetch(rec + 64);
    __builtin_prefetch(rec + 128);
  }
  bool Active(std::int32_t id) const { return (seg_[Ix(id)].state & (kDeleted | kUsed)) == 0; }
  std::span<const std::int32_t> Members(const Group& g) const { return {pool_.data() + g.first, g.count}; }
  std::span<std::int32_t> Members(Group& g) { return {pool_.data() + g.first, g.count}; }
  double PlaceX(const Seg& s) const { return s.group < 0 ? s.x0 : groups_[Ix(s.group)].minX; }
  Place PlaceOf(std::int32_t id) const {
    const Seg& s = seg_[Ix(id)];
    return {PlaceX(s), s.rank, id};
  }

  std::int32_t FullScan(std::int32_t s);
  std::int32_t PartialScan(std::int32_t s, std::size_t begin, std::size_t end);
  std::int32_t FirstBeyond(std::int32_t g, std::int32_t from, double end) const;
  // SegIntersect(s, t), from s's record and t's ends in plan (the crossing
  // takes nothing else of t).
  static bool Crosses(const TUnSegment& s, double x0, double y0, double x1, double y1, TUnPoint3D& x) {
    const TUnPoint3D org{x0, y0, 0, 0, 0}, fin{x1, y1, 0, 0, 0};
    return !SameXY(s.pFin, org, 1e-6) && !ShareAnEnd(s.pOrg, s.pFin, org, fin) &&
           SplitIntersect(s.pOrg, s.pFin, org, fin, x);
  }
  static bool Crosses(const TUnSegment& s, const Seg& t, TUnPoint3D& x) { return Crosses(s, t.x0, t.y0, t.x1, t.y1, x); }
  std::int32_t ScanInOrder(std::int32_t s, const TUnSegment& rs);
  void Cut(std::int32_t s, std::int32_t t);
  void MarkUsedBefore(std::int32_t first);
  void Integrate();
  // `pieces`: how many pieces lie before position a in `merged`.
  void Regroup(const std::vector<Key>& merged, std::size_t a, std::size_t b, std::size_t nOld, std::size_t pieces);
  void Resort(std::int32_t g, const std::vector<Key>& merged, const std::vector<std::size_t>& piecePos);
  std::int32_t NewGroup(std::span<const std::int32_t> members, double minX, double maxX);
  bool Steady(std::span<const std::int32_t> members) const;
  void ReplaySort(std::vector<Placed>& items, std::vector<std::int32_t>& out);
  void MarkDirty(std::int32_t id);
  void RefreshFragile();
  bool Straddles(double x) const;

  SegmentGrid::Entry GridEntry(std::int32_t id) const {
    const Seg& s = seg_[Ix(id)];
    return {s.x0, s.y0, s.x1, s.y1, id, -1};
  }
  void GridBuild();
  std::uint32_t NextStamp();

  std::span<const TUnSegment> in_;     // the sorted list: segments 0 .. n-1
  std::vector<Piece> pieces_;          // the pieces cut, in order: segments n ..
  std::vector<TUnSegment> cut_;
  std::vector<Seg> seg_;
  std::vector<Group> groups_;
  std::vector<std::int32_t> pool_;
  std::vector<std::int32_t> unsteady_;             // groups sorted again every pass
  std::vector<std::int32_t> spreadGroups_;         // the groups that are not flat
  std::vector<std::pair<double, double>> spread_;  // their x ranges
  bool spreadChanged_ = false;
  std::vector<Key> byX_;  // every segment, by start x
  std::size_t frontier_ = 0;  // before it in byX_ only `early_` can be live
  std::vector<std::int32_t> early_;
  std::vector<std::int32_t> dirty_, fragile_;
  std::vector<News> news_;
  SegmentGrid grid_;
  std::size_t gridLive_ = 0;  // live segments at the last rebuild
  std::uint32_t stampNow_ = 0;
  std::vector<Place> cand_, work_;
  std::vector<TUnPoint3D> hits_;
  std::size_t gone_ = 0;  // segments consumed or done since the last rebuild
  std::vector<Placed> placed_;
  std::vector<std::int32_t> order_, bufA_, bufB_;
  std::vector<SortRun> runs_, next_;
  std::vector<Key> fresh_, merged_;
  std::vector<std::size_t> piecePos_;
  TUnPoint3D hit_;
  std::size_t crossings_ = 0;
  TPointList& points_;
};

// The passes over a sorted list as they are defined, every segment against
// the later ones, every pass, the whole list sorted again after each: what
// DecoupeSegments falls back on when the splitter cannot prepare. `ended`
// false when the crossings ran past CrossingBudget.
TSegmentList PlainPasses(std::vector<TUnSegment> S, TPointList& points, geometry::SegmentComparison ordering,
                         bool* ended = nullptr);

}  // namespace vx::tin::linework
