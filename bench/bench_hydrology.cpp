// Water on one model and two models crossing: flow traces from random
// starts (steps 242 and 243's work), flood levels from random picks (step
// 252's), on jittered grid models of 200k and 2M triangles; the
// intersection of two models of 100k and 1M triangles each (step 143's),
// beside the plain pair scan of the oracles on the smaller sizes.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "oracles/hydrology_literal.h"
#include "queries/ecoulement.h"
#include "queries/inonde.h"
#include "queries/intersectmnt.h"

namespace {

using namespace vx::geometry;
using namespace vx::queries;

using Surface = std::function<double(double, double)>;

double Ground(double x, double y) { return 100 + 20 * std::sin(x / 700) * std::cos(y / 900) + 3 * std::sin(x / 90 + y / 130) + 0.01 * x; }
double Design(double x, double y) { return 103 + 0.004 * x - 0.002 * y; }

// n x n points `spacing` apart, jittered, two triangles per cell.
TTriangleList Model(int n, double spacing, const Surface& f, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> j(-0.3 * spacing, 0.3 * spacing);
  std::vector<TUnPoint3D> p(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      double x = i * spacing, y = k * spacing;
      if (i > 0 && k > 0 && i < n - 1 && k < n - 1) x += j(rng), y += j(rng);
      p[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)] = {x, y, f(x, y)};
    }
  }
  TTriangleList list(CompareTrianglesXY);
  list.Reserve(2 * static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(n - 1));
  const auto at = [&](int i, int k) { return p[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)]; };
  for (int i = 0; i + 1 < n; ++i) {
    for (int k = 0; k + 1 < n; ++k) {
      for (const auto& tri : {std::array{at(i, k), at(i + 1, k), at(i + 1, k + 1)}, std::array{at(i, k), at(i + 1, k + 1), at(i, k + 1)}}) {
        TUnTriangle t;
        t.Pts = tri;
        PrepareTriangle(t);
        list.Add(t);
      }
    }
  }
  return list;
}

int Side(std::int64_t triangles) { return static_cast<int>(std::lround(std::sqrt(triangles / 2.0))) + 1; }

// The same site whatever the size: finer triangles, not a larger area,
// so that a trace crosses more triangles on a larger model only because
// they are smaller.
constexpr double kSite = 14000.0;

TTriangleList GroundModel(std::int64_t triangles) {
  const int n = Side(triangles);
  return Model(n, kSite / (n - 1), Ground, 7);
}

const TEcoulement& Flow(std::int64_t triangles) {
  static std::map<std::int64_t, std::unique_ptr<TEcoulement>> cache;
  auto& m = cache[triangles];
  if (!m) m = std::make_unique<TEcoulement>(GroundModel(triangles));
  return *m;
}

const TInonde& Flood(std::int64_t triangles) {
  static std::map<std::int64_t, std::unique_ptr<TInonde>> cache;
  auto& m = cache[triangles];
  if (!m) m = std::make_unique<TInonde>(GroundModel(triangles));
  return *m;
}

void BM_FlowTrace(benchmark::State& state) {
  const TEcoulement& e = Flow(state.range(0));
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, kSite);
  std::int64_t traces = 0, points = 0;
  for (auto _ : state) {
    const TTraceEcoulement r = e.Trace(u(rng), u(rng));
    for (const auto& b : r.Branches) points += b.Count();
    benchmark::DoNotOptimize(r.Branches.data());
    ++traces;
  }
  state.counters["points_per_trace"] = static_cast<double>(points) / static_cast<double>(traces);
  state.counters["us_per_point"] = benchmark::Counter(static_cast<double>(points),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_FlowTrace)->Arg(200000)->Arg(2000000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_FloodLevel(benchmark::State& state) {
  const TInonde& f = Flood(state.range(0));
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> u(0, kSite), h(0, 15);
  std::int64_t lines = 0;
  for (auto _ : state) {
    const TInondation r = f.Inonde(u(rng), u(rng), h(rng));
    lines += static_cast<std::int64_t>(r.Lignes.size());
    benchmark::DoNotOptimize(r.Lignes.data());
  }
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FloodLevel)->Arg(200000)->Arg(2000000)->Iterations(100)->Unit(benchmark::kMillisecond);

// The cut of the level as first written: the Zmin-sorted model walked from
// its lowest triangle (the chaining left out, the same for both).
void BM_FloodCutLiteral(benchmark::State& state) {
  const TInonde& f = Flood(state.range(0));
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> L(95, 125);
  for (auto _ : state) {
    const TSegmentList s = oracles::SegmentsLiteral(f.Model(), L(rng));
    benchmark::DoNotOptimize(s.Count());
  }
}
BENCHMARK(BM_FloodCutLiteral)->Arg(200000)->Arg(2000000)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_FloodCut(benchmark::State& state) {
  const TInonde& f = Flood(state.range(0));
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> L(95, 125);
  for (auto _ : state) {
    const TSegmentList s = f.Segments(L(rng));
    benchmark::DoNotOptimize(s.Count());
  }
}
BENCHMARK(BM_FloodCut)->Arg(200000)->Arg(2000000)->Iterations(100)->Unit(benchmark::kMillisecond);

// Two models over one site, each of about `triangles` triangles.
std::pair<TTriangleList, TTriangleList> Pair(std::int64_t triangles) {
  const int n = Side(triangles);
  TTriangleList a = Model(n, kSite / (n - 1), Ground, 7);
  TTriangleList b = Model(n, kSite / (n - 1) * 1.01, Design, 9);
  a.SortByXY();
  b.SortByXY();
  return {std::move(a), std::move(b)};
}

void BM_Intersect(benchmark::State& state) {
  const auto [a, b] = Pair(state.range(0));
  std::int64_t lines = 0;
  for (auto _ : state) {
    TTriangleList m1 = a, m2 = b;
    const PolylineList r = IntersectionMNT(m1, m2);
    lines = static_cast<std::int64_t>(r.size());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Intersect)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_IntersectScan(benchmark::State& state) {
  const auto [a, b] = Pair(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(CroisementsMNT(a, b).Count());
}
BENCHMARK(BM_IntersectScan)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_IntersectScanLiteral(benchmark::State& state) {
  const auto [a, b] = Pair(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(oracles::CroisementsMNTLiteral(a, b).Count());
}
BENCHMARK(BM_IntersectScanLiteral)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
