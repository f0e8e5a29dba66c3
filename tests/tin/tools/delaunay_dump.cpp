// Runs the triangulation engine on points read from standard input and
// prints the triangles it keeps, for cross-checks against other
// triangulators.
//
// Input (whitespace separated):
//   N M
//   N lines "x y", sorted by x then y
//   M lines "a b": constraint pairs, lower point number first
// Options: --outside removes what lies outside the constraints (RemoveOutside).
// Output:
//   "error E triangles K"
//   K lines "v1 v2 v3", counter-clockwise
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tin/Delaunay2D.h"

int main(int argc, char** argv) {
  bool outside = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--outside") == 0) {
      outside = true;
    } else {
      std::cerr << "usage: delaunay_dump [--outside] < input\n";
      return 2;
    }
  }
  long n = 0, m = 0;
  if (!(std::cin >> n >> m) || n < 0 || m < 0) {
    std::cerr << "delaunay_dump: expected the point and constraint counts\n";
    return 2;
  }
  try {
    vx::tin::Delaunay2D engine;
    engine.AllocateArrays(static_cast<int32_t>(n));
    for (long i = 0; i < n; ++i) {
      if (!(std::cin >> engine.X()[i] >> engine.Y()[i])) {
        std::cerr << "delaunay_dump: point " << i << " is missing\n";
        return 2;
      }
    }
    std::vector<std::pair<int32_t, int32_t>> pairs(static_cast<size_t>(m));
    for (auto& [a, b] : pairs) {
      if (!(std::cin >> a >> b)) {
        std::cerr << "delaunay_dump: a constraint pair is missing\n";
        return 2;
      }
    }
    engine.Triangulate();
    if (engine.ErrorCode() == 0 && m > 0) {
      engine.ReorderNeighbours();
      engine.BuildVertexMap();
      engine.SizeConstraints(static_cast<int32_t>(m));
      for (auto [a, b] : pairs) engine.InsertConstraint(a, b);
      engine.MarkConstraintEdges();
      if (outside) engine.RemoveOutside();
    }
    const std::string problem = engine.CheckValidity();
    if (!problem.empty()) {
      std::cerr << "delaunay_dump: " << problem << "\n";
      return 1;
    }
    long kept = 0;
    for (int32_t t = 0; t <= engine.T(); ++t) kept += engine.Removed(t) ? 0 : 1;
    std::printf("error %d triangles %ld\n", engine.ErrorCode(), kept);
    for (int32_t t = 0; t <= engine.T(); ++t) {
      if (!engine.Removed(t)) std::printf("%d %d %d\n", engine.V1(t), engine.V2(t), engine.V3(t));
    }
  } catch (const std::exception& e) {
    std::cerr << "delaunay_dump: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
