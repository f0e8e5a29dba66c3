// Contour lines on a large model: step 181 for one interval that gives about
// a hundred levels, then step 182 until every polyline has been handed out,
// as the host runs them (through lance and the exchange arrays).
//
//   bench_contours [--tin=FILE] [--interval=X] [benchmark flags]
//
// FILE holds the triangles as little-endian doubles, 9 per triangle (what
// bench/contours_vs_matplotlib.py writes, so that matplotlib contours the
// same triangles). Without it a jittered grid of 1000 x 1000 points is
// used. Without --interval the model's height is divided by 100.
//
// Counters: levels, polylines, vertices, the time of step 181 alone. Levels
// are cut by a few threads, so a level has no time of its own; the second
// benchmark runs the same call with a hundred thousand other levels already
// done (a level must not cost more because others were done before it). Loading is
// timed apart: BM_LoadTriangles is the triangle list every analysis command
// starts from (TTriangleList::LoadFromVar), BM_LoadContours the whole of what
// dialog 180 does before step 181 (the list, sorted by Zmin, and the
// sweep's packed copy). Each reports the process's peak resident size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/variant/variant.h"
#include "rendering/courbesniveau_steps.h"

namespace {

using vx::rendering::TCourbesNiveau;

std::string g_tinPath;
double g_interval = 0;

double Terrain(double x, double y) {
  return 100 + 30 * std::sin(x / 160) * std::cos(y / 110) + 12 * std::sin((x + 2 * y) / 57);
}

std::vector<double> JitteredGrid(int n) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::normal_distribution<double> noise(0, 0.3);
  const double h = 1000.0 / (n - 1);
  std::vector<double> px, py, pz;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const bool edge = i == 0 || j == 0 || i == n - 1 || j == n - 1;
      const double x = i * h + (edge ? 0 : jitter(rng) * h);
      const double y = j * h + (edge ? 0 : jitter(rng) * h);
      px.push_back(x);
      py.push_back(y);
      pz.push_back(Terrain(x, y) + noise(rng));
    }
  }
  std::vector<double> flat;
  flat.reserve(static_cast<std::size_t>(n - 1) * (n - 1) * 18);
  auto put = [&](int i, int j) {
    const auto k = static_cast<std::size_t>(i * n + j);
    flat.insert(flat.end(), {px[k], py[k], pz[k]});
  };
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = 0; j + 1 < n; ++j) {
      put(i, j), put(i + 1, j), put(i + 1, j + 1);
      put(i, j), put(i + 1, j + 1), put(i, j + 1);
    }
  }
  return flat;
}

std::vector<double> ReadTin(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot open " + path);
  const auto bytes = static_cast<std::size_t>(in.tellg());
  std::vector<double> flat(bytes / sizeof(double));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(flat.data()), static_cast<std::streamsize>(flat.size() * sizeof(double)));
  return flat;
}

// A hash of the bits of every double handed out, to tell that a change of
// the code left the results as they were (the low 32 bits, as a counter).
struct BitHash {
  std::uint64_t h = 1469598103934665603ull;
  void Add(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    h = (h ^ b) * 1099511628211ull;
  }
  double Counter() const { return static_cast<double>(h & 0xFFFFFFFFu); }
};

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const vx::platform::Variant& Flat() {
  static const vx::platform::Variant flat =
      vx::platform::MakeDoubleArray(g_tinPath.empty() ? JitteredGrid(1000) : ReadTin(g_tinPath));
  return flat;
}

// The model loaded once, as dialog 180 leaves it; every iteration starts
// from a copy of it with nothing done.
const TCourbesNiveau& Model() {
  static std::unique_ptr<TCourbesNiveau> model = [] {
    return vx::rendering::ChargeCourbes(Flat());
  }();
  return *model;
}

double Interval() { return g_interval > 0 ? g_interval : (Model().ModeleHaut - Model().ModeleBas) / 100; }

