// Points in convex position (a kerb or a shoreline surveyed every 3 cm along
// a curve), given in their order along it: every point is a hull vertex, so
// the model is n - 2 triangles, all counter-clockwise, none left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "tin/exact_sign.h"
#include "tin/model_builder.h"

using namespace vx;

namespace {

struct CircleCase {
  int n;
  double radius;
  double east;  // survey offset of the centre
};

class ConvexPosition : public ::testing::TestWithParam<CircleCase> {};

TEST_P(ConvexPosition, EveryPointOnACircleGivesEveryTriangle) {
  const CircleCase c = GetParam();
  std::vector<geometry::TUnPoint3D> pts(static_cast<size_t>(c.n));
  for (int i = 0; i < c.n; ++i) {
    const double a = i * 0.03 / c.radius;
    pts[i].x = c.east + c.radius * std::cos(a);
    pts[i].y = c.radius * std::sin(a);
    pts[i].z = 100.0 + 0.001 * (i % 977);
  }
  geometry::TPointList list;
  list.AddPoints(pts);
  tin::ModelInput input;
  tin::SetSurveyPoints(input, std::move(list));
  const tin::ModelResult r = tin::BuildModel(std::move(input));
  ASSERT_EQ(r.Error, tin::ModelError::kNone);
  ASSERT_EQ(r.NbPointsApres, c.n);
  EXPECT_EQ(r.Omitted.PointsLeftOut, 0);
  ASSERT_EQ(r.NbTriangles, c.n - 2);
  std::vector<char> used(static_cast<size_t>(c.n), 0);
  long clockwiseOrFlat = 0;
  for (size_t k = 0; k + 2 < r.Triangles.size(); k += 3) {
    const auto& a = r.Points[r.Triangles[k]];
    const auto& b = r.Points[r.Triangles[k + 1]];
    const auto& d = r.Points[r.Triangles[k + 2]];
    if (tin::OrientationSign(a.x, a.y, b.x, b.y, d.x, d.y) <= 0) ++clockwiseOrFlat;
    for (int j = 0; j < 3; ++j) used[static_cast<size_t>(r.Triangles[k + j])] = 1;
  }
  EXPECT_EQ(clockwiseOrFlat, 0);
  EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0) << "points in no triangle";
}

INSTANTIATE_TEST_SUITE_P(Circles, ConvexPosition,
                         ::testing::Values(CircleCase{100000, 5000, 0}, CircleCase{1000000, 5000, 0},
                                           CircleCase{1000000, 100000, 0},
                                           CircleCase{300000, 5000, 1000000}));

// Points along most of a circle, in their order round it, defeat the
// middle pivot of the point sort, which then compared each point with
// thousands of others: the list must come out sorted with n log n work.
TEST(ConvexPosition, ThePointSortKeepsItsPaceOnPointsRoundACircle) {
  const int n = 1000000;
  const double radius = 5000;
  std::vector<geometry::TUnPoint3D> pts(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = i * 0.03 / radius;
    pts[i].x = radius * std::cos(a);
    pts[i].y = radius * std::sin(a);
  }
  long long comparisons = 0;
  geometry::QuickSort(std::span<geometry::TUnPoint3D>(pts),
                      [&comparisons](const geometry::TUnPoint3D& l, const geometry::TUnPoint3D& r) {
                        ++comparisons;
                        return geometry::ComparePointsXY(l, r);
                      });
  long outOfOrder = 0;
  for (int i = 1; i < n; ++i) outOfOrder += geometry::ComparePointsXY(pts[i - 1], pts[i]) == 1;
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_LT(comparisons, 8LL * n * 20) << "the sort has gone quadratic";
}

}  // namespace
