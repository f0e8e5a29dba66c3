/*
 * Finds the ground under a picked point, adds a height and cuts the model at that level. The
 * constructor keeps two copies of the triangles: model_ in altitude order, which gives results
 * their order, and plan_ in plan order, whose first vertex tags lead back to model_. Sol searches
 * the plan index, while Segments reads one altitude bucket. Inonde chains the two, and LignesEau
 * joins the segments into polylines. Both lists must stay unchanged after construction, since tags
 * and buckets hold positions in model_.
 */
#include "queries/inonde.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx::queries {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// Finds the vertex alone on its side of the level and cuts the two edges leaving it. A vertex
// exactly at L counts as above, so an edge lying at L gives a line from a triangle below it but
// none from one above, and two such neighbours do not draw it twice.
bool CoupeNiveauEau(const TUnTriangle& t, double L, TUnSegment& seg) {
  const double d[3] = {t.Pts[0].z - L, t.Pts[1].z - L, t.Pts[2].z - L};
  const bool below[3] = {d[0] < 0, d[1] < 0, d[2] < 0};
  int a = -1, v1 = -1, v2 = -1;
  if (below[0] != below[1] && below[0] != below[2]) {
    a = 0, v1 = 2, v2 = 1;
  } else if (below[1] != below[0] && below[1] != below[2]) {
    a = 1, v1 = 2, v2 = 0;
  } else if (below[2] != below[0] && below[2] != below[1]) {
    a = 2, v1 = 0, v2 = 1;
  } else {
    return false;
  }
  const TUnPoint3D& A = t.Pts[static_cast<std::size_t>(a)];
  const auto cross = [&](int v) {
    const TUnPoint3D& V = t.Pts[static_cast<std::size_t>(v)];
    // The divisor cannot be zero, as the two vertices are on opposite sides. With A at 10, V at 20
    // and L at 15, f is -5 / 10 = -0.5, which puts the point halfway along the edge.
    const double f = d[a] / (d[v] - d[a]);
    return TUnPoint3D{A.x - f * (V.x - A.x), A.y - f * (V.y - A.y), L, 0.0, 0};
  };
  const TUnPoint3D c1 = cross(v1), c2 = cross(v2);
  // Drops the cut that shrinks to a point, as when the lone vertex is exactly at L and the others
  // are below.
  if (geometry::SameXY(c1, c2, 1e-6)) return false;
  seg = TUnSegment{};
  seg.p1 = c1;
  seg.p2 = c2;
  geometry::InitSegment(seg);
  seg.Deleted = false;
  seg.Used = false;
  return true;
}

TInonde::TInonde(TTriangleList model) {
  const std::int32_t n = model.Count();
  model_.Reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    TUnTriangle t = model[i];
    t.Pts[0].Tag = i;  // where it came from, to label the plan copy below (a vertex tag nothing else reads here)
    geometry::TriangleSlope(t);
    model_.Add(std::move(t));
  }
  model_.SortByZ();

  // The plan index is built on the list passed in, each triangle labelled
  // with its place in the altitude order: one copy of the model, not two.
  if (model.Ordering() == geometry::CompareTrianglesXY) {
    plan_ = std::move(model);
  } else {
    plan_.Reserve(static_cast<std::size_t>(n));
    for (const TUnTriangle& t : model.Items()) plan_.Add(t);
  }
  double longest = 0.0, largest = 0.0, extent = 0.0;
  z0_ = kInf, zTop_ = -kInf;
  for (std::int32_t k = 0; k < n; ++k) {
    const TUnTriangle& t = model_[k];
    // plan_ is still in input order here, so the tag set in the first loop finds the twin. If
    // input triangle 4 is now at k = 2, plan_[4] gets tag 2. Sorting plan_ earlier would break
    // this link.
    plan_[t.Pts[0].Tag].Pts[0].Tag = k;
    for (int e = 0; e < 3; ++e) {
      longest = std::max(longest, geometry::Distance2D(geometry::EdgeStart(t, e), geometry::EdgeEnd(t, e)));
      largest = std::max({largest, std::fabs(t.Pts[static_cast<std::size_t>(e)].x),
                          std::fabs(t.Pts[static_cast<std::size_t>(e)].y)});
    }
    z0_ = std::min(z0_, t.Zmin);
    zTop_ = std::max(zTop_, t.Zmax);
    extent += t.Zmax - t.Zmin;
  }
  plan_.SortByXY();
  planIndex_ = std::make_unique<geometry::TriangleScanIndex>(plan_);
  // ZInTriangle answers within 1e-6 of a corner and within sqrt(L * 1e-9)
  // / 2 of an edge of length L: twice that, plus rounding.
  xTol_ = 2e-6 + 2.0 * std::sqrt(longest * 1e-9) + 64 * std::numeric_limits<double>::epsilon() * largest;
  if (n == 0) return;

  // Buckets about as tall as the mean triangle: a triangle lies in two of
  // them on average, and a level reads one.
  const double range = zTop_ - z0_;
  // The second term caps the number of buckets at about 4n when the triangles are very flat. Four
  // triangles spanning 0 to 8 with heights adding up to 8 give a width of 2 and 5 buckets.
  width_ = std::max(extent / n, range / (4.0 * n));
  // A model lying at one altitude gives width 0, replaced by 1 to avoid dividing by zero in
  // Bucket.
  if (!(width_ > 0) || !std::isfinite(width_)) width_ = std::max(range, 1.0);
  buckets_ = static_cast<std::int64_t>(std::floor(range / width_)) + 1;
  bucketStart_.assign(static_cast<std::size_t>(buckets_) + 1, 0);
  for (const TUnTriangle& t : model_.Items()) {
    for (std::int64_t b = Bucket(t.Zmin); b <= Bucket(t.Zmax); ++b) ++bucketStart_[static_cast<std::size_t>(b) + 1];
  }
  // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2, 5.
  for (std::size_t b = 1; b < bucketStart_.size(); ++b) bucketStart_[b] += bucketStart_[b - 1];
  bucketItems_.resize(static_cast<std::size_t>(bucketStart_.back()));
  std::vector<std::int32_t> fill(bucketStart_.begin(), bucketStart_.end() - 1);
  // Going through i in increasing order keeps each bucket in model order, which Segments relies
  // on.
  for (std::int32_t i = 0; i < n; ++i) {
    const TUnTriangle& t = model_[i];
    for (std::int64_t b = Bucket(t.Zmin); b <= Bucket(t.Zmax); ++b) {
      bucketItems_[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] = i;
    }
  }
}

