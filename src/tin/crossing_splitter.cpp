#include "tin/crossing_splitter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "tin/line_work.h"

namespace vx::tin::linework {

namespace {

void AddPiece(std::vector<TUnSegment>& into, const TUnPoint3D& end, const TUnPoint3D& p, bool contour) {
  if (EqualTol(end.x, p.x, 1e-6) && EqualTol(end.y, p.y, 1e-6)) return;
  TUnSegment s;
  s.p1 = end;
  s.p2 = p;
  s.IsContourSeg = contour;
  geometry::InitSegment(s);
  into.push_back(s);
}

// The four pieces of a crossing of s (sorting first) and t at p.
void AddCrossingPieces(std::vector<TUnSegment>& into, const TUnSegment& s, const TUnSegment& t, const TUnPoint3D& p) {
  AddPiece(into, s.pOrg, p, s.IsContourSeg);
  AddPiece(into, s.pFin, p, s.IsContourSeg);
  AddPiece(into, t.pOrg, p, t.IsContourSeg);
  AddPiece(into, t.pFin, p, t.IsContourSeg);
}

}  // namespace

std::uint32_t CrossingSplitter::NextStamp() {
  if (++stampNow_ == 0) {
    for (Seg& s : seg_) s.stamp = 0;
    stampNow_ = 1;
  }
  return stampNow_;
}

// The live segments, laid out again.
void CrossingSplitter::GridBuild() {
  const auto live = [this](std::size_t i) { return (seg_[i].state & (kDeleted | kUsed)) == 0; };
  const auto entry = [this](std::size_t i) { return GridEntry(static_cast<std::int32_t>(i)); };
  std::size_t count = 0;
  double xmin = 1e308, ymin = 1e308, xmax = -1e308, ymax = -1e308;
  for (std::size_t i = 0; i < seg_.size(); ++i) {
    if (!live(i)) continue;
    ++count;
    xmin = std::min(xmin, seg_[i].x0);
    xmax = std::max(xmax, seg_[i].x1);
    ymin = std::min(ymin, seg_[i].ymin());
    ymax = std::max(ymax, seg_[i].ymax());
  }
  if (count == 0) return;
  // The frame is set once: the pieces lie within the segments they cut.
  if (gridLive_ == 0) grid_.SetFrame(GridFrame(xmin, ymin, xmax, ymax, count));
  gridLive_ = count;
  gone_ = 0;
  grid_.Rebuild(seg_.size(), live, entry);
}

bool CrossingSplitter::Prepare() {
  const std::size_t n = in_.size();
  // Room for the pieces of a usual amount of crossings, so that the lists
  // grow in place.
  seg_.reserve(2 * n + n / 2);
  pieces_.reserve(n + n / 2);
  groups_.reserve(n);
  pool_.reserve(2 * n);
  byX_.reserve(2 * n + n / 2);
  merged_.reserve(2 * n + n / 2);
  seg_.resize(n);
  byX_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TUnSegment& s = in_[i];
    seg_[i] = MakeSeg(s, s.Deleted ? kDeleted : s.Used ? kUsed : kDirty);
    byX_[i] = {s.pOrg.x, static_cast<std::int32_t>(i)};
  }
  // The list is sorted but for the order inside groups: insertion sort,
  // unless that turns out to move a lot.
  std::size_t moves = 0;
  for (std::size_t i = 1; i < n && moves <= 16 * n; ++i) {
    const Key k = byX_[i];
    std::size_t j = i;
    for (; j > 0 && k < byX_[j - 1]; --j, ++moves) byX_[j] = byX_[j - 1];
    byX_[j] = k;
  }
  if (moves > 16 * n) std::sort(byX_.begin(), byX_.end());

