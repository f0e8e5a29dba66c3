/*
 * Plain pairwise scans for three drawing checks: triangles that are small, steep or overlapping,
 * points that lie too close together, and segments that overlap or cross. Each scan walks items
 * sorted by x and stops its inner loop once the next item starts too far to the right.
 */
#pragma once
// The x-ordered scans of the model control, the superposed points and the
// polyline checks as first written, kept as the references for their
// cell-assisted forms.
#include <cstdint>
#include <span>
#include <vector>

#include "tin/controlemnt.h"
#include "tin/verifdessin.h"

namespace vx::oracles {

// Needs the model sorted by Xmin, since the break below skips all later triangles. The handle of t
// is added once per pair, so it can occur several times in a list.
inline tin::TControleResult ControleLiteral(const geometry::TTriangleList& model, const tin::TControleOptions& o) {
  tin::TControleResult r;
  const auto items = model.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& t = items[i];
    if (o.surfmin && o.surfminval > geometry::Area2D(t)) r.small.push_back(t.HD);
    if (o.pentemax && o.pentemaxval < geometry::SlopeMagnitude(t)) r.steep.push_back(t.HD);
    if (!o.superpose) continue;
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      const auto& u = items[j];
      if (u.Xmin > t.Xmax) break;
      if (!(u.Ymax >= t.Ymin && t.Ymax >= u.Ymin)) continue;
      if (geometry::SameTriangle(t, u)) {
        r.coinciding.push_back(t.HD);
      } else if (tin::TrianglesOverlap(t, u)) {
        r.overlapping.push_back(t.HD);
      }
    }
  }
  return r;
}

// Points already in increasing x order.
inline std::vector<std::int32_t> SuperposesLiteral(std::span<const geometry::TUnPoint3D> pts, double r, bool low) {
  // 1 keeps a point, 0 drops it. With r = 2, low set, and points at x 0 and 1 with z 5 and 3, the
  // second is the lowest and the result is {0, 1}.
  std::vector<std::int32_t> keep(pts.size(), 1);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (!keep[i]) continue;
    std::vector<std::size_t> group{i};
    std::size_t lo = i, hi = i;
    for (std::size_t j = i + 1; j < pts.size() && !(pts[j].x - pts[i].x > r); ++j) {
      // A point already dropped cannot start a group but can still join one. A distance of exactly
      // r does not count as close.
      if (!(geometry::SquaredDistance2D(pts[i], pts[j]) < r * r)) continue;
      group.push_back(j);
      // The strict comparison keeps the earliest point when heights are equal.
      if (pts[j].z < pts[lo].z) lo = j;
      if (pts[j].z > pts[hi].z) hi = j;
    }
    if (group.size() < 2) continue;
    for (std::size_t j : group) {
      if (j != (low ? lo : hi)) keep[j] = 0;
    }
  }
  return keep;
}

inline tin::TVerifPolylignes::Result PolylignesLiteral(const std::vector<geometry::TUnSegment>& segments) {
  tin::TVerifPolylignes::Result out;
  geometry::TSegmentList all;
  for (const auto& s : segments) all.Add(s);
  all.SortByXY();
  auto items = all.Items();
  geometry::TSegmentList kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto& s = items[i];
    if (s.Deleted) continue;
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      auto& t = items[j];
      if (t.Deleted) continue;
      // Valid only if pFin is the right-hand end of s and the segments are sorted by pOrg.x.
      if (t.pOrg.x > s.pFin.x) break;
      if (geometry::SegOverlap(s, t)) {
        // The view refers to the list itself, so the mark makes the outer loop skip t later. The
        // segment met first is the one kept.
        t.Deleted = true;
        out.overlaps.push_back(geometry::MidPoint(s.p1, s.p2));
      }
    }
    kept.Add(s);
  }
  // Crossings are searched among the kept segments only, and the scan below again depends on their
  // x order.
  kept.SortByXY();
  const auto k = kept.Items();
  for (std::size_t i = 0; i < k.size(); ++i) {
    for (std::size_t j = i + 1; j < k.size() && !(k[j].pOrg.x > k[i].pFin.x); ++j) {
      geometry::TUnPoint3D X;
      if (geometry::SegIntersect(k[i], k[j], X)) out.crossings.push_back(X);
    }
  }
  return out;
}

}  // namespace vx::oracles