// Clamped to the existing buckets and never decreasing in z, so a triangle whose range holds a
// level is listed in that level's bucket.
std::int64_t TInonde::Bucket(double z) const {
  const double c = std::floor((z - z0_) / width_);
  if (!(c > 0)) return 0;
  return c >= static_cast<double>(buckets_ - 1) ? buckets_ - 1 : static_cast<std::int64_t>(c);
}

std::int32_t TInonde::Sol(double x, double y, double& z) const {
  z = kInf;
  if (!std::isfinite(x) || !std::isfinite(y)) return -1;
  const TUnPoint3D p{x, y, 0.0, 0.0, 0};
  std::int32_t best = -1;
  planIndex_->ForEachInWindow(x - xTol_, x + xTol_, y, y, [&](std::int32_t, const TUnTriangle& t) {
    const std::int32_t i = t.Pts[0].Tag;
    // The lowest place in model_ wins, not the first hit. The scan therefore goes on after a hit
    // and skips the costlier altitude test for later places.
    if (best >= 0 && i > best) return true;
    if (!(t.Ymin <= y && y <= t.Ymax)) return true;
    const double h = geometry::ZInTriangle(t, p);
    if (h == kInf) return true;
    best = i;
    z = h;
    return true;
  });
  return best;
}

TSegmentList TInonde::Segments(double L) const {
  TSegmentList segs;
  // Written as a negation so that a NaN level also returns an empty list.
  if (buckets_ == 0 || !(L >= z0_ && L <= zTop_)) return segs;
  const auto b = static_cast<std::size_t>(Bucket(L));
  TUnSegment s;
  for (std::int32_t k = bucketStart_[b]; k < bucketStart_[b + 1]; ++k) {
    const TUnTriangle& t = model_[bucketItems_[static_cast<std::size_t>(k)]];
    // A bucket covers a band of altitudes, so some of its triangles can miss the exact level.
    if (t.Zmin > L || t.Zmax < L) continue;
    if (CoupeNiveauEau(t, L, s)) segs.Add(s);
  }
  return segs;
}

PolylineList TInonde::LignesEau(double L) const {
  TSegmentList segs = Segments(L);
  if (segs.Count() == 0) return {};
  return geometry::SegmentsToPolylines(segs);
}

TInondation TInonde::Inonde(double x, double y, double hauteur) const {
  TInondation r;
  double g = 0.0;
  const std::int32_t i = Sol(x, y, g);
  if (i < 0) return r;
  r.Trouve = true;
  r.Sol = g;
  r.Niveau = g + hauteur;
  r.AngRad = model_[i].AngRad;
  // A level above or below the whole model gives no lines, yet Trouve stays true.
  r.Lignes = LignesEau(r.Niveau);
  return r;
}

}  // namespace vx::queries
