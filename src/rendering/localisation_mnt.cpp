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

std::int32_t TLocalisationMNT::TriangleContenant(double x, double y, double& z) const {
  TUnPoint3D p;
  p.x = x;
  p.y = y;
  z = kInfini;
  const std::int32_t found =
      index_->FirstPassingInWindow(x, x, y - portee_, y + portee_, [&](const TUnTriangle& t) {
        z = geometry::ZInTriangle(t, p);
        return z != kInfini;
      });
  if (found < 0) z = kInfini;
  return found;
}

double TLocalisationMNT::AltitudeMNT(double x, double y) const {
  TUnPoint3D p;
  p.x = x;
  p.y = y;
  double z = kInfini;
  const std::int32_t found = index_->FirstPassingInWindow(x, x, y, y, [&](const TUnTriangle& t) {
    z = geometry::ZInTriangle(t, p);
    return z != kInfini;
  });
  return found < 0 ? kInfini : z;
}

}  // namespace vx::rendering
