// The display commands on large models, each against one contour pass of
// ten levels on the same model, measured in the same run:
//   Colouring/altitude  ten altitude classes (the candidates of every class
//                       in one pass, the pieces of each)
//   Colouring/slope     the slopes, the sort by slope and the ten classes
//   Arrows              slopes, centres and normals, the sort, ten classes
//   Mesh                a 1000 x 1000 grid of nodes through the scan index
//   Contours            TCourbesNiveau::Calcul for (high - low) / 10
// Models: jittered grids of 317 x 317 (200 000 triangles) and 1001 x 1001
// points (2 000 000 triangles). Each benchmark reports the median time of
// its steps over the median contour pass's ("steps_vs_contours", the two
// timed in turn five times), and the time its dialog takes to prepare the
// loaded model over the contour dialog's ("prep_vs_contour_prep"). The
// steps' page faults are counted too ("steps_faults"), and the first
// round, whose outputs all come from fresh memory, is shown apart
// ("first_steps_s", "first_steps_faults"), with the output storage kept
// for reuse at the end ("kept_MB").
//
//   bench_display [benchmark flags]
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "platform/exchange_blocks.h"
#include "platform/variant/variant.h"
#include "rendering/courbesniveau.h"
#include "rendering/decoupage.h"
#include "rendering/flechepente.h"
#include "rendering/mailles.h"

namespace {

using namespace vx::rendering;
using vx::geometry::TTriangleList;

double Terrain(double x, double y) {
  return 100 + 30 * std::sin(x / 160) * std::cos(y / 110) + 12 * std::sin((x + 2 * y) / 57);
}

const vx::platform::Variant& Model(int n) {
  static std::map<int, vx::platform::Variant> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::normal_distribution<double> noise(0, 0.3);
  const double h = 1000.0 / (n - 1);
  std::vector<double> p(static_cast<std::size_t>(n) * n * 3);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const bool edge = i == 0 || j == 0 || i == n - 1 || j == n - 1;
      const double x = i * h + (edge ? 0 : jitter(rng) * h), y = j * h + (edge ? 0 : jitter(rng) * h);
      double* q = &p[3 * static_cast<std::size_t>(i * n + j)];
      q[0] = x, q[1] = y, q[2] = Terrain(x, y) + noise(rng);
    }
  }
  std::vector<double> flat;
  flat.reserve(static_cast<std::size_t>(n - 1) * (n - 1) * 18);
  const auto put = [&](int i, int j) {
    const double* q = &p[3 * static_cast<std::size_t>(i * n + j)];
    flat.insert(flat.end(), {q[0], q[1], q[2]});
  };
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = 0; j + 1 < n; ++j) {
      put(i, j), put(i + 1, j), put(i + 1, j + 1);
      put(i, j), put(i + 1, j + 1), put(i, j + 1);
    }
  }
  return cache.emplace(n, vx::platform::MakeDoubleArray(std::move(flat))).first->second;
}

TTriangleList Load(int n, vx::geometry::TriangleComparison ordering) {
  TTriangleList list(ordering);
  list.LoadFromVar(Model(n), false);
  return list;
}

// Pages the process has faulted in so far.
double Faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One contour pass of ten levels on the same model (step 181), and what
// dialog 180 does before it (the model loaded, sorted and packed).
struct Contour {
  double prep = 0.0;
  double pass = 0.0;
};
Contour ContourPass(int n) {
  TTriangleList list = Load(n, vx::geometry::CompareTrianglesZ);
  Contour c;
  auto t0 = std::chrono::steady_clock::now();
  TCourbesNiveau run(std::move(list));
  c.prep = Seconds(t0);
  const double interval = (run.ModeleHaut - run.ModeleBas) / 10;
  t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(run.Calcul(interval));
  c.pass = Seconds(t0);
  return c;
}

// The machine is shared: one pass of each is too noisy to compare. The
// command's steps and a contour pass are timed in turn, kRounds times, and
// the medians compared.
constexpr int kRounds = 5;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// prep: what the command's dialog does with the loaded model (sorts,
// slopes, indexes); steps: what its steps (or its Appliquer) compute.
void Report(benchmark::State& state, double prep, double steps, double faults, const std::vector<Contour>& contours,
            std::size_t triangles) {
  std::vector<double> pass, cprep;
  for (const Contour& c : contours) pass.push_back(c.pass), cprep.push_back(c.prep);
  const double contour = Median(pass);
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["prep_s"] = prep;
  state.counters["steps_s"] = steps;
  state.counters["steps_faults"] = faults;
  state.counters["contour_s"] = contour;
  state.counters["steps_vs_contours"] = steps / contour;
  state.counters["prep_vs_contour_prep"] = prep / Median(cprep);
}

