/*
 * Finds which triangle lies under a plan position by reading one cell of a grid laid over the
 * list. The constructor copies each triangle's bounds and corners, sizes the grid, then files
 * triangle indices per cell with compact float bounds beside them. Locate picks the cell through
 * CellX and CellY, drops candidates by the float bounds, the exact bounds and ClearlyOutside in
 * turn, and asks ZInTriangle about the rest. Filling and lookup share the cell functions and the
 * margins; if these stop matching, a triangle can be missed. IsValid checks the grid against the
 * list.
 */
#include "geometry/point_locator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace vx::geometry {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Always returns false, so a failed check can report and return in one statement; problem may be
// null.
bool Report(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

}  // namespace

TPointLocator::TPointLocator(const TTriangleList& list, TLocatorScan scan) : list_(&list), scan_(scan) {
  const std::span<const TUnTriangle> items = list.Items();
  const std::size_t n = items.size();
  boxes_.resize(n);
  double runMax = -kInf;
  double longest = 0.0, largest = 0.0;
  double gx0 = kInf, gy0 = kInf, gx1 = -kInf, gy1 = -kInf, extent = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const TUnTriangle& t = items[i];
    // The maximum so far, not the triangle's own Xmin: Xmin values 1, 5, 3 are stored as 1, 5, 5.
    // With xStop at 4 the scan ends at the second triangle, and a cell that lists only the third
    // still ends there.
    runMax = std::max(runMax, t.Xmin);
    Box& b = boxes_[i];
    b = {runMax, t.Xmax, t.Ymin, t.Ymax, {}, {}, {}, 0.0};
    // The altitudes are copied too, so a later z shift of the list does not reach Locate's
    // answers.
    for (std::size_t k = 0; k < 3; ++k) b.x[k] = t.Pts[k].x, b.y[k] = t.Pts[k].y, b.z[k] = t.Pts[k].z;
    // Twice the signed plan area, positive for counterclockwise corners: (0,0), (4,0), (0,3) give
    // 4 * 3 - 0 * 0 = 12, hence orient 1.
    const double area = (b.x[1] - b.x[0]) * (b.y[2] - b.y[0]) - (b.x[2] - b.x[0]) * (b.y[1] - b.y[0]);
    b.orient = area > 0 ? 1.0 : area < 0 ? -1.0 : 0.0;
    for (int k = 0; k < 3; ++k) {
      longest = std::max(longest, Distance2D(EdgeStart(t, k), EdgeEnd(t, k)));
      largest = std::max({largest, std::fabs(t.Pts[static_cast<std::size_t>(k)].x),
                          std::fabs(t.Pts[static_cast<std::size_t>(k)].y)});
    }
    gx0 = std::min(gx0, t.Xmin);
    gx1 = std::max(gx1, t.Xmax);
    gy0 = std::min(gy0, t.Ymin);
    gy1 = std::max(gy1, t.Ymax);
    extent += std::max(t.Xmax - t.Xmin, t.Ymax - t.Ymin);
  }
  // ZInTriangle answers within 1e-6 of a vertex, and on an edge wherever
  // the two distances to its ends add up to its length within 1e-9, which
  // admits points up to sqrt(L * 1e-9) / 2 off an edge of length L; both
  // reach outside the triangle. Twice that, plus rounding.
  zTol_ = 2e-6 + 2.0 * std::sqrt(longest * 1e-9) + 64 * std::numeric_limits<double>::epsilon() * largest;
  // With the y test a triangle answers only inside its own y range, so yWiden_ stays 0; without
  // it, the tolerance of ZInTriangle decides how far out it may answer.
  if (!scan_.testYRange) yWiden_ = zTol_;
  if (n == 0) return;
  const double wx = scan_.xMargin, wy = yWiden_;
  gx0 -= wx, gx1 += wx, gy0 -= wy, gy1 += wy;
  x0_ = gx0;
  y0_ = gy0;
  const double width = gx1 - gx0, height = gy1 - gy0;
  const auto count = static_cast<double>(n);
  // Cells of about half a triangle's box: a cell then lists few triangles
  // besides the one that answers.
  double size = 0.5 * std::max(extent / count, std::sqrt(width * height / count));
  // Boxes without any extent give a size of 0, which would divide by zero below; the fallback is
  // at least 1. The size then doubles until the grid has at most 8 cells per triangle plus 16,
  // which bounds memory when a few triangles are spread far apart.
  if (!(size > 0) || !std::isfinite(size)) size = std::max({width, height, 1.0});
  while ((std::floor(width / size) + 1) * (std::floor(height / size) + 1) > 8.0 * count + 16.0) size *= 2;
  cell_ = size;
  // The extra column holds positions exactly on the far side: width 20 with cells of 5 gives 5
  // columns, and x = 20 falls in column 4.
  nx_ = static_cast<std::int64_t>(std::floor(width / size)) + 1;
  ny_ = static_cast<std::int64_t>(std::floor(height / size)) + 1;

  // Two passes of a counting sort: the cells keep list order.
  cellStart_.assign(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
  // Calls f for each cell the widened box meets. Both passes must go through it, since the second
  // fills exactly the slots the first counted.
  const auto forCells = [&](const TUnTriangle& t, auto&& f) {
    const std::int64_t cx0 = CellX(t.Xmin - wx), cx1 = CellX(t.Xmax + wx);
    const std::int64_t cy0 = CellY(t.Ymin - wy), cy1 = CellY(t.Ymax + wy);
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      for (std::int64_t cx = cx0; cx <= cx1; ++cx) f(static_cast<std::size_t>(cy * nx_ + cx));
    }
  };
  // Counting one place further on makes the running sum give each cell's start: counts 2, 0, 3
  // become 0, 2, 2, 5.
  for (const TUnTriangle& t : items) forCells(t, [&](std::size_t c) { ++cellStart_[c + 1]; });
  for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
  cellItems_.resize(static_cast<std::size_t>(cellStart_.back()));
  // Write positions that advance as cells fill, leaving cellStart_ intact.
  std::vector<std::int32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    forCells(items[i], [&](std::size_t c) { cellItems_[static_cast<std::size_t>(fill[c]++)] = static_cast<std::int32_t>(i); });
  }
  // The cast rounds to nearest and may land above v; one step down then restores a lower bound.
  const auto down = [](double v) {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
  };
  const auto up = [](double v) {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
  };
  // Taking the origin off first keeps the floats fine-grained: near 600000 a float moves in steps
  // of 0.0625, too coarse for small triangles.
  cellNear_.resize(cellItems_.size());
  for (std::size_t k = 0; k < cellItems_.size(); ++k) {
    const Box& b = boxes_[static_cast<std::size_t>(cellItems_[k])];
    cellNear_[k] = {down(b.runningMaxXmin - x0_), up(b.xmax - x0_), down(b.ymin - y0_), up(b.ymax - y0_)};
  }
}

