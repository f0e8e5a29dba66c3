// Adversarial line work: crossing fans, collinear overlapping chains,
// constraints through vertices, dense random constraints, at unit and large
// scales and at survey offsets. Each break line is a two-point line, as a
// host gives the edges of a constraint set. Every model is checked for what
// a surveyor relies on: each forced constraint is an edge of the model or a
// chain of collinear edges, the model covers the hull of the points exactly,
// no triangle is flat or turned over, and every point keeps its altitude.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tin/exact_sign.h"
#include "tin/model_builder.h"

using namespace vx;
using geometry::TPointList;
using geometry::TUnPoint3D;

namespace {

struct P {
  double x, y, z;
};

struct Case {
  std::string name;
  std::vector<P> points;                      // survey points
  std::vector<std::pair<P, P>> lines;         // two-point break lines
};

// --- generators (in a unit frame; Place scales and offsets them) ----------

double Alt(double x, double y) { return 100.0 + 3.0 * x - 2.0 * y; }
P At(double x, double y) { return {x, y, Alt(x, y)}; }

Case SquareWithDiagonals() {
  Case c{"square with both diagonals", {}, {}};
  c.points = {At(0, 0.2), At(1, 0), At(1, 1), At(0, 1)};
  c.lines = {{At(0, 0.2), At(1, 1)}, {At(1, 0), At(0, 1)}};
  return c;
}

// Lines between opposite points of a circle: all cross near the centre.
Case CrossingFan(int lines, uint32_t seed) {
  Case c{"crossing fan", {}, {}};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1), jitter(-0.01, 0.01);
  for (int i = 0; i < lines; ++i) {
    const double a = M_PI * i / lines + jitter(rng);
    const P p = At(0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a));
    const P q = At(0.5 - 0.45 * std::cos(a) + jitter(rng), 0.5 - 0.45 * std::sin(a) + jitter(rng));
    c.lines.push_back({p, q});
  }
  for (int i = 0; i < 60; ++i) c.points.push_back(At(u(rng), u(rng)));
  return c;
}

// Many short pieces along the same lines, overlapping and repeated.
Case CollinearChains(uint32_t seed) {
  Case c{"collinear overlapping chains", {}, {}};
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> step(0, 40);
  std::uniform_real_distribution<double> u(0, 1);
  for (int line = 0; line < 3; ++line) {
    const double y0 = 0.2 + 0.3 * line;
    const double slope = 0.25 * (line - 1);
    auto on = [&](int k) { return At(k / 40.0, y0 + slope * (k / 40.0 - 0.5) * 0.5); };
    for (int i = 0; i < 60; ++i) {
      const int a = step(rng);
      const int b = std::min(40, a + 1 + step(rng) % 6);
      c.lines.push_back({on(a), on(b)});
    }
    for (int k = 0; k < 40; ++k) c.lines.push_back({on(k), on(k + 1)});
  }
  for (int i = 0; i < 80; ++i) c.points.push_back(At(u(rng), u(rng)));
  return c;
}

// A grid of points and constraints along its rows, columns and diagonals:
// every constraint passes through vertices.
Case ThroughVertices() {
  Case c{"constraints through vertices", {}, {}};
  const int m = 8;
  for (int i = 0; i <= m; ++i) {
    for (int j = 0; j <= m; ++j) c.points.push_back(At(i / double(m), j / double(m)));
  }
  c.lines.push_back({At(0, 0), At(1, 1)});
  c.lines.push_back({At(0, 1), At(1, 0)});
  c.lines.push_back({At(0, 0.5), At(1, 0.5)});
  c.lines.push_back({At(0.25, 0), At(0.25, 1)});
  c.lines.push_back({At(0, 0.25), At(0.75, 1)});
  return c;
}

// Short break lines crossed square on by others as short: crosses a
// millimetre wide at unit scale, spread over the square.
Case ShortCrossings(double arm) {
  Case c{"short crossings", {}, {}};
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      const double x = 0.1 + 0.2 * i + 0.01 * j, y = 0.1 + 0.2 * j + 0.013 * i;
      const double a = 0.3 * (i + j);
      c.lines.push_back({At(x - arm * std::cos(a), y - arm * std::sin(a)), At(x + arm * std::cos(a), y + arm * std::sin(a))});
      c.lines.push_back({At(x + arm * std::sin(a), y - arm * std::cos(a)), At(x - arm * std::sin(a), y + arm * std::cos(a))});
    }
  }
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) c.points.push_back(At(0.25 * i, 0.25 * j));
  }
  return c;
}

