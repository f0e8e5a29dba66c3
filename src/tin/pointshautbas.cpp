/*
 * Finds summits and pits by tagging each face corner against the two others of its face, then
 * sorting the tagged copies by plan position so that corners shared by neighbouring faces become
 * adjacent. Each run of coincident corners yields one verdict, and a single disagreeing face is
 * enough to drop the point.
 */
#include "tin/pointshautbas.h"

#include <limits>

namespace vx::tin {

using geometry::TUnPoint3D;

TPointsHautBas PointsHB(std::span<const TUnPoint3D> corners, bool minMaxOnly) {
  const std::size_t faces = corners.size() / 3;
  geometry::TDesPoints3D list;
  list.Items.reserve(faces * 3);
  double lowest = std::numeric_limits<double>::max(), highest = -std::numeric_limits<double>::max();
  auto tag = [&](TUnPoint3D p, const TUnPoint3D& a, const TUnPoint3D& b) {
    if (p.z < lowest) lowest = p.z;
    if (p.z > highest) highest = p.z;
    // Altitudes 5, 3, 4 give tags 1, -1, 0; with 5, 5, 3 the equal pair gets 0 and the third
    // corner -1.
    p.Tag = (p.z > a.z && p.z > b.z) ? 1 : (p.z < a.z && p.z < b.z) ? -1 : 0;
    list.Items.push_back(p);
  };
  for (std::size_t f = 0; f < faces; ++f) {
    const TUnPoint3D& p0 = corners[3 * f];
    const TUnPoint3D& p1 = corners[3 * f + 1];
    const TUnPoint3D& p2 = corners[3 * f + 2];
    tag(p0, p1, p2);
    tag(p1, p2, p0);
    tag(p2, p1, p0);
  }
  list.SortByXY();
  TPointsHautBas out;
  const auto& items = list.Items;
  for (std::size_t i = 0; i < items.size();) {
    std::size_t j = i + 1;
    int verdict = items[i].Tag;
    while (j < items.size() && geometry::SameXY(items[j - 1], items[j], 1e-6)) {
      // Zero is final: a later 1 or -1 differs from it and sets zero again.
      if (items[j].Tag != verdict) verdict = 0;
      ++j;
    }
    const TUnPoint3D& first = items[i];
    const bool extreme = geometry::EqualTol(first.z, highest, 1e-6) || geometry::EqualTol(first.z, lowest, 1e-6);
    if (!minMaxOnly || extreme) {
      if (verdict == 1) out.hauts.push_back(first);
      if (verdict == -1) out.bas.push_back(first);
    }
    i = j;
  }
  return out;
}

}  // namespace vx::tin
