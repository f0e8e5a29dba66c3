#pragma once
// Models for the volume tests: triangles from corners, regular grids with
// either diagonal, jittered grids, and the triangle-layout array of a list.
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "platform/variant/variant.h"

namespace vx::volumes::fixtures {

using geometry::TTriangleList;
using geometry::TUnPoint3D;
using geometry::TUnTriangle;

inline TUnPoint3D P(double x, double y, double z) {
  TUnPoint3D p;
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

// As loading makes it: vertices in XY order, bounds computed.
inline TUnTriangle Tri(TUnPoint3D a, TUnPoint3D b, TUnPoint3D c) {
  TUnTriangle t;
  t.Pts = {a, b, c};
  geometry::PrepareTriangle(t);
  return t;
}

inline TTriangleList List(const std::vector<TUnTriangle>& ts) {
  TTriangleList l(geometry::CompareTrianglesXY);
  for (const auto& t : ts) l.Add(t);
  return l;
}

using Surface = std::function<double(double, double)>;

// n × n cells over [x0, x0 + size]²; `diagonal` 0 splits each cell from its
// low-left corner, 1 from its low-right corner.
inline TTriangleList Grid(int n, double size, const Surface& z, int diagonal = 0, double x0 = 0.0, double y0 = 0.0) {
  TTriangleList l(geometry::CompareTrianglesXY);
  const double h = size / n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double xa = x0 + i * h, xb = x0 + (i + 1) * h, ya = y0 + j * h, yb = y0 + (j + 1) * h;
      const auto p = [&](double x, double y) { return P(x, y, z(x, y)); };
      if (diagonal == 0) {
        l.Add(Tri(p(xa, ya), p(xb, ya), p(xb, yb)));
        l.Add(Tri(p(xa, ya), p(xb, yb), p(xa, yb)));
      } else {
        l.Add(Tri(p(xa, ya), p(xb, ya), p(xa, yb)));
        l.Add(Tri(p(xb, ya), p(xb, yb), p(xa, yb)));
      }
    }
  }
  return l;
}

// A grid whose inner nodes are moved at random by up to a third of a cell
// and whose cells take a random diagonal: an irregular model of the square.
inline TTriangleList Jittered(int n, double size, const Surface& z, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double h = size / n;
  std::vector<TUnPoint3D> nodes(static_cast<std::size_t>((n + 1) * (n + 1)));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      double x = i * h, y = j * h;
      if (i > 0 && i < n) x += u(rng) * h / 3;
      if (j > 0 && j < n) y += u(rng) * h / 3;
      nodes[static_cast<std::size_t>(i * (n + 1) + j)] = P(x, y, z(x, y));
    }
  }
  const auto at = [&](int i, int j) { return nodes[static_cast<std::size_t>(i * (n + 1) + j)]; };
  TTriangleList l(geometry::CompareTrianglesXY);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (rng() % 2 == 0) {
        l.Add(Tri(at(i, j), at(i + 1, j), at(i + 1, j + 1)));
        l.Add(Tri(at(i, j), at(i + 1, j + 1), at(i, j + 1)));
      } else {
        l.Add(Tri(at(i, j), at(i + 1, j), at(i, j + 1)));
        l.Add(Tri(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)));
      }
    }
  }
  return l;
}

inline platform::Variant Array(const TTriangleList& l) {
  platform::Variant v;
  l.SaveToVar(v);
  return v;
}

inline double Plan(const TTriangleList& l) {
  double s = 0;
  for (const auto& t : l.Items()) s += geometry::Area2D(t);
  return s;
}

}  // namespace vx::volumes::fixtures
