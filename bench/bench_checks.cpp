// The check scans at growing sizes: the outline dug on N points
// (a C-shaped cloud, so that digging reaches far in), the model control on
// a jittered grid model with one pair of overlapping faces per hundred, the
// superposed points and the 3D polyline checks, the high and low points.
// Each should grow near-linearly: 10x the data at most 15x the time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "tin/contour.h"
#include "tin/controlemnt.h"
#include "tin/pointshautbas.h"
#include "tin/verifdessin.h"

using namespace vx;
using geometry::TUnPoint3D;

namespace {

// n points at density 1 in a square with a notch a third of its width,
// the altitude a smooth surface.
std::vector<TUnPoint3D> CShape(std::size_t n, unsigned seed = 1) {
  // The notch is side/3 wide and side/2 high, a sixth of the square, so side² * 5/6 = n keeps the
  // density at 1. For n = 100000, side is sqrt(120000), about 346.4.
  const double side = std::sqrt(n / (1.0 - 1.0 / 6.0));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, side);
  std::vector<TUnPoint3D> pts;
  pts.reserve(n);
  while (pts.size() < n) {
    const double x = u(rng), y = u(rng);
    // Draws that fall in the notch, about one in six, are thrown away and drawn again, so exactly
    // n points come out. The notch opens on the top edge of the square.
    if (x > side / 3 && x < 2 * side / 3 && y > side / 2) continue;
    pts.push_back({x, y, 100 + 10 * std::sin(x / 50) * std::cos(y / 70), 0, 0});
  }
  return pts;
}

// A grid model of about `faces` triangles, jittered, its corners shared.
std::vector<double> GridModel(std::size_t faces, unsigned seed = 2) {
  // The grid has k x k cells of two triangles, and k is rounded up past the root, so the model
  // exceeds the request a little: 200000 faces give sqrt(100000) = 316.2, k = 317 and 2 * 317² =
  // 200978 triangles.
  const std::size_t k = static_cast<std::size_t>(std::sqrt(faces / 2.0)) + 1;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> j(-0.2, 0.2);
  std::vector<TUnPoint3D> g((k + 1) * (k + 1));
  for (std::size_t a = 0; a <= k; ++a) {
    for (std::size_t b = 0; b <= k; ++b) {
      // Shifts stay within 0.2 of a unit cell, so neighbouring corners keep their order and no
      // cell folds over. Border corners slide only along their side, which leaves the outline a
      // straight-sided square.
      const double x = a + (a && a < k ? j(rng) : 0), y = b + (b && b < k ? j(rng) : 0);
      g[a * (k + 1) + b] = {x, y, 100 + 5 * std::sin(x / 9) * std::cos(y / 7) + j(rng), 0, 0};
    }
  }
  std::vector<double> flat;
  flat.reserve(k * k * 18);
  auto put = [&](const TUnPoint3D& p) { flat.insert(flat.end(), {p.x, p.y, p.z}); };
  for (std::size_t a = 0; a < k; ++a) {
    for (std::size_t b = 0; b < k; ++b) {
      const auto& p00 = g[a * (k + 1) + b];
      const auto& p10 = g[(a + 1) * (k + 1) + b];
      const auto& p01 = g[a * (k + 1) + b + 1];
      const auto& p11 = g[(a + 1) * (k + 1) + b + 1];
      // Both triangles share the diagonal p00-p11 and run counterclockwise in plan. Copies of a
      // shared corner are equal to the bit, as they come from one entry of g.
      put(p00), put(p10), put(p11);
      put(p00), put(p11), put(p01);
    }
  }
  return flat;
}

geometry::TTriangleList Model(const std::vector<double>& flat) {
  geometry::TTriangleList m(geometry::CompareTrianglesXY);
  std::vector<platform::Variant> handles(flat.size() / 9, platform::Variant("H"));
  m.LoadFromVar(platform::MakeDoubleArray(flat), true, platform::MakeVarArray(std::move(handles)));
  // One face in a hundred repeated, slightly moved, so that it overlaps.
  const std::int32_t n = m.Count();
  // n is read before the loop, so copies added here are not copied in turn; 200978 faces get 2010
  // copies, from i = 0 to i = 200900.
  for (std::int32_t i = 0; i < n; i += 100) {
    geometry::TUnTriangle t = m[i];
    for (auto& p : t.Pts) p.x += 0.05;
    // The corners have moved since the load, so the copy is prepared anew before it joins the
    // list.
    geometry::PrepareTriangle(t);
    m.Add(t);
  }
  // Sorted only once the copies are in, so that they are ordered together with the loaded faces.
  m.SortByXY();
  return m;
}

