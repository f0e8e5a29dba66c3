// Triangulation engine timings on uniform random points, and on the same
// points with break lines forced in, as the triangulation command runs it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "tin/Delaunay2D.h"

namespace {

struct Pt {
  double x, y;
};

// Points in a 1 km square at centimetre resolution, sorted by x then y and
// without duplicates, as the caller hands them over.
std::vector<Pt> UniformPoints(int64_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> cm(0, 100000);
  std::vector<Pt> pts;
  pts.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    // Whole centimetres are drawn and then divided, so two draws of the same position give equal
    // doubles and the exact comparisons below find them.
    pts.push_back({static_cast<double>(cm(rng)) / 100.0, static_cast<double>(cm(rng)) / 100.0});
  }
  std::sort(pts.begin(), pts.end(),
            [](const Pt& a, const Pt& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // unique only drops neighbours, so it relies on the sort above. The result can hold slightly
  // fewer than n points, hence the separate points counter.
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const Pt& a, const Pt& b) { return a.x == b.x && a.y == b.y; }),
            pts.end());
  return pts;
}

// Point i of pts becomes vertex i of the engine, which lets the break lines name their ends by
// position in pts. The arrays are sized before X() and Y() are taken. The benchmarks call this
// inside the timed loop, so the copy is part of their time.
void Load(vx::tin::Delaunay2D& engine, const std::vector<Pt>& pts) {
  engine.AllocateArrays(static_cast<int32_t>(pts.size()));
  auto xs = engine.X();
  auto ys = engine.Y();
  for (size_t i = 0; i < pts.size(); ++i) {
    xs[i] = pts[i].x;
    ys[i] = pts[i].y;
  }
}

void BM_Triangulate(benchmark::State& state) {
  const auto pts = UniformPoints(state.range(0), 42);
  vx::tin::Delaunay2D engine;
  for (auto _ : state) {
    Load(engine, pts);
    engine.Triangulate();
    benchmark::DoNotOptimize(engine.T());
    if (engine.ErrorCode() != 0) state.SkipWithError("engine error");
  }
  state.counters["points"] = static_cast<double>(pts.size());
  // T() is taken as the index of the last triangle, so the count is one more.
  state.counters["triangles"] = engine.T() + 1;
}
BENCHMARK(BM_Triangulate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Horizontal break lines of 100 vertices each between the random points;
// their vertices join the point set.
void BM_TriangulateWithBreakLines(benchmark::State& state) {
  const int64_t n = state.range(0);
  const int64_t lines = state.range(1) / 100;
  auto pts = UniformPoints(n, 7);
  std::vector<Pt> linePts;
  for (int64_t l = 0; l < lines; ++l) {
    // The 0.005 here and the 0.003 in x keep line vertices off the centimetre grid of the random
    // points, so the merged set needs no second removal of duplicates. With 100 lines, y runs from
    // 5.005 to 985.105 in steps of 9.9.
    const double y = 5.0 + 990.0 * static_cast<double>(l) / static_cast<double>(lines) + 0.005;
    for (int v = 0; v <= 100; ++v) linePts.push_back({5.0 + 9.9 * v + 0.003, y});
  }
  pts.insert(pts.end(), linePts.begin(), linePts.end());
  auto less = [](const Pt& a, const Pt& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
  std::sort(pts.begin(), pts.end(), less);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  // Positions are looked up after the merge and sort, which shift them. The search must use the
  // same ordering as the sort, and finds the exact vertex because the points are distinct.
  auto indexOf = [&](const Pt& p) {
    return static_cast<int32_t>(std::lower_bound(pts.begin(), pts.end(), p, less) - pts.begin());
  };
  for (int64_t l = 0; l < lines; ++l) {
    for (int v = 0; v < 100; ++v) {
      // Each line holds 101 vertices for its 100 segments, so line l starts at l * 101.
      int32_t a = indexOf(linePts[static_cast<size_t>(l * 101 + v)]);
      int32_t b = indexOf(linePts[static_cast<size_t>(l * 101 + v + 1)]);
      pairs.emplace_back(std::min(a, b), std::max(a, b));
    }
  }
  vx::tin::Delaunay2D engine;
  for (auto _ : state) {
    Load(engine, pts);
    engine.Triangulate();
    engine.ReorderNeighbours();
    engine.BuildVertexMap();
    // The number of pairs is announced before the first insertion, and the edges are marked after
    // the last one. The whole chain is repeated and timed in each pass, from a fresh Load.
    engine.SizeConstraints(static_cast<int32_t>(pairs.size()));
    for (auto [a, b] : pairs) engine.InsertConstraint(a, b);
    engine.MarkConstraintEdges();
    benchmark::DoNotOptimize(engine.T());
    if (engine.ErrorCode() != 0) state.SkipWithError("engine error");
  }
  state.counters["points"] = static_cast<double>(pts.size());
  state.counters["constraints"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_TriangulateWithBreakLines)
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
