// A dense survey keeps every point. At one point per square metre over
// 2 km², thousands of neighbours lie within 1e-6 of each other in x, and the
// point sort, which takes such x as equal and orders by y, leaves hundreds
// of them in reverse x order: the hull must not lose a stretch (and every
// point behind it) over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tin/model_builder.h"

using namespace vx;

namespace {

// The number of convex hull vertices, by the monotone chain on points in
// exact x-then-y order (random coordinates: no three on a hull line).
long HullSize(std::vector<std::pair<double, double>> p) {
  std::sort(p.begin(), p.end());
  const auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                        const std::pair<double, double>& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<double, double>> hull(2 * p.size());
  long k = 0;
  for (const auto& q : p) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], q) <= 0) --k;
    hull[k++] = q;
  }
  const long lower = k + 1;
  for (auto it = p.rbegin() + 1; it != p.rend(); ++it) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], *it) <= 0) --k;
    hull[k++] = *it;
  }
  return k - 1;
}

TEST(ModelScale, ADenseSurveyKeepsEveryPointAndGivesEveryTriangle) {
  const int n = 2000000;
  const double side = 1414.0;
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(0, side), z(100, 200);
  std::vector<geometry::TUnPoint3D> pts(n);
  std::vector<std::pair<double, double>> plan(n);
  for (int i = 0; i < n; ++i) {
    pts[i].x = u(rng);
    pts[i].y = u(rng);
    pts[i].z = z(rng);
    plan[i] = {pts[i].x, pts[i].y};
  }
  geometry::TPointList list;
  list.AddPoints(pts);
  tin::ModelInput input;
  tin::SetSurveyPoints(input, std::move(list));
  const tin::ModelResult r = tin::BuildModel(std::move(input));
  ASSERT_EQ(r.Error, tin::ModelError::kNone);

  int reversed = 0;
  for (int i = 1; i < r.Points.Count(); ++i) reversed += r.Points[i].x < r.Points[i - 1].x;
  ASSERT_GT(reversed, 100) << "the case no longer has the reversals it is about";

  EXPECT_EQ(r.NbPointsApres, n);
  EXPECT_EQ(r.Omitted.PointsLeftOut, 0);
  EXPECT_EQ(static_cast<long>(r.NbTriangles), 2L * n - 2 - HullSize(plan));
  std::vector<char> used(static_cast<size_t>(r.Points.Count()), 0);
  for (std::int32_t v : r.Triangles) used[static_cast<size_t>(v)] = 1;
  EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0) << "points in no triangle";
}

}  // namespace
