/*
 * Builds small point sets with Delaunay2D and checks the resulting triangles, hull and error
 * state, then the order in which the later steps may be called. T() is the index of the last
 * triangle, so a model has T() + 1 of them and -1 means none. Where a count is expected it follows
 * from Euler's formula: n points with h of them on the hull give 2n - 2 - h triangles. The
 * checking helpers return a string that is empty when nothing is wrong. Several tests also compare
 * the result with BuildLiteral's for the same points, so a change in which triangles are chosen
 * shows up even if the mesh stays valid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine_error.h"
#include "tin/Delaunay2D.h"
#include "tin/delaunay2d_support.h"

namespace vx::tin::test {
namespace {

TEST(Delaunay2DBuild, ThreePointsGiveOneCounterClockwiseTriangleWithoutNeighbours) {
  // Taken by x then y, the first and third sets turn clockwise and the second counter-clockwise,
  // so the positive area checked below cannot come from the input order alone. The third set also
  // has two points with the same x.
  const std::vector<Pt> sets[] = {
      {{0, 0}, {0.5, 1}, {1, 0}},
      {{0, 0}, {1, -1}, {2, 0.5}},
      {{0, 5}, {0, 7}, {3, 6}},
  };
  for (const auto& pts : sets) {
    Delaunay2D d;
    Build(d, Prepared(pts));
    ASSERT_EQ(d.T(), 0);
    EXPECT_EQ(d.ErrorCode(), 0);
    EXPECT_GT(Area2(d, 0), 0);
    EXPECT_EQ(d.E1(0), -1);
    EXPECT_EQ(d.E2(0), -1);
    EXPECT_EQ(d.E3(0), -1);
    EXPECT_EQ(d.CheckValidity(), "");
  }
}

TEST(Delaunay2DBuild, CocircularSquareTakesTheSwappedDiagonal) {
  // Points 0 (0,0), 1 (0,1), 2 (1,0), 3 (1,1). The fan gives the diagonal 0-3;
  // its far corner lies on the circle, which counts as inside, so it swaps.
  Delaunay2D d;
  Build(d, Prepared({{0, 0}, {1, 1}, {0, 1}, {1, 0}}));
  ASSERT_EQ(d.T(), 1);
  EXPECT_TRUE(HasEdge(d, 1, 2));
  EXPECT_FALSE(HasEdge(d, 0, 3));
  EXPECT_EQ(d.CheckValidity(), "");
}

TEST(Delaunay2DBuild, RegularGridSplitsEveryCellByOneDiagonal) {
  for (int size : {3, 7, 20}) {
    const auto pts = Grid(size, size + 2, 2.5, 0, 0);
    Delaunay2D d;
    Build(d, pts);
    ASSERT_EQ(d.ErrorCode(), 0);
    EXPECT_EQ(d.CheckValidity(), "");
    // The points on the grid's border, with the four corners counted once: for size 3 the grid is
    // 3 by 5, giving 6 + 10 - 4 = 12 hull points and 2 * 15 - 2 - 12 = 16 triangles, two for each
    // of the 8 cells.
    EXPECT_EQ(d.HullCount(), 2 * size + 2 * (size + 2) - 4);
    EXPECT_EQ(d.T() + 1, 2 * d.N() - 2 - d.HullCount());
    // Area2 is twice the area, so half of a 2.5 by 2.5 cell gives 2.5 * 2.5.
    for (int32_t t = 0; t <= d.T(); ++t) EXPECT_DOUBLE_EQ(Area2(d, t), 2.5 * 2.5) << t;
    EXPECT_EQ(HullProblem(d), "");
    EXPECT_EQ(LiteralMismatch(d, BuildLiteral(pts)), "") << size;
  }
}

TEST(Delaunay2DBuild, CollinearHullPointsStayHullVerticesAndLeaveNoFlatTriangle) {
  std::vector<Pt> pts;
  for (int x = 0; x <= 6; ++x) {
    pts.push_back({static_cast<double>(x), 0});
    pts.push_back({static_cast<double>(x), 4});
  }
  for (int y = 1; y < 4; ++y) {
    pts.push_back({0, static_cast<double>(y)});
    pts.push_back({6, static_cast<double>(y)});
  }
  // Taken before the three interior points are added: 14 points on the top and bottom sides and 6
  // on the left and right make 20.
  const int boundary = static_cast<int>(pts.size());
  pts.push_back({2.3, 1.7});
  pts.push_back({4.1, 2.9});
  pts.push_back({3.2, 0.6});
  pts = Prepared(pts);
  Delaunay2D d;
  Build(d, pts);
  EXPECT_EQ(d.HullCount(), boundary);
  EXPECT_EQ(HullProblem(d), "");
  for (int32_t t = 0; t <= d.T(); ++t) EXPECT_FALSE(Delaunay2D::IsFlat(Area2(d, t))) << t;
  EXPECT_EQ(d.T() + 1, 2 * d.N() - 2 - d.HullCount());
  EXPECT_EQ(LiteralMismatch(d, BuildLiteral(pts)), "");
}

TEST(Delaunay2DBuild, PointOnAnInteriorEdgeIsSplitAndItsFlatTriangleSwappedAway) {
  // (1,1) lies on the diagonal (0,2)-(2,0) of the square.
  Delaunay2D d;
  Build(d, Prepared({{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 1}}));
  ASSERT_EQ(d.T(), 3);
  const int32_t centre = 2;  // (0,0), (0,2), (1,1), (2,0), (2,2)
  for (int32_t t = 0; t <= d.T(); ++t) {
    EXPECT_FALSE(Delaunay2D::IsFlat(Area2(d, t))) << t;
    EXPECT_TRUE(d.V1(t) == centre || d.V2(t) == centre || d.V3(t) == centre) << t;
  }
  EXPECT_EQ(d.CheckValidity(), "");
}

TEST(Delaunay2DBuild, PointOnAHullEdgeKeepsItsFlatTriangleAndTheNextPointIsStillInserted) {
  // (2e-6, 0) is too close to (0,0) for the hull chain, which drops it; it is
  // then inserted on the hull edge (0,0)-(0.4,0). The walk of the next point
  // would start in that flat triangle.
  const auto pts = Prepared({{0, 0}, {2e-6, 0}, {0.2, 1}, {0.4, 0}, {0.2, 0.5}});
  Delaunay2D d;
  Build(d, pts);
  ASSERT_EQ(d.ErrorCode(), 0);
  EXPECT_EQ(d.HullCount(), 3);
  EXPECT_EQ(d.PointsLeftOut(), 0);
  // The flat triangle is part of this count: 2 * 5 - 2 - 3 = 5.
  EXPECT_EQ(d.T() + 1, 2 * d.N() - 2 - d.HullCount());
  int flat = 0;
  for (int32_t t = 0; t <= d.T(); ++t) {
    if (Delaunay2D::IsFlat(Area2(d, t))) {
      ++flat;
      // Index 1 is (2e-6, 0), second in x order.
      EXPECT_TRUE(d.V1(t) == 1 || d.V2(t) == 1 || d.V3(t) == 1);
    }
  }
  EXPECT_EQ(flat, 1);
  EXPECT_EQ(d.CheckValidity(), "");
  EXPECT_EQ(HullProblem(d), "");
  EXPECT_EQ(LiteralMismatch(d, BuildLiteral(pts)), "");
}

TEST(Delaunay2DBuild, ExactDuplicateAwayFromItsTwinIsLeftOut) {
  // The caller's tolerant x-then-y order can separate two equal points by one
  // whose x is within 1e-6.
  const std::vector<Pt> pts = {{0, 0}, {0, 2}, {1, 1}, {1.0000004, 0.5}, {1, 1}, {2, 0}, {2, 2}};
  Delaunay2D d;
  // Passed without Prepared, because the order of the list is the case under test: the twins must
  // stay apart at indexes 2 and 4.
  Build(d, pts);
  ASSERT_EQ(d.ErrorCode(), 0);
  EXPECT_EQ(d.PointsLeftOut(), 1);
  // N() still counts the point left out, hence N() - 1: six points, four of them on the hull, give
  // 6 triangles.
  EXPECT_EQ(d.T() + 1, 2 * (d.N() - 1) - 2 - d.HullCount());
  EXPECT_EQ(d.CheckValidity(), "");
}

TEST(Delaunay2DBuild, SpentFanBudgetLeavesTheRestOfTheFanAsItIsWithoutAnError) {
  // Points in convex position are all hull vertices: only the fan's
  // legalisation makes them Delaunay, and its 10000 swaps run out between
  // 150 and 400 points on an ellipse.
  for (int n : {150, 400}) {
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * 3.14159265358979323846 * i / n;
      pts.push_back({100 * std::cos(a), 60 * std::sin(a)});
    }
    pts = Prepared(pts);
    Delaunay2D d;
    Build(d, pts);
    SCOPED_TRACE(n);
    EXPECT_EQ(d.ErrorCode(), 0);
    EXPECT_EQ(d.HullCount(), n);
    // A convex polygon of n corners has n - 2 triangles, so the last index is n - 3. A swap only
    // exchanges a diagonal, so this holds wherever the swapping stops.
    EXPECT_EQ(d.T(), n - 3);
    EXPECT_EQ(d.CheckValidity(), "");
    EXPECT_EQ(d.LegalisationCutShort(), n == 400);
    // With 400 points the mesh is still valid but no longer Delaunay: some circumcircle holds
    // another point.
    EXPECT_EQ(EmptyCircleProblem(d).empty(), n == 150);
    EXPECT_EQ(LiteralMismatch(d, BuildLiteral(pts)), "");
  }
}

TEST(Delaunay2DBuild, BadInputIsRefusedWithAClearError) {
  {
    Delaunay2D d;
    EXPECT_THROW(d.AllocateArrays(2), EngineError);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Pt> pts;
  } const cases[] = {
      {"coinciding neighbours", {{0, 0}, {1, 1}, {1.0000005, 1.0000005}, {2, 0}}},
      {"not a number", {{0, 0}, {1, nan}, {2, 0}}},
      {"infinite", {{0, 0}, {1, 1}, {std::numeric_limits<double>::infinity(), 0}}},
  };
  for (const auto& c : cases) {
    Delaunay2D d;
    // Load only fills in the points, so the exception can be pinned on Triangulate itself.
    Load(d, c.pts);
    EXPECT_THROW(d.Triangulate(), EngineError) << c.name;
  }
}

TEST(Delaunay2DBuild, PointsOnOneLineGiveNoTriangleAndTheLaterStepsDoNothing) {
  const std::vector<Pt> sets[] = {
      {{0, 0}, {1, 1}, {2, 2}},
      {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
      {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {7, 5}},
      {{0, 0}, {1, 1e-9}, {2, 0}, {3, -1e-9}, {4, 0}},
  };
  for (const auto& pts : sets) {
    Delaunay2D d;
    Build(d, pts);
    EXPECT_EQ(d.T(), -1);
    EXPECT_EQ(d.ErrorCode(), 0);
    // The later steps in their required order. With no triangle to work on, each must return
    // without throwing, since an exception here would fail the test.
    d.ReorderNeighbours();
    d.BuildVertexMap();
    d.SizeConstraints(1);
    d.InsertConstraint(0, 2);
    d.MarkConstraintEdges();
    d.RemoveHoleAt(1, 1);
    d.RemoveOutside();
    EXPECT_EQ(d.T(), -1);
  }
}

TEST(Delaunay2DBuild, StepsOutOfOrderAreRefused) {
  const auto pts = Uniform(20, 3);
  {
    Delaunay2D d;
    EXPECT_THROW(d.Triangulate(), EngineError);
  }
  {
    Delaunay2D d;
    Build(d, pts);
    // Build has already triangulated, and a second run on the same arrays is refused.
    EXPECT_THROW(d.Triangulate(), EngineError);
    // Constraints need the neighbours reordered, the vertex map built and their number announced
    // first.
    EXPECT_THROW(d.InsertConstraint(0, 1), EngineError);
    EXPECT_THROW(d.RemoveOutside(), EngineError);
    d.ReorderNeighbours();
    EXPECT_THROW(d.ReorderNeighbours(), EngineError);
    d.BuildVertexMap();
    // Announces room for a single constraint, so the second insertion below must throw.
    d.SizeConstraints(1);
    d.InsertConstraint(0, 1);
    EXPECT_THROW(d.InsertConstraint(1, 2), EngineError) << "more than announced";
    // Holes can be removed only once the constraint edges are marked.
    EXPECT_THROW(d.RemoveHoleAt(1, 1), EngineError);
    d.MarkConstraintEdges();
    EXPECT_THROW(d.InsertConstraint(1, 2), EngineError);
  }
}

TEST(Delaunay2DBuild, FreeArraysReleasesEverythingAndAllowsANewRun) {
  Delaunay2D d;
  Build(d, Uniform(50, 4));
  d.FreeArrays();
  EXPECT_EQ(d.N(), 0);
  EXPECT_EQ(d.T(), -1);
  EXPECT_TRUE(d.X().empty());
  // More points than in the first run, so the arrays have to be sized afresh, and the comparison
  // below would show anything carried over from the first run.
  const auto pts = Uniform(60, 5);
  Build(d, pts);
  EXPECT_EQ(d.T() + 1, 2 * d.N() - 2 - d.HullCount());
  EXPECT_EQ(LiteralMismatch(d, BuildLiteral(pts)), "");
}

}  // namespace
}  // namespace vx::tin::test
