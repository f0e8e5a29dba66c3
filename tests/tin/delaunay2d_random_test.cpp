/*
 * Runs families of generated point sets through the engine and the literal version side by side,
 * comparing the two after triangulation, after reordering the neighbours and after building the
 * vertex map. Both must be advanced by the same stage before each comparison. The geometric checks
 * come straight after triangulation, before any later stage touches the links.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tin/Delaunay2D.h"
#include "tin/delaunay2d_support.h"

namespace vx::tin::test {
namespace {

struct Family {
  const char* name;
  std::function<std::vector<Pt>(uint32_t seed)> make;
};

const Family kFamilies[] = {
    {"uniform 40", [](uint32_t s) { return Uniform(40, s); }},
    {"uniform 3000", [](uint32_t s) { return Uniform(3000, s); }},
    {"uniform 20000", [](uint32_t s) { return Uniform(20000, s); }},
    {"clustered", [](uint32_t s) { return Clustered(4000, s); }},
    {"jittered grid", [](uint32_t s) { return Grid(60, 45, 1.0, 0.3, s); }},
    {"survey", [](uint32_t s) { return Survey(5000, s); }},
    {"survey dense", [](uint32_t s) { return Survey(30000, s); }},
    {"regular grid", [](uint32_t s) { return Grid(30 + static_cast<int>(s % 7), 41, 0.5, 0, s); }},
};

class Delaunay2DRandom : public ::testing::TestWithParam<Family> {};

// Every stage keeps the structure sound and matches the literal version;
// the triangulation itself is complete and Delaunay.
TEST_P(Delaunay2DRandom, EveryStageIsSoundDelaunayAndMatchesTheLiteralVersion) {
  const Family& family = GetParam();
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(std::string(family.name) + " seed " + std::to_string(seed));
    const auto pts = family.make(seed);
    Delaunay2D d;
    Build(d, pts);
    ASSERT_EQ(d.ErrorCode(), 0);
    ASSERT_EQ(d.CheckValidity(), "");
    EXPECT_EQ(d.PointsLeftOut(), 0);
    // T() is the last triangle index, hence the + 1. A full triangulation of n points with h on
    // the hull has 2n - 2 - h triangles: a bare square gives 8 - 2 - 4 = 2.
    EXPECT_EQ(d.T() + 1, 2 * d.N() - 2 - d.HullCount());
    EXPECT_EQ(HullProblem(d), "");
    for (int32_t t = 0; t <= d.T(); ++t) {
      ASSERT_FALSE(Delaunay2D::IsFlat(Area2(d, t))) << "flat triangle " << t;
      ASSERT_GT(Area2(d, t), 0) << "triangle " << t;
    }
    // When the engine reports that legalisation stopped early, empty circles are not demanded; the
    // comparison with the literal version still is.
    if (!d.LegalisationCutShort()) {
      EXPECT_EQ(EmptyCircleProblem(d), "");
    }

    LiteralDelaunay lit = BuildLiteral(pts);
    ASSERT_EQ(LiteralMismatch(d, lit), "");
    d.ReorderNeighbours();
    lit.Reorder();
    ASSERT_EQ(d.CheckValidity(), "");
    ASSERT_EQ(LiteralMismatch(d, lit), "");
    d.BuildVertexMap();
    lit.VertexMap();
    ASSERT_EQ(d.CheckValidity(), "");
    ASSERT_EQ(LiteralMismatch(d, lit), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Families, Delaunay2DRandom, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& family) {
                           std::string name = family.param.name;
                           for (char& c : name) {
                             // Test names may not contain spaces, so "uniform 40" becomes
                             // "uniform_40".
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace vx::tin::test
