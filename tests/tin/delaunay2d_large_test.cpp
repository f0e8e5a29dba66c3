// Sets large enough that the engine splits its work between threads: the
// result must be the very one of the literal version, numbering and
// neighbours included (a regular grid, where every cell is cocircular and
// the insertion order decides each diagonal, and a uniform cloud).
#include <gtest/gtest.h>

#include <vector>

#include "tin/Delaunay2D.h"
#include "tin/delaunay2d_support.h"

namespace vx::tin::test {
namespace {

TEST(Delaunay2DLarge, ThreadedStagesGiveTheLiteralResult) {
  const std::vector<std::vector<Pt>> sets = {Grid(600, 500, 1.0, 0, 1), Uniform(400000, 9, 2000.0)};
  for (const auto& pts : sets) {
    SCOPED_TRACE(std::to_string(pts.size()) + " points");
    Delaunay2D d;
    Build(d, pts);
    ASSERT_EQ(d.ErrorCode(), 0);
    EXPECT_EQ(d.PointsLeftOut(), 0);
    EXPECT_EQ(d.T() + 1, 2 * d.N() - 2 - d.HullCount());
    LiteralDelaunay lit = BuildLiteral(pts);
    EXPECT_EQ(LiteralMismatch(d, lit), "");
  }
}

}  // namespace
}  // namespace vx::tin::test
