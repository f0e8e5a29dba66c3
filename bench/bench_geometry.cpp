// Geometry core: bulk point loading, chaining contour segments, and point
// queries on a large sorted model, each against the plain scans where they
// exist.
//
//   bench_geometry --benchmark_filter=Points           load, sort, dedupe 1M points
//   bench_geometry --benchmark_filter=SegmentsTo       chaining, fast and plain
//   bench_geometry --benchmark_filter=JoinPolylines    joining alone, fast and plain
//   bench_geometry --benchmark_filter=PointQuery       2M triangles, fast and plain
//
// Peak memory: run one filter under /usr/bin/time -v; each benchmark also
// reports the process's peak resident size so far (peak_rss_MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "oracles/chaining_literal.h"
#include "oracles/triangle_scan_literal.h"

namespace {

using namespace vx::geometry;
using vx::platform::MakeDoubleArray;
using vx::platform::Variant;

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// --- Points ---------------------------------------------------------------------------------

// Survey-like points: coordinates around 1e6/1e7 with millimetre detail and
// one point in ten repeated within the tolerance.
Variant SurveyPoints(std::size_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> x(0, 5000), y(0, 5000), z(100, 400);
  std::uniform_real_distribution<double> jitter(-4e-7, 4e-7);
  std::vector<double> flat;
  flat.reserve(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 10 == 9) {
      const std::size_t j = 3 * (i - 1 - rng() % 8);
      flat.insert(flat.end(), {flat[j] + jitter(rng), flat[j + 1] + jitter(rng), flat[j + 2]});
      continue;
    }
    flat.insert(flat.end(), {1e6 + std::round(x(rng) * 1000) / 1000, 1e7 + std::round(y(rng) * 1000) / 1000, z(rng)});
  }
  return MakeDoubleArray(std::move(flat));
}

const Variant& MillionPoints() {
  static const Variant points = SurveyPoints(1'000'000);
  return points;
}

void BM_PointsLoadSortDedup(benchmark::State& state) {
  const Variant& points = MillionPoints();
  std::int32_t kept = 0;
  for (auto _ : state) {
    TPointList list;
    list.LoadFromVar(points);
    list.SortByXY();
    list.DeleteDuplicate();
    kept = list.Count();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = kept;
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_PointsLoadSortDedup)->Unit(benchmark::kMillisecond);

void BM_PointsLoadFromVar(benchmark::State& state) {
  const Variant& points = MillionPoints();
  for (auto _ : state) {
    TPointList list;
    list.LoadFromVar(points);
    benchmark::DoNotOptimize(list.ItemsArray().data());
  }
  state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_PointsLoadFromVar)->Unit(benchmark::kMillisecond);

void BM_PointsSortByXY(benchmark::State& state) {
  TPointList loaded;
  loaded.LoadFromVar(MillionPoints());
  for (auto _ : state) {
    state.PauseTiming();
    TPointList list = loaded;
    state.ResumeTiming();
    list.SortByXY();
    benchmark::DoNotOptimize(list.ItemsArray().data());
  }
}
BENCHMARK(BM_PointsSortByXY)->Unit(benchmark::kMillisecond);

void BM_PointsDeleteDuplicate(benchmark::State& state) {
  TPointList sorted;
  sorted.LoadFromVar(MillionPoints());
  sorted.SortByXY();
  for (auto _ : state) {
    state.PauseTiming();
    TPointList list = sorted;
    state.ResumeTiming();
    benchmark::DoNotOptimize(list.DeleteDuplicate());
  }
}
BENCHMARK(BM_PointsDeleteDuplicate)->Unit(benchmark::kMillisecond);

// --- Contour segments ---------------------------------------------------------------------------

// Contour lines of a hilly surface on an n x n grid of triangulated cells,
// one segment per triangle and level crossed. A crossing point is computed
// from its edge's end points in one fixed order, so that the two triangles
// of an edge give the very same point, as a contouring command does.
std::vector<TUnSegment> ContourSegments(int n, int levels) {
  const auto height = [](double x, double y) {
    return 40 * std::sin(x * 0.07) * std::cos(y * 0.05) + 25 * std::sin((x + y) * 0.031) +
           15 * std::cos(x * 0.013 - y * 0.017) + 0.37;
  };
  std::vector<TUnPoint3D> nodes(static_cast<std::size_t>((n + 1) * (n + 1)));
  const double scale = 400.0 / n;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      const double x = i * scale, y = j * scale;
      nodes[static_cast<std::size_t>(i * (n + 1) + j)] = TUnPoint3D{x, y, height(x, y), 0.0, 0};
    }
  }
  const double zmin = -80, zmax = 80;
  const double step = (zmax - zmin) / levels;
  std::vector<TUnSegment> segments;
  const auto crossing = [&](std::size_t a, std::size_t b, double level) {
    if (a > b) std::swap(a, b);
    const TUnPoint3D& p = nodes[a];
    const TUnPoint3D& q = nodes[b];
    const double t = (level - p.z) / (q.z - p.z);
    return TUnPoint3D{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), level, 0.0, 0};
  };
  const auto triangle = [&](std::size_t a, std::size_t b, std::size_t c) {
    const std::size_t v[3] = {a, b, c};
    const double lo = std::min({nodes[a].z, nodes[b].z, nodes[c].z});
    const double hi = std::max({nodes[a].z, nodes[b].z, nodes[c].z});
    // Levels by number, so that neighbouring triangles use the same value.
    for (auto k = static_cast<int>(std::ceil((lo - zmin) / step)); zmin + k * step < hi; ++k) {
      const double level = zmin + k * step;
      TUnPoint3D ends[2];
      int found = 0;
      for (int k = 0; k < 3 && found < 2; ++k) {
        const std::size_t p = v[k], q = v[(k + 1) % 3];
        if ((nodes[p].z < level) != (nodes[q].z < level)) ends[found++] = crossing(p, q, level);
      }
      if (found < 2) continue;
      TUnSegment s;
      s.p1 = ends[0];
      s.p2 = ends[1];
      InitSegment(s);
      segments.push_back(s);
    }
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const auto at = [n](int a, int b) { return static_cast<std::size_t>(a * (n + 1) + b); };
      triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  }
  return segments;
}

