// Volumes on large models.
//
//   bench_volumes [--dump=DIR --size=N] [benchmark flags]
//
// BM_Volume151/152: the volume against a horizontal and an inclined plane
// (the algorithm of steps 151 and 152, lines chained) on models of 100k, 1M
// and 2M triangles. BM_CutFill173: the raw cut and fill between two
// different models of about N triangles each over one area (jittered grids
// of other spacings and diagonals, different surfaces); BM_CutFill173Literal
// the same pass with the pair scan restarting from model 2's first
// triangle, on small sizes only (it grows with the product of the sizes).
// BM_CutFill174: balancing on the same two models, counted in overlay
// passes; its time over BM_CutFill173's is what balancing costs.
//
// With --dump, writes the two models of size N to DIR/model1.bin and
// DIR/model2.bin (little-endian doubles, 9 per triangle), runs the raw
// computation once and prints a JSON line with its time and figures, for
// bench/volumes_vs_raster.py.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../tests/oracles/cubatures_literal.h"
#include "volumes/cubatures.h"
#include "volumes/vol3d.h"

namespace {

using vx::geometry::TTriangleList;
using vx::geometry::TUnPoint3D;
using vx::geometry::TUnTriangle;
using namespace vx::volumes;

double Ground(double x, double y) {
  return 100 + 30 * std::sin(x / 160) * std::cos(y / 110) + 12 * std::sin((x + 2 * y) / 57);
}
double Design(double x, double y) { return 100 + 0.01 * (x - 500) - 0.005 * (y - 500) + 4 * std::sin(x / 300); }

// A jittered grid over a 1 km square with about `triangles` triangles and
// random diagonals.
TTriangleList Model(std::int64_t triangles, std::uint64_t seed, double (*z)(double, double)) {
  const int n = std::max(2, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 2))));
  std::mt19937_64 rng(seed);
  // Small enough that no triangle turns over: a valid TIN.
  std::uniform_real_distribution<double> u(-0.2, 0.2);
  const double h = 1000.0 / n;
  std::vector<TUnPoint3D> nodes(static_cast<std::size_t>((n + 1) * (n + 1)));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      TUnPoint3D p;
      p.x = i * h + (i > 0 && i < n ? u(rng) * h : 0);
      p.y = j * h + (j > 0 && j < n ? u(rng) * h : 0);
      p.z = z(p.x, p.y);
      nodes[static_cast<std::size_t>(i * (n + 1) + j)] = p;
    }
  }
  const auto at = [&](int i, int j) { return nodes[static_cast<std::size_t>(i * (n + 1) + j)]; };
  TTriangleList l(vx::geometry::CompareTrianglesXY);
  l.Reserve(static_cast<std::size_t>(2 * n * n));
  const auto add = [&](TUnPoint3D a, TUnPoint3D b, TUnPoint3D c) {
    TUnTriangle t;
    t.Pts = {a, b, c};
    vx::geometry::PrepareTriangle(t);
    l.Add(std::move(t));
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (rng() % 2) {
        add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
        add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
      } else {
        add(at(i, j), at(i + 1, j), at(i, j + 1));
        add(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
      }
    }
  }
  return l;
}

// Model 2 uses other spacings so that the two triangulations never align.
TTriangleList Model1(std::int64_t n) { return Model(n, 1, Ground); }
TTriangleList Model2(std::int64_t n) { return Model(n * 9 / 10, 2, Design); }

void BM_Volume151(benchmark::State& state) {
  const TTriangleList m = Model1(state.range(0));
  std::size_t lines = 0;
  for (auto _ : state) {
    const TResultatVolume r = CalculVolume(m, TPlanReference::HorizontalAt(101.3), true);
    lines = r.Polylignes.size();
    benchmark::DoNotOptimize(r.Sommes);
  }
  state.counters["triangles"] = m.Count();
  state.counters["polylines"] = static_cast<double>(lines);
}

void BM_Volume152(benchmark::State& state) {
  const TTriangleList m = Model1(state.range(0));
  std::size_t lines = 0;
  for (auto _ : state) {
    const TResultatVolume r = CalculVolume(m, TPlanReference::Equation(-0.01, 0.02, 1, -95), true);
    lines = r.Polylignes.size();
    benchmark::DoNotOptimize(r.Sommes);
  }
  state.counters["triangles"] = m.Count();
  state.counters["polylines"] = static_cast<double>(lines);
}

