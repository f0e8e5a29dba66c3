#include "rendering/localisation_mnt.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx::rendering {

using geometry::TUnPoint3D;
using geometry::TUnTriangle;

namespace {
constexpr double kInfini = std::numeric_limits<double>::infinity();
}  // namespace

TLocalisationMNT::TLocalisationMNT(const geometry::TTriangleList& sorted)
    : list_(sorted) {
  // A point on an edge of plan length L passes the edge test when its two
  // distances to the ends exceed L by at most 1e-9; it is then at most
  // sqrt(L * 1e-9 / 2 + 1e-18 / 4) from the edge. The vertex test reaches
  // 1e-6. Both are doubled against rounding.
  double longest = 0.0;
  for (const TUnTriangle& t : sorted.Items()) {
    for (int k = 0; k < 3; ++k) {
      longest = std::max(longest, geometry::Distance2D(geometry::EdgeStart(t, k), geometry::EdgeEnd(t, k)));
    }
  }
  const double bord = std::sqrt(longest * 1e-9 / 2 + 1e-18 / 4);
  portee_ = 2 * std::max(1e-6, bord) + 1e-12;

  const std::size_t n = static_cast<std::size_t>(sorted.Count());
  double xmin = kInfini, ymin = kInfini, xmax = -kInfini, ymax = -kInfini;
  for (const TUnTriangle& t : sorted.Items()) {
    xmin = std::min(xmin, t.Xmin), xmax = std::max(xmax, t.Xmax);
    ymin = std::min(ymin, t.Ymin), ymax = std::max(ymax, t.Ymax);
  }
  // A model too wide for a grid of its boxes (differences of coordinates
  // that are not finite) is scanned whole by every query.
  const bool grille = n > 0 && xmax - xmin < 1e300 && ymax - ymin < 1e300;
  if (grille) {
    // About one triangle per cell, at most 4n cells.
    const double w = std::max(xmax - xmin, 1e-9), h = std::max(ymax - ymin, 1e-9);
    cell_ = std::max(std::sqrt(w * h / static_cast<double>(n)), std::max(w, h) / 4096.0);
    x0_ = xmin, y0_ = ymin;
    nx_ = static_cast<std::int64_t>(w / cell_) + 1;
    ny_ = static_cast<std::int64_t>(h / cell_) + 1;
  }
  const auto cx = [&](double x) { return std::clamp<std::int64_t>(static_cast<std::int64_t>((x - x0_) / cell_), 0, nx_ - 1); };
  const auto cy = [&](double y) { return std::clamp<std::int64_t>(static_cast<std::int64_t>((y - y0_) / cell_), 0, ny_ - 1); };

  // The place of each copy: by the cell its box starts in, column-major as
  // the cells are numbered, list order within a cell (a counting sort).
  std::vector<std::int32_t> place(n);
  if (grille) {
    std::vector<std::int32_t> firsts(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
      const TUnTriangle& t = sorted[static_cast<std::int32_t>(k)];
      place[k] = static_cast<std::int32_t>(cx(t.Xmin) * ny_ + cy(t.Ymin));
      ++firsts[static_cast<std::size_t>(place[k]) + 1];
    }
    for (std::size_t c = 1; c < firsts.size(); ++c) firsts[c] += firsts[c - 1];
    for (std::size_t k = 0; k < n; ++k) place[k] = firsts[static_cast<std::size_t>(place[k])]++;
  } else {
    for (std::size_t k = 0; k < n; ++k) place[k] = static_cast<std::int32_t>(k);
  }
  packed_.resize(n);
  double running = -kInfini;
  for (std::size_t k = 0; k < n; ++k) {
    const TUnTriangle& t = sorted[static_cast<std::int32_t>(k)];
    running = k == 0 ? t.Xmin : std::max(running, t.Xmin);
    Packed& p = packed_[static_cast<std::size_t>(place[k])];
    p.runningMaxXmin = running;
    p.xmax = t.Xmax, p.ymin = t.Ymin, p.ymax = t.Ymax;
    for (std::size_t j = 0; j < 3; ++j) {
      p.v[3 * j] = t.Pts[j].x, p.v[3 * j + 1] = t.Pts[j].y, p.v[3 * j + 2] = t.Pts[j].z;
    }
    p.k = static_cast<std::int32_t>(k);
  }
  if (!grille) {
    wide_ = std::move(place);
    return;
  }
  constexpr std::int64_t kWide = 64;  // cells
  const auto cover = [&](const TUnTriangle& t, auto put) {
    const std::int64_t a = cx(t.Xmin), b = cx(t.Xmax), c = cy(t.Ymin), d = cy(t.Ymax);
    if ((b - a + 1) * (d - c + 1) > kWide) return false;
    // Cells column by column: queries that go up a column stay close.
    for (std::int64_t i = a; i <= b; ++i) {
      for (std::int64_t j = c; j <= d; ++j) put(static_cast<std::size_t>(i * ny_ + j));
    }
    return true;
  };
  std::vector<std::int32_t> counts(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
  std::vector<bool> large(n, false);
  for (std::size_t k = 0; k < n; ++k) {
    if (!cover(sorted[static_cast<std::int32_t>(k)], [&](std::size_t c) { ++counts[c + 1]; })) {
      large[k] = true;
      wide_.push_back(place[k]);
    }
  }
  for (std::size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
  cellStart_ = counts;
  cellItems_.resize(static_cast<std::size_t>(counts.back()));
  std::vector<std::int32_t> fill(counts.begin(), counts.end() - 1);
  for (std::size_t k = 0; k < n; ++k) {
    if (large[k]) continue;
    const std::int32_t at = place[k];
    cover(sorted[static_cast<std::int32_t>(k)], [&](std::size_t c) { cellItems_[static_cast<std::size_t>(fill[c]++)] = at; });
  }
}

template <class Visit>
std::int32_t TLocalisationMNT::FirstInBox(double x, double y, Visit visit) const {
  if (packed_.empty()) return -1;
  const std::int32_t* a = nullptr;
  const std::int32_t* aEnd = nullptr;
  if (nx_ > 0 && x >= x0_ && y >= y0_) {
    // Compared as doubles first: a position far off the grid gives a
    // quotient no integer holds.
    const double fi = (x - x0_) / cell_, fj = (y - y0_) / cell_;
    if (fi < static_cast<double>(nx_) && fj < static_cast<double>(ny_)) {
      const auto i = static_cast<std::int64_t>(fi), j = static_cast<std::int64_t>(fj);
      const auto c = static_cast<std::size_t>(i * ny_ + j);
      a = cellItems_.data() + cellStart_[c];
      aEnd = cellItems_.data() + cellStart_[c + 1];
    }
  }
  const std::int32_t* b = wide_.data();
  const std::int32_t* bEnd = wide_.data() + wide_.size();
  // The cell's triangles and the wide ones, merged in list order.
  const Packed* packed = packed_.data();
  for (;;) {
    const Packed* q;
    if (a != aEnd && (b == bEnd || packed[*a].k < packed[*b].k)) {
      q = packed + *a++;
    } else if (b != bEnd) {
      q = packed + *b++;
    } else {
      return -1;
    }
    const Packed& p = *q;
    // The scan ends at the first triangle whose Xmin exceeds x: from there
    // on the running maximum of Xmin does.
    if (p.runningMaxXmin > x) return -1;
    if (p.xmax < x || !(p.ymin <= y && y <= p.ymax)) continue;
    if (visit(p.k, p)) return p.k;
  }
}

TLocalisationMNT::~TLocalisationMNT() = default;

bool TLocalisationMNT::ZPlan(const TUnTriangle& t, double x, double y, double& z) {
  const double x0 = t.Pts[0].x, y0 = t.Pts[0].y, z0 = t.Pts[0].z;
  const double x1 = t.Pts[1].x, y1 = t.Pts[1].y, z1 = t.Pts[1].z;
  const double x2 = t.Pts[2].x, y2 = t.Pts[2].y, z2 = t.Pts[2].z;
  const double r = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (r == 0) return false;
  const double t0 = ((x1 - x) * (y2 - y) - (x2 - x) * (y1 - y)) / r;
  const double u1 = ((x2 - x) * (y0 - y) - (x0 - x) * (y2 - y)) / r;
  if (!(t0 >= 0 && u1 >= 0 && 1 - (t0 + u1) >= 0)) return false;
  const double A = (z2 - z0) * (y1 - y0) - (y2 - y0) * (z1 - z0);
  const double B = (x2 - x0) * (z1 - z0) - (z2 - z0) * (x1 - x0);
  z = z0 + (A * (x0 - x) + B * (y0 - y)) / r;
  return true;
}

namespace {

// ZPlan on the packed vertices.
bool ZPlanSommets(const double* v, double x, double y, double& z) {
  const double x0 = v[0], y0 = v[1], z0 = v[2];
  const double x1 = v[3], y1 = v[4], z1 = v[5];
  const double x2 = v[6], y2 = v[7], z2 = v[8];
  const double r = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (r == 0) return false;
  const double t0 = ((x1 - x) * (y2 - y) - (x2 - x) * (y1 - y)) / r;
  const double u1 = ((x2 - x) * (y0 - y) - (x0 - x) * (y2 - y)) / r;
  if (!(t0 >= 0 && u1 >= 0 && 1 - (t0 + u1) >= 0)) return false;
  const double A = (z2 - z0) * (y1 - y0) - (y2 - y0) * (z1 - z0);
  const double B = (x2 - x0) * (z1 - z0) - (z2 - z0) * (x1 - x0);
  z = z0 + (A * (x0 - x) + B * (y0 - y)) / r;
  return true;
}

}  // namespace

std::int32_t TLocalisationMNT::TriangleContenant(double x, double y, double& z) const {
  z = kInfini;
  // A triangle that holds the point has it in its box.
  std::int32_t found = FirstInBox(x, y, [&](std::int32_t, const Packed& p) { return ZPlanSommets(p.v, x, y, z); });
  if (found >= 0) return found;
  TUnPoint3D p;
  p.x = x;
  p.y = y;
  if (!index_) index_ = std::make_unique<geometry::TriangleScanIndex>(list_);
  found = index_->FirstPassingInWindow(x, x, y - portee_, y + portee_, [&](const TUnTriangle& t) {
    z = geometry::ZInTriangle(t, p);
    return z != kInfini;
  });
  if (found < 0) z = kInfini;
  return found;
}

double TLocalisationMNT::AltitudeMNT(double x, double y) const {
  double z = kInfini;
  if (FirstInBox(x, y, [&](std::int32_t, const Packed& p) { return ZPlanSommets(p.v, x, y, z); }) >= 0) return z;
  TUnPoint3D q;
  q.x = x;
  q.y = y;
  const std::int32_t found = FirstInBox(x, y, [&](std::int32_t k, const Packed&) {
    z = geometry::ZInTriangle(list_[k], q);
    return z != kInfini;
  });
  return found < 0 ? kInfini : z;
}

}  // namespace vx::rendering