// Exactly `count` contour segments in random order: the grid is sized so
// that a little more than `count` come out, and a random `count` are kept.
TSegmentList ContourInput(std::size_t count) {
  const int levels = 60;
  const std::size_t probe = ContourSegments(100, levels).size();
  int n = static_cast<int>(std::ceil(100.0 * static_cast<double>(count) / static_cast<double>(probe) * 1.02));
  std::vector<TUnSegment> segments = ContourSegments(n, levels);
  while (segments.size() < count) segments = ContourSegments(++n, levels);
  std::mt19937_64 rng(9);
  std::shuffle(segments.begin(), segments.end(), rng);
  segments.resize(count);
  TSegmentList list;
  list.Reserve(count);
  for (const TUnSegment& s : segments) list.Add(s);
  return list;
}

template <PolylineList (*Chain)(TSegmentList&)>
void RunChaining(benchmark::State& state) {
  const TSegmentList input = ContourInput(static_cast<std::size_t>(state.range(0)));
  std::size_t polylines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TSegmentList segs = input;
    state.ResumeTiming();
    const PolylineList result = Chain(segs);
    polylines = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["polylines"] = static_cast<double>(polylines);
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SegmentsToPolylines(benchmark::State& state) { RunChaining<SegmentsToPolylines>(state); }
BENCHMARK(BM_SegmentsToPolylines)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_SegmentsToPolylinesLiteral(benchmark::State& state) { RunChaining<SegmentsToPolylinesLiteral>(state); }
BENCHMARK(BM_SegmentsToPolylinesLiteral)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One ring cut into two-point pieces, in random order and alternating
// direction: every join of JoinPolylines on its own, over several passes.
PolylineList RingPieces(std::size_t n) {
  PolylineList lists(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(n);
    const double b = 2 * 3.141592653589793 * static_cast<double>(i + 1) / static_cast<double>(n);
    TUnPoint3D p{1000 * std::cos(a), 1000 * std::sin(a), 0.0, 0.0, 0};
    TUnPoint3D q{1000 * std::cos(b), 1000 * std::sin(b), 0.0, 0.0, 0};
    if (i + 1 == n) q = lists[0][0];
    if (i % 2) std::swap(p, q);
    lists[i].AddPoint(p);
    lists[i].AddPoint(q);
  }
  std::mt19937_64 rng(4);
  std::shuffle(lists.begin(), lists.end(), rng);
  return lists;
}

template <PolylineList (*Join)(PolylineList)>
void RunJoining(benchmark::State& state) {
  const PolylineList input = RingPieces(static_cast<std::size_t>(state.range(0)));
  std::size_t polylines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PolylineList lists = input;
    state.ResumeTiming();
    const PolylineList result = Join(std::move(lists));
    polylines = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["polylines"] = static_cast<double>(polylines);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_JoinPolylines(benchmark::State& state) { RunJoining<JoinPolylines>(state); }
BENCHMARK(BM_JoinPolylines)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
void BM_JoinPolylinesLiteral(benchmark::State& state) { RunJoining<JoinPolylinesLiteral>(state); }
BENCHMARK(BM_JoinPolylinesLiteral)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Point queries on a model ------------------------------------------------------------------------

struct Model {
  TTriangleList triangles{CompareTrianglesXY};
  std::unique_ptr<TriangleScanIndex> index;
  double size = 0;
};

// About 2M triangles: a 1000 x 1000 grid of cells, two triangles each, the
// inner vertices moved off the grid, loaded from a flat array as a command
// loads a model, then sorted by CompareTrianglesXY.
const Model& TwoMillionTriangles() {
  static const std::unique_ptr<Model> model = [] {
    auto m = std::make_unique<Model>();
    const int n = 1000;
    m->size = n;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), height(100, 300);
    std::vector<TUnPoint3D> nodes(static_cast<std::size_t>((n + 1) * (n + 1)));
    for (int i = 0; i <= n; ++i) {
      for (int j = 0; j <= n; ++j) {
        const bool inner = i > 0 && j > 0 && i < n && j < n;
        nodes[static_cast<std::size_t>(i * (n + 1) + j)] =
            TUnPoint3D{i + (inner ? jitter(rng) : 0.0), j + (inner ? jitter(rng) : 0.0), height(rng), 0.0, 0};
      }
    }
    std::vector<double> flat;
    flat.reserve(static_cast<std::size_t>(n) * n * 18);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}) {
          const TUnPoint3D& p = nodes[static_cast<std::size_t>((i + di) * (n + 1) + (j + dj))];
          flat.insert(flat.end(), {p.x, p.y, p.z});
        }
      }
    }
    m->triangles.LoadFromVar(MakeDoubleArray(std::move(flat)));
    m->triangles.SortByXY();
    m->index = std::make_unique<TriangleScanIndex>(m->triangles);
    return m;
  }();
  return *model;
}

