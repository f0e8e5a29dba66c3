// Building a model from a survey of a million points with break lines (some
// crossing) and an outline, directly and as step 116, beside CGAL's
// constrained Delaunay triangulation inserting the same points and
// constraints; and the growth of the line-work stages with the amount of
// line work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/main_unit.h"
#include "bench_installation.h"
#include "host/session.h"
#include "platform/registry/registry.h"
#include "platform/variant/variant.h"
#include "tin/line_work.h"
#include "tin/model_builder.h"

#if VX_WITH_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using vx::geometry::TPointList;
using vx::geometry::TSegmentList;
using vx::geometry::TUnPoint3D;

struct Survey {
  std::vector<double> points;                    // flat x, y, z
  std::vector<std::vector<double>> breakLines;   // flat x, y, z each
  std::vector<double> outline;                   // flat, closed by the flag
};

// How a break line meets the side of the area: it slides along it (lines
// then crowd along the sides, more so in a small area), or it goes on from
// the opposite side as a new line (the same line work everywhere).
enum class Walls { Clamp, Wrap };

// Points at centimetre resolution in a square of side `size`; break lines
// are random walks of `vertices` vertices with 10 m steps (so that lines
// cross each other now and then); the outline is a wobbly ring inside.
Survey MakeSurvey(int points, int lines, int vertices, double size, unsigned seed, Walls walls = Walls::Clamp) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<long> cm(0, static_cast<long>(size * 100));
  std::uniform_real_distribution<double> u(0.05 * size, 0.95 * size), turn(-0.6, 0.6), w(0.97, 1.03);
  Survey s;
  s.points.reserve(3 * static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    const double x = cm(rng) / 100.0, y = cm(rng) / 100.0;
    s.points.insert(s.points.end(), {x, y, 100 + 5 * std::sin(x / 70) * std::cos(y / 50)});
  }
  for (int l = 0; l < lines; ++l) {
    std::vector<double> v;
    double x = u(rng), y = u(rng), a = std::uniform_real_distribution<double>(0, 6.283)(rng);
    for (int k = 0; k < vertices; ++k) {
      v.insert(v.end(), {x, y, 100 + 0.001 * x});
      a += turn(rng);
      double nx = x + 10 * std::cos(a), ny = y + 10 * std::sin(a);
      if (walls == Walls::Wrap && (nx < 0 || nx > size || ny < 0 || ny > size)) {
        // The walk goes on from the opposite side as a new line, so that
        // the line work is the same everywhere whatever the area.
        if (v.size() >= 6) s.breakLines.push_back(std::move(v));
        v.clear();
        nx = std::fmod(nx + size, size);
        ny = std::fmod(ny + size, size);
      }
      x = std::clamp(nx, 0.0, size);
      y = std::clamp(ny, 0.0, size);
    }
    if (v.size() >= 6) s.breakLines.push_back(std::move(v));
  }
  const int n = 64;
  for (int k = 0; k < n; ++k) {
    const double t = 2 * 3.141592653589793 * k / n, r = 0.46 * size * w(rng);
    s.outline.insert(s.outline.end(), {size / 2 + r * std::cos(t), size / 2 + r * std::sin(t), 100});
  }
  return s;
}

void PrepareInstallation() { vx::bench::PrepareInstallation("vxbench-"); }

std::string DrawingName() {
  return (std::filesystem::temp_directory_path() / ("vxbench-" + std::to_string(::getpid())) / "plan").string();
}

void FeedRun(const Survey& s) {
  auto& session = vx::host::Session();
  vx::host::lance("111");
  session.AXPoints = vx::platform::MakeDoubleArray(s.points);
  vx::host::lance("113");
  session.AXData = vx::platform::MakeVarArray({vx::platform::Variant(0)});
  for (const auto& line : s.breakLines) {
    session.AXPoints = vx::platform::MakeDoubleArray(line);
    vx::host::lance("112");
  }
  session.AXPoints = vx::platform::MakeDoubleArray(s.outline);
  session.AXData = vx::platform::MakeVarArray({vx::platform::Variant(-1)});
  vx::host::lance("114");
  session.AXData = vx::platform::MakeVarArray({vx::platform::Variant(DrawingName())});
}

