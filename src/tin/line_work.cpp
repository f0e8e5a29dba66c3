#include "tin/line_work.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "tin/crossing_splitter.h"
#include "tin/segment_grid.h"

namespace vx::tin {

using geometry::EqualTol;
using geometry::SameXY;

namespace {

using linework::CellLists;
using linework::FirstAboveTree;
using linework::kNoValue;
using linework::OnSegmentMargin;
using linework::Rect;
using linework::YRangesOverlap;

// Merges two runs sorted by CompareSegments; on ties the first run's
// segment goes first.
void MergeRuns(const TUnSegment* a, std::size_t na, const TUnSegment* b, std::size_t nb, TUnSegment* out) {
  std::size_t i = 0, j = 0, k = 0;
  while (i < na && j < nb) {
    if (geometry::CompareSegments(b[j], a[i]) == -1) {
      out[k++] = b[j++];
    } else {
      out[k++] = a[i++];
    }
  }
  while (i < na) out[k++] = a[i++];
  while (j < nb) out[k++] = b[j++];
}

// The plain scans that drop a segment lying along another one of the same
// slope (`s` against the segments from `from` on) reach, in list order, the
// segments not yet dropped up to the first one that starts beyond s's end;
// among those, only a segment whose start lies on s (so in s's box,
// widened by the tolerance of IsBetween) and whose slope is s's can go.
// Such candidates come from a grid of the starts; the place where the scan
// would stop comes from the tree.
class OverlapScan {
 public:
  explicit OverlapScan(std::span<TUnSegment> segs)
      : segs_(segs),
        starts_(Starts(segs)),
        grid_(
            segs.size(), [&](std::size_t i) { return Rect{starts_.x[i], starts_.y[i], starts_.x[i], starts_.y[i]}; },
            [&](std::size_t i) { return starts_.x[i] != kNoValue; }),
        stops_(starts_.x) {}

  // Marks Deleted the segments from `from` on that the plain scan of s drops.
  void Drop(const TUnSegment& s, std::size_t from) {
    const double m = OnSegmentMargin(s);
    const Rect box{std::min(s.pOrg.x, s.pFin.x) - m, s.Ymin - m, std::max(s.pOrg.x, s.pFin.x) + m, s.Ymax + m};
    found_.clear();
    grid_.Visit(box, [&](std::size_t j) {
      if (j >= from && starts_.pente[j] == s.Pente && !segs_[j].Deleted) found_.push_back(j);
    });
    if (found_.empty()) return;
    const std::size_t stop = stops_.Find(from, s.pFin.x);
    for (const std::size_t j : found_) {
      TUnSegment& t = segs_[j];
      if (j < stop && YRangesOverlap(s, t) && geometry::SegOverlap(s, t)) {
        t.Deleted = true;
        stops_.Remove(j);
      }
    }
  }

 private:
  struct StartData {
    std::vector<double> x;  // none for a segment already deleted
    std::vector<double> y, pente;
  };
  static StartData Starts(std::span<const TUnSegment> segs) {
    StartData d;
    d.x.resize(segs.size());
    d.y.resize(segs.size());
    d.pente.resize(segs.size());
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const TUnSegment& s = segs[i];
      d.x[i] = s.Deleted ? kNoValue : s.pOrg.x;
      d.y[i] = s.pOrg.y;
      d.pente[i] = s.Pente;
    }
    return d;
  }

  std::span<TUnSegment> segs_;
  StartData starts_;
  CellLists grid_;
  FirstAboveTree stops_;
  std::vector<std::size_t> found_;
};

// Drops the segments marked Deleted, keeping the others in order.
void KeepUndeleted(TSegmentList& list) {
  auto items = list.Items();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].Deleted) continue;
    if (kept != i) items[kept] = items[i];
    ++kept;
  }
  while (static_cast<std::size_t>(list.Count()) > kept) list.Delete(list.Count() - 1);
}

