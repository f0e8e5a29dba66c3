// CGAL side by side with bench_queries' identification: point location
// with a hint walk (the face of the previous query) on the Delaunay
// triangulation of the same jittered grid points, 1M random queries.
#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/spatial_sort.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
using Dt = CGAL::Delaunay_triangulation_2<Kernel>;
constexpr double kSpacing = 10.0;

int Side(std::int64_t triangles) { return static_cast<int>(std::lround(std::sqrt(triangles / 2.0))) + 1; }

const Dt& Tin(std::int64_t triangles) {
  static std::map<std::int64_t, std::unique_ptr<Dt>> cache;
  auto& dt = cache[triangles];
  if (dt) return *dt;
  const int n = Side(triangles);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> j(-0.3 * kSpacing, 0.3 * kSpacing);
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      double x = i * kSpacing, y = k * kSpacing;
      if (i > 0 && k > 0 && i < n - 1 && k < n - 1) x += j(rng), y += j(rng);
      pts.emplace_back(x, y);
    }
  }
  dt = std::make_unique<Dt>(pts.begin(), pts.end());
  return *dt;
}

// state.range(1): the queries in random order (0), where each walk starts
// from wherever the last one ended, or spatially sorted (1), so that the
// hint is the previous query's neighbour, as a moving cursor's is.
void BM_CgalLocateWithHint(benchmark::State& state) {
  const Dt& dt = Tin(state.range(0));
  const double extent = (Side(state.range(0)) - 1) * kSpacing;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, extent);
  std::vector<Point> queries;
  for (int i = 0; i < 1000000; ++i) queries.emplace_back(u(rng), u(rng));
  if (state.range(1)) CGAL::spatial_sort(queries.begin(), queries.end());
  for (auto _ : state) {
    Dt::Face_handle hint;
    std::size_t found = 0;
    for (const Point& q : queries) {
      hint = dt.locate(q, hint);
      found += !dt.is_infinite(hint);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_CgalLocateWithHint)->Args({200000, 1})->Args({2000000, 1})->Args({200000, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
