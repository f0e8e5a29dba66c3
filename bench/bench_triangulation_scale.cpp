// Triangulating uniform random points at survey and LiDAR scale (one point
// per 10 m2, 1M to 10M points) three ways, beside CGAL's Delaunay
// triangulation inserting the same points (its range insert sorts them
// along a Hilbert curve first):
//   BM_Steps113And116  the host's steps: points in, triangles out
//   BM_BuildModel      the model build on plain survey points
//   BM_Engine          the Delaunay engine alone, on the sorted points
// Each case reports its peak memory above what the process held before
// it, per point. The high-water mark is process-wide, so run one case per
// process (bench/triangulation_scale.sh does, interleaved, and prints the
// medians and ratios).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/main_unit.h"
#include "bench_installation.h"
#include "host/session.h"
#include "platform/registry/registry.h"
#include "platform/variant/variant.h"
#include "tin/Delaunay2D.h"
#include "tin/model_builder.h"

#if VX_WITH_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

using vx::geometry::TPointList;
using vx::geometry::TUnPoint3D;

// Resident memory now, and the high-water mark since ResetPeak(), in bytes.
long StatusField(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == name) {
      long kb = 0;
      in >> kb;
      return kb * 1024;
    }
    in.ignore(1 << 20, '\n');
  }
  return -1;
}
long ResidentBytes() { return StatusField("VmRSS:"); }
long PeakBytes() { return StatusField("VmHWM:"); }
// Writing 5 to clear_refs starts the high-water mark again from the
// resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Flat x, y, z of n points uniform in a square of sqrt(10 n) metres, in
// random order.
std::vector<double> UniformCloud(int64_t n, uint64_t seed) {
  const double side = std::sqrt(10.0 * static_cast<double>(n));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, side);
  std::vector<double> flat(3 * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double x = u(rng), y = u(rng);
    flat[3 * i] = x;
    flat[3 * i + 1] = y;
    flat[3 * i + 2] = 100 + 5 * std::sin(x / 70) * std::cos(y / 50);
  }
  return flat;
}

void PrepareInstallation() { vx::bench::PrepareInstallation("vxscale-"); }

// The Delaunay triangulation of n points in general position with h on the
// hull has 2n - 2 - h triangles; without h at hand, it has at least
// 2n - 2 - 4 sqrt(n) (far more than a uniform cloud's hull) and at most
// 2n - 5.
bool PlausibleCount(int64_t n, int64_t triangles) {
  return triangles <= 2 * n - 5 && triangles >= 2 * n - 2 - 4 * static_cast<int64_t>(std::sqrt(n));
}

void Report(benchmark::State& state, int64_t n, long before, long peak, int64_t triangles) {
  state.counters["points"] = static_cast<double>(n);
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["peak_B_per_point"] = static_cast<double>(peak - before) / static_cast<double>(n);
  if (!PlausibleCount(n, triangles)) state.SkipWithError("triangle count is not that of the points");
}

void BM_Steps113And116(benchmark::State& state) {
  PrepareInstallation();
  const int64_t n = state.range(0);
  const std::vector<double> flat = UniformCloud(n, 42);
  auto& session = vx::host::Session();
  const std::string drawing =
      (std::filesystem::temp_directory_path() / ("vxscale-" + std::to_string(::getpid())) / "plan").string();
  long before = 0, peak = 0;
  double ms113 = 0, ms116 = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vx::host::lance("111");
    session.AXPoints = vx::platform::MakeDoubleArray(flat);
    session.AXData = vx::platform::MakeVarArray({vx::platform::Variant(drawing)});
    before = ResidentBytes();
    ResetPeak();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    vx::host::lance("113");
    const auto t1 = std::chrono::steady_clock::now();
    vx::host::lance("116");
    const auto t2 = std::chrono::steady_clock::now();
    state.PauseTiming();
    peak = PeakBytes();
    ms113 = std::chrono::duration<double, std::milli>(t1 - t0).count();
    ms116 = std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.ResumeTiming();
  }
  Report(state, n, before, peak, session.resultat);
  state.counters["ms_step113"] = ms113;
  state.counters["ms_step116"] = ms116;
  session.AXPoints = vx::platform::Variant();
}

