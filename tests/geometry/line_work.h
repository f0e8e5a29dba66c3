#pragma once
// Random line work for checking the chaining and joining against their
// plain scans: lattice segments with ends near the 1e-6 tolerance, pieces of
// contour-like rings in random order and orientation, duplicates, closed
// rings, and loose polylines for the joining alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry/fonctions_cao.h"

namespace vx::geometry::test {

// Offsets around the tolerance: most ends coincide exactly, some within
// 1e-6, some just beyond it.
inline double NearTolerance(std::mt19937_64& rng) {
  static constexpr double offsets[] = {0,     0,      0,     0,      0,     3e-7,  -3e-7,  6e-7,
                                       -6e-7, 9.9e-7, -9.9e-7, 1e-6, -1e-6, 1.05e-6, -1.05e-6, 2e-6};
  std::uniform_int_distribution<int> pick(0, 15);
  return offsets[pick(rng)];
}

inline TUnPoint3D RandomPoint(std::mt19937_64& rng, double x, double y) {
  std::uniform_int_distribution<int> z(0, 3);
  std::uniform_int_distribution<int> tag(0, 1000);
  return TUnPoint3D{x, y, static_cast<double>(z(rng)), static_cast<double>(tag(rng)), tag(rng)};
}

inline TUnSegment MakeSegment(const TUnPoint3D& a, const TUnPoint3D& b) {
  TUnSegment s;
  s.p1 = a;
  s.p2 = b;
  InitSegment(s);
  return s;
}

// Segments between lattice points (origin + step * i), their ends moved by
// NearTolerance; some segments repeated (as they are, reversed, or moved
// within the tolerance), some of no length.
inline TSegmentList LatticeSegments(std::mt19937_64& rng, int count, int lattice, double origin = 0,
                                    double step = 1) {
  std::uniform_int_distribution<int> node(0, lattice);
  std::uniform_int_distribution<int> near(-1, 1);
  std::uniform_int_distribution<int> kind(0, 19);
  TSegmentList list;
  for (int i = 0; i < count; ++i) {
    const int k = kind(rng);
    if (k < 3 && list.Count() > 0) {
      std::uniform_int_distribution<int> which(0, list.Count() - 1);
      TUnSegment copy = list[which(rng)];
      if (k == 1) std::swap(copy.p1, copy.p2);
      if (k == 2) copy.p2.x += NearTolerance(rng);
      list.Add(MakeSegment(copy.p1, copy.p2));
      continue;
    }
    const int ax = node(rng), ay = node(rng);
    const int bx = k == 3 ? ax : std::clamp(ax + near(rng), 0, lattice);
    const int by = k == 3 ? ay : std::clamp(ay + near(rng), 0, lattice);
    const TUnPoint3D a = RandomPoint(rng, origin + ax * step + NearTolerance(rng), origin + ay * step + NearTolerance(rng));
    const TUnPoint3D b = RandomPoint(rng, origin + bx * step + NearTolerance(rng), origin + by * step + NearTolerance(rng));
    list.Add(MakeSegment(a, b));
  }
  return list;
}

// Closed and open rings around random centres, cut into their segments,
// which come in random order and orientation; some shared vertices are
// moved within (or just beyond) the tolerance on one side, some segments
// are left out, some repeated. Rings can touch each other.
inline TSegmentList RingPieces(std::mt19937_64& rng, int rings, int maxVertices, double origin = 0) {
  std::uniform_real_distribution<double> centre(0, 20);
  std::uniform_real_distribution<double> radius(0.5, 6);
  std::uniform_real_distribution<double> wobble(0.7, 1.3);
  std::uniform_int_distribution<int> vertices(3, maxVertices);
  std::uniform_int_distribution<int> coin(0, 9);
  std::vector<TUnSegment> all;
  for (int r = 0; r < rings; ++r) {
    const double cx = origin + centre(rng), cy = origin + centre(rng), rad = radius(rng);
    const int n = vertices(rng);
    std::vector<TUnPoint3D> ring;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * 3.141592653589793 * i / n;
      const double w = rad * wobble(rng);
      ring.push_back(RandomPoint(rng, cx + w * std::cos(a), cy + w * std::sin(a)));
    }
    if (!all.empty() && coin(rng) == 0) ring[0] = all[static_cast<std::size_t>(coin(rng)) % all.size()].p1;  // touching
    const bool open = coin(rng) < 3;
    for (int i = 0; i < (open ? n - 1 : n); ++i) {
      TUnPoint3D a = ring[static_cast<std::size_t>(i)];
      TUnPoint3D b = ring[static_cast<std::size_t>((i + 1) % n)];
      if (coin(rng) == 0) b.x += NearTolerance(rng);
      if (coin(rng) == 0) b.z += 1;  // the same position at another altitude
      if (coin(rng) < 5) std::swap(a, b);
      if (coin(rng) == 0) continue;
      all.push_back(MakeSegment(a, b));
      if (coin(rng) == 0) all.push_back(MakeSegment(b, a));
    }
  }
  std::shuffle(all.begin(), all.end(), rng);
  TSegmentList list;
  for (const TUnSegment& s : all) list.Add(s);
  return list;
}

// Loose polylines for the joining alone: short lattice walks, some empty,
// some of one point, some closed (or closed in plan only, at another
// altitude), with spare capacity and bounds set so that they must survive
// untouched.
inline PolylineList LoosePolylines(std::mt19937_64& rng, int count, int lattice) {
  std::uniform_int_distribution<int> node(0, lattice);
  std::uniform_int_distribution<int> length(0, 6);
  std::uniform_int_distribution<int> coin(0, 9);
  PolylineList lists;
  for (int i = 0; i < count; ++i) {
    TPointList list;
    const int n = length(rng);
    for (int k = 0; k < n; ++k) {
      list.AddPoint(RandomPoint(rng, node(rng) + NearTolerance(rng), node(rng) + NearTolerance(rng)));
    }
    if (n >= 3 && coin(rng) < 2) {
      TUnPoint3D first = list[0];
      first.x += NearTolerance(rng);
      if (coin(rng) < 3) first.z += 1;
      list.AddPoint(first);
    }
    if (coin(rng) < 3) list.SetCapacity(list.Count() + coin(rng));
    list.Xmin = i;
    list.Zmax = -i;
    lists.push_back(std::move(list));
  }
  return lists;
}

inline void ExpectSamePolylines(const PolylineList& expected, const PolylineList& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const TPointList& e = expected[k];
    const TPointList& a = actual[k];
    ASSERT_EQ(e.Count(), a.Count()) << "polyline " << k;
    ASSERT_EQ(e.Capacity(), a.Capacity()) << "polyline " << k;
    ASSERT_EQ(e.Xmin, a.Xmin) << "polyline " << k;
    ASSERT_EQ(e.Zmax, a.Zmax) << "polyline " << k;
    for (std::int32_t i = 0; i < e.Count(); ++i) {
      ASSERT_TRUE(IdenticalPoints(e[i], a[i])) << "polyline " << k << " point " << i << ": (" << e[i].x << ", "
                                               << e[i].y << ") against (" << a[i].x << ", " << a[i].y << ")";
    }
  }
}

inline void ExpectSameSegments(const TSegmentList& expected, const TSegmentList& actual) {
  ASSERT_EQ(expected.Count(), actual.Count());
  for (std::int32_t i = 0; i < expected.Count(); ++i) {
    ASSERT_EQ(CompareSegmentRecords(expected[i], actual[i]), 0) << "segment " << i;
  }
}

}  // namespace vx::geometry::test