  // Each group must lie in one stretch of the list, groups in x order.
  std::vector<std::int32_t> members;
  std::size_t lastStart = 0;
  for (std::size_t a = 0, b = 0; a < n; a = b + 1) {
    b = a;
    while (b + 1 < n && EqualTol(byX_[b].x, byX_[b + 1].x, 1e-6)) ++b;
    members.clear();
    for (std::size_t k = a; k <= b; ++k) members.push_back(byX_[k].id);
    std::sort(members.begin(), members.end());
    if (Ix(members.front()) != lastStart || Ix(members.back()) - Ix(members.front()) != b - a) return false;
    lastStart = Ix(members.back()) + 1;
    if (b > a) NewGroup(members, byX_[a].x, byX_[b].x);
  }
  GridBuild();
  RefreshFragile();
  return true;
}

std::int32_t CrossingSplitter::NewGroup(std::span<const std::int32_t> members, double minX, double maxX) {
  const auto g = static_cast<std::int32_t>(groups_.size());
  const auto first = static_cast<std::uint32_t>(pool_.size());
  for (std::size_t r = 0; r < members.size(); ++r) {
    seg_[Ix(members[r])].group = g;
    seg_[Ix(members[r])].rank = static_cast<std::int32_t>(r);
    pool_.push_back(members[r]);
  }
  Group group{minX, maxX, first, static_cast<std::uint32_t>(members.size()), minX == maxX, false, true};
  group.steady = Steady(Members(group));
  if (!group.flat) {
    spreadChanged_ = true;
    spreadGroups_.push_back(g);
  }
  if (!group.steady) unsteady_.push_back(g);
  groups_.push_back(group);
  return g;
}

// No member would be taken before an earlier one by any merge: sorting
// leaves the order as it is. Small groups are checked pair by pair.
// Large ones are mostly starts at one x (break lines sliding along the
// side of a survey, a fan of lines from one point): there a member goes
// before an earlier one only for a lower y, or for a lower slope within
// the tolerance of y. Taken in order of y, only the members within that
// tolerance before each need looking at; other large groups are sorted
// again every pass.
bool CrossingSplitter::Steady(std::span<const std::int32_t> members) const {
  if (members.size() <= 48) {
    for (std::size_t j = 1; j < members.size(); ++j) {
      for (std::size_t i = 0; i < j; ++i) {
        if (Compare(members[j], members[i]) == -1) return false;
      }
    }
    return true;
  }
  const double x = seg_[Ix(members.front())].x0;
  std::size_t looks = 0;
  for (std::size_t j = 0; j < members.size(); ++j) {
    const Seg& sj = seg_[Ix(members[j])];
    if (sj.x0 != x) return false;
    if (j == 0) continue;
    if (sj.y0 < seg_[Ix(members[j - 1])].y0) return false;
    for (std::size_t i = j; i-- > 0;) {
      const Seg& si = seg_[Ix(members[i])];
      if (!EqualTol(sj.y0, si.y0, 1e-6)) break;
      if (si.pente > sj.pente || ++looks > 16 * members.size()) return false;
    }
  }
  return true;
}

// StableSortSegments on the whole list, seen on one group: at each width
// it merges the runs of the aligned blocks pairwise, so the group's
// members merge as they fall in those blocks.
void CrossingSplitter::ReplaySort(std::vector<Placed>& items, std::vector<std::int32_t>& out) {
  std::sort(items.begin(), items.end());
  const std::size_t m = items.size();
  out.resize(m);
  if (m == 2) {
    // They meet in one merge, the later one on the right.
    const bool swap = Compare(items[1].second, items[0].second) == -1;
    out[0] = items[swap ? 1 : 0].second;
    out[1] = items[swap ? 0 : 1].second;
    return;
  }
  std::vector<std::int32_t>& a = bufA_;
  std::vector<std::int32_t>& b = bufB_;
  a.resize(m);
  b.resize(m);
  runs_.resize(m);
  for (std::size_t k = 0; k < m; ++k) {
    a[k] = items[k].second;
    runs_[k] = {items[k].first, k, k + 1};
  }
  // Runs sit in blocks of the width being merged; two neighbouring runs
  // merge at the width where their blocks become siblings. Widths where
  // nothing merges are passed over.
  while (runs_.size() > 1) {
    int shift = 64;
    for (std::size_t r = 0; r + 1 < runs_.size(); ++r) {
      shift = std::min(shift, static_cast<int>(std::bit_width(static_cast<std::uint64_t>(runs_[r].block ^ runs_[r + 1].block))) - 1);
    }
    for (SortRun& r : runs_) r.block >>= shift;
    next_.clear();
    for (std::size_t r = 0; r < runs_.size();) {
      const SortRun x = runs_[r];
      if (r + 1 < runs_.size() && (x.block & 1) == 0 && runs_[r + 1].block == x.block + 1) {
        const SortRun y = runs_[r + 1];
        std::size_t i = x.begin, j = y.begin, k = x.begin;
        while (i < x.end && j < y.end) {
          if (Compare(a[j], a[i]) == -1) {
            b[k++] = a[j++];
          } else {
            b[k++] = a[i++];
          }
        }
        while (i < x.end) b[k++] = a[i++];
        while (j < y.end) b[k++] = a[j++];
        std::copy(b.begin() + static_cast<std::ptrdiff_t>(x.begin), b.begin() + static_cast<std::ptrdiff_t>(y.end),
                  a.begin() + static_cast<std::ptrdiff_t>(x.begin));
        next_.push_back({x.block / 2, x.begin, y.end});
        r += 2;
      } else {
        next_.push_back({x.block / 2, x.begin, x.end});
        ++r;
      }
    }
    runs_.swap(next_);
  }
  std::copy(a.begin(), a.end(), out.begin());
}