// Times between the stages of a build, by stage name.
class StageClock final : public vx::tin::ModelObserver {
 public:
  void Start() { last_ = std::chrono::steady_clock::now(); }
  void Stage(const char* name, const vx::tin::ModelState&) override { Mark(name); }
  void Mark(const char* name) {
    const auto now = std::chrono::steady_clock::now();
    ms_[name] += std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
  }
  const std::map<std::string, double>& Ms() const { return ms_; }

 private:
  std::chrono::steady_clock::time_point last_;
  std::map<std::string, double> ms_;
};

void BM_BuildModel(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<double> flat = UniformCloud(n, 42);
  long before = 0, peak = 0;
  int64_t triangles = 0;
  StageClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    TPointList list;
    list.SetCapacity(static_cast<int32_t>(n));
    for (int64_t i = 0; i < n; ++i) list.AddPoint({flat[3 * i], flat[3 * i + 1], flat[3 * i + 2], 0, 0});
    vx::tin::ModelInput in;
    vx::tin::SetSurveyPoints(in, std::move(list));
    before = ResidentBytes();
    ResetPeak();
    state.ResumeTiming();
    clock.Start();
    vx::tin::ModelResult r = vx::tin::BuildModel(std::move(in), &clock);
    clock.Mark("result");
    triangles = r.NbTriangles;
    benchmark::DoNotOptimize(r.Triangles.data());
    state.PauseTiming();
    peak = PeakBytes();
    r = vx::tin::ModelResult();
    state.ResumeTiming();
  }
  Report(state, n, before, peak, triangles);
  for (const auto& [name, ms] : clock.Ms()) state.counters["ms_" + name] = ms / static_cast<double>(state.iterations());
}

void BM_Engine(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<double> flat = UniformCloud(n, 42);
  std::vector<std::pair<double, double>> pts(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) pts[i] = {flat[3 * i], flat[3 * i + 1]};
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  long before = 0, peak = 0;
  int64_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before = ResidentBytes();
    ResetPeak();
    state.ResumeTiming();
    vx::tin::Delaunay2D engine;
    engine.AllocateArrays(static_cast<int32_t>(pts.size()));
    auto xs = engine.X();
    auto ys = engine.Y();
    for (size_t i = 0; i < pts.size(); ++i) {
      xs[i] = pts[i].first;
      ys[i] = pts[i].second;
    }
    engine.Triangulate();
    triangles = engine.T() + 1;
    if (engine.ErrorCode() != 0) state.SkipWithError("engine error");
    state.PauseTiming();
    peak = PeakBytes();
    engine.FreeArrays();
    state.ResumeTiming();
  }
  Report(state, static_cast<int64_t>(pts.size()), before, peak, triangles);
}

#if VX_WITH_CGAL
void BM_CgalInsert(benchmark::State& state) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  const int64_t n = state.range(0);
  std::vector<Kernel::Point_2> pts;
  {
    const std::vector<double> flat = UniformCloud(n, 42);
    pts.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) pts.emplace_back(flat[3 * i], flat[3 * i + 1]);
  }
  long before = 0, peak = 0;
  int64_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before = ResidentBytes();
    ResetPeak();
    state.ResumeTiming();
    {
      CGAL::Delaunay_triangulation_2<Kernel> dt;
      dt.insert(pts.begin(), pts.end());
      triangles = static_cast<int64_t>(dt.number_of_faces());
      state.PauseTiming();
      peak = PeakBytes();
    }
    state.ResumeTiming();
  }
  Report(state, n, before, peak, triangles);
}
BENCHMARK(BM_CgalInsert)->Arg(1000000)->Arg(4000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
#endif

BENCHMARK(BM_Steps113And116)->Arg(1000000)->Arg(4000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BuildModel)->Arg(1000000)->Arg(4000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Engine)->Arg(1000000)->Arg(4000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
