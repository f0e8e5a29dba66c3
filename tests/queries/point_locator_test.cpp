// The point locator against the scan it stands for, on jittered models and
// on the positions where the scan's order decides: vertices, shared edges,
// cell borders, overlapping faces and off-model positions.
#include "geometry/point_locator.h"

#include <gtest/gtest.h>

#include <random>

#include "oracles/point_locator_literal.h"
#include "queries_support.h"

using namespace vx;
using namespace vx::geometry;
using namespace vx::queries::fixtures;

namespace {

// Builds 4000 random positions and twelve more per face, four for each corner: the corner, a point
// on the edge that follows it, and a near miss of both. The fixed seed makes a failure repeatable.
std::vector<std::array<double, 2>> Probes(const std::vector<Tri>& tris, unsigned seed, double lo, double hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi), t(0, 1);
  std::vector<std::array<double, 2>> out;
  for (int k = 0; k < 4000; ++k) out.push_back({u(rng), u(rng)});
  for (const Tri& tr : tris) {
    for (int k = 0; k < 3; ++k) {
      const auto& a = tr[static_cast<std::size_t>(k)];
      const auto& b = tr[static_cast<std::size_t>((k + 1) % 3)];
      out.push_back({a[0], a[1]});
      const double s = t(rng);
      out.push_back({a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1])});
      // Just off the edge and just off the vertex, inside the tolerances.
      out.push_back({a[0] + s * (b[0] - a[0]) + 3e-7, a[1] + s * (b[1] - a[1]) - 4e-7});
      out.push_back({a[0] - 9e-7, a[1] + 9e-7});
    }
  }
  return out;
}

TEST(PointLocator, AnswersAsTheScanForBothScans) {
  for (const double jitter : {0.0, 0.3}) {
    // Two overlapping layers of faces, so that order decides.
    auto tris = GridModel(24, 240.0, Hills, jitter, 3);
    // The second layer is shifted by (50.5, 61.25) after it is built, so it lies inside the first
    // with its corners off that grid. A probe there has a face from each layer to choose from.
    auto upper = GridModel(7, 100.0, [](double x, double) { return 500 + x; }, jitter, 5);
    for (auto& t : upper) {
      for (auto& p : t) p[0] += 50.5, p[1] += 61.25;
    }
    tris.insert(tris.end(), upper.begin(), upper.end());
    TTriangleList list = Load(tris);
    // The list is sorted before the locator is built, and both searches read this same list, so
    // their face indexes can be compared directly.
    list.SortByXY();
    for (const TLocatorScan scan : {TLocatorScan{0.0, false}, TLocatorScan{0.01, true}}) {
      const TPointLocator locator(list, scan);
      std::string problem;
      ASSERT_TRUE(locator.IsValid(&problem)) << problem;
      int found = 0;
      for (const auto& [x, y] : Probes(tris, 7, -20, 260)) {
        double z1 = 0, z2 = 0;
        const auto i1 = locator.Locate(x, y, z1);
        const auto i2 = vx::queries::oracles::LocateLiteral(list, scan, x, y, z2);
        ASSERT_EQ(i1, i2) << x << " " << y << " margin " << scan.xMargin;
        // Exact equality is meant: finding the face faster must not change the altitude by even
        // one bit.
        ASSERT_EQ(z1, z2);
        found += i1 >= 0;
      }
      // Guards against an empty success, where both searches agree because they find nothing.
      EXPECT_GT(found, 1000);
    }
  }
}

TEST(PointLocator, LongEdgesAnswerOffTheirBoxAsTheScanDoes) {
  // A long sliver: ZInTriangle admits points slightly off its long edges.
  const std::vector<Tri> tris = {{{{0, 0, 0}, {10000, 0.5, 10}, {10000, 0, 5}}},
                                 {{{0, 0, 0}, {0, -10, 1}, {10000, 0, 5}}}};
  TTriangleList list = Load(tris);
  list.SortByXY();
  const TPointLocator locator(list, {0.0, false});
  // (5000, 0.25) is the middle of the long edge from (0,0) to (10000, 0.5). Positive offsets lie
  // outside the first face and the negative one inside it. No fixed answer is expected, just
  // whatever the literal scan gives.
  for (const double dy : {0.0, 1e-4, 5e-4, 1e-3, -1e-4}) {
    double z1 = 0, z2 = 0;
    EXPECT_EQ(locator.Locate(5000, 0.25 + dy, z1), vx::queries::oracles::LocateLiteral(list, {0.0, false}, 5000, 0.25 + dy, z2)) << dy;
    EXPECT_EQ(z1, z2);
  }
}

TEST(PointLocator, EmptyModelAndNonFinitePositionsFindNothing) {
  TTriangleList empty(CompareTrianglesXY);
  const TPointLocator none(empty, {});
  double z = 0;
  EXPECT_EQ(none.Locate(1, 1, z), -1);
  TTriangleList list = Load(GridModel(2, 10, Hills));
  list.SortByXY();
  const TPointLocator locator(list, {});
  EXPECT_EQ(locator.Locate(std::nan(""), 1, z), -1);
  EXPECT_EQ(locator.Locate(1, std::numeric_limits<double>::infinity(), z), -1);
  // A miss does not keep the caller's z: it holds positive infinity afterwards, so the index must
  // be tested before z is used.
  EXPECT_EQ(z, std::numeric_limits<double>::infinity());
}

}  // namespace