void CrossingSplitter::MarkDirty(std::int32_t id) {
  Seg& s = seg_[Ix(id)];
  if ((s.state & (kDeleted | kUsed | kDirty)) != 0) return;
  s.state |= kDirty;
  dirty_.push_back(id);
}

bool CrossingSplitter::Straddles(double x) const {
  const auto it =
      std::upper_bound(spread_.begin(), spread_.end(), std::make_pair(x, std::numeric_limits<double>::infinity()));
  return it != spread_.begin() && x <= std::prev(it)->second;
}

// Fragile segments are scanned whole in every pass: members of a spread
// group, and segments whose end lies within one. Those ends are found in
// the grid's columns over the groups (the pieces not yet in the grid are
// the caller's).
void CrossingSplitter::RefreshFragile() {
  spreadChanged_ = false;
  for (const std::int32_t id : fragile_) seg_[Ix(id)].state &= static_cast<std::uint8_t>(~kFragile);
  fragile_.clear();
  spread_.clear();
  std::size_t kept = 0;
  for (const std::int32_t g : spreadGroups_) {
    if (!groups_[Ix(g)].alive) continue;
    spreadGroups_[kept++] = g;
    spread_.emplace_back(groups_[Ix(g)].minX, groups_[Ix(g)].maxX);
  }
  spreadGroups_.resize(kept);
  std::sort(spread_.begin(), spread_.end());
  const auto mark = [this](std::int32_t id) {
    Seg& s = seg_[Ix(id)];
    if ((s.state & (kDeleted | kUsed | kFragile)) != 0) return;
    s.state |= kFragile;
    fragile_.push_back(id);
  };
  for (const std::int32_t g : spreadGroups_) {
    for (const std::int32_t m : Members(groups_[Ix(g)])) mark(m);
  }
  if (spread_.size() <= 64) {
    for (const auto& range : spread_) {
      // Copies: clang 14 does not let a lambda capture structured bindings.
      const double lo = range.first, hi = range.second;
      grid_.Visit(lo, -1e308, hi, 1e308, [&](const SegmentGrid::Entry& e) {
        if (e.x1 >= lo && e.x1 <= hi) mark(e.id);
        return true;
      });
    }
  } else {
    for (std::size_t i = 0; i < seg_.size(); ++i) {
      if (Straddles(seg_[i].x1)) mark(static_cast<std::int32_t>(i));
    }
  }
}

