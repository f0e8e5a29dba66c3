#pragma once
// Small terrain models for the contour tests, as the host passes them
// (9 doubles per triangle), and the host's side of steps 181 and 182.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/variant/variant.h"
#include "rendering/courbesniveau_steps.h"

namespace vx::rendering::fixtures {

using Tri = std::array<std::array<double, 3>, 3>;

inline platform::Variant TriangleArray(const std::vector<Tri>& tris) {
  std::vector<double> flat;
  for (const Tri& t : tris) {
    for (const auto& p : t) flat.insert(flat.end(), p.begin(), p.end());
  }
  return platform::MakeDoubleArray(std::move(flat));
}

// A grid of (n + 1) x (n + 1) points over [0, size]^2, each cell split by
// one diagonal (alternating), z from the function.
inline std::vector<Tri> GridModel(int n, double size, const std::function<double(double, double)>& z,
                                  bool alternate = true) {
  std::vector<Tri> tris;
  const double h = size / n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double x0 = i * h, x1 = (i + 1) * h, y0 = j * h, y1 = (j + 1) * h;
      const std::array<double, 3> a{x0, y0, z(x0, y0)}, b{x1, y0, z(x1, y0)}, c{x1, y1, z(x1, y1)},
          d{x0, y1, z(x0, y1)};
      if (!alternate || (i + j) % 2 == 0) {
        tris.push_back({a, b, c});
        tris.push_back({a, c, d});
      } else {
        tris.push_back({a, b, d});
        tris.push_back({b, c, d});
      }
    }
  }
  return tris;
}

// A pyramid: summit (0, 0, top) over a ring of `sides` points at radius r
// and altitude 0.
inline std::vector<Tri> Hill(int sides, double r, double top) {
  std::vector<Tri> tris;
  const double pi = std::acos(-1.0);
  for (int k = 0; k < sides; ++k) {
    const double a0 = 2 * pi * k / sides, a1 = 2 * pi * (k + 1) / sides;
    tris.push_back({{{0, 0, top}, {r * std::cos(a0), r * std::sin(a0), 0}, {r * std::cos(a1), r * std::sin(a1), 0}}});
  }
  return tris;
}

// Starts a run as dialog 180 does, with these options.
inline void StartRun(const std::vector<Tri>& tris, const TOptionsCourbes& options = {}) {
  host::Session().AXPoints = TriangleArray(tris);
  auto run = ChargeCourbes(host::Session().AXPoints);
  run->Options = options;
  DemarreCourbes(std::move(run));
}

using Polyline = std::vector<std::array<double, 3>>;

// Step 181 with `interval`, then step 182 until it answers 0.
inline std::vector<Polyline> Contours(double interval, int* resultat = nullptr) {
  host::Session().AXData = platform::MakeVarArray({platform::Variant(interval)});
  host::lance("181");
  if (resultat) *resultat = host::Session().resultat;
  std::vector<Polyline> out;
  for (;;) {
    host::lance("182");
    if (host::Session().resultat == 0) break;
    EXPECT_EQ(host::Session().resultat, 1);
    const auto& d = *host::Session().AXPoints.Array()->Doubles();
    Polyline pl;
    for (std::size_t i = 0; i + 2 < d.size(); i += 3) pl.push_back({d[i], d[i + 1], d[i + 2]});
    out.push_back(std::move(pl));
  }
  return out;
}

// The levels of the polylines, in the order returned, without repeats.
inline std::vector<double> LevelsOf(const std::vector<Polyline>& lines) {
  std::vector<double> levels;
  for (const Polyline& pl : lines) {
    if (levels.empty() || levels.back() != pl.front()[2]) levels.push_back(pl.front()[2]);
  }
  return levels;
}

}  // namespace vx::rendering::fixtures