// Clamps to the grid, so a position outside it reads a border cell, where the bounds tests reject
// what does not fit. The negated test also sends NaN to 0.
std::int64_t TPointLocator::CellX(double x) const {
  const double c = std::floor((x - x0_) / cell_);
  if (!(c > 0)) return 0;
  return c >= static_cast<double>(nx_ - 1) ? nx_ - 1 : static_cast<std::int64_t>(c);
}

std::int64_t TPointLocator::CellY(double y) const {
  const double c = std::floor((y - y0_) / cell_);
  if (!(c > 0)) return 0;
  return c >= static_cast<double>(ny_ - 1) ? ny_ - 1 : static_cast<std::int64_t>(c);
}

// A flat triangle has no inner side, so it is never ruled out here and goes on to ZInTriangle.
bool TPointLocator::ClearlyOutside(const Box& b, double x, double y) const {
  if (b.orient == 0) return false;
  for (int k = 0; k < 3; ++k) {
    const int e = k == 2 ? 0 : k + 1;
    const double dx = b.x[e] - b.x[k], dy = b.y[e] - b.y[k];
    // The cross product is the edge length times the distance to its line. For an edge from (0,0)
    // to (10,0) and y = -0.5 it is -5, and 25 against zTol_ squared times 100 compares 0.5 with
    // zTol_.
    const double cross = dx * (y - b.y[k]) - dy * (x - b.x[k]);
    // Outside this edge's line, farther than the tolerance (squared, over
    // the squared length, to stay clear of a root).
    if (cross * b.orient < 0 && cross * cross > zTol_ * zTol_ * (dx * dx + dy * dy)) return true;
  }
  return false;
}