bool CrossingSplitter::Run() {
  const std::size_t budget = CrossingBudget(in_.size());
  bool firstPass = true;
  for (;;) {
    work_.clear();
    if (firstPass) {
      // The list order itself: every segment is scanned.
      for (std::size_t i = 0; i < seg_.size(); ++i) {
        if ((seg_[i].state & (kDeleted | kUsed)) == 0) work_.push_back(PlaceOf(static_cast<std::int32_t>(i)));
      }
      firstPass = false;
    } else {
      for (const std::int32_t id : dirty_) {
        if (Active(id)) work_.push_back(PlaceOf(id));
      }
      for (const std::int32_t id : fragile_) {
        if (Active(id)) work_.push_back(PlaceOf(id));
      }
      for (const News& sq : news_) work_.push_back(sq.s);
      std::sort(work_.begin(), work_.end());
      work_.erase(std::unique(work_.begin(), work_.end(), [](const Place& a, const Place& b) { return a.id == b.id; }),
                  work_.end());
      std::sort(news_.begin(), news_.end());
    }
    dirty_.clear();
    std::int32_t firstCut = -1;
    std::size_t n = 0;
    for (std::size_t k = 0; k < work_.size(); ++k) {
      // After the first pass the segments come in list order, scattered
      // over the storage: their records are fetched a few turns ahead.
      if (k + 8 < work_.size()) Prefetch(work_[k + 8].id);
      const std::int32_t s = work_[k].id;
      const std::size_t begin = n;
      while (n < news_.size() && news_[n].s.id == s) ++n;
      if (!Active(s)) continue;
      const std::int32_t t = (seg_[Ix(s)].state & (kDirty | kFragile)) != 0 ? FullScan(s) : PartialScan(s, begin, n);
      if (t >= 0) {
        if (++crossings_ > budget) return false;
        Cut(s, t);
        if (firstCut < 0) firstCut = s;
      } else {
        seg_[Ix(s)].state &= static_cast<std::uint8_t>(~kDirty);
      }
    }
    news_.clear();
    if (firstCut < 0) return true;
    MarkUsedBefore(firstCut);
    Integrate();
  }
}

std::int32_t CrossingSplitter::FullScan(std::int32_t s) {
  const Seg bs = seg_[Ix(s)];
  const double end = bs.x1;
  TUnSegment scratch;
  const TUnSegment& rs = Rec(s, scratch);
  // Where segments crowd (lines through one point), the scan in list order,
  // which stops at the first crossing, does less.
  if ((bs.state & kCrowded) != 0) return ScanInOrder(s, rs);
  // The crossings of s with the segments whose box meets its reach (those
  // after s that start no further than its end and meet its y range), then
  // the first of them in list order that is live and after s.
  constexpr std::size_t kCrowd = 48;
  const Place ps = PlaceOf(s);
  const double ymin = bs.ymin(), ymax = bs.ymax();
  const std::uint32_t stamp = NextStamp();
  std::size_t near = 0;
  cand_.clear();
  hits_.clear();
  const bool sparse = grid_.Visit(ps.x, ymin, end, ymax, [&](const SegmentGrid::Entry& e) {
    if (e.x0 > end || e.x0 < ps.x || e.Ymax() < ymin || e.Ymin() > ymax || e.id == s) return true;
    TUnPoint3D x;
    if (Crosses(rs, e.x0, e.y0, e.x1, e.y1, x)) {
      Seg& bt = seg_[Ix(e.id)];
      if ((bt.state & (kDeleted | kUsed)) == 0 && bt.stamp != stamp) {
        bt.stamp = stamp;
        const Place pt{PlaceX(bt), bt.rank, e.id};
        if (ps < pt) {
          cand_.push_back(pt);
          hits_.push_back(x);
        }
      }
    }
    return ++near <= kCrowd;
  });
  if (!sparse) {
    seg_[Ix(s)].state |= kCrowded;
    return ScanInOrder(s, rs);
  }
  if (cand_.empty()) return -1;
  std::size_t first = 0;
  for (std::size_t k = 1; k < cand_.size(); ++k) {
    if (cand_[k] < cand_[first]) first = k;
  }
  // The plain scan stops at the first live segment after s that starts
  // beyond s's end: only within a spread group can that come before one
  // that starts no further.
  const std::int32_t t = cand_[first].id;
  const Seg& st = seg_[Ix(t)];
  if (bs.group >= 0 && !groups_[Ix(bs.group)].flat) {
    const std::int32_t stop = FirstBeyond(bs.group, bs.rank + 1, end);
    if (st.group == bs.group ? stop < st.rank : Ix(stop) < groups_[Ix(bs.group)].count) return -1;
  }
  if (st.group >= 0 && st.group != bs.group && !groups_[Ix(st.group)].flat && groups_[Ix(st.group)].maxX > end &&
      FirstBeyond(st.group, 0, end) < st.rank) {
    return -1;
  }
  hit_ = hits_[first];
  return t;
}