// Crossing-number point-in-polygon with the edges bucketed by y, so that a
// point meets only the edges whose y range can hold it. Each edge's test is
// the one of PointInPolygon, written the same way, so the answer is the
// same bit for bit.
class PolygonBands {
 public:
  explicit PolygonBands(std::span<const TUnPoint3D> poly) {
    const std::size_t k = poly.size();
    for (std::size_t i = 1; i <= k; ++i) {
      const TUnPoint3D& prev = poly[i - 1];
      const TUnPoint3D& cur = poly[i % k];
      if (prev.y == cur.y) continue;  // never counts
      edges_.push_back({prev.x, prev.y, cur.x, cur.y});
    }
    if (edges_.empty()) return;
    double lo = 1e308, hi = -1e308;
    for (const Edge& e : edges_) {
      lo = std::min({lo, e.py, e.cy});
      hi = std::max({hi, e.py, e.cy});
    }
    y0_ = lo;
    std::size_t nb = std::min<std::size_t>(edges_.size(), 4096);
    for (;;) {
      bands_ = nb;
      h_ = (hi - lo) / static_cast<double>(nb);
      if (!(h_ > 0)) {
        bands_ = 1;
        h_ = 1;
      }
      std::size_t total = 0;
      for (const Edge& e : edges_) total += Band(std::max(e.py, e.cy)) - Band(std::min(e.py, e.cy)) + 1;
      if (total <= 16 * edges_.size() + 1024 || bands_ == 1) break;
      nb = std::max<std::size_t>(1, nb / 2);
    }
    start_.assign(bands_ + 1, 0);
    for (const Edge& e : edges_) {
      for (std::size_t b = Band(std::min(e.py, e.cy)); b <= Band(std::max(e.py, e.cy)); ++b) ++start_[b + 1];
    }
    for (std::size_t b = 0; b < bands_; ++b) start_[b + 1] += start_[b];
    entries_.resize(start_[bands_]);
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      const Edge& e = edges_[i];
      for (std::size_t b = Band(std::min(e.py, e.cy)); b <= Band(std::max(e.py, e.cy)); ++b) {
        entries_[fill[b]++] = static_cast<std::int32_t>(i);
      }
    }
  }

  bool Contains(double x, double y) const {
    if (edges_.empty()) return false;
    const std::size_t b = Band(y);
    std::size_t n = 0;
    for (std::size_t k = start_[b]; k < start_[b + 1]; ++k) {
      const Edge& e = edges_[static_cast<std::size_t>(entries_[k])];
      if (y > std::min(e.py, e.cy) && y <= std::max(e.py, e.cy) && x <= std::max(e.px, e.cx) && e.py != e.cy) {
        if (e.px == e.cx || x <= (y - e.py) * (e.cx - e.px) / (e.cy - e.py) + e.px) ++n;
      }
    }
    return n % 2 == 1;
  }

 private:
  struct Edge {
    double px, py, cx, cy;
  };
  std::size_t Band(double y) const {
    const double f = std::floor((y - y0_) / h_);
    if (!(f > 0)) return 0;
    if (f >= static_cast<double>(bands_ - 1)) return bands_ - 1;
    return static_cast<std::size_t>(f);
  }

  std::vector<Edge> edges_;
  std::vector<std::size_t> start_;
  std::vector<std::int32_t> entries_;
  std::size_t bands_ = 1;
  double y0_ = 0, h_ = 1;
};

// A piece of break line that leaves the outline and comes back in has both
// ends on the outline, where the crossing-number test may answer either
// way; kept, it would close a pocket outside the outline that nothing
// removes. Pieces no longer cross the outline once split, so their middle
// tells which side they are on.
bool KeepForOutline(const TUnSegment& s, const geometry::TUneBBox& box, const auto& inside) {
  if (!geometry::InBBox(box, s.pOrg) && !geometry::InBBox(box, s.pFin)) return false;
  if (s.IsContourSeg) return true;
  if (!inside(s.p1) && !inside(s.p2)) return false;
  return inside(geometry::MidPoint(s.pOrg, s.pFin));
}

}  // namespace

void AddLineSegments(const TPointList& vertices, bool isContour, TSegmentList& into) {
  for (std::int32_t i = 0; i + 1 < vertices.Count(); ++i) {
    TUnSegment s;
    s.p1 = vertices[i];
    s.p2 = vertices[i + 1];
    s.IsContourSeg = isContour;
    geometry::InitSegment(s);
    into.Add(s);
  }
}

bool PointInsideSegment(const TUnPoint3D& p, const TUnSegment& s) {
  if (p.y < s.Ymin || p.y > s.Ymax) return false;
  if (SameXY(p, s.p1, 1e-6) || SameXY(p, s.p2, 1e-6)) return false;
  const TUnPoint3D& o = s.pOrg;
  const TUnPoint3D& f = s.pFin;
  if (std::abs((p.x - o.x) * (f.y - o.y) - (f.x - o.x) * (p.y - o.y)) > 1e-6) return false;
  const bool betweenX = p.x > o.x && p.x < f.x;
  const bool betweenY = p.y > s.Ymin && p.y < s.Ymax;
  return betweenX || betweenY;
}

