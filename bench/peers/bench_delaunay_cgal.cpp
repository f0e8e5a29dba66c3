// CGAL side by side with bench_delaunay: the same points (and break lines)
// through CGAL's Delaunay and constrained Delaunay triangulations.
#include <benchmark/benchmark.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
using Dt = CGAL::Delaunay_triangulation_2<Kernel>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, CGAL::Default, CGAL::No_constraint_intersection_tag>;

// Same generator as bench_delaunay.cpp.
std::vector<Point> UniformPoints(int64_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  // Coordinates are drawn as whole hundredths, so 12345 becomes 123.45 and the points fill a
  // square from 0 to 1000 on a 0.01 grid.
  std::uniform_int_distribution<int64_t> cm(0, 100000);
  std::vector<std::pair<double, double>> pts;
  pts.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    pts.emplace_back(static_cast<double>(cm(rng)) / 100.0, static_cast<double>(cm(rng)) / 100.0);
  }
  // Sorting puts equal pairs side by side so that unique can drop them. The result may hold fewer
  // than n points, ordered by x and then y.
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  std::vector<Point> out;
  out.reserve(pts.size());
  for (auto [x, y] : pts) out.emplace_back(x, y);
  return out;
}

void BM_CgalDelaunay(benchmark::State& state) {
  const auto pts = UniformPoints(state.range(0), 42);
  for (auto _ : state) {
    Dt dt;
    dt.insert(pts.begin(), pts.end());  // spatially sorted insertion
    benchmark::DoNotOptimize(dt.number_of_faces());
  }
  // Counted after duplicates are removed, so it can be below the benchmark argument.
  state.counters["points"] = static_cast<double>(pts.size());
}
BENCHMARK(BM_CgalDelaunay)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CgalConstrainedDelaunay(benchmark::State& state) {
  // The second argument counts constraint segments at 100 per line: 10000 gives 100 lines.
  const int64_t lines = state.range(1) / 100;
  auto pts = UniformPoints(state.range(0), 7);
  std::vector<std::pair<Point, Point>> segments;
  for (int64_t l = 0; l < lines; ++l) {
    // With 100 lines, y runs from 5.005 to 985.105 in steps of 9.9. The extra 0.005 keeps each
    // line between the hundredths on which the points lie, so no point falls on a constraint.
    const double y = 5.0 + 990.0 * static_cast<double>(l) / static_cast<double>(lines) + 0.005;
    for (int v = 0; v < 100; ++v) {
      // Neighbouring segments compute their shared end with the same expression, so the two ends
      // are identical. Segments therefore meet only at ends, as No_constraint_intersection_tag
      // requires.
      segments.emplace_back(Point(5.0 + 9.9 * v + 0.003, y), Point(5.0 + 9.9 * (v + 1) + 0.003, y));
    }
  }
  for (auto _ : state) {
    Cdt cdt;
    cdt.insert(pts.begin(), pts.end());
    cdt.insert_constraints(segments.begin(), segments.end());
    benchmark::DoNotOptimize(cdt.number_of_faces());
  }
  state.counters["constraints"] = static_cast<double>(segments.size());
}
BENCHMARK(BM_CgalConstrainedDelaunay)->Args({1000000, 10000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
