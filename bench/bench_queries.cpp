// Queries on one model: identification (step 222's work), draping
// polylines (step 162), one cross-section across the whole model
// (command 260's profile), on jittered grid models of 200k and 2M
// triangles; the literal identification scan for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "queries/coupes.h"
#include "queries/idptmnt.h"
#include "queries/projection.h"
#include "oracles/queries_literal.h"

namespace {

using namespace vx::geometry;
using namespace vx::queries;

// The jitter, the extents and the drape steps all scale with this value, but the 100-unit rows of
// the sweep and the end offsets of the section are fixed numbers.
constexpr double kSpacing = 10.0;

// n x n points, jittered, two triangles per cell: 2 (n - 1)^2 triangles.
TTriangleList Model(int n) {
  // The fixed seed makes each call with the same n build the same model, so the two caches below
  // hold matching terrain.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> j(-0.3 * kSpacing, 0.3 * kSpacing);
  std::vector<TUnPoint3D> p(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      double x = i * kSpacing, y = k * kSpacing;
      // Border points stay unjittered, so the model's outline is exactly the square from 0 to (n -
      // 1) * kSpacing, and positions drawn over that extent fall within it.
      if (i > 0 && k > 0 && i < n - 1 && k < n - 1) x += j(rng), y += j(rng);
      p[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)] = {
          x, y, 100 + 20 * std::sin(x / 700) * std::cos(y / 900) + 0.01 * x};
    }
  }
  TTriangleList list(CompareTrianglesXY);
  list.Reserve(2 * static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(n - 1));
  const auto at = [&](int i, int k) { return p[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)]; };
  for (int i = 0; i + 1 < n; ++i) {
    for (int k = 0; k + 1 < n; ++k) {
      // Both triangles share the diagonal from (i, k) to (i + 1, k + 1) and list their corners
      // counterclockwise on the unjittered grid.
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

// Points per side for about `triangles` triangles.
int Side(std::int64_t triangles) { return static_cast<int>(std::lround(std::sqrt(triangles / 2.0))) + 1; }

const TIdPtMNT& Identification(std::int64_t triangles) {
  static std::map<std::int64_t, std::unique_ptr<TIdPtMNT>> cache;
  // The first request for a size leaves a null pointer here, which the next line fills. Later
  // benchmarks of that size reuse the object, and callers fetch it before their timing loop, so
  // building it is not measured.
  auto& m = cache[triangles];
  if (!m) m = std::make_unique<TIdPtMNT>(Model(Side(triangles)));
  return *m;
}

const TProjection& Projection(std::int64_t triangles) {
  static std::map<std::int64_t, std::unique_ptr<TProjection>> cache;
  auto& m = cache[triangles];
  if (!m) m = std::make_unique<TProjection>(Model(Side(triangles)), false);
  return *m;
}

std::vector<std::array<double, 2>> Positions(std::int64_t count, double extent, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, extent);
  std::vector<std::array<double, 2>> out(static_cast<std::size_t>(count));
  // Braces evaluate left to right, so x is drawn before y and a seed gives the same positions each
  // time.
  for (auto& q : out) q = {u(rng), u(rng)};
  return out;
}

// 1M queries per iteration.
void BM_Identify(benchmark::State& state) {
  const TIdPtMNT& id = Identification(state.range(0));
  // Must follow the same Side() as the cached model: 200000 triangles give 316 cells, an extent of
  // 3160.
  const double extent = (Side(state.range(0)) - 1) * kSpacing;
  const auto queries = Positions(1000000, extent, 3);
  for (auto _ : state) {
    double sum = 0;
    for (const auto& [x, y] : queries) sum += id.Query(x, y).Z;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Identify)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// The same queries in rows of 100 units, one after the other, as a cursor
// sweeps: neighbouring queries share cells.
void BM_IdentifySwept(benchmark::State& state) {
  const TIdPtMNT& id = Identification(state.range(0));
  const double extent = (Side(state.range(0)) - 1) * kSpacing;
  // Same seed, count and extent as BM_Identify, so only the order of the queries differs.
  auto queries = Positions(1000000, extent, 3);
  std::sort(queries.begin(), queries.end(), [](const auto& a, const auto& b) {
    // Row first, then x: y = 250 falls in row 2. At extent 3160 a full row holds about 31,600
    // queries, roughly ten per unit of x.
    const auto ra = std::floor(a[1] / 100), rb = std::floor(b[1] / 100);
    return ra != rb ? ra < rb : a[0] < b[0];
  });
  for (auto _ : state) {
    double sum = 0;
    for (const auto& [x, y] : queries) sum += id.Query(x, y).Z;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_IdentifySwept)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// The model-order scan, 200 queries per iteration.
void BM_IdentifyLiteral(benchmark::State& state) {
  const TIdPtMNT& id = Identification(state.range(0));
  const double extent = (Side(state.range(0)) - 1) * kSpacing;
  // With the same seed and extent, these are the first 200 positions of BM_Identify.
  const auto queries = Positions(200, extent, 3);
  for (auto _ : state) {
    double sum = 0;
    for (const auto& [x, y] : queries) sum += vx::queries::oracles::QueryLiteral(id, x, y).Z;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_IdentifyLiteral)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// 10k polylines of 100 vertices, steps of about five cells.
void BM_Drape(benchmark::State& state) {
  const TProjection& p = Projection(state.range(0));
  const double extent = (Side(state.range(0)) - 1) * kSpacing;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.1 * extent, 0.9 * extent), step(-5 * kSpacing, 5 * kSpacing);
  std::vector<std::vector<TUnPoint3D>> lines(10000);
  for (auto& l : lines) {
    TUnPoint3D q{u(rng), u(rng), 0};
    for (int k = 0; k < 100; ++k) {
      l.push_back(q);
      // Clamping keeps each vertex on the model; a walk that reaches a side can slide along it.
      q.x = std::clamp(q.x + step(rng), 0.0, extent);
      q.y = std::clamp(q.y + step(rng), 0.0, extent);
    }
  }
  std::int64_t points = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter reports the points of one pass whatever the number of
    // iterations.
    points = 0;
    for (const auto& l : lines) points += p.Drape(l).Points.Count();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Drape)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// One section corner to corner.
void BM_Section(benchmark::State& state) {
  const TIdPtMNT& id = Identification(state.range(0));
  const double extent = (Side(state.range(0)) - 1) * kSpacing;
  std::int32_t points = 0;
  for (auto _ : state) {
    // These ends keep the section 1 to 2 units off the line y = x, along which the cell diagonals
    // run before jitter.
    const TProfil p = CalculeProfil(id.Model(), {1, 2, 0}, {extent - 3, extent - 1, 0});
    points = p.Points.Count();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = points;
}
BENCHMARK(BM_Section)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