bool ContourSeCroise(const TSegmentList& segContour) {
  const auto segs = segContour.Items();
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const TUnSegment& s = segs[i];
    for (std::size_t j = i + 1; j < segs.size(); ++j) {
      const TUnSegment& t = segs[j];
      if (t.pOrg.x > s.pFin.x) break;
      TUnPoint3D x;
      if (geometry::SegOverlap(s, t) || geometry::SegIntersect(s, t, x)) return true;
    }
  }
  return false;
}

void SuppDoublonsRuptures(TSegmentList& ruptures) {
  auto segs = ruptures.Items();
  OverlapScan scan(segs);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (!segs[i].Deleted) scan.Drop(segs[i], i + 1);
  }
  KeepUndeleted(ruptures);
}

void SuppRupturesSurContour(TSegmentList& ruptures, const TSegmentList& segContour) {
  OverlapScan scan(ruptures.Items());
  for (const TUnSegment& o : segContour.Items()) scan.Drop(o, 0);
  KeepUndeleted(ruptures);
}

void StableSortSegments(std::vector<TUnSegment>& segs) {
  const std::size_t n = segs.size();
  if (n < 2) return;
  std::vector<TUnSegment> buffer(n);
  TUnSegment* from = segs.data();
  TUnSegment* to = buffer.data();
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      MergeRuns(from + lo, mid - lo, from + mid, hi - mid, to + lo);
    }
    std::swap(from, to);
  }
  if (from != segs.data()) std::copy(from, from + n, segs.data());
}

TSegmentList DecoupeSegments(TSegmentList& ruptures, const TSegmentList* segContour, TPointList& points,
                             bool* ended) {
  if (segContour) {
    ruptures.Reserve(static_cast<std::size_t>(ruptures.Count()) + static_cast<std::size_t>(segContour->Count()));
    for (const TUnSegment& s : segContour->Items()) ruptures.Add(s);
  }
  ruptures.SortByXY();
  linework::CrossingSplitter splitter(ruptures.Items(), points);
  if (!splitter.Prepare()) {
    return linework::PlainPasses({ruptures.Items().begin(), ruptures.Items().end()}, points, ruptures.Ordering(),
                                 ended);
  }
  const bool done = splitter.Run();
  if (ended) *ended = done;
  return splitter.Result(ruptures.Ordering());
}

void FiltreSegmentsContour(TSegmentList& segs, const TUnePolyligne& contour) {
  const auto poly = contour.Points.Points();
  const geometry::TUneBBox box = geometry::BBoxOfPoints(poly);
  const PolygonBands bands(poly);
  const auto inside = [&bands](const TUnPoint3D& p) { return bands.Contains(p.x, p.y); };
  auto items = segs.Items();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!KeepForOutline(items[i], box, inside)) continue;
    if (kept != i) items[kept] = items[i];
    ++kept;
  }
  while (static_cast<std::size_t>(segs.Count()) > kept) segs.Delete(segs.Count() - 1);
}