// A long constraint with survey points lying on it and short constraints
// ending on it from both sides, some at those points, some between them.
Case PointsOnALongConstraint() {
  Case c{"points on a long constraint", {}, {}};
  const double y = 0.45;
  c.lines.push_back({At(0.02, y), At(0.98, y)});
  for (int k = 1; k < 8; ++k) c.points.push_back(At(0.12 * k, y));
  for (int k = 0; k < 8; ++k) {
    const double x = 0.06 + 0.12 * k;
    c.lines.push_back({At(x, 0.1 + 0.02 * k), At(0.12 * (k + 1) > 0.95 ? 0.9 : 0.12 * (k + 1), y)});
    c.lines.push_back({At(x + 0.03, 0.85 - 0.03 * k), At(x + 0.03, y)});
  }
  c.points.push_back(At(0, 0));
  c.points.push_back(At(1, 0));
  c.points.push_back(At(1, 1));
  c.points.push_back(At(0, 1));
  return c;
}

// Frames nested inside each other that all stand on one bottom side, each
// side given twice, as a drawing with copied outlines gives them.
Case NestedFramesOnOneSide() {
  Case c{"nested frames on one side", {}, {}};
  const double w[] = {0.9, 0.6, 0.44, 0.2};
  const double h[] = {0.9, 0.4, 0.35, 0.15};
  for (int f = 0; f < 4; ++f) {
    const P a = At(0.5 - w[f] / 2, 0.05), b = At(0.5 + w[f] / 2, 0.05), d = At(0.5 + w[f] / 2, 0.05 + h[f]),
            e = At(0.5 - w[f] / 2, 0.05 + h[f]);
    for (int twice = 0; twice < 2; ++twice) {
      c.lines.push_back({a, b});
      c.lines.push_back({b, d});
      c.lines.push_back({d, e});
      c.lines.push_back({e, a});
    }
  }
  return c;
}

// A ring whose sides fold back onto each other: each pair of sides meets
// the next along a common stretch, at a shallow angle.
Case FoldedRing() {
  Case c{"folded ring", {}, {}};
  const P v[] = {At(0.9, 0.1), At(0.7, 0.3), At(0.7, 0.4), At(0.9, 0.48), At(0.9, 0.52),
                 At(0.7, 0.6), At(0.7, 0.7), At(0.9, 0.9), At(0.1, 0.9), At(0.1, 0.1)};
  const int n = sizeof v / sizeof v[0];
  for (int k = 0; k < n; ++k) c.lines.push_back({v[k], v[(k + 1) % n]});
  c.lines.push_back({At(0.7, 0.3), At(0.7, 0.7)});  // along two sides at once
  c.points.push_back(At(0.5, 0.5));
  return c;
}

// Random points and random constraints between them, crossing each other.
Case DenseRandom(int n, int m, uint32_t seed) {
  Case c{"dense random", {}, {}};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < n; ++i) c.points.push_back(At(u(rng), u(rng)));
  std::uniform_int_distribution<int> pick(0, n - 1);
  std::normal_distribution<double> len(0, 0.03);
  for (int i = 0; i < m; ++i) {
    const P a = c.points[pick(rng)];
    const double bx = std::clamp(a.x + len(rng), 0.0, 1.0), by = std::clamp(a.y + len(rng), 0.0, 1.0);
    c.lines.push_back({a, At(bx, by)});
  }
  return c;
}

// Rows of points far apart with points close together along them, so that
// the triangles between two rows are long and thin, and long parallel
// constraints crossing the rows at a shallow angle: each one crosses
// hundreds of thin triangles.
Case ThinTriangles() {
  Case c{"thin triangles", {}, {}};
  for (int row = 0; row < 20; ++row) {
    const double y = 0.025 + 0.05 * row;
    for (int k = 0; k < 400; ++k) c.points.push_back(At(0.0025 * k + 0.001 * (row % 3), y));
  }
  for (int k = 0; k < 26; ++k) c.lines.push_back({At(0.01, 0.01 + 0.03 * k), At(0.99, 0.21 + 0.03 * k)});
  return c;
}

