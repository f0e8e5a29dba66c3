// Polyline tools: thinning one long polyline (step 42), joining broken
// survey lines (steps 52 and 53), and snapping vertices onto reference
// points (steps 301 and 302), each against its plain scan at a size the
// scan can finish.
//
//   bench_polylines --benchmark_filter=Epure          100k and 1M vertices: the
//                     thinning alone, what a plain copy of the polyline costs,
//                     and the whole step with its exchange arrays
//   bench_polylines --benchmark_filter=Jonction       10k, 100k and 1M polylines
//   bench_polylines --benchmark_filter=JoinPolylines  the geometry core's joining of
//                     the same pieces, and its former form that moved the points
//                     at every join
//   bench_polylines --benchmark_filter=Repositionne   100k and 1M vertices on as many points
//
// Growth: compare the times of two sizes ten times apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../tests/oracles/join_polylines_deque.h"
#include "../tests/oracles/polylines_literal.h"
#include "geometry/fonctions_cao.h"
#include "platform/variant/variant.h"
#include "polylines/epurerpol.h"
#include "polylines/jointpol3d.h"
#include "polylines/repositionne.h"

namespace {

using namespace vx::geometry;
using namespace vx::polylines;

// A surveyed line at survey coordinates: steps of about a metre, one vertex
// in twenty repeated within a tenth of a millimetre, one in fifty returning
// onto an earlier vertex.
TPointList LongLine(std::size_t n) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> step(0.2, 1.5);
  std::vector<TUnPoint3D> v;
  v.reserve(n);
  double x = 1'000'000, y = 2'000'000, z = 300;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 10 && rng() % 50 == 0) {
      v.push_back(v[i - 1 - rng() % 10]);
      continue;
    }
    if (i > 0 && rng() % 20 == 0) {
      v.push_back({x + 0.00004, y, z + 1, 0, 0});
      continue;
    }
    x += step(rng);
    y += step(rng) - 0.85;
    z += step(rng) - 0.85;
    v.push_back({x, y, z, 0, 0});
  }
  TPointList l;
  l.AddPoints(v);
  return l;
}