void SuppPointsSurSegments(TPointList& points, const TSegmentList& segs) {
  const auto list = segs.Items();
  // The scan from the first segment tests, for a point P, the segments
  // before the first one that starts right of P whose x range holds P: the
  // others it passes over or never reaches. Those are found through a grid
  // of the segments' boxes (P then lies in their box); a segment comes
  // before that first start when the running maximum of the starts up to
  // it has not passed P.
  struct Reach {
    double startMax, x0, x1, ymin, ymax;
  };
  std::vector<Reach> reach(list.size());
  double startMax = -1e308;
  Rect all{1e308, 1e308, -1e308, -1e308};
  for (std::size_t k = 0; k < list.size(); ++k) {
    const TUnSegment& s = list[k];
    startMax = std::max(startMax, s.pOrg.x);
    reach[k] = {startMax, s.pOrg.x, s.pFin.x, s.Ymin, s.Ymax};
    all = {std::min(all.x0, s.pOrg.x), std::min(all.y0, s.Ymin), std::max(all.x1, s.pFin.x), std::max(all.y1, s.Ymax)};
  }
  const auto nearSegments = [&all](const TUnPoint3D& p) {
    return p.x >= all.x0 && p.x <= all.x1 && p.y >= all.y0 && p.y <= all.y1;
  };
  const CellLists cells(
      list.size(), [&](std::size_t k) { return Rect{reach[k].x0, reach[k].ymin, reach[k].x1, reach[k].ymax}; },
      [](std::size_t) { return true; });

  // Points are taken cell by cell, so that each cell's segments are read
  // once for all its points; the points keep their order.
  auto pts = points.Points();
  std::vector<std::uint8_t> inside(pts.size(), 0);
  if (!cells.Empty()) {
    std::vector<std::uint32_t> start(cells.CellCount() + 1, 0), cellOf(pts.size());
    constexpr std::uint32_t kNoCell = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < pts.size(); ++i) {
      std::size_t c = nearSegments(pts[i]) ? cells.CellOf(pts[i].x, pts[i].y) : kNoCell;
      if (c != kNoCell && cells.Entries(c).empty()) c = kNoCell;
      cellOf[i] = static_cast<std::uint32_t>(c);
      if (c != kNoCell) ++start[c + 1];
    }
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    std::vector<std::uint32_t> order(start.back());
    {
      std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
      for (std::size_t i = 0; i < pts.size(); ++i) {
        if (cellOf[i] != kNoCell) order[fill[cellOf[i]]++] = static_cast<std::uint32_t>(i);
      }
    }
    for (std::size_t c = 0; c + 1 < start.size(); ++c) {
      const auto entries = cells.Entries(c);
      for (std::uint32_t o = start[c]; o < start[c + 1]; ++o) {
        // The points of a cell lie anywhere in the list: fetched ahead.
        if (o + 8 < order.size()) __builtin_prefetch(&pts[order[o + 8]]);
        const std::uint32_t i = order[o];
        const TUnPoint3D& p = pts[i];
        for (const std::uint32_t k : entries) {
          const Reach& r = reach[k];
          if (r.startMax <= p.x && r.x1 >= p.x && p.y >= r.ymin && p.y <= r.ymax && PointInsideSegment(p, list[k])) {
            inside[i] = 1;
            break;
          }
        }
      }
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (!inside[i]) pts[kept++] = pts[i];
  }
  // A new list, as the kept points appended one by one would make it.
  TPointList result;
  result.SetCapacity(geometry::CapacityAfterAdds(static_cast<std::int32_t>(kept)));
  result.AddPoints(std::span<const TUnPoint3D>(pts.data(), kept));
  points = std::move(result);
}

void AjouteCadre(TPointList& points) {
  points.FindMinMax();
  const double xmin = points.Xmin, ymin = points.Ymin, xmax = points.Xmax, ymax = points.Ymax;
  points.AddPoint(TUnPoint3D{xmin - 1, ymin - 1, 0, 0, 0});
  points.AddPoint(TUnPoint3D{xmin - 1, ymax + 1, 0, 0, 0});
  points.AddPoint(TUnPoint3D{xmax + 1, ymax + 1, 0, 0, 0});
  points.AddPoint(TUnPoint3D{xmax + 1, ymin - 1, 0, 0, 0});
}

bool PointsAlignes(const TPointList& points) {
  if (points.Count() < 2) return true;
  const TUnPoint3D f = points.FistPoint();
  const TUnPoint3D l = points.LastPoint();
  for (std::int32_t i = 1; i + 1 < points.Count(); ++i) {
    const TUnPoint3D& q = points[i];
    if (std::abs((f.x - q.x) * (l.y - q.y) - (f.y - q.y) * (l.x - q.x)) > 1e-8) return false;
  }
  return true;
}

std::int32_t ChercheIndexPoint(const TPointList& points, const TUnPoint3D& q) {
  std::int32_t lo = 0, hi = points.Count() - 1;
  while (hi >= lo) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const TUnPoint3D& p = points[mid];
    if (SameXY(p, q, 1e-6)) return mid;
    if (p.x > q.x || (EqualTol(p.x, q.x, 1e-6) && p.y > q.y)) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  for (std::int32_t i = 0; i < points.Count(); ++i) {
    const TUnPoint3D& p = points[i];
    if (p.x < q.x - 0.01) continue;
    if (p.x > q.x + 0.01) break;
    if (SameXY(p, q, 1e-6)) return i;
  }
  return -1;
}

bool IndexeSegments(const TPointList& points, const TSegmentList& segs, std::vector<std::int32_t>& pairs) {
  pairs.clear();
  pairs.reserve(2 * static_cast<std::size_t>(segs.Count()));
  for (const TUnSegment& s : segs.Items()) {
    const std::int32_t a = ChercheIndexPoint(points, s.p1);
    const std::int32_t b = ChercheIndexPoint(points, s.p2);
    if (a < 0 || b < 0) return false;
    pairs.push_back(std::min(a, b));
    pairs.push_back(std::max(a, b));
  }
  return true;
}

}  // namespace vx::tin