// Constraints with survey points just off them on both sides, alternately
// a few ten-millionths of the frame to the left and to the right: the
// quadrilaterals the swaps meet along them are barely convex.
Case NearMisses(uint32_t seed) {
  Case c{"near misses", {}, {}};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 300; ++i) c.points.push_back(At(u(rng), u(rng)));
  for (int k = 0; k < 12; ++k) {
    const double y0 = 0.04 + 0.08 * k + 0.01 * u(rng), y1 = y0 + 0.03 * (u(rng) - 0.5);
    const P a = At(0.02 + 0.05 * u(rng), y0), b = At(0.93 + 0.05 * u(rng), y1);
    c.lines.push_back({a, b});
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len;
    for (int j = 1; j < 200; ++j) {
      const double t = (j + 0.3 * u(rng)) / 200.0;
      const double off = (j % 2 ? 1 : -1) * (1e-7 + 3e-7 * u(rng));
      c.points.push_back(At(a.x + t * (b.x - a.x) + off * nx, a.y + t * (b.y - a.y) + off * ny));
    }
  }
  return c;
}

// Two lines that cross a few hundredths of a millimetre (at the site
// frame) from an end of each: the line work takes that as two lines
// meeting at their ends and splits neither, while the crossing is real.
// The second forced takes the first out, and the first cannot come back
// across it.
Case CrossingAtBothEnds() {
  Case c{"crossing at both ends", {}, {}};
  const double d = 2.5e-8;
  c.lines.push_back({At(0.1, 0.5), At(0.6, 0.5)});
  c.lines.push_back({At(0.6 - d, 0.1), At(0.6 - d, 0.5 + d)});
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}, {0.4, 0.7}, {0.7, 0.3}}) {
    c.points.push_back(At(x, y));
  }
  return c;
}

struct Frame {
  double scale, east, north;
};

P Place(const P& p, const Frame& f) { return {f.east + f.scale * p.x, f.north + f.scale * p.y, p.z}; }

// --- the checks -------------------------------------------------------------

double HullArea(std::vector<std::pair<double, double>> pts) {
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  std::vector<std::pair<double, double>> h(2 * pts.size() + 1);
  size_t k = 0;
  auto turn = [](const auto& o, const auto& a, const auto& b) {
    return tin::OrientationSign(o.first, o.second, a.first, a.second, b.first, b.second);
  };
  for (const auto& q : pts) {
    while (k >= 2 && turn(h[k - 2], h[k - 1], q) <= 0) --k;
    h[k++] = q;
  }
  for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  double area = 0;
  for (size_t i = 0; i + 1 < k; ++i) {
    area += (h[i].first - h[0].first) * (h[i + 1].second - h[0].second) -
            (h[i + 1].first - h[0].first) * (h[i].second - h[0].second);
  }
  return area / 2;
}