// The plain scan itself: the list in order from s, through whole groups
// in their order, passing over what is no longer live, up to the first
// live segment that starts beyond s's end.
std::int32_t CrossingSplitter::ScanInOrder(std::int32_t s, const TUnSegment& rs) {
  const Seg& bs = seg_[Ix(s)];
  const double end = bs.x1;
  // Whether the scan goes on past t; `hit` when t crosses s.
  bool hit = false;
  const auto visit = [&](std::int32_t t) {
    const Seg& st = seg_[Ix(t)];
    if ((st.state & (kDeleted | kUsed)) != 0) return true;
    if (st.x0 > end) return false;
    if (st.ymax() < bs.ymin() || st.ymin() > bs.ymax()) return true;
    hit = Crosses(rs, st, hit_);
    return !hit;
  };
  std::size_t k;
  if (bs.group >= 0) {
    const Group& g = groups_[Ix(bs.group)];
    const auto m = Members(g);
    for (std::size_t r = Ix(bs.rank) + 1; r < m.size(); ++r) {
      if (!visit(m[r])) return hit ? m[r] : -1;
    }
    k = LowerBound(byX_, g.minX) + g.count;
  } else {
    k = static_cast<std::size_t>(std::lower_bound(byX_.begin(), byX_.end(), Key{bs.x0, s}) - byX_.begin()) + 1;
  }
  while (k < byX_.size()) {
    const std::int32_t t = byX_[k].id;
    const std::int32_t gt = seg_[Ix(t)].group;
    if (gt < 0) {
      if (!visit(t)) return hit ? t : -1;
      ++k;
      continue;
    }
    for (const std::int32_t m : Members(groups_[Ix(gt)])) {
      if (!visit(m)) return hit ? m : -1;
    }
    k += groups_[Ix(gt)].count;
  }
  return -1;
}

// The first member of a spread group, in list order and from rank
// `from` on, that is live and starts beyond `end`; the group's size when
// none is.
std::int32_t CrossingSplitter::FirstBeyond(std::int32_t g, std::int32_t from, double end) const {
  const auto m = Members(groups_[Ix(g)]);
  for (std::size_t r = Ix(from); r < m.size(); ++r) {
    if (Active(m[r]) && seg_[Ix(m[r])].x0 > end) return static_cast<std::int32_t>(r);
  }
  return static_cast<std::int32_t>(m.size());
}

// s crossed nothing it had met: only the pieces new to it can cross it.
std::int32_t CrossingSplitter::PartialScan(std::int32_t s, std::size_t begin, std::size_t end) {
  TUnSegment scratchS, scratchQ;
  const TUnSegment& rs = Rec(s, scratchS);
  for (std::size_t k = begin; k < end; ++k) {
    const std::int32_t q = news_[k].q.id;
    if (Active(q) && SplitCrossing(rs, Rec(q, scratchQ), hit_)) return q;
  }
  return -1;
}

void CrossingSplitter::Cut(std::int32_t s, std::int32_t t) {
  const TUnPoint3D p = hit_;
  cut_.clear();
  TUnSegment scratchS, scratchT;
  AddCrossingPieces(cut_, Rec(s, scratchS), Rec(t, scratchT), p);
  for (const TUnSegment& q : cut_) {
    dirty_.push_back(static_cast<std::int32_t>(seg_.size()));
    seg_.push_back(MakeSeg(q, kDirty));
    pieces_.push_back({q.p1, q.p2, q.IsContourSeg});
  }
  seg_[Ix(s)].state |= kDeleted;
  seg_[Ix(t)].state |= kDeleted;
  gone_ += 2;
  points_.AddPoint(p);
}