const Survey& MillionPointSurvey() {
  static const Survey s = MakeSurvey(1000000, 100, 100, 1000, 7);
  return s;
}

TPointList AsList(const std::vector<double>& flat) {
  TPointList l;
  for (std::size_t i = 0; i + 2 < flat.size(); i += 3) l.AddPoint({flat[i], flat[i + 1], flat[i + 2], 0, 0});
  return l;
}

// What steps 113, 112 and 114 of FeedRun gather.
vx::tin::ModelInput MakeInput(const Survey& s) {
  vx::tin::ModelInput in;
  vx::tin::SetSurveyPoints(in, AsList(s.points));
  for (const auto& line : s.breakLines) vx::tin::AddBreakLine(in, AsList(line));
  TPointList outline = AsList(s.outline);
  vx::tin::CloseLine(outline);
  vx::tin::SetOutline(in, std::move(outline));
  return in;
}

// The build alone: no exchange arrays, progress window, log or messages.
void BM_BuildModel(benchmark::State& state) {
  static const vx::tin::ModelInput input = MakeInput(MillionPointSurvey());
  std::int32_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vx::tin::ModelInput in = input;
    state.ResumeTiming();
    const vx::tin::ModelResult r = vx::tin::BuildModel(std::move(in));
    triangles = r.NbTriangles;
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["triangles"] = triangles;
}
BENCHMARK(BM_BuildModel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The build as the host runs it, through step 116.
void BM_Step116(benchmark::State& state) {
  PrepareInstallation();
  const Survey& s = MillionPointSurvey();
  for (auto _ : state) {
    state.PauseTiming();
    FeedRun(s);
    state.ResumeTiming();
    vx::host::lance("116");
    benchmark::DoNotOptimize(vx::host::Session().resultat);
  }
  state.counters["triangles"] = vx::host::Session().resultat;
}
BENCHMARK(BM_Step116)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Feeding a run as a host does: a million points, then a thousand break
// lines one step at a time. Each line joins the run's point list, so the
// cost of a line must not follow the size of that list.
void BM_FeedBreakLines(benchmark::State& state) {
  PrepareInstallation();
  static const Survey s = MakeSurvey(1000000, 1000, 100, 1000, 5);
  auto& session = vx::host::Session();
  for (auto _ : state) {
    state.PauseTiming();
    vx::host::lance("111");
    session.AXPoints = vx::platform::MakeDoubleArray(s.points);
    vx::host::lance("113");
    std::vector<vx::platform::Variant> lines;
    for (const auto& line : s.breakLines) lines.push_back(vx::platform::MakeDoubleArray(line));
    session.AXData = vx::platform::MakeVarArray({vx::platform::Variant(0)});
    state.ResumeTiming();
    for (auto& line : lines) {
      session.AXPoints = std::move(line);
      vx::host::lance("112");
    }
    state.PauseTiming();
    vx::host::lance("111");
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(s.breakLines.size());
}
BENCHMARK(BM_FeedBreakLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

#if VX_WITH_CGAL
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<K, CGAL::Default, CGAL::Exact_predicates_tag>;

// The same points and the same constraints (break-line and outline edges,
// crossings resolved by the triangulation itself).
void BM_CgalConstrainedDelaunay(benchmark::State& state) {
  const Survey& s = MillionPointSurvey();
  std::vector<K::Point_2> pts;
  pts.reserve(s.points.size() / 3);
  for (std::size_t i = 0; i + 2 < s.points.size(); i += 3) pts.emplace_back(s.points[i], s.points[i + 1]);
  std::vector<std::pair<K::Point_2, K::Point_2>> constraints;
  const auto addLine = [&](const std::vector<double>& v, bool closed) {
    const std::size_t n = v.size() / 3;
    for (std::size_t k = 0; k + 1 < n + (closed ? 1 : 0); ++k) {
      const std::size_t a = k, b = (k + 1) % n;
      constraints.emplace_back(K::Point_2(v[3 * a], v[3 * a + 1]), K::Point_2(v[3 * b], v[3 * b + 1]));
    }
  };
  for (const auto& line : s.breakLines) addLine(line, false);
  addLine(s.outline, true);
  for (auto _ : state) {
    CDT cdt;
    cdt.insert(pts.begin(), pts.end());
    for (const auto& c : constraints) cdt.insert_constraint(c.first, c.second);
    benchmark::DoNotOptimize(cdt.number_of_faces());
    state.counters["faces"] = static_cast<double>(cdt.number_of_faces());
  }
  state.counters["constraints"] = static_cast<double>(constraints.size());
}
BENCHMARK(BM_CgalConstrainedDelaunay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

// The line-work stages alone (overlaps, crossings, the outline filter,
// points on segments), for `lines` break lines of 100 vertices over an area
// that grows with them: 100 and 1000 lines give about 10 000 and 100 000
// segments, and the ratio of their times is the growth of the line work.
// With walls that the lines slide along, a small area crowds a larger part
// of its lines along the sides, where they overlap rather than cross, so
// the crossings grow faster than the segments; with wrapped lines the
// crossings and points keep their density. The counters tell which.
void BM_LineWork(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const double size = 1000 * std::sqrt(lines / 100.0);
  const int points = 100 * lines;
  const Walls walls = state.range(1) == 0 ? Walls::Clamp : Walls::Wrap;
  const Survey s = MakeSurvey(points, lines, 100, size, 11, walls);
  TSegmentList ruptures;
  TPointList base;
  for (std::size_t i = 0; i + 2 < s.points.size(); i += 3) base.AddPoint({s.points[i], s.points[i + 1], s.points[i + 2], 0, 0});
  base.SortByXY();
  for (const auto& line : s.breakLines) {
    TPointList v;
    for (std::size_t i = 0; i + 2 < line.size(); i += 3) v.AddPoint({line[i], line[i + 1], line[i + 2], 0, 0});
    vx::tin::AddLineSegments(v, false, ruptures);
    base.AddPoints2(v);
  }
  vx::geometry::TUnePolyligne outline;
  for (std::size_t i = 0; i + 2 < s.outline.size(); i += 3) outline.Points.AddPoint({s.outline[i], s.outline[i + 1], 0, 0, 0});
  outline.Points.AddPoint(outline.Points.FistPoint());
  TSegmentList contour;
  vx::tin::AddLineSegments(outline.Points, true, contour);
  contour.SortByXY();
  std::int64_t pieces = 0, crossings = 0;
  double stage[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    state.PauseTiming();
    TSegmentList r = ruptures;
    TPointList p = base;
    const std::int32_t before = p.Count();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    r.SortByXY();
    vx::tin::SuppDoublonsRuptures(r);
    vx::tin::SuppRupturesSurContour(r, contour);
    const auto t1 = Clock::now();
    TSegmentList c = vx::tin::DecoupeSegments(r, &contour, p);
    const auto t2 = Clock::now();
    crossings = p.Count() - before;
    vx::tin::FiltreSegmentsContour(c, outline);
    const auto t3 = Clock::now();
    vx::tin::SuppPointsSurSegments(p, c);
    const auto t4 = Clock::now();
    pieces = c.Count();
    stage[0] += Ms(t1 - t0);
    stage[1] += Ms(t2 - t1);
    stage[2] += Ms(t3 - t2);
    stage[3] += Ms(t4 - t3);
  }
  state.counters["segments"] = static_cast<double>(ruptures.Count());
  state.counters["crossings"] = static_cast<double>(crossings);
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["lines"] = static_cast<double>(s.breakLines.size());
  const double n = static_cast<double>(state.iterations());
  state.counters["ms_overlaps"] = stage[0] / n;
  state.counters["ms_split"] = stage[1] / n;
  state.counters["ms_outline"] = stage[2] / n;
  state.counters["ms_points"] = stage[3] / n;
}
BENCHMARK(BM_LineWork)->ArgsProduct({{100, 1000}, {0, 1}})->ArgNames({"lines", "wrap"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Points in convex position: a kerb or a shoreline surveyed every 3 cm
// along a circle of radius R (metres), in their order along it, as the
// survey points of a model. Each run must give n - 2 triangles.
std::vector<TUnPoint3D> CirclePoints(int64_t n, double radius) {
  std::vector<TUnPoint3D> pts(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double a = static_cast<double>(i) * 0.03 / radius;
    pts[static_cast<size_t>(i)].x = radius * std::cos(a);
    pts[static_cast<size_t>(i)].y = radius * std::sin(a);
    pts[static_cast<size_t>(i)].z = 100.0 + 0.001 * static_cast<double>(i % 1000);
  }
  return pts;
}

// Args: points, radius in km.
void BM_CircleBuildModel(benchmark::State& state) {
  const auto pts = CirclePoints(state.range(0), 1000.0 * static_cast<double>(state.range(1)));
  std::int32_t triangles = 0;
  for (auto _ : state) {
    TPointList list;
    list.AddPoints(pts);
    vx::tin::ModelInput in;
    vx::tin::SetSurveyPoints(in, std::move(list));
    const vx::tin::ModelResult r = vx::tin::BuildModel(std::move(in));
    triangles = r.NbTriangles;
    if (triangles != state.range(0) - 2) state.SkipWithError("triangles missing");
  }
  state.counters["triangles"] = triangles;
}
BENCHMARK(BM_CircleBuildModel)->Args({100000, 5})->Args({1000000, 5})->Args({1000000, 100})
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

#if VX_WITH_CGAL
void BM_CgalCircle(benchmark::State& state) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  const auto pts = CirclePoints(state.range(0), 1000.0 * static_cast<double>(state.range(1)));
  std::vector<Kernel::Point_2> cgal;
  cgal.reserve(pts.size());
  for (const TUnPoint3D& p : pts) cgal.emplace_back(p.x, p.y);
  size_t faces = 0;
  for (auto _ : state) {
    CGAL::Delaunay_triangulation_2<Kernel> dt;
    dt.insert(cgal.begin(), cgal.end());
    faces = dt.number_of_faces();
  }
  state.counters["triangles"] = static_cast<double>(faces);
}
BENCHMARK(BM_CgalCircle)->Args({100000, 5})->Args({1000000, 5})->Args({1000000, 100})
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
#endif

}  // namespace

// Ten thousand random points of a square kilometre and ten thousand random
// break lines between them (a few tens of metres long, crossing each other
// by the thousand): the dense case where the forcing's swaps give up on a
// few constraints and the channel forces them.
void BM_DenseCrossingBreakLines(benchmark::State& state) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<double> len(0, 0.03);
  const auto alt = [](double x, double y) { return 100.0 + 3.0 * x - 2.0 * y; };
  std::vector<TUnPoint3D> pts;
  for (int i = 0; i < 10000; ++i) {
    const double x = u(rng), y = u(rng);
    pts.push_back({1000 * x, 1000 * y, alt(x, y), 0, 0});
  }
  std::uniform_int_distribution<int> pick(0, 9999);
  std::vector<std::pair<TUnPoint3D, TUnPoint3D>> lines;
  for (int i = 0; i < 10000; ++i) {
    const TUnPoint3D a = pts[static_cast<size_t>(pick(rng))];
    const double bx = std::clamp(a.x / 1000 + len(rng), 0.0, 1.0), by = std::clamp(a.y / 1000 + len(rng), 0.0, 1.0);
    lines.push_back({a, {1000 * bx, 1000 * by, alt(bx, by), 0, 0}});
  }
  std::int32_t missing = 0;
  for (auto _ : state) {
    vx::tin::ModelInput in;
    TPointList list;
    list.AddPoints(pts);
    vx::tin::SetSurveyPoints(in, std::move(list));
    for (const auto& [a, b] : lines) {
      TPointList line;
      line.AddPoint(a);
      line.AddPoint(b);
      vx::tin::AddBreakLine(in, line);
    }
    const vx::tin::ModelResult r = vx::tin::BuildModel(std::move(in));
    if (r.Error != vx::tin::ModelError::kNone) state.SkipWithError("no model");
    missing = r.Omitted.ConstraintsMissing;
  }
  state.counters["missing"] = missing;
}
BENCHMARK(BM_DenseCrossingBreakLines)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
