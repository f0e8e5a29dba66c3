#pragma once
// Models for the query tests: triangles as the host passes them (9 doubles
// each) and as the units load them.
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "platform/variant/variant.h"

namespace vx::queries::fixtures {

using Tri = std::array<std::array<double, 3>, 3>;

inline std::vector<double> Flat(const std::vector<Tri>& tris) {
  std::vector<double> flat;
  for (const Tri& t : tris) {
    for (const auto& p : t) flat.insert(flat.end(), p.begin(), p.end());
  }
  return flat;
}

inline platform::Variant TriangleArray(const std::vector<Tri>& tris) { return platform::MakeDoubleArray(Flat(tris)); }

inline geometry::TTriangleList Load(const std::vector<Tri>& tris) {
  geometry::TTriangleList list(geometry::CompareTrianglesXY);
  list.LoadFromVar(TriangleArray(tris));
  return list;
}

// (n + 1) x (n + 1) points over [0, size]^2, each cell split by one diagonal
// (alternating), optionally jittered (not on the border), z from f.
inline std::vector<Tri> GridModel(int n, double size, const std::function<double(double, double)>& f,
                                  double jitter = 0.0, unsigned seed = 1) {
  const double h = size / n;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-jitter * h, jitter * h);
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      double x = i * h, y = j * h;
      if (i > 0 && i < n && j > 0 && j < n && jitter > 0) x += u(rng), y += u(rng);
      pts.push_back({x, y, f(x, y)});
    }
  }
  const auto at = [&](int i, int j) { return pts[static_cast<std::size_t>(i * (n + 1) + j)]; };
  std::vector<Tri> tris;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const auto a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      if ((i + j) % 2 == 0) {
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

inline double Hills(double x, double y) { return 100 + 7 * std::sin(x / 13.0) * std::cos(y / 17.0) + 0.05 * x; }

}  // namespace vx::queries::fixtures
