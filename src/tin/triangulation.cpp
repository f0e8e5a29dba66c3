#include "tin/triangulation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/variant/variant.h"
#include "tin/rapport.h"
#include "ui/progress_bar.h"

namespace vx::tin {

using geometry::EqualTol;
using geometry::SameXY;
using geometry::SameXYZ;

namespace {

constexpr const char* kSection = "triangulation";

struct UnitState {
  std::unique_ptr<TTriangulation> run;
  TriangulationObserver observer;
};

UnitState& State() {
  static UnitState state;
  return state;
}

void Report(const char* stage, const TTriangulation& run) {
  if (State().observer) State().observer(stage, run);
}

TTriangulation& RequireRun(int code) {
  if (!State().run) {
    throw EngineError("Step " + std::to_string(code) +
                      " of the triangulation needs a run opened by step 111 first");
  }
  return *State().run;
}

const platform::SafeArray& RequireArray(const platform::Variant& v, const char* what, int code) {
  const platform::SafeArray* a = v.Array();
  if (!a || a->Count() == 0) {
    throw EngineError("Step " + std::to_string(code) + " of the triangulation needs " + what +
                      (a ? ", but the array is empty" : ", but it is not an array"));
  }
  return *a;
}

// AXData[0] = -1 marks a closed polyline.
bool ClosedFlag(int code) {
  const platform::SafeArray& a =
      RequireArray(host::Session().AXData, "the closed flag in AXData[0]", code);
  return a.GetDouble(0) == -1.0;
}

// Runs a step; a failure releases the run before it goes on to the host, so
// that a half-fed run is never completed by later steps.
template <class F>
void GuardedStep(F body) {
  try {
    body();
  } catch (...) {
    LibereTriangulation();
    throw;
  }
}

// The vertices of one line from AXPoints, closed when asked and not closed
// already.
TPointList ReadLine(int code) {
  TPointList vertices;
  vertices.LoadFromVar(host::Session().AXPoints, "AXPoints");
  const bool closed = ClosedFlag(code);
  if (closed && vertices.Count() > 0 && !SameXYZ(vertices.FistPoint(), vertices.LastPoint(), 1e-6)) {
    vertices.AddPoint(vertices.FistPoint());
  }
  return vertices;
}

bool YRangesOverlap(const TUnSegment& a, const TUnSegment& b) { return !(b.Ymax < a.Ymin || b.Ymin > a.Ymax); }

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

// How far left of an outline segment a point can lie and still count as on
// it for IsBetween: the ellipse around the segment where the two distances
// add up to its length plus the tolerance (and the rounding of the sums).
double OnSegmentMargin(const TUnSegment& o) {
  const double length = geometry::Distance2D(o.pOrg, o.pFin);
  const double scale = length + std::abs(o.pOrg.x) + std::abs(o.pOrg.y) + std::abs(o.pFin.x) + std::abs(o.pFin.y);
  const double eps = 2e-9 + 1e-14 * scale;
  return std::sqrt(eps * (2.0 * length + eps)) + 2.0 * eps;
}

// Running maximum of a coordinate of a segment list: every segment before
// the first index where it reaches v lies wholly below v.
template <class Field>
std::vector<double> PrefixMax(std::span<const TUnSegment> segs, Field field) {
  std::vector<double> m(segs.size());
  double best = -1e308;
  for (std::size_t k = 0; k < segs.size(); ++k) {
    best = std::max(best, field(segs[k]));
    m[k] = best;
  }
  return m;
}

std::size_t FirstReaching(const std::vector<double>& prefixMax, double v) {
  return static_cast<std::size_t>(std::lower_bound(prefixMax.begin(), prefixMax.end(), v) - prefixMax.begin());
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

// --- Line work --------------------------------------------------------------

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
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const TUnSegment& s = segs[i];
    if (s.Deleted) continue;
    for (std::size_t j = i + 1; j < segs.size(); ++j) {
      TUnSegment& t = segs[j];
      if (t.Deleted) continue;
      if (t.pOrg.x > s.pFin.x) break;
      if (!YRangesOverlap(s, t)) continue;
      if (geometry::SegOverlap(s, t)) t.Deleted = true;
    }
  }
  TSegmentList kept(ruptures.Ordering());
  kept.Reserve(segs.size());
  for (const TUnSegment& s : segs) {
    if (!s.Deleted) kept.Add(s);
  }
  ruptures = std::move(kept);
}

void SuppRupturesSurContour(TSegmentList& ruptures, const TSegmentList& segContour) {
  auto segs = ruptures.Items();
  // A segment can only lie along o if its start is on o, so the scan of each
  // outline segment begins where the break lines reach o's left end.
  const std::vector<double> reach = PrefixMax(std::span<const TUnSegment>(segs), [](const TUnSegment& s) { return s.pOrg.x; });
  for (const TUnSegment& o : segContour.Items()) {
    const double from = std::min(o.pOrg.x, o.pFin.x) - OnSegmentMargin(o);
    for (std::size_t j = FirstReaching(reach, from); j < segs.size(); ++j) {
      TUnSegment& t = segs[j];
      if (t.Deleted) continue;
      if (t.pOrg.x > o.pFin.x) break;
      if (!YRangesOverlap(o, t)) continue;
      if (geometry::SegOverlap(o, t)) t.Deleted = true;
    }
  }
  TSegmentList kept(ruptures.Ordering());
  kept.Reserve(segs.size());
  for (const TUnSegment& s : segs) {
    if (!s.Deleted) kept.Add(s);
  }
  ruptures = std::move(kept);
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

TSegmentList DecoupeSegments(TSegmentList& ruptures, const TSegmentList* segContour, TPointList& points) {
  if (segContour) {
    for (const TUnSegment& s : segContour->Items()) ruptures.Add(s);
  }
  ruptures.SortByXY();

  // Deleted segments take no part and are not kept, and Used ones are done:
  // a pass only walks the others (`active`, positions in `live`). The
  // pieces a pass cuts are sorted on their own and merged in, which leaves
  // the list as sorting it whole would.
  std::vector<TUnSegment> live;
  live.reserve(static_cast<std::size_t>(ruptures.Count()));
  for (const TUnSegment& s : ruptures.Items()) {
    if (!s.Deleted) live.push_back(s);
  }
  std::vector<std::size_t> active;
  for (std::size_t k = 0; k < live.size(); ++k) {
    if (!live[k].Used) active.push_back(k);
  }
  // A segment whose whole scan found nothing stays "clean": the candidates
  // it met then still do not cross it, and deleting some adds none, so the
  // next pass only has to show it the new pieces that sort after it. That
  // holds while its scan stopped clearly beyond its end; one that stopped
  // within the sort's tolerance of its end is scanned whole again.
  constexpr double kStopMargin = 2e-6;
  std::vector<std::uint8_t> clean(live.size(), 0);
  std::vector<std::size_t> newPos;  // positions in `live` of the last merge's pieces
  std::vector<TUnSegment> pieces;
  std::vector<TUnSegment> merged;
  std::vector<std::uint8_t> mergedClean;
  for (;;) {
    bool found = false;
    pieces.clear();
    for (std::size_t a = 0; a < active.size(); ++a) {
      const std::size_t i = active[a];
      TUnSegment& s = live[i];
      if (s.Deleted) continue;
      const auto cut = [&](TUnSegment& t, const TUnPoint3D& p) {
        AddCrossingPieces(pieces, s, t, p);
        s.Deleted = true;
        t.Deleted = true;
        points.AddPoint(p);
        found = true;
      };
      bool crossed = false;
      bool stopClear = true;
      if (clean[i]) {
        for (auto q = std::upper_bound(newPos.begin(), newPos.end(), i); q != newPos.end(); ++q) {
          TUnSegment& t = live[*q];
          if (t.Deleted || t.Used) continue;
          if (t.pOrg.x > s.pFin.x) {
            stopClear = t.pOrg.x > s.pFin.x + kStopMargin;
            break;
          }
          if (!YRangesOverlap(s, t)) continue;
          TUnPoint3D p;
          if (geometry::SegIntersect(s, t, p)) {
            cut(t, p);
            crossed = true;
            break;
          }
        }
      } else {
        for (std::size_t b = a + 1; b < active.size(); ++b) {
          TUnSegment& t = live[active[b]];
          if (t.Deleted) continue;
          if (t.pOrg.x > s.pFin.x) {
            stopClear = t.pOrg.x > s.pFin.x + kStopMargin;
            break;
          }
          if (!YRangesOverlap(s, t)) continue;
          TUnPoint3D p;
          if (geometry::SegIntersect(s, t, p)) {
            cut(t, p);
            crossed = true;
            break;
          }
        }
      }
      clean[i] = !crossed && stopClear;
      if (!found) s.Used = true;
    }
    if (!found) break;

    StableSortSegments(pieces);
    std::size_t keptCount = 0;
    for (std::size_t k = 0; k < live.size(); ++k) {
      if (!live[k].Deleted) {
        clean[keptCount] = clean[k];
        live[keptCount++] = live[k];
      }
    }
    // Merge, noting where the pieces land.
    merged.resize(keptCount + pieces.size());
    mergedClean.assign(merged.size(), 0);
    newPos.clear();
    {
      std::size_t x = 0, y = 0, k = 0;
      while (x < keptCount && y < pieces.size()) {
        if (geometry::CompareSegments(pieces[y], live[x]) == -1) {
          newPos.push_back(k);
          merged[k++] = pieces[y++];
        } else {
          mergedClean[k] = clean[x];
          merged[k++] = live[x++];
        }
      }
      while (x < keptCount) {
        mergedClean[k] = clean[x];
        merged[k++] = live[x++];
      }
      while (y < pieces.size()) {
        newPos.push_back(k);
        merged[k++] = pieces[y++];
      }
    }
    live.swap(merged);
    clean.swap(mergedClean);
    active.clear();
    for (std::size_t k = 0; k < live.size(); ++k) {
      if (!live[k].Used) active.push_back(k);
    }
  }

  TSegmentList result(ruptures.Ordering());
  result.Reserve(live.size());
  for (const TUnSegment& s : live) {
    if (!s.Deleted) result.Add(s);
  }
  return result;
}

void FiltreSegmentsContour(TSegmentList& segs, const TUnePolyligne& contour) {
  const auto poly = contour.Points.Points();
  const geometry::TUneBBox box = geometry::BBoxOfPoints(poly);
  const PolygonBands bands(poly);
  const auto inside = [&bands](const TUnPoint3D& p) { return bands.Contains(p.x, p.y); };
  TSegmentList kept(segs.Ordering());
  kept.Reserve(static_cast<std::size_t>(segs.Count()));
  for (const TUnSegment& s : segs.Items()) {
    if (KeepForOutline(s, box, inside)) kept.Add(s);
  }
  segs = std::move(kept);
}

void SuppPointsSurSegments(TPointList& points, const TSegmentList& segs) {
  const auto list = segs.Items();
  // The scan from the first segment tests, for a point P, the segments
  // before the first one that starts right of P whose x range holds P: the
  // others it passes over or never reaches. Those are found through a grid
  // of the segments' boxes (P then lies in their box), and the first start
  // right of P through the running maximum of the starts.
  const std::vector<double> reachOrg = PrefixMax(list, [](const TUnSegment& s) { return s.pOrg.x; });
  double x0 = 1e308, y0 = 1e308, x1 = -1e308, y1 = -1e308;
  for (const TUnSegment& s : list) {
    x0 = std::min(x0, s.pOrg.x);
    x1 = std::max(x1, s.pFin.x);
    y0 = std::min(y0, s.Ymin);
    y1 = std::max(y1, s.Ymax);
  }
  const int cells = static_cast<int>(std::clamp(std::sqrt(static_cast<double>(list.size())), 1.0, 2048.0));
  const double cw = x1 > x0 ? (x1 - x0) / cells : 1.0;
  const double ch = y1 > y0 ? (y1 - y0) / cells : 1.0;
  const auto cell = [cells](double v, double origin, double width) {
    const double f = std::floor((v - origin) / width);
    if (!(f > 0)) return 0;
    if (f >= cells - 1) return cells - 1;
    return static_cast<int>(f);
  };
  std::vector<std::int32_t> start(static_cast<std::size_t>(cells) * cells + 1, 0);
  const auto forCells = [&](const TUnSegment& s, auto&& f) {
    for (int cy = cell(s.Ymin, y0, ch); cy <= cell(s.Ymax, y0, ch); ++cy) {
      for (int cx = cell(s.pOrg.x, x0, cw); cx <= cell(s.pFin.x, x0, cw); ++cx) f(static_cast<std::size_t>(cy) * cells + cx);
    }
  };
  for (const TUnSegment& s : list) forCells(s, [&](std::size_t c) { ++start[c + 1]; });
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<std::int32_t> entries(static_cast<std::size_t>(start.back()));
  {
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < list.size(); ++k) {
      forCells(list[k], [&](std::size_t c) { entries[static_cast<std::size_t>(fill[c]++)] = static_cast<std::int32_t>(k); });
    }
  }

  auto pts = points.Points();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const TUnPoint3D p = pts[i];
    bool inside = false;
    if (!list.empty() && p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) {
      const auto stop = static_cast<std::int32_t>(
          std::upper_bound(reachOrg.begin(), reachOrg.end(), p.x) - reachOrg.begin());
      const std::size_t c = static_cast<std::size_t>(cell(p.y, y0, ch)) * cells + cell(p.x, x0, cw);
      for (std::int32_t e = start[c]; e < start[c + 1] && !inside; ++e) {
        const std::int32_t k = entries[static_cast<std::size_t>(e)];
        const TUnSegment& s = list[static_cast<std::size_t>(k)];
        if (k >= stop || s.pFin.x < p.x || s.pOrg.x > p.x) continue;
        inside = PointInsideSegment(p, s);
      }
    }
    if (!inside) pts[kept++] = p;
  }
  TPointList result;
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

// --- Plain forms --------------------------------------------------------------

namespace literal {

void SuppRupturesSurContour(TSegmentList& ruptures, const TSegmentList& segContour) {
  auto segs = ruptures.Items();
  for (const TUnSegment& o : segContour.Items()) {
    for (TUnSegment& t : segs) {
      if (t.Deleted) continue;
      if (t.pOrg.x > o.pFin.x) break;
      if (!YRangesOverlap(o, t)) continue;
      if (geometry::SegOverlap(o, t)) t.Deleted = true;
    }
  }
  TSegmentList kept(ruptures.Ordering());
  for (const TUnSegment& s : segs) {
    if (!s.Deleted) kept.Add(s);
  }
  ruptures = std::move(kept);
}

TSegmentList DecoupeSegments(TSegmentList& ruptures, const TSegmentList* segContour, TPointList& points,
                             bool startIndexSkips) {
  if (segContour) {
    for (const TUnSegment& s : segContour->Items()) ruptures.Add(s);
  }
  ruptures.SortByXY();
  std::vector<TUnSegment> S(ruptures.Items().begin(), ruptures.Items().end());
  std::ptrdiff_t start = -1;
  for (;;) {
    if (startIndexSkips) {
      ++start;
    } else {
      start = 0;
    }
    const std::size_t n = S.size();
    bool found = false;
    for (std::size_t i = static_cast<std::size_t>(start); i < n; ++i) {
      if (S[i].Used || S[i].Deleted) continue;
      for (std::size_t j = i + 1; j < n; ++j) {
        if (S[j].Used || S[j].Deleted) continue;
        if (S[j].pOrg.x > S[i].pFin.x) break;
        if (!YRangesOverlap(S[i], S[j])) continue;
        TUnPoint3D p;
        if (geometry::SegIntersect(S[i], S[j], p)) {
          const TUnSegment s = S[i], t = S[j];
          AddCrossingPieces(S, s, t, p);
          S[i].Deleted = true;
          S[j].Deleted = true;
          points.AddPoint(p);
          found = true;
          break;
        }
      }
      if (!found) S[i].Used = true;
    }
    if (!found) break;
    StableSortSegments(S);
  }
  TSegmentList result(ruptures.Ordering());
  for (const TUnSegment& s : S) {
    if (!s.Deleted) result.Add(s);
  }
  return result;
}

void FiltreSegmentsContour(TSegmentList& segs, const TUnePolyligne& contour) {
  const auto poly = contour.Points.Points();
  const geometry::TUneBBox box = geometry::BBoxOfPoints(poly);
  const auto inside = [poly](const TUnPoint3D& p) { return geometry::PointInPolygon(p.x, p.y, poly); };
  TSegmentList kept(segs.Ordering());
  for (const TUnSegment& s : segs.Items()) {
    if (KeepForOutline(s, box, inside)) kept.Add(s);
  }
  segs = std::move(kept);
}

void SuppPointsSurSegments(TPointList& points, const TSegmentList& segs, bool forwardStart) {
  const auto list = segs.Items();
  TPointList result;
  std::size_t start = 0;
  for (const TUnPoint3D& p : points.Points()) {
    double largest = -1e9;
    bool inside = false;
    for (std::size_t k = forwardStart ? start : 0; k < list.size(); ++k) {
      const TUnSegment& s = list[k];
      largest = std::max(largest, s.pFin.x);
      if (forwardStart && p.x > largest) start = k;
      if (s.pFin.x < p.x) continue;
      if (s.pOrg.x > p.x) break;
      if (PointInsideSegment(p, s)) {
        inside = true;
        break;
      }
    }
    if (!inside) result.AddPoint(p);
  }
  points = std::move(result);
}

}  // namespace literal

// --- Run state and steps --------------------------------------------------------

const TTriangulation* CurrentTriangulation() { return State().run.get(); }

void SetTriangulationObserver(TriangulationObserver observer) { State().observer = std::move(observer); }

void LibereTriangulation() {
  // Each part releases on its own; none of them can fail to.
  std::unique_ptr<TTriangulation> run = std::move(State().run);
  if (run) run->Engine.FreeArrays();
}

void Triangule_Init() {
  LibereTriangulation();
  State().run = std::make_unique<TTriangulation>();
}

void AjouteRupture() {
  TTriangulation& run = RequireRun(112);
  GuardedStep([&] {
    const TPointList vertices = ReadLine(112);
    AddLineSegments(vertices, false, run.Ruptures);
    run.Points.AddPoints2(vertices);
    run.FlagRuptures = true;
  });
}

void ChargePoints() {
  TTriangulation& run = RequireRun(113);
  GuardedStep([&] {
    TPointList points;
    points.LoadFromVar(host::Session().AXPoints, "AXPoints");
    points.SortByXY();
    points.DeleteDuplicate();
    run.Points = std::move(points);
    run.FlagPoints = true;
  });
}

void FaireContour() {
  TTriangulation& run = RequireRun(114);
  GuardedStep([&] {
    TPointList vertices = ReadLine(114);
    TSegmentList segs;
    AddLineSegments(vertices, true, segs);
    segs.SortByXY();
    run.Points.AddPoints2(vertices);
    run.Contour = TUnePolyligne();
    run.Contour.Points = std::move(vertices);
    run.SegContour = std::move(segs);
    run.FlagContour = !ContourSeCroise(run.SegContour);
    if (!run.FlagContour) host::ShowMessageId(707);
  });
}

void ChargeTrous() {
  TTriangulation& run = RequireRun(115);
  GuardedStep([&] {
    TPointList trous;
    trous.LoadFromVar(host::Session().AXPoints, "AXPoints");
    trous.SortByXY();
    trous.DeleteDuplicate();
    run.Trous = std::move(trous);
    run.FlagTrous = true;
  });
}

namespace {

// Ends the run early: the progress window closes, the message shows, the
// run is released.
void Abandon(int messageId, std::int32_t resultat) {
  ui::CloseProgress();
  host::ShowMessageId(messageId);
  LibereTriangulation();
  host::Session().resultat = resultat;
}

void Calcul(TTriangulation& run) {
  host::SessionState& session = host::Session();

  // 1
  ui::OpenProgress(13);
  run.NomDessin = RequireArray(session.AXData, "the drawing's name in AXData[0]", 116).GetString(0);

  // 2
  if (run.FlagRuptures) {
    run.Ruptures.SortByXY();
    ui::StepProgress();
    SuppDoublonsRuptures(run.Ruptures);
    ui::StepProgress();
    Report("SuppDoublonsRuptures", run);
    if (run.FlagContour) {
      SuppRupturesSurContour(run.Ruptures, run.SegContour);
      Report("SuppRupturesSurContour", run);
    }
    ui::StepProgress();
  }
  ui::SetProgress(4);

  // 3
  run.Contraintes = DecoupeSegments(run.Ruptures, run.FlagContour ? &run.SegContour : nullptr, run.Points);
  ui::StepProgress();
  Report("DecoupeSegments", run);

  // 4
  if (run.FlagContour) {
    FiltreSegmentsContour(run.Contraintes, run.Contour);
    Report("FiltreSegmentsContour", run);
  }
  ui::StepProgress();

  // 5
  if (run.Contraintes.Count() > 0) {
    SuppPointsSurSegments(run.Points, run.Contraintes);
    Report("SuppPointsSurSegments", run);
  }
  ui::StepProgress();

  // 6, 7
  if (run.FlagContour) {
    AjouteCadre(run.Points);
    Report("AjouteCadre", run);
  }
  run.Points.SortByXY();
  ui::StepProgress();
  run.NbPointsAvant = run.Points.Count();
  run.Points.DeleteDuplicate();
  ui::StepProgress();
  run.NbPointsApres = run.Points.Count();
  run.NbSegments = run.Contraintes.Count();
  ui::StepProgress();
  Report("DeleteDuplicate", run);

  // 8
  if (run.Points.Count() < 3 || PointsAlignes(run.Points)) {
    Abandon(704, 0);
    return;
  }

  // 9
  if (run.Contraintes.Count() > 0) {
    if (!IndexeSegments(run.Points, run.Contraintes, run.Paires)) {
      // A constraint end that is not among the points leaves the pairs
      // incomplete, and without them no model can be made: the run ends as
      // a failed one.
      ui::CloseProgress();
      host::ShowSimpleMessage(kErreurInterne1);
      LibereTriangulation();
      session.resultat = -1;
      return;
    }
    Report("IndexeSegments", run);
  }
  ui::StepProgress();

  // 10: the engine works near the origin; the list keeps the drawing's
  // coordinates, which go back to the host as they came.
  run.Points.FindMinMax();
  const double dx = run.Points.Xmin;
  const double dy = run.Points.Ymin;

  // 11
  Delaunay2D& engine = run.Engine;
  const std::int32_t n = run.Points.Count();
  engine.AllocateArrays(n);
  {
    auto X = engine.X();
    auto Y = engine.Y();
    auto Z = engine.Z();
    for (std::int32_t i = 0; i < n; ++i) {
      const TUnPoint3D& p = run.Points[i];
      X[static_cast<std::size_t>(i)] = p.x - dx;
      Y[static_cast<std::size_t>(i)] = p.y - dy;
      Z[static_cast<std::size_t>(i)] = p.z;
    }
  }
  engine.Triangulate();
  if (engine.ErrorCode() > 0) {
    Abandon(706, -1);
    return;
  }
  ui::StepProgress();
  Report("Triangulate", run);

  // 12
  if (!run.Paires.empty()) {
    engine.ReorderNeighbours();
    engine.BuildVertexMap();
    const std::size_t pairCount = run.Paires.size() / 2;
    engine.SizeConstraints(static_cast<std::int32_t>(pairCount));
    for (std::size_t k = 0; k < pairCount; ++k) engine.InsertConstraint(run.Paires[2 * k], run.Paires[2 * k + 1]);
    engine.MarkConstraintEdges();
    Report("InsertConstraint", run);
    if (run.FlagTrous) {
      for (const TUnPoint3D& h : run.Trous.Points()) engine.RemoveHoleAt(h.x - dx, h.y - dy);
      Report("RemoveHoleAt", run);
    }
    if (run.FlagContour) {
      engine.RemoveOutside();
      Report("RemoveOutside", run);
    }
  }
  ui::StepProgress();

  // 13
  if (engine.T() < 0) {
    host::ShowMessageId(706);
    ui::CloseProgress();
    LibereTriangulation();
    return;
  }

  // 14
  Report("CloseProgress", run);
  ui::CloseProgress();
  std::int32_t kept = 0;
  for (std::int32_t t = 0; t <= engine.T(); ++t) {
    if (!engine.Removed(t)) ++kept;
  }
  run.NbTriangles = kept;

  // 15
  TLogTriangulation log;
  log.NomDessin = run.NomDessin;
  log.FlagPoints = run.FlagPoints;
  log.FlagRuptures = run.FlagRuptures;
  log.FlagContour = run.FlagContour;
  log.FlagTrous = run.FlagTrous;
  log.NbPointsAvant = run.NbPointsAvant;
  log.NbSegments = run.NbSegments;
  log.NbPointsApres = run.NbPointsApres;
  log.NbTriangles = run.NbTriangles;
  run.NomDessin = EcritLog(log);
  Report("EcritLog", run);

  // 16
  if (host::ReadSetting(kSection, "cbRapport") == "1" && !AfficheRapport(run.NomDessin)) {
    LibereTriangulation();
    return;
  }

  // 17
  std::vector<double> out;
  out.reserve(9 * static_cast<std::size_t>(kept));
  for (std::int32_t t = 0; t <= engine.T(); ++t) {
    if (engine.Removed(t)) continue;
    for (const std::int32_t v : {engine.V1(t), engine.V2(t), engine.V3(t)}) {
      const TUnPoint3D& p = run.Points[v];
      out.push_back(p.x);
      out.push_back(p.y);
      out.push_back(p.z);
    }
  }
  session.AXPoints = platform::MakeDoubleArray(std::move(out));
  session.resultat = kept;

  // 18
  LibereTriangulation();
}

}  // namespace

void Triangule_Calcul() {
  TTriangulation& run = RequireRun(116);
  try {
    Calcul(run);
  } catch (...) {
    ui::CloseProgress();
    LibereTriangulation();
    throw;
  }
}

void RegisterTriangulation() {
  host::RegisterStep(111, Triangule_Init);
  host::RegisterStep(112, AjouteRupture);
  host::RegisterStep(113, ChargePoints);
  host::RegisterStep(114, FaireContour);
  host::RegisterStep(115, ChargeTrous);
  host::RegisterStep(116, Triangule_Calcul);
}

}  // namespace vx::tin