void BM_CutFill173(benchmark::State& state) {
  const TTriangleList m1 = Model1(state.range(0));
  const TTriangleList m2 = Model2(state.range(0));
  TResultatCubatures r;
  for (auto _ : state) {
    // The step takes its loaded models over; their copies are not its work.
    state.PauseTiming();
    TTriangleList a = m1, b = m2;
    r = TResultatCubatures();
    state.ResumeTiming();
    r = CalculBrut(std::move(a), std::move(b), true, false);
    benchmark::DoNotOptimize(r.Passe.Sommes);
  }
  state.counters["triangles1"] = m1.Count();
  state.counters["triangles2"] = m2.Count();
  state.counters["pieces"] = static_cast<double>(r.Passe.Pieces);
  state.counters["polylines"] = static_cast<double>(r.Polylignes.size());
}

void BM_CutFill173Literal(benchmark::State& state) {
  TTriangleList m1 = Model1(state.range(0));
  TTriangleList m2 = Model2(state.range(0));
  m1.Sort();
  m2.Sort();
  TPasseCubature p;
  p.Lignes = true;
  for (auto _ : state) {
    oracles::PasseRecouvrementLiteral(m1, m2, p);
    benchmark::DoNotOptimize(p.Sommes);
  }
  // The fast pass on the same models gives the same sums, bit for bit.
  TPasseCubature fast;
  fast.Lignes = true;
  const vx::geometry::TrianglePairScan scan(m2);
  PasseRecouvrement(m1, scan, fast);
  if (std::memcmp(fast.Sommes.data(), p.Sommes.data(), sizeof p.Sommes) != 0) {
    state.SkipWithError("the fast pair scan differs from the literal one");
  }
  state.counters["pieces"] = static_cast<double>(p.Pieces);
}

void BM_CutFill174(benchmark::State& state) {
  const TTriangleList m1 = Model1(state.range(0));
  const TTriangleList m2 = Model2(state.range(0));
  TResultatCubatures r;
  for (auto _ : state) {
    state.PauseTiming();
    TTriangleList a = m1, b = m2;
    r = TResultatCubatures();
    state.ResumeTiming();
    r = CalculEquilibre(std::move(a), std::move(b), true, false, TToleranceEquilibre{0.01, false});
    benchmark::DoNotOptimize(r.Passe.Sommes);
  }
  state.counters["passes"] = r.PassesReelles;
  state.counters["moves"] = r.Iterations;
  state.counters["shift"] = r.Decalage;
  state.counters["diff"] = r.Passe.Diff();
  state.counters["balanced"] = r.Equilibre ? 1 : 0;
}

BENCHMARK(BM_Volume151)->Arg(100'000)->Arg(1'000'000)->Arg(2'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volume152)->Arg(100'000)->Arg(1'000'000)->Arg(2'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutFill173)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutFill173Literal)->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutFill174)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void Dump(const TTriangleList& m, const std::string& path) {
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(m.Count()) * 9);
  for (const TUnTriangle& t : m.Items()) {
    for (const TUnPoint3D& p : t.Pts) v.insert(v.end(), {p.x, p.y, p.z});
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()),
                                              static_cast<std::streamsize>(v.size() * sizeof(double)));
}

int DumpRun(const std::string& dir, std::int64_t n) {
  const TTriangleList m1 = Model1(n);
  const TTriangleList m2 = Model2(n);
  Dump(m1, dir + "/model1.bin");
  Dump(m2, dir + "/model2.bin");
  TTriangleList a = m1, b = m2;
  const auto t0 = std::chrono::steady_clock::now();
  const TResultatCubatures r = CalculBrut(std::move(a), std::move(b), false, false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto& s = r.Passe.Sommes;
  std::printf(
      "{\"triangles1\": %d, \"triangles2\": %d, \"seconds\": %.6f, \"pieces\": %lld, \"cut\": %.17g, \"fill\": %.17g, "
      "\"area\": %.17g}\n",
      m1.Count(), m2.Count(), seconds, static_cast<long long>(r.Passe.Pieces), s[kVolDessusC], s[kVolDessousC],
      s[kPlanDessusC] + s[kPlanDessousC] + s[kPlanEgalC]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dump;
  std::int64_t size = 1'000'000;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dump=", 7) == 0) {
      dump = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--size=", 7) == 0) {
      size = std::stoll(argv[i] + 7);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!dump.empty()) return DumpRun(dump, size);
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