// The pass marks Used every live segment it went through before its first
// crossing.
void CrossingSplitter::MarkUsedBefore(std::int32_t first) {
  const Place pf = PlaceOf(first);
  const std::size_t start = LowerBound(byX_, pf.x);
  for (; frontier_ < start; ++frontier_) {
    Seg& s = seg_[Ix(byX_[frontier_].id)];
    if ((s.state & (kDeleted | kUsed)) == 0) {
      s.state |= kUsed;
      ++gone_;
    }
  }
  std::size_t kept = 0;
  for (const std::int32_t id : early_) {
    if (Active(id) && PlaceOf(id) < pf) seg_[Ix(id)].state |= kUsed;
    if (Active(id)) early_[kept++] = id;
  }
  early_.resize(kept);
  const Seg& sf = seg_[Ix(first)];
  if (sf.group >= 0) {
    const auto m = Members(groups_[Ix(sf.group)]);
    for (std::size_t r = 0; r < Ix(sf.rank); ++r) {
      if (Active(m[r])) seg_[Ix(m[r])].state |= kUsed;
    }
  }
}

// The pieces of a pass join the list: they go to its end and the whole
// list is sorted again, which changes the order only within the groups
// that the pieces join and those that do not keep their order by
// themselves.
void CrossingSplitter::Integrate() {
  const std::size_t nOld = byX_.size();
  const std::size_t total = seg_.size();
  const std::size_t np = total - nOld;
  std::vector<Key>& fresh = fresh_;
  std::vector<Key>& merged = merged_;
  std::vector<std::size_t>& piecePos = piecePos_;
  fresh.resize(np);
  for (std::size_t k = 0; k < np; ++k) fresh[k] = {seg_[nOld + k].x0, static_cast<std::int32_t>(nOld + k)};
  std::sort(fresh.begin(), fresh.end());
  merged.resize(total);
  piecePos.resize(np);
  // Each piece goes before the first old key above it: a merge when the
  // pieces are many, else copies of the stretches between them.
  if (np * 16 < nOld) {
    std::size_t from = 0, k = 0;
    for (std::size_t j = 0; j < np; ++j) {
      const auto at = static_cast<std::size_t>(
          std::lower_bound(byX_.begin() + static_cast<std::ptrdiff_t>(from), byX_.end(), fresh[j]) - byX_.begin());
      k = static_cast<std::size_t>(std::copy(byX_.begin() + static_cast<std::ptrdiff_t>(from),
                                             byX_.begin() + static_cast<std::ptrdiff_t>(at),
                                             merged.begin() + static_cast<std::ptrdiff_t>(k)) -
                                   merged.begin());
      piecePos[j] = k;
      merged[k++] = fresh[j];
      from = at;
    }
    std::copy(byX_.begin() + static_cast<std::ptrdiff_t>(from), byX_.end(), merged.begin() + static_cast<std::ptrdiff_t>(k));
  } else {
    for (std::size_t i = 0, j = 0, k = 0; k < total; ++k) {
      if (j < np && (i == nOld || fresh[j] < byX_[i])) {
        piecePos[j] = k;
        merged[k] = fresh[j++];
      } else {
        merged[k] = byX_[i++];
      }
    }
  }
  // The frontier moves with the old key it stood at, or stays past the
  // last one.
  std::size_t before = 0;
  for (std::size_t j = 0; j < np; ++j) {
    const std::size_t oldBefore = piecePos[j] - j;
    if (frontier_ < nOld ? oldBefore <= frontier_ : oldBefore < nOld) ++before;
  }
  frontier_ = std::min(frontier_, nOld) + before;
  for (std::size_t j = 0; j < np; ++j) {
    if (piecePos[j] < frontier_) early_.push_back(fresh[j].id);
  }

  const std::size_t groupsBefore = groups_.size();
  for (std::size_t j = 0, covered = 0; j < np; ++j) {
    const std::size_t k = piecePos[j];
    if (k < covered) continue;
    std::size_t a = k, b = k;
    while (a > 0 && EqualTol(merged[a - 1].x, merged[a].x, 1e-6)) --a;
    while (b + 1 < total && EqualTol(merged[b].x, merged[b + 1].x, 1e-6)) ++b;
    covered = b + 1;
    // No piece before this one lies in [a, b]: it would have covered it.
    if (b > a) Regroup(merged, a, b, nOld, j);
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < unsteady_.size(); ++k) {
    const std::int32_t g = unsteady_[k];
    if (!groups_[Ix(g)].alive) continue;
    if (Ix(g) < groupsBefore) Resort(g, merged, piecePos);
    if (!groups_[Ix(g)].steady) unsteady_[kept++] = g;
  }
  unsteady_.resize(kept);
  byX_.swap(merged);

  if (spreadChanged_) RefreshFragile();
  for (std::size_t i = nOld; i < total; ++i) {
    Seg& q = seg_[i];
    if ((q.state & kFragile) == 0 && Straddles(q.x1)) {
      q.state |= kFragile;
      fragile_.push_back(static_cast<std::int32_t>(i));
    }
  }

  // Which live segments each piece is new to: those before it whose box
  // holds its start in x and meets its y range.
  // Laid out again once a quarter of it is new or gone, and the pass to
  // come has enough to do for a layout of the whole to pay: the last passes
  // of a large line work cut a few dozen pieces each, and laying out every
  // segment again for them cost more than all their scans (the passing
  // over of what is gone stays bounded: the added ones never outgrow the
  // layout).
  const std::size_t changed = grid_.Added() + np + gone_;
  const bool worthIt = 16 * np >= gridLive_ || grid_.Added() + np > gridLive_;
  if (changed > gridLive_ / 4 && worthIt) {
    GridBuild();
  } else {
    for (std::size_t i = nOld; i < total; ++i) grid_.Add(GridEntry(static_cast<std::int32_t>(i)));
  }
  for (std::size_t i = nOld; i < total; ++i) {
    const auto q = static_cast<std::int32_t>(i);
    const Seg bq = seg_[i];
    const Place pq = PlaceOf(q);
    const std::uint32_t stamp = NextStamp();
    // A segment before q in the list starts no later than q, unless it is
    // in q's group: then it was marked dirty above.
    const double ymin = bq.ymin(), ymax = bq.ymax();
    grid_.Visit(bq.x0, ymin, bq.x0, ymax, [&](const SegmentGrid::Entry& e) {
      if (e.x0 > bq.x0 || bq.x0 > e.x1 || e.Ymax() < ymin || e.Ymin() > ymax) return true;
      Seg& b = seg_[Ix(e.id)];
      if ((b.state & (kDeleted | kUsed | kDirty | kFragile)) != 0 || b.stamp == stamp) return true;
      b.stamp = stamp;
      const Place ps{PlaceX(b), b.rank, e.id};
      if (ps < pq) news_.push_back({ps, pq});
      return true;
    });
  }
}

