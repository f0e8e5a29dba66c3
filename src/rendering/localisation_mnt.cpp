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
    : index_(std::make_unique<geometry::TriangleScanIndex>(sorted)) {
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

std::int32_t TLocalisationMNT::TriangleContenant(double x, double y, double& z) const {
  z = kInfini;
  std::int32_t found = index_->FirstPassingInWindow(x, x, y, y, [&](const TUnTriangle& t) { return ZPlan(t, x, y, z); });
  if (found >= 0) return found;
  TUnPoint3D p;
  p.x = x;
  p.y = y;
  found = index_->FirstPassingInWindow(x, x, y - portee_, y + portee_, [&](const TUnTriangle& t) {
    z = geometry::ZInTriangle(t, p);
    return z != kInfini;
  });
  if (found < 0) z = kInfini;
  return found;
}

double TLocalisationMNT::AltitudeMNT(double x, double y) const {
  double z = kInfini;
  if (index_->FirstPassingInWindow(x, x, y, y, [&](const TUnTriangle& t) { return ZPlan(t, x, y, z); }) >= 0) return z;
  TUnPoint3D p;
  p.x = x;
  p.y = y;
  const std::int32_t found = index_->FirstPassingInWindow(x, x, y, y, [&](const TUnTriangle& t) {
    z = geometry::ZInTriangle(t, p);
    return z != kInfini;
  });
  return found < 0 ? kInfini : z;
}

}  // namespace vx::rendering