std::int32_t TPointLocator::Locate(double x, double y, double& z) const {
  z = kInf;
  // nx_ is 0 for an empty list, where cellStart_ has no entries to read.
  if (nx_ == 0 || !std::isfinite(x) || !std::isfinite(y)) return -1;
  const auto cell = static_cast<std::size_t>(CellY(y) * nx_ + CellX(x));
  const double xStop = x + scan_.xMargin, xSkip = x - scan_.xMargin;
  const TUnPoint3D p{x, y, 0.0};
  // ZInTriangle reads the corners only; they are copied from the box.
  TUnTriangle corners;
  // The position relative to the origin, widened by a rounding's worth, so
  // that the float bounds only rule out what the exact tests would.
  const double slack = 4 * std::numeric_limits<double>::epsilon() * (std::fabs(x) + std::fabs(y) + std::fabs(x0_) + std::fabs(y0_)) + 1e-300;
  const double rxStop = xStop - x0_ + slack, rxSkip = xSkip - x0_ - slack;
  const double ryLow = y - y0_ - yWiden_ - slack, ryHigh = y - y0_ + yWiden_ + slack;
  for (std::int32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
    const Near& near = cellNear_[static_cast<std::size_t>(k)];
    // Ending here rather than skipping is right because the running maximum never falls along a
    // cell, so later items exceed the limit too.
    if (static_cast<double>(near.runningMaxXmin) > rxStop) return -1;
    if (rxSkip > static_cast<double>(near.xmax) || ryHigh < static_cast<double>(near.ymin) ||
        ryLow > static_cast<double>(near.ymax)) {
      continue;
    }
    const std::int32_t i = cellItems_[static_cast<std::size_t>(k)];
    const Box& b = boxes_[static_cast<std::size_t>(i)];
    // The float bound was rounded down and can let an item through; the exact value decides.
    if (b.runningMaxXmin > xStop) return -1;
    if (xSkip > b.xmax) continue;
    if (scan_.testYRange) {
      if (!(b.ymin <= y && y <= b.ymax)) continue;
    } else if (y < b.ymin - yWiden_ || y > b.ymax + yWiden_) {
      continue;
    }
    if (ClearlyOutside(b, x, y)) continue;
    for (std::size_t c = 0; c < 3; ++c) corners.Pts[c] = TUnPoint3D{b.x[c], b.y[c], b.z[c], 0.0, 0};
    const double h = ZInTriangle(corners, p);
    // The first answer in list order wins, even if a later triangle also covers the position.
    if (h != kInf) {
      z = h;
      return i;
    }
  }
  return -1;
}

bool TPointLocator::IsValid(std::string* problem) const {
  const std::span<const TUnTriangle> items = list_->Items();
  if (boxes_.size() != items.size()) return Report(problem, "the locator was built on a list of another length");
  for (std::size_t c = 0; c + 1 < cellStart_.size(); ++c) {
    for (std::int32_t k = cellStart_[c] + 1; k < cellStart_[c + 1]; ++k) {
      // Strictly increasing indices also exclude duplicates, and the binary search below relies on
      // that order.
      if (cellItems_[static_cast<std::size_t>(k - 1)] >= cellItems_[static_cast<std::size_t>(k)]) {
        return Report(problem, "cell " + std::to_string(c) + " is not in list order");
      }
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TUnTriangle& t = items[i];
    for (std::int64_t cy = CellY(t.Ymin - yWiden_); cy <= CellY(t.Ymax + yWiden_); ++cy) {
      for (std::int64_t cx = CellX(t.Xmin - scan_.xMargin); cx <= CellX(t.Xmax + scan_.xMargin); ++cx) {
        const auto c = static_cast<std::size_t>(cy * nx_ + cx);
        if (!std::binary_search(cellItems_.begin() + cellStart_[c], cellItems_.begin() + cellStart_[c + 1],
                                static_cast<std::int32_t>(i))) {
          return Report(problem, "triangle " + std::to_string(i) + " is missing from a cell its box meets");
        }
      }
    }
  }
  return true;
}

}  // namespace vx::geometry