// A group that pieces join: its members, old and new, at their places in
// the list being sorted (the old list, then the pieces in the order they
// were cut), merged as the sort merges them.
void CrossingSplitter::Regroup(const std::vector<Key>& merged, std::size_t a, std::size_t b, std::size_t nOld,
                               std::size_t pieces) {
  placed_.clear();
  std::pair<std::int32_t, std::int64_t> lastGroup{-1, 0};  // an old group and its first place
  for (std::size_t k = a; k <= b; ++k) {
    const std::int32_t id = merged[k].id;
    if (Ix(id) >= nOld) {
      placed_.emplace_back(id, id);
      ++pieces;
      continue;
    }
    const auto place = static_cast<std::int64_t>(k - pieces);
    const Seg& s = seg_[Ix(id)];
    if (s.group < 0) {
      placed_.emplace_back(place, id);
      continue;
    }
    // An old group's members all lie in this stretch, first the one at
    // the group's first place.
    if (s.group != lastGroup.first) {
      lastGroup = {s.group, place};
      Group& g = groups_[Ix(s.group)];
      if (!g.flat) spreadChanged_ = true;
      g.alive = false;
    }
    placed_.emplace_back(lastGroup.second + s.rank, id);
  }
  ReplaySort(placed_, order_);
  const std::int32_t g = NewGroup(order_, merged[a].x, merged[b].x);
  for (const std::int32_t m : Members(groups_[Ix(g)])) MarkDirty(m);
}