void RunSteps(benchmark::State& state, int alreadyDone) {
  using Clock = std::chrono::steady_clock;
  const TCourbesNiveau& model = Model();
  const double interval = Interval();
  std::size_t levels = 0;
  std::int64_t polylines = 0, vertices = 0;
  double stepMs = 0;
  BitHash hash;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<TCourbesNiveau>(model);
    // Levels of other orders, each between two levels of this interval.
    const double first = vx::rendering::PremierNiveau(model.ModeleBas, interval);
    for (int k = 0; k < alreadyDone; ++k) {
      run->AjouteNiveauFait(first + interval * (static_cast<double>(k % 100) + 0.25) +
                            0.5 * interval * static_cast<double>(k / 100) / 1000);
    }
    levels = 0;
    run->ApresNiveau = [&](double) { ++levels; };
    vx::rendering::DemarreCourbes(std::move(run));
    vx::host::Session().AXData = vx::platform::MakeVarArray({vx::platform::Variant(interval)});
    polylines = vertices = 0;
    hash = BitHash{};
    state.ResumeTiming();

    const auto start = Clock::now();
    vx::host::lance("181");
    stepMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    for (;;) {
      vx::host::lance("182");
      if (vx::host::Session().resultat == 0) break;
      ++polylines;
      const vx::platform::SafeArray* got = vx::host::Session().AXPoints.Array();
      vertices += static_cast<std::int64_t>(got->Count() / 3);
      state.PauseTiming();
      for (std::size_t k = 0; k < got->Count(); ++k) hash.Add(got->GetDouble(k));
      state.ResumeTiming();
    }

    state.PauseTiming();
    vx::host::lance("183");
    state.ResumeTiming();
  }
  state.counters["triangles"] = model.Count();
  state.counters["levels"] = static_cast<double>(levels);
  state.counters["polylines"] = static_cast<double>(polylines);
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["step181_ms"] = stepMs;
  state.counters["result_hash"] = hash.Counter();
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Steps181And182(benchmark::State& state) { RunSteps(state, 0); }
void BM_Steps181And182_AfterManyDoneLevels(benchmark::State& state) { RunSteps(state, 100000); }

void BM_LoadTriangles(benchmark::State& state) {
  const vx::platform::Variant& flat = Flat();
  std::int64_t count = 0;
  BitHash hash;
  for (auto _ : state) {
    vx::geometry::TTriangleList list(vx::geometry::CompareTrianglesXY);
    list.LoadFromVar(flat, false);
    count = list.Count();
    benchmark::DoNotOptimize(list.Items().data());
    state.PauseTiming();
    hash = BitHash{};
    for (const vx::geometry::TUnTriangle& t : list.Items()) {
      for (const auto& p : t.Pts) hash.Add(p.x), hash.Add(p.y), hash.Add(p.z);
      for (double v : {t.Xmin, t.Xmax, t.Ymin, t.Ymax, t.Zmin, t.Zmax}) hash.Add(v);
    }
    list.Clear();
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(count);
  state.counters["result_hash"] = hash.Counter();
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_LoadContours(benchmark::State& state) {
  const vx::platform::Variant& flat = Flat();
  std::int64_t count = 0;
  for (auto _ : state) {
    std::unique_ptr<TCourbesNiveau> run = vx::rendering::ChargeCourbes(flat);
    count = run->Count();
    state.PauseTiming();
    run.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(count);
  state.counters["peak_rss_MB"] = PeakRssMB();
}

// What a user waits for and what the process holds: the array loaded as
// dialog 180 loads it, then steps 181 and 182. Run alone (a filter that
// matches only it) for its peak resident size to be the run's own.
void BM_LoadAndSteps(benchmark::State& state) {
  const vx::platform::Variant& flat = Flat();
  std::int64_t polylines = 0;
  BitHash hash;
  for (auto _ : state) {
    vx::rendering::DemarreCourbes(vx::rendering::ChargeCourbes(flat));
    state.counters["loaded_rss_MB"] = PeakRssMB();
    const TCourbesNiveau& run = *vx::rendering::CourbesEnCours();
    const double interval = g_interval > 0 ? g_interval : (run.ModeleHaut - run.ModeleBas) / 100;
    vx::host::Session().AXData = vx::platform::MakeVarArray({vx::platform::Variant(interval)});
    vx::host::lance("181");
    state.counters["step181_rss_MB"] = PeakRssMB();
    polylines = 0;
    for (;;) {
      vx::host::lance("182");
      if (vx::host::Session().resultat == 0) break;
      ++polylines;
      const vx::platform::SafeArray* got = vx::host::Session().AXPoints.Array();
      state.PauseTiming();
      for (std::size_t k = 0; k < got->Count(); ++k) hash.Add(got->GetDouble(k));
      state.ResumeTiming();
    }
    vx::host::lance("183");
  }
  state.counters["polylines"] = static_cast<double>(polylines);
  state.counters["result_hash"] = hash.Counter();
  state.counters["peak_rss_MB"] = PeakRssMB();
}

BENCHMARK(BM_LoadAndSteps)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadTriangles)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LoadContours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Steps181And182)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Steps181And182_AfterManyDoneLevels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--tin=", 6) == 0) {
      g_tinPath = argv[i] + 6;
    } else if (std::strncmp(argv[i], "--interval=", 11) == 0) {
      g_interval = std::strtod(argv[i] + 11, nullptr);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