void BM_OutlineDig(benchmark::State& state) {
  const auto pts = CShape(static_cast<std::size_t>(state.range(0)));
  // The hull is built once, before the clock starts, and stays const, so the loop times the
  // digging alone.
  const tin::TContourState st = tin::ContourConvexe(pts);
  std::size_t vertices = 0;
  for (auto _ : state) {
    const auto r = tin::ContourCreuse(st, 3.0);
    vertices = r.polygon.size();
    benchmark::DoNotOptimize(r.longest);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OutlineDig)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OutlineHull(benchmark::State& state) {
  const auto pts = CShape(static_cast<std::size_t>(state.range(0)));
  // The result is a temporary destroyed within the loop, so freeing it counts in the time as well.
  for (auto _ : state) benchmark::DoNotOptimize(tin::ContourConvexe(pts).hull.Items.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OutlineHull)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ModelControl(benchmark::State& state) {
  const auto m = Model(GridModel(static_cast<std::size_t>(state.range(0))));
  tin::TControleOptions o;
  o.superpose = o.surfmin = o.pentemax = true;
  o.surfminval = 0.01;
  o.pentemaxval = 2.0;
  std::size_t found = 0;
  for (auto _ : state) {
    const auto r = tin::ControleMNT(m, o);
    found = r.overlapping.size();
  }
  state.counters["overlapping"] = static_cast<double>(found);
  // Items are the faces held by m, with the rounding of the grid and the added copies, rather than
  // the number asked for.
  state.SetItemsProcessed(state.iterations() * m.Count());
}
BENCHMARK(BM_ModelControl)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SuperposedPoints(benchmark::State& state) {
  auto pts = CShape(static_cast<std::size_t>(state.range(0)));
  // Ordered by x outside the timed loop, so the sort is not part of the measure. Points with equal
  // x stay in no particular order.
  std::sort(pts.begin(), pts.end(), [](const TUnPoint3D& a, const TUnPoint3D& b) { return a.x < b.x; });
  for (auto _ : state) benchmark::DoNotOptimize(tin::PointsSuperposes(pts, 0.05, true).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SuperposedPoints)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Random-walk 3D polylines of 50 segments over an area that grows with them.
void BM_PolylineChecks(benchmark::State& state) {
  const std::size_t segments = static_cast<std::size_t>(state.range(0));
  // The area is 9 per segment at any size (side 300 for 10000 segments, about 949 for 100000), so
  // the lines are as crowded in the large case as in the small one.
  const double side = std::sqrt(static_cast<double>(segments)) * 3;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, side), step(-1.5, 1.5);
  tin::TVerifPolylignes v;
  for (std::size_t done = 0; done < segments; done += 50) {
    std::vector<TUnPoint3D> line{{u(rng), u(rng), 100, 0, 0}};
    for (int i = 0; i < 50; ++i) {
      // The new point is built from p in full before push_back can move the storage; p must not be
      // read after that call.
      const TUnPoint3D& p = line.back();
      line.push_back({p.x + step(rng), p.y + step(rng), p.z + step(rng), 0, 0});
    }
    v.AjoutePolyligne(line, false);
  }
  std::size_t crossings = 0;
  for (auto _ : state) crossings = v.ControlePolylignes().crossings.size();
  state.counters["crossings"] = static_cast<double>(crossings);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(segments));
}
BENCHMARK(BM_PolylineChecks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HighLow(benchmark::State& state) {
  const auto flat = GridModel(static_cast<std::size_t>(state.range(0)));
  // Three consecutive corners make one triangle, so a grid node is repeated for each triangle that
  // uses it, six times inside the grid. That is why the items below are corners / 3.
  std::vector<TUnPoint3D> corners(flat.size() / 3);
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = {flat[3 * i], flat[3 * i + 1], flat[3 * i + 2], 0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(tin::PointsHB(corners, false).hauts.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corners.size() / 3));
}
BENCHMARK(BM_HighLow)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