std::vector<TUnPoint3D> QueryPoints(double size) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> where(0, size);
  std::vector<TUnPoint3D> points(4096);
  for (TUnPoint3D& p : points) p = TUnPoint3D{where(rng), where(rng), 0.0, 0.0, 0};
  return points;
}

// The altitude under (x, y): the first triangle of the scan with a finite
// ZInTriangle. Strip: every triangle between the scan's start and end is
// offered; window: only those whose y range holds y.
enum class Query { Strip, Window };

template <bool Fast, Query kind>
void RunPointQuery(benchmark::State& state) {
  const Model& model = TwoMillionTriangles();
  const std::vector<TUnPoint3D> points = QueryPoints(model.size);
  std::size_t q = 0;
  std::size_t answered = 0;
  for (auto _ : state) {
    const TUnPoint3D& p = points[q++ % points.size()];
    double z = std::numeric_limits<double>::infinity();
    const auto test = [&](const TUnTriangle& t) {
      z = ZInTriangle(t, p);
      return z != std::numeric_limits<double>::infinity();
    };
    std::int32_t found = -1;
    if constexpr (Fast && kind == Query::Strip) found = model.index->FirstPassing(p.x, p.x, test);
    if constexpr (Fast && kind == Query::Window) found = model.index->FirstPassingInWindow(p.x, p.x, p.y, p.y, test);
    if constexpr (!Fast && kind == Query::Strip) found = FirstPassingLiteral(model.triangles, p.x, p.x, test);
    if constexpr (!Fast && kind == Query::Window) {
      found = FirstPassingInWindowLiteral(model.triangles, p.x, p.x, p.y, p.y, test);
    }
    answered += found >= 0;
    benchmark::DoNotOptimize(z);
  }
  state.counters["answered"] = static_cast<double>(answered) / static_cast<double>(state.iterations());
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_PointQueryWindow(benchmark::State& state) { RunPointQuery<true, Query::Window>(state); }
void BM_PointQueryStrip(benchmark::State& state) { RunPointQuery<true, Query::Strip>(state); }
void BM_PointQueryWindowLiteral(benchmark::State& state) { RunPointQuery<false, Query::Window>(state); }
void BM_PointQueryStripLiteral(benchmark::State& state) { RunPointQuery<false, Query::Strip>(state); }
BENCHMARK(BM_PointQueryWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointQueryStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointQueryWindowLiteral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointQueryStripLiteral)->Unit(benchmark::kMicrosecond);

void BM_PointQueryIndexBuild(benchmark::State& state) {
  const Model& model = TwoMillionTriangles();
  for (auto _ : state) {
    TriangleScanIndex index(model.triangles);
    benchmark::DoNotOptimize(&index);
  }
}
BENCHMARK(BM_PointQueryIndexBuild)->Unit(benchmark::kMillisecond);

void BM_PointQuerySortModel(benchmark::State& state) {
  const Model& model = TwoMillionTriangles();
  std::mt19937_64 rng(3);
  TTriangleList shuffled = model.triangles;
  std::shuffle(shuffled.Items().begin(), shuffled.Items().end(), rng);
  for (auto _ : state) {
    state.PauseTiming();
    TTriangleList list = shuffled;
    state.ResumeTiming();
    list.SortByXY();
    benchmark::DoNotOptimize(list.Items().data());
  }
}
BENCHMARK(BM_PointQuerySortModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