// One display case: the model loaded in `ordering` (not timed), `prepare`
// making the command's run from the list as its dialog does, then `steps`
// computing what the steps hand out, then a contour pass; every round
// starts from a fresh load, as some runs keep what their steps took.
template <class Prepare, class Steps>
void DisplayCase(benchmark::State& state, vx::geometry::TriangleComparison ordering, Prepare prepare, Steps steps) {
  const int n = static_cast<int>(state.range(0));
  vx::platform::ReleaseKeptExchangeBlocks();  // nothing from the cases before
  std::vector<double> preps, rounds, faults;
  std::size_t count = 0;
  std::vector<Contour> contours;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      state.PauseTiming();
      TTriangleList list = Load(n, ordering);
      count = static_cast<std::size_t>(list.Count());
      state.ResumeTiming();
      auto t0 = std::chrono::steady_clock::now();
      auto run = prepare(std::move(list));
      preps.push_back(Seconds(t0));
      const double faultsBefore = Faults();
      t0 = std::chrono::steady_clock::now();
      steps(run);
      rounds.push_back(Seconds(t0));
      faults.push_back(Faults() - faultsBefore);
      contours.push_back(ContourPass(n));
    }
  }
  Report(state, Median(preps), Median(rounds), Median(faults), contours, count);
  // The first round finds no released output storage to reuse.
  state.counters["first_steps_s"] = rounds.front();
  state.counters["first_steps_faults"] = faults.front();
  state.counters["kept_MB"] = static_cast<double>(vx::platform::KeptExchangeBytes()) / (1 << 20);
}

void BM_ColouringAltitude(benchmark::State& state) {
  DisplayCase(
      state, vx::geometry::CompareTrianglesZ,
      [](TTriangleList list) {
        TColoration c(std::move(list), false);
        c.OrdonneSommets();  // dialog 190, once confirmed
        return c;
      },
      [](TColoration& c) {
        std::array<bool, kNbClasses> all{};
        all.fill(true);
        c.Classes(all);
        TPieces pieces;
        std::size_t total = 0;
        for (int k = 0; k < kNbClasses; ++k) {
          c.Classe(k, pieces);
          total += pieces.size();
        }
        benchmark::DoNotOptimize(total);
      });
}

void BM_ColouringSlope(benchmark::State& state) {
  DisplayCase(
      state, vx::geometry::CompareTrianglesPente, [](TTriangleList list) { return TColoration(std::move(list), true); },
      [](TColoration& c) {
        TPieces pieces;
        std::size_t total = 0;
        for (int k = 0; k < kNbClasses; ++k) {
          c.Classe(k, pieces);
          total += pieces.size();
        }
        benchmark::DoNotOptimize(total);
      });
}

void BM_Arrows(benchmark::State& state) {
  DisplayCase(
      state, vx::geometry::CompareTrianglesPente, [](TTriangleList list) { return TFlechesPente(std::move(list)); },
      [](TFlechesPente& run) {
        const TRepartition r = RepartitionLibre(run.PenteBas, run.PenteHaut);
        TFlechesClasse out;
        std::int64_t total = 0;
        for (int k = 0; k < kNbClasses; ++k) {
          run.Classe(k, r.Debuts[static_cast<std::size_t>(k)], r.Fins[static_cast<std::size_t>(k)], out);
          total += out.Count();
        }
        benchmark::DoNotOptimize(total);
      });
}

void BM_Mesh(benchmark::State& state) {
  vx::geometry::TUnPoint3D p0, p1, p2;
  p1.x = 1000;
  p2.x = 1000, p2.y = 1000;
  DisplayCase(
      state, vx::geometry::CompareTrianglesXY, [&](TTriangleList list) { return TMaille(std::move(list), p0, p1, p2); },
      [](TMaille& m) {
        TParamMaille param;
        param.a = param.b = 1.0;  // 1001 x 1001 nodes
        const TResultatMaille r = m.Calcul(param);
        benchmark::DoNotOptimize(r.Quads.data());
      });
}

void BM_Contours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Contour c;
  for (auto _ : state) c = ContourPass(n);
  state.counters["prep_s"] = c.prep;
  state.counters["steps_s"] = c.pass;
}

}  // namespace

BENCHMARK(BM_Contours)->Arg(317)->Arg(1001)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColouringAltitude)->Arg(317)->Arg(1001)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColouringSlope)->Arg(317)->Arg(1001)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arrows)->Arg(317)->Arg(1001)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mesh)->Arg(317)->Arg(1001)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
