#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tin/model_builder.h"

namespace vx::tin {
namespace {

using geometry::TPointList;
using geometry::TUnPoint3D;

TPointList ListOf(const std::vector<TUnPoint3D>& pts) {
  TPointList l;
  l.AddPoints(pts);
  return l;
}

// Bit for bit, every field: which of two tied points comes first decides
// which one the duplicate removal keeps.
std::string FirstDifference(const TPointList& a, const TPointList& b) {
  if (a.Count() != b.Count()) return "counts differ";
  for (std::int32_t i = 0; i < a.Count(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(TUnPoint3D)) != 0) return "point " + std::to_string(i) + " differs";
  }
  return {};
}

struct Case {
  const char* name;
  std::vector<TUnPoint3D> (*make)();
};

std::vector<TUnPoint3D> Random() {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<TUnPoint3D> p;
  for (int i = 0; i < 20000; ++i) p.push_back({u(rng), u(rng), static_cast<double>(i), 0, i});
  return p;
}

// x values a fraction of the tolerance apart, so that the comparison takes
// them as equal and orders by y, and y values within it too: ties
// everywhere, and pairs that compare below each other both ways round.
std::vector<TUnPoint3D> TiesWithinTolerance() {
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> col(0, 40), row(0, 60), jitter(0, 9);
  std::vector<TUnPoint3D> p;
  for (int i = 0; i < 20000; ++i) {
    const double x = col(rng) * 1.0 + jitter(rng) * 3e-7;
    const double y = row(rng) * 0.5 + (jitter(rng) < 3 ? jitter(rng) * 2e-7 : 0);
    p.push_back({x, y, static_cast<double>(i), 0, i});
  }
  return p;
}

// Points round most of a circle in their order along it: the middle pivot
// fails and the sort spends its budget, then merges what is left.
std::vector<TUnPoint3D> AlongACircle() {
  std::vector<TUnPoint3D> p;
  for (int i = 0; i < 30000; ++i) {
    const double a = i * 0.0002;
    p.push_back({500 * std::cos(a), 500 * std::sin(a), static_cast<double>(i), 0, i});
  }
  return p;
}

// Sorted once already, as a run's list is when the build sorts it again:
// the second sort still moves some of the tied points.
std::vector<TUnPoint3D> SortedOnce() {
  TPointList l = ListOf(TiesWithinTolerance());
  l.SortByXY();
  return {l.Points().begin(), l.Points().end()};
}

std::vector<TUnPoint3D> Tiny() { return {{2, 1, 0, 0, 0}, {1, 5, 1, 0, 1}}; }

class PointSort : public ::testing::TestWithParam<Case> {};

TEST_P(PointSort, GivesTheOrderOfTheListSortTiesIncluded) {
  const auto pts = GetParam().make();
  TPointList expected = ListOf(pts);
  expected.SortByXY();
  TPointList got = ListOf(pts);
  SortPointsByXY(got);
  EXPECT_EQ(FirstDifference(got, expected), "");
}

INSTANTIATE_TEST_SUITE_P(Lists, PointSort,
                         ::testing::Values(Case{"random", Random}, Case{"ties", TiesWithinTolerance},
                                           Case{"circle", AlongACircle}, Case{"sorted", SortedOnce},
                                           Case{"tiny", Tiny}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PointSortEmpty, LeavesAnEmptyListAlone) {
  TPointList l;
  SortPointsByXY(l);
  EXPECT_EQ(l.Count(), 0);
}

}  // namespace
}  // namespace vx::tin

namespace vx::tin {
namespace {

// Large lists, sorted with threads: the order of the plain sort, bit for
// bit; points round a circle spend the sort's budget and must come out as
// the plain sort's merges leave them.
TEST(SurveySort, GivesTheOrderOfTheListSortWithThreads) {
  std::mt19937_64 rng(12);
  std::uniform_int_distribution<int> cm(0, 40000);
  std::vector<TUnPoint3D> grid;  // centimetre coordinates: many ties in x
  for (int i = 0; i < 600000; ++i) grid.push_back({cm(rng) / 100.0, cm(rng) / 100.0, static_cast<double>(i), 0, i});
  std::vector<TUnPoint3D> circle;
  for (int i = 0; i < 300000; ++i) {
    const double a = i * 0.00002;
    circle.push_back({5000 * std::cos(a), 5000 * std::sin(a), static_cast<double>(i), 0, i});
  }
  TPointList once = ListOf(grid);
  once.SortByXY();
  std::vector<TUnPoint3D> sortedGrid(once.Points().begin(), once.Points().end());
  for (const auto* pts : {&grid, &circle, &sortedGrid}) {
    TPointList expected = ListOf(*pts);
    expected.SortByXY();
    TPointList got = ListOf(*pts);
    SortSurveyByXY(got);
    EXPECT_EQ(FirstDifference(got, expected), "") << pts->size() << " points, survey sort";
    TPointList keyed = ListOf(*pts);
    SortPointsByXY(keyed);
    EXPECT_EQ(FirstDifference(keyed, expected), "") << pts->size() << " points, sort on keys";
  }
}

}  // namespace
}  // namespace vx::tin