// The number of forced constraints missing from the model (each one is
// also expected in the build's own count); every other check must hold.
long CheckModel(const Case& c, const Frame& f) {
  SCOPED_TRACE(c.name + " at scale " + std::to_string(f.scale) + ", offset " + std::to_string(f.east));
  tin::ModelInput input;
  TPointList survey;
  std::vector<std::pair<double, double>> plan;
  std::map<std::pair<double, double>, double> given;  // plan position -> altitude
  auto note = [&](const P& p) {
    plan.emplace_back(p.x, p.y);
    given.emplace(std::make_pair(p.x, p.y), p.z);
  };
  for (const P& p0 : c.points) {
    const P p = Place(p0, f);
    survey.AddPoint(TUnPoint3D{p.x, p.y, p.z});
    note(p);
  }
  tin::SetSurveyPoints(input, std::move(survey));
  for (const auto& [a0, b0] : c.lines) {
    const P a = Place(a0, f), b = Place(b0, f);
    TPointList line;
    line.AddPoint(TUnPoint3D{a.x, a.y, a.z});
    line.AddPoint(TUnPoint3D{b.x, b.y, b.z});
    tin::AddBreakLine(input, line);
    note(a);
    note(b);
  }
  const tin::ModelResult r = tin::BuildModel(std::move(input));
  EXPECT_EQ(r.Error, tin::ModelError::kNone);
  if (r.Error != tin::ModelError::kNone) return -1;
  EXPECT_EQ(r.Omitted.PointsLeftOut, 0);

  const auto& pts = r.Points;
  // No flat or turned triangle; the triangles tile the hull.
  double area = 0;
  long flat = 0;
  std::map<std::pair<int32_t, int32_t>, int> edges;
  std::vector<std::set<int32_t>> around(static_cast<size_t>(pts.Count()));
  for (size_t k = 0; k + 2 < r.Triangles.size(); k += 3) {
    const int32_t v[3] = {r.Triangles[k], r.Triangles[k + 1], r.Triangles[k + 2]};
    const TUnPoint3D &a = pts[v[0]], &b = pts[v[1]], &d = pts[v[2]];
    if (tin::OrientationSign(a.x, a.y, b.x, b.y, d.x, d.y) <= 0) ++flat;
    area += ((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) / 2;
    for (int e = 0; e < 3; ++e) {
      around[v[e]].insert(v[(e + 1) % 3]);
      around[v[(e + 1) % 3]].insert(v[e]);
    }
  }
  EXPECT_EQ(flat, 0) << "flat or clockwise triangles";
  const double hull = HullArea(plan);
  EXPECT_NEAR(area, hull, 1e-9 * hull) << "the model does not cover the hull";

  // Every forced constraint is an edge, or a chain of edges along it.
  // The model's points by x, to find a constraint's ends among them.
  std::vector<std::pair<double, int32_t>> byX;
  for (int32_t i = 0; i < pts.Count(); ++i) byX.emplace_back(pts[i].x, i);
  std::sort(byX.begin(), byX.end());
  auto indexOf = [&](const TUnPoint3D& q) {
    int32_t found = -1;
    for (auto it = std::lower_bound(byX.begin(), byX.end(), std::make_pair(q.x - 1e-6, INT32_MIN));
         it != byX.end() && it->first <= q.x + 1e-6; ++it) {
      const int32_t i = it->second;
      if (std::fabs(pts[i].y - q.y) <= 1e-6 && (found < 0 || i < found)) found = i;
    }
    return found;
  };
  long missing = 0;
  std::string first;
  for (const auto& s : r.Contraintes.Items()) {
    const int32_t a = indexOf(s.p1), b = indexOf(s.p2);
    if (a < 0 || b < 0 || a == b) continue;
    const double dx = pts[b].x - pts[a].x, dy = pts[b].y - pts[a].y;
    const double len2 = dx * dx + dy * dy;
    const double tol = 1e-9 * std::sqrt(len2) + 1e-9 * f.scale;
    int32_t u = a;
    double progress = 0;
    for (int steps = 0; u != b && steps < pts.Count(); ++steps) {
      int32_t best = -1;
      double bestProgress = progress;
      for (int32_t w : around[u]) {
        const double wx = pts[w].x - pts[a].x, wy = pts[w].y - pts[a].y;
        const double along = (wx * dx + wy * dy) / len2;
        const double off = std::fabs(wx * dy - wy * dx) / std::sqrt(len2);
        if (off <= tol && along > bestProgress && along <= 1 + 1e-12) {
          best = w;
          bestProgress = along;
        }
      }
      if (best < 0) break;
      u = best;
      progress = bestProgress;
    }
    if (u != b) {
      if (missing++ == 0) {
        first = std::to_string(s.p1.x) + "," + std::to_string(s.p1.y) + " - " + std::to_string(s.p2.x) + "," +
                std::to_string(s.p2.y);
      }
    }
  }
  EXPECT_EQ(r.Omitted.ConstraintsMissing > 0, missing > 0) << "the first missing " << first;
  EXPECT_EQ(r.Omitted.ForcingCutShort, missing > 0);

  // Altitudes: the given points keep theirs; crossing points take one on the
  // plane the generators draw from.
  long wrongZ = 0;
  for (int32_t i = 0; i < pts.Count(); ++i) {
    const auto it = given.find({pts[i].x, pts[i].y});
    const double expected = it != given.end() ? it->second : Alt((pts[i].x - f.east) / f.scale, (pts[i].y - f.north) / f.scale);
    if (!(std::fabs(pts[i].z - expected) <= 1e-6 * (1 + std::fabs(expected)))) ++wrongZ;
  }
  EXPECT_EQ(wrongZ, 0) << "points with an altitude not carried";
  return missing;
}

const Frame kUnit{1, 0, 0};              // a 1 x 1 square
const Frame kSite{1000, 0, 0};           // a site in metres
const Frame kRegion{100000, 0, 0};       // a region
const Frame kSurvey{1000, 1000000, 5000000};  // survey coordinates

TEST(ConstrainedAdversarial, EveryConstraintIsInAWholeModel) {
  const std::vector<std::pair<Case, std::vector<Frame>>> table = {
      {SquareWithDiagonals(), {kUnit, kSite, kRegion, kSurvey}},
      {CrossingFan(12, 1), {kSite, kRegion, kSurvey}},
      {CrossingFan(40, 2), {kSite, kRegion, kSurvey}},
      {CollinearChains(3), {kUnit, kSite, kRegion, kSurvey}},
      {ThroughVertices(), {kUnit, kSite, kRegion, kSurvey}},
      {DenseRandom(400, 300, 4), {kUnit, kSite, kRegion, kSurvey}},
      {DenseRandom(2000, 2000, 5), {kSite, kRegion, kSurvey}},
      {DenseRandom(10000, 10000, 9), {kSite, kSurvey}},
      {ThinTriangles(), {kUnit, kSite, kRegion, kSurvey}},
      {NearMisses(6), {kSite, kRegion, kSurvey}},
      {ShortCrossings(4e-4), {kUnit, kSite, kSurvey}},
      {PointsOnALongConstraint(), {kUnit, kSite, kRegion, kSurvey}},
      {NestedFramesOnOneSide(), {kUnit, kSite, kRegion, kSurvey}},
      {FoldedRing(), {kUnit, kSite, kRegion, kSurvey}},
  };
  for (const auto& [c, frames] : table) {
    for (const Frame& f : frames) EXPECT_EQ(CheckModel(c, f), 0) << c.name << " at scale " << f.scale;
  }
}

// Not yet whole: crossings packed within a few micrometres of each other
// (forty lines through one point of a unit square; two thousand random
// constraints in it), where the fixed tolerances of the point sort (1e-6)
// and of the engine's orientation and flat tests (1e-5, 0.001: areas) are
// as large as the pieces themselves: a constraint the engine takes as a
// chain through a vertex within those tolerances is bent by more than its
// own length allows.
TEST(ConstrainedAdversarial, DISABLED_CrossingsPackedBelowTheTolerances) {
  EXPECT_EQ(CheckModel(CrossingFan(12, 1), kUnit), 0);
  EXPECT_EQ(CheckModel(CrossingFan(40, 2), kUnit), 0);
  EXPECT_EQ(CheckModel(DenseRandom(2000, 2000, 5), kUnit), 0);
}

// Until then, such a model is returned with its omissions counted, which
// step 116 announces.
TEST(ConstrainedAdversarial, AModelShortOfAConstraintCountsIt) {
  for (const Frame& f : {kSite, kSurvey}) EXPECT_EQ(CheckModel(CrossingAtBothEnds(), f), 1) << f.east;
}

// Ten thousand crossing constraints in a unit square: the legalisation
// swapped corners packed within micrometres back and forth until its budget
// ran out, and no model came back at all. Now one does, with what it could
// not place counted for step 116 to announce.
TEST(ConstrainedAdversarial, CrossingsPackedInAUnitSquareStillGiveAModel) {
  const Case c = DenseRandom(10000, 10000, 9);
  tin::ModelInput input;
  TPointList survey;
  for (const P& p : c.points) survey.AddPoint(TUnPoint3D{p.x, p.y, p.z});
  tin::SetSurveyPoints(input, std::move(survey));
  for (const auto& [a, b] : c.lines) {
    TPointList line;
    line.AddPoint(TUnPoint3D{a.x, a.y, a.z});
    line.AddPoint(TUnPoint3D{b.x, b.y, b.z});
    tin::AddBreakLine(input, line);
  }
  const tin::ModelResult r = tin::BuildModel(std::move(input));
  ASSERT_EQ(r.Error, tin::ModelError::kNone);
  EXPECT_GT(r.NbTriangles, 2 * 10000);
  EXPECT_TRUE(r.Omitted.ForcingCutShort);
  EXPECT_GT(r.Omitted.ConstraintsMissing, 0);
}

}  // namespace