void BM_Epure(benchmark::State& state) {
  const TPointList line = LongLine(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(EpurePolyligne(line, 0.0001).Count());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Epure)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// What any pass over the polyline costs: reading it and writing a list as
// long, the floor under BM_Epure's growth.
void BM_EpureCopyFloor(benchmark::State& state) {
  const TPointList line = LongLine(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TPointList out;
    out.SetCapacity(line.Count());
    for (const TUnPoint3D& p : line.Points()) out.AddPoint(p);
    benchmark::DoNotOptimize(out.Count());
  }
}
BENCHMARK(BM_EpureCopyFloor)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// Step 42 as the host runs it: the exchange array read into a list,
// thinned, and written back as a new array.
void BM_EpureStep(benchmark::State& state) {
  const TPointList line = LongLine(static_cast<std::size_t>(state.range(0)));
  std::vector<double> flat;
  flat.reserve(static_cast<std::size_t>(line.Count()) * 3);
  for (const TUnPoint3D& p : line.Points()) flat.insert(flat.end(), {p.x, p.y, p.z});
  const vx::platform::Variant input = vx::platform::MakeDoubleArray(std::move(flat));
  for (auto _ : state) {
    state.PauseTiming();
    vx::platform::Variant axPoints = input;
    state.ResumeTiming();
    TPointList in;
    in.LoadFromVar(axPoints);
    const TPointList kept = EpurePolyligne(in, 0.0001);
    kept.SaveToVar(axPoints);
    benchmark::DoNotOptimize(ResultatEpure(in, kept));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EpureStep)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_EpureLiteral(benchmark::State& state) {
  const TPointList line = LongLine(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vx::oracles::EpureLiteral(line, 0.0001).Count());
}
BENCHMARK(BM_EpureLiteral)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Survey lines of 40 vertices cut into pieces of 1 to 8 edges; the pieces
// come in a shuffled order, half of them reversed, and their cut ends moved
// by up to the tolerance.
std::vector<TPointList> BrokenLines(std::size_t pieces) {
  std::mt19937_64 rng(2);
  std::vector<TPointList> out;
  double ox = 1'000'000;
  while (out.size() < pieces) {
    std::vector<TUnPoint3D> line;
    const double oy = 2'000'000 + static_cast<double>(rng() % 100000) * 0.37;
    for (int k = 0; k < 40; ++k) line.push_back({ox + k * 1.3, oy + std::sin(k * 0.3) * 5, 100.0 + (rng() % 100) * 0.01, 0, 0});
    ox += 60;
    for (std::size_t a = 0; a + 1 < line.size() && out.size() < pieces;) {
      const std::size_t b = std::min(line.size() - 1, a + 1 + rng() % 8);
      std::vector<TUnPoint3D> piece(line.begin() + static_cast<std::ptrdiff_t>(a), line.begin() + static_cast<std::ptrdiff_t>(b) + 1);
      piece.front().x += 0.00005 * static_cast<double>(rng() % 3) - 0.00005;
      piece.front().z += 0.01 * static_cast<double>(rng() % 3);
      if (rng() % 2) std::reverse(piece.begin(), piece.end());
      TPointList l;
      l.AddPoints(piece);
      out.push_back(std::move(l));
      a = b;
    }
  }
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

void BM_Jonction(benchmark::State& state) {
  const auto pieces = BrokenLines(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TJonctionPol3D run(0.0001, ModeJonction::PlusHaut);
    for (std::size_t i = 0; i < pieces.size(); ++i) run.Ajoute(std::to_string(i), pieces[i]);
    std::int64_t extended = 0;
    for (;;) {
      const auto r = run.Suivante();
      if (r.resultat == kJonctionFin) break;
      extended += r.resultat == kJonctionEtendue;
    }
    state.counters["extended"] = static_cast<double>(extended);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Jonction)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

template <PolylineList (*Join)(PolylineList)>
void RunJoinPolylines(benchmark::State& state) {
  const std::vector<TPointList> pieces = BrokenLines(static_cast<std::size_t>(state.range(0)));
  std::size_t joined = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PolylineList lists(pieces.begin(), pieces.end());
    state.ResumeTiming();
    joined = Join(std::move(lists)).size();
  }
  state.counters["polylines"] = static_cast<double>(joined);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_JoinPolylines(benchmark::State& state) { RunJoinPolylines<JoinPolylines>(state); }
BENCHMARK(BM_JoinPolylines)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
void BM_JoinPolylinesDeque(benchmark::State& state) { RunJoinPolylines<vx::oracles::JoinPolylinesDeque>(state); }
BENCHMARK(BM_JoinPolylinesDeque)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_JonctionLiteral(benchmark::State& state) {
  const auto pieces = BrokenLines(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    vx::oracles::JonctionLiteral run;
    run.tol = 0.0001;
    run.mode = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) run.polys.push_back({std::to_string(i), pieces[i]});
    while (run.Next().resultat != 2) {
    }
  }
}
BENCHMARK(BM_JonctionLiteral)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reference points scattered at about one per square metre, the radius
// 0.3; the vertices are polylines of 1000 vertices about 0.7 apart, each
// starting somewhere in the area, so that about a quarter of the vertices
// have a point within the radius. BM_RepositionneScattered takes vertices
// scattered over the area instead, the case with no locality at all.
struct SnapCase {
  TPointList refs;
  TPointList vertices;
};
SnapCase Snap(std::size_t n, bool scattered = false) {
  std::mt19937_64 rng(3);
  const double side = std::sqrt(static_cast<double>(n));
  std::uniform_real_distribution<double> u(0, side);
  SnapCase c;
  std::vector<TUnPoint3D> refs, verts;
  for (std::size_t i = 0; i < n; ++i) refs.push_back({1'000'000 + u(rng), 2'000'000 + u(rng), 100 + u(rng) * 0.01, 0, 0});
  std::uniform_real_distribution<double> turn(-0.5, 0.5);
  double x = 0, y = 0, heading = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (scattered || i % 1000 == 0) {
      x = u(rng);
      y = u(rng);
      heading = turn(rng) * 12;
    }
    heading += turn(rng);
    x = std::clamp(x + 0.7 * std::cos(heading), 0.0, side);
    y = std::clamp(y + 0.7 * std::sin(heading), 0.0, side);
    verts.push_back({1'000'000 + x, 2'000'000 + y, 0, 0, 0});
  }
  c.refs.AddPoints(refs);
  c.vertices.AddPoints(verts);
  return c;
}

void BM_Repositionne(benchmark::State& state) {
  const SnapCase c = Snap(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TRepositionne r(c.refs, 0.3);
    TPointList v = c.vertices;
    benchmark::DoNotOptimize(r.Repositionne(v));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Repositionne)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_RepositionneScattered(benchmark::State& state) {
  const SnapCase c = Snap(static_cast<std::size_t>(state.range(0)), true);
  for (auto _ : state) {
    TRepositionne r(c.refs, 0.3);
    TPointList v = c.vertices;
    benchmark::DoNotOptimize(r.Repositionne(v));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RepositionneScattered)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_RepositionneLiteral(benchmark::State& state) {
  const SnapCase c = Snap(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TPointList refs = c.refs;
    refs.SortByXY();
    TPointList v = c.vertices;
    benchmark::DoNotOptimize(vx::oracles::RepositionneLiteral(refs, 0.09, v));
  }
}
BENCHMARK(BM_RepositionneLiteral)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
