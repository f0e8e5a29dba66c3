/*
 * Supplies both sides of a comparison: models to feed the engine, and areas to judge its output
 * by. RoughTerrain makes raw triangles, and ListOf turns them into the engine's list with the
 * ordering a test needs. PlanArea, ClippedPlanArea and PiecesArea work from bare coordinates, so a
 * mistake in the engine's cutting cannot slip into the expected value.
 */
#pragma once
// Models for the display tests: a real-sized irregular terrain (a grid of
// jittered points, each cell split along a random diagonal, altitudes from
// a smooth surface with noise), and exact references computed apart from
// the engine's code.
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "contour_support.h"
#include "geometry/fonctions_cao.h"

namespace vx::rendering::fixtures {

// Gives 2 * n * n triangles, and the same seed repeats the model. Border points are not jittered,
// so the plan outline stays the exact square of side `size`.
inline std::vector<Tri> RoughTerrain(int n, double size, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), noise(-0.8, 0.8), coin(0, 1);
  const double h = size / n;
  std::vector<std::array<double, 3>> pts(static_cast<std::size_t>((n + 1) * (n + 1)));
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const bool border = i == 0 || j == 0 || i == n || j == n;
      const double x = (i + (border ? 0 : jitter(rng))) * h, y = (j + (border ? 0 : jitter(rng))) * h;
      const double z = 120 + 25 * std::sin(x / 37.0) * std::cos(y / 53.0) + 0.08 * x + noise(rng);
      pts[static_cast<std::size_t>(j * (n + 1) + i)] = {x, y, z};
    }
  }
  const auto P = [&](int i, int j) { return pts[static_cast<std::size_t>(j * (n + 1) + i)]; };
  std::vector<Tri> tris;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      if (coin(rng) < 0.5) {
        tris.push_back({P(i, j), P(i + 1, j), P(i + 1, j + 1)});
        tris.push_back({P(i, j), P(i + 1, j + 1), P(i, j + 1)});
      } else {
        tris.push_back({P(i, j), P(i + 1, j), P(i, j + 1)});
        tris.push_back({P(i + 1, j), P(i + 1, j + 1), P(i, j + 1)});
      }
    }
  }
  return tris;
}

inline geometry::TTriangleList ListOf(const std::vector<Tri>& tris, geometry::TriangleComparison ordering) {
  geometry::TTriangleList list(ordering);
  list.LoadFromVar(TriangleArray(tris), false);
  return list;
}

inline double PlanArea(const std::vector<std::array<double, 2>>& poly) {
  double a = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const auto& p = poly[i];
    const auto& q = poly[(i + 1) % poly.size()];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return std::fabs(a) / 2;
}

// The plan area of the part of a triangle with zs <= z <= ze, by clipping
// it with the two half-spaces (Sutherland-Hodgman in 3D).
inline double ClippedPlanArea(const Tri& t, double zs, double ze) {
  using P3 = std::array<double, 3>;
  std::vector<P3> poly(t.begin(), t.end());
  // A cut vertex takes `level` itself as its altitude, not an interpolated one, so rounding cannot
  // push it across the plane. The division is never by zero: the two ends lie on different sides,
  // so their altitudes differ.
  const auto clip = [&](auto inside, double level) {
    std::vector<P3> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const P3& a = poly[i];
      const P3& b = poly[(i + 1) % poly.size()];
      const bool ia = inside(a[2]), ib = inside(b[2]);
      if (ia) out.push_back(a);
      if (ia != ib) {
        const double s = (level - a[2]) / (b[2] - a[2]);
        out.push_back({a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), level});
      }
    }
    poly = std::move(out);
  };
  // With altitudes 10, 14, 18 at (0,0), (10,0), (0,10) and the band 12 to 16, this pass leaves
  // four vertices and the next five. The plan area falls from 50 to 43.75, then to 37.5.
  clip([&](double z) { return z >= zs; }, zs);
  if (poly.size() < 3) return 0;
  clip([&](double z) { return z <= ze; }, ze);
  if (poly.size() < 3) return 0;
  std::vector<std::array<double, 2>> plan;
  for (const P3& p : poly) plan.push_back({p[0], p[1]});
  return PlanArea(plan);
}

// Nine doubles make one triangle, and altitudes are skipped.
inline double PiecesArea(std::span<const double> xyz) {
  double a = 0;
  for (std::size_t i = 0; i + 8 < xyz.size(); i += 9) {
    a += PlanArea({{xyz[i], xyz[i + 1]}, {xyz[i + 3], xyz[i + 4]}, {xyz[i + 6], xyz[i + 7]}});
  }
  return a;
}

}  // namespace vx::rendering::fixtures