// A group no piece joined, sorted again in place.
void CrossingSplitter::Resort(std::int32_t g, const std::vector<Key>& merged, const std::vector<std::size_t>& piecePos) {
  const std::size_t at = LowerBound(merged, groups_[Ix(g)].minX);
  const auto first = static_cast<std::int64_t>(
      at - static_cast<std::size_t>(std::lower_bound(piecePos.begin(), piecePos.end(), at) - piecePos.begin()));
  placed_.clear();
  const auto members = Members(groups_[Ix(g)]);
  for (std::size_t r = 0; r < members.size(); ++r) placed_.emplace_back(first + static_cast<std::int64_t>(r), members[r]);
  ReplaySort(placed_, order_);
  if (!std::equal(order_.begin(), order_.end(), members.begin())) {
    std::copy(order_.begin(), order_.end(), members.begin());
    for (std::size_t r = 0; r < members.size(); ++r) {
      seg_[Ix(members[r])].rank = static_cast<std::int32_t>(r);
      MarkDirty(members[r]);
    }
  }
  groups_[Ix(g)].steady = Steady(members);
}

TSegmentList CrossingSplitter::Result(geometry::SegmentComparison ordering) const {
  // The kept segments in list order first, then their records: the list
  // order jumps between the pieces of different passes, so the records are
  // fetched a little ahead of their turn.
  std::vector<std::int32_t> order;
  order.reserve(seg_.size());
  constexpr std::size_t kAhead = 16;
  std::int32_t last = -1;
  for (std::size_t k = 0; k < byX_.size(); ++k) {
    if (k + kAhead < byX_.size()) __builtin_prefetch(&seg_[Ix(byX_[k + kAhead].id)]);
    const std::int32_t id = byX_[k].id;
    const std::int32_t g = seg_[Ix(id)].group;
    if (g < 0) {
      if ((seg_[Ix(id)].state & kDeleted) == 0) order.push_back(id);
    } else if (g != last) {
      last = g;
      for (const std::int32_t m : Members(groups_[Ix(g)])) {
        if ((seg_[Ix(m)].state & kDeleted) == 0) order.push_back(m);
      }
    }
  }
  TSegmentList result(ordering);
  result.Reserve(order.size());
  // The last pass found no crossing, so it marked Used every segment left.
  TUnSegment scratch;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k + kAhead < order.size()) Prefetch(order[k + kAhead]);
    result.Add(Rec(order[k], scratch));
    result[result.Count() - 1].Used = true;
  }
  return result;
}

TSegmentList PlainPasses(std::vector<TUnSegment> S, TPointList& points, geometry::SegmentComparison ordering,
                         bool* ended) {
  const std::size_t budget = CrossingBudget(S.size());
  std::size_t crossings = 0;
  if (ended) *ended = true;
  for (;;) {
    const std::size_t n = S.size();
    bool found = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (S[i].Used || S[i].Deleted) continue;
      for (std::size_t j = i + 1; j < n; ++j) {
        if (S[j].Used || S[j].Deleted) continue;
        if (S[j].pOrg.x > S[i].pFin.x) break;
        if (!YRangesOverlap(S[i], S[j])) continue;
        TUnPoint3D p;
        if (SplitCrossing(S[i], S[j], p)) {
          const TUnSegment s = S[i], t = S[j];
          AddCrossingPieces(S, s, t, p);
          S[i].Deleted = true;
          S[j].Deleted = true;
          points.AddPoint(p);
          found = true;
          ++crossings;
          break;
        }
      }
      if (!found) S[i].Used = true;
    }
    if (!found) break;
    if (crossings > budget) {
      if (ended) *ended = false;
      break;
    }
    StableSortSegments(S);
  }
  TSegmentList result(ordering);
  for (const TUnSegment& s : S) {
    if (!s.Deleted) result.Add(s);
  }
  return result;
}

}  // namespace vx::tin::linework
