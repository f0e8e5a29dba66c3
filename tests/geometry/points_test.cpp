/*
 * Pins down exact results of the point code: the comparison functions, the point list with its
 * capacity rule, the exchange arrays it loads and saves, the plan primitives and the TDesPoints3D
 * set. The cases typically build a small list, run one or more edits and compare with values
 * worked out by hand. Sorting and duplicate removal are tied together: removal compares each point
 * with the last one kept, so the order the sort leaves decides which of two tied points survives.
 * Within a test the later checks often rely on the state left by the earlier edits, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <unistd.h>

#include "geometry/fonctions_cao.h"
#include "platform/engine_error.h"

namespace vx::geometry {
namespace {

using platform::MakeDoubleArray;
using platform::SafeArray;
using platform::Variant;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// z2 stays 0 and the tag comes last, so a test can mark points that share coordinates and follow
// them through a sort.
TUnPoint3D P(double x, double y, double z = 0, std::int32_t tag = 0) { return TUnPoint3D{x, y, z, 0.0, tag}; }

// Adds the points one at a time, so the capacity follows the single-add growth rule and not the
// number of points: three points leave a capacity of 4.
TPointList ListOf(std::initializer_list<TUnPoint3D> points) {
  TPointList list;
  for (const TUnPoint3D& p : points) list.AddPoint(p);
  return list;
}

// --- Orderings -------------------------------------------------------------------

struct CompareCase {
  TUnPoint3D left;
  TUnPoint3D right;
  int expected;
  const char* why;
};

TEST(ComparePointsXY, FollowsTheExactThenTolerantTests) {
  // The exact x test runs first, so swapping the arguments does not simply flip the sign. Rows
  // three and four are the same pair both ways round and each gives -1: in one 1.0 is smaller than
  // 1.0000004, in the other x ties within 1e-6 and y 3 is below 5. Rows five and six give -1 and 0
  // in the same way. A sort using this comparison has to cope with an inconsistent order.
  const CompareCase cases[] = {
      {P(1.0000004, 5), P(1.0, 3), 1, "x within 1e-6, larger y on the left"},
      {P(1.0, 3), P(1.0000004, 5), -1, "the exact x test decides first"},
      {P(1.0, 5), P(1.0000004, 3), -1, "smaller x wins even with the larger y"},
      {P(1.0000004, 3), P(1.0, 5), -1, "x within 1e-6, y decides"},
      {P(1.0, 3), P(1.0000004, 3.0000009), -1, "smaller x"},
      {P(1.0000004, 3.0000009), P(1.0, 3), 0, "x and y within 1e-6"},
      {P(2, 0), P(1, 9), 1, "larger x"},
      {P(1, 0), P(1, 0), 0, "equal"},
      {P(1e7 + 0.0004, 5), P(1e7, 3), 1, "1e7 with sub-millimetre detail: 0.4 mm is not within 1e-6"},
      {P(1e7 + 4e-7, 5), P(1e7, 3), 1, "1e7 with x within 1e-6: y decides"},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(ComparePointsXY(c.left, c.right), c.expected) << c.why;
  }
}

TEST(PointOrderings, ZAndDistanceAreExact) {
  EXPECT_EQ(ComparePointsZ(P(0, 0, 1), P(9, 9, 2)), -1);
  EXPECT_EQ(ComparePointsZ(P(0, 0, 2), P(9, 9, 1)), 1);
  EXPECT_EQ(ComparePointsZ(P(0, 0, 1), P(9, 9, 1)), 0);
  // A gap of 1e-12, far below the 1e-6 used in plan, still orders the two points.
  EXPECT_EQ(ComparePointsZ(P(0, 0, 1), P(9, 9, 1 + 1e-12)), -1);
  // From (1, 1) the points (2, 1), (1, 3) and (1, 0) lie at distances 1, 2 and 1, so the last
  // comparison is a tie.
  const TUnPoint3D base = P(1, 1);
  EXPECT_EQ(ComparePointsDist(base, P(2, 1), P(1, 3)), -1);
  EXPECT_EQ(ComparePointsDist(base, P(1, 3), P(2, 1)), 1);
  EXPECT_EQ(ComparePointsDist(base, P(2, 1), P(1, 0)), 0);
}

// Hand-traced: the pivot is the middle element, and the first swap exchanges
// the two ends, so of the two tied points the second ends up first. A stable
// sort would keep the first one first and a later DeleteDuplicate would keep
// the other point.
TEST(TPointListSort, TiedPointsComeOutInTheQuicksortsOrder) {
  // Only the tags tell the tied points apart. Swapping the two ends puts tag 3 first and tag 1
  // last, while tag 2 stays in the middle as the pivot.
  TPointList list = ListOf({P(0, 0, 0, 1), P(0, 0, 0, 2), P(-1, 0, 0, 3)});
  list.SortByXY();
  EXPECT_EQ(list[0].Tag, 3);
  EXPECT_EQ(list[1].Tag, 2);
  EXPECT_EQ(list[2].Tag, 1);
  // The tie at (0, 0) now reads tag 2, then tag 1. The first of the two is kept, so tag 1 goes.
  EXPECT_EQ(list.DeleteDuplicate(), 1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1].Tag, 2);
}

TEST(TPointListSort, SortsByZAndByDistance) {
  TPointList list = ListOf({P(0, 0, 3, 1), P(5, 0, 1, 2), P(1, 1, 2, 3)});
  list.SortByZ();
  EXPECT_EQ(list[0].Tag, 2);
  EXPECT_EQ(list[1].Tag, 3);
  EXPECT_EQ(list[2].Tag, 1);
  // Squared distances from (5, 0) are 0 for tag 2, 16 + 1 = 17 for tag 3 and 25 for tag 1.
  list.SortByDistFromPoint(P(5, 0));
  EXPECT_EQ(list[0].Tag, 2);
  EXPECT_EQ(list[1].Tag, 3);
  EXPECT_EQ(list[2].Tag, 1);
}

// Near-tied coordinates make the ordering inconsistent; the sort must still
// end, stay in range and return a permutation of its input.
TEST(TPointListSort, InconsistentComparisonsStillGiveAPermutation) {
  // The fixed seed gives the same points on each run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> lattice(0, 20);
  // The jitter is wider than the lattice step of 1e-6, so neighbours fall on both sides of the
  // tolerance: a can tie with b and b with c while a does not tie with c.
  std::uniform_real_distribution<double> jitter(-1.5e-6, 1.5e-6);
  TPointList list;
  for (int i = 0; i < 20000; ++i) {
    list.AddPoint(P(lattice(rng) * 1e-6 + jitter(rng), lattice(rng) * 1e-6 + jitter(rng), 0, i));
  }
  list.SortByXY();
  // Each point carries its index as Tag, so a Tag met twice means that one point was written over
  // another.
  std::vector<bool> seen(20000, false);
  for (const TUnPoint3D& p : list.Points()) {
    // ASSERT leaves the test at once, so a negative Tag is not used as an index below.
    ASSERT_GE(p.Tag, 0);
    ASSERT_FALSE(seen[static_cast<std::size_t>(p.Tag)]);
    seen[static_cast<std::size_t>(p.Tag)] = true;
  }
  EXPECT_TRUE(list.IsValid());
}

// --- TPointList storage -------------------------------------------------------------

TEST(TPointList, CapacityGrowsByTheOneRule) {
  TPointList list;
  std::vector<std::int32_t> capacities;
  for (int i = 0; i < 120; ++i) {
    list.AddPoint(P(i, 0));
    // Notes a capacity only when it changes, which leaves the sequence of growth steps.
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // The steps are +4 up to 12, then +16 up to 76, then a quarter of the capacity rounded down: 76
  // + 19 = 95, 95 + 23 = 118, 118 + 29 = 147.
  const std::vector<std::int32_t> expected = {4, 8, 12, 28, 44, 60, 76, 95, 118, 147};
  EXPECT_EQ(capacities, expected);
  // ItemsArray shows the whole storage with its spare slots, so its size is the capacity and not
  // the 120 points.
  EXPECT_EQ(static_cast<std::int32_t>(list.ItemsArray().size()), list.Capacity());
  // The same rule as a plain function of the number of adds: nine adds pass 8 and land on the next
  // step, 12.
  EXPECT_EQ(CapacityAfterAdds(120), 147);
  EXPECT_EQ(CapacityAfterAdds(0), 0);
  EXPECT_EQ(CapacityAfterAdds(9), 12);
}

TEST(TPointList, BulkOperationsSizeExactly) {
  struct Case {
    int before;
    int added;
    std::int32_t capacity;
  };
  // Before: `before` single adds; then one AddPoints of `added` points.
  const Case cases[] = {
      {0, 5, 5},    // empty list: exact
      {3, 1, 4},    // 3 + 1 = capacity 4: "≥" makes it exact (no change)
      {5, 1, 8},    // 6 < 8: unchanged
      {5, 3, 8},    // 8 = 8: stays 8
      {5, 4, 9},    // over: exact
      {0, 0, 0},    // nothing added to nothing
  };
  for (const Case& c : cases) {
    TPointList list;
    // Single adds set the starting capacity: three leave 4 and five leave 8. In the fifth row 5 +
    // 4 = 9 passes 8 and the bulk add takes exactly 9, where single adds would have gone to 12.
    for (int i = 0; i < c.before; ++i) list.AddPoint(P(i, 0));
    std::vector<TUnPoint3D> more(static_cast<std::size_t>(c.added), P(9, 9));
    list.AddPoints(more);
    EXPECT_EQ(list.Capacity(), c.capacity) << c.before << " + " << c.added;
    EXPECT_EQ(list.Count(), c.before + c.added);
  }
  TPointList self = ListOf({P(1, 0), P(2, 0), P(3, 0)});
  // The source is the list itself. Its three points sit in a capacity of 4, so doubling them makes
  // the storage grow while it is also the input; the appended points must still be 1, 2, 3.
  self.AddPoints2(self);
  ASSERT_EQ(self.Count(), 6);
  EXPECT_EQ(self[5].x, 3);
}

// A list fed line after line (as break lines feed a run) keeps the exact
// capacities of its rules whatever the storage behind it does, its points
// in order, and zeros in the slots past Count.
TEST(TPointList, RepeatedBulkAppendsKeepTheRules) {
  TPointList list;
  std::int32_t expected = 0;
  // Holds the list by reference, so each call looks at the current Count and Capacity. The slots
  // from Count to Capacity - 1 must be zero in all five fields.
  const auto spareIsZero = [&list] {
    for (std::int32_t i = list.Count(); i < list.Capacity(); ++i) {
      const TUnPoint3D& p = list.ItemsArray()[static_cast<std::size_t>(i)];
      if (p.x != 0 || p.y != 0 || p.z != 0 || p.z2 != 0 || p.Tag != 0) return false;
    }
    return true;
  };
  for (int line = 0; line < 300; ++line) {
    std::vector<TUnPoint3D> vertices;
    for (int k = 0; k < 7; ++k) vertices.push_back(P(line, k));
    list.AddPoints(vertices);
    expected = std::max(expected, list.Count());  // exact when it had to grow
    ASSERT_EQ(list.Capacity(), expected) << "line " << line;
    if (line % 50 == 49) {
      list.AddPoint(P(-1, -1));  // one rule-grown step in between
      // The extra point may grow the storage by the single-add rule, so the new capacity is read
      // back here. Removing the point must not lower it, and the next lines fill any spare slots
      // before an exact growth can happen again.
      expected = list.Capacity();
      list.RemoveLastPoint();
    }
  }
  ASSERT_EQ(list.Count(), 300 * 7);
  // Points removed from the end stay in their slots until the capacity
  // changes; then the slots past Count read as zero.
  list.RemoveLastPoint();
  list.SetCapacity(list.Capacity() + 1);
  EXPECT_TRUE(spareIsZero());
  // Puts back the vertex removed above, (299, 6), so that the loop can check all 2100 points.
  list.AddPoint(P(299, 6));
  for (int line = 0; line < 300; ++line) {
    for (int k = 0; k < 7; ++k) ASSERT_EQ(list[line * 7 + k].x, line) << line << " " << k;
  }
  // Shrinking to the kept points, then growing again: exact, spare zero.
  for (TUnPoint3D& p : list.Points()) p = P(1, 1);
  // With all points equal only the first survives, and the removal trims the capacity to the one
  // point left.
  EXPECT_EQ(list.DeleteDuplicate(), 300 * 7 - 1);
  EXPECT_EQ(list.Capacity(), 1);
  list.AddPoints(std::vector<TUnPoint3D>(3, P(2, 2)));
  EXPECT_EQ(list.Capacity(), 4);
  list.SetCapacity(10);
  EXPECT_EQ(list.Capacity(), 10);
  EXPECT_TRUE(spareIsZero());
  EXPECT_EQ(list[3].x, 2);
}

TEST(TPointList, EditsKeepOrderAndBounds) {
  TPointList list = ListOf({P(1, 0), P(2, 0), P(3, 0)});
  // Positions count from 0 and may equal the count: 0 goes in front of 1, 2, 3, then 9 at position
  // 4 is an append, then 1.5 at position 2 lands between 1 and 2.
  list.InsertPoint(P(0, 0), 0);
  list.InsertPoint(P(9, 0), 4);
  list.InsertPoint(P(1.5, 0), 2);
  std::vector<double> xs;
  for (const TUnPoint3D& p : list.Points()) xs.push_back(p.x);
  EXPECT_EQ(xs, (std::vector<double>{0, 1, 1.5, 2, 3, 9}));
  list.RemoveFirstPoint();
  list.RemoveLastPoint();
  EXPECT_EQ(list.FistPoint().x, 1);
  EXPECT_EQ(list.LastPoint().x, 3);
  // The list is now 1, 1.5, 2, 3. Rotate moves the first point to the end, giving 1.5, 2, 3, 1,
  // and the reversal below turns that into 1, 3, 2, 1.5.
  list.Rotate();
  EXPECT_EQ(list.FistPoint().x, 1.5);
  EXPECT_EQ(list.LastPoint().x, 1);
  list.ReverseOrder();
  EXPECT_EQ(list.FistPoint().x, 1);
  EXPECT_EQ(list.LastPoint().x, 1.5);
  // MoveByXY subtracts its arguments: (1, 0) becomes (1 - 1, 0 + 1) = (0, 1).
  list.MoveByXY(1, -1);
  EXPECT_EQ(list.FistPoint().x, 0);
  EXPECT_EQ(list.FistPoint().y, 1);
  EXPECT_TRUE(list.PointExist(P(0.0000009, 1)));
  EXPECT_FALSE(list.PointExist(P(0.0000011, 1)));
  EXPECT_THROW(list.Get(4), EngineError);
  EXPECT_THROW(list.InsertPoint(P(0, 0), 6), EngineError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  // Removing from an empty list does nothing, while reading its first point throws.
  list.RemoveFirstPoint();
  list.RemoveLastPoint();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.FistPoint(), EngineError);
}

TEST(TPointList, DeleteDuplicateRemovesOnlyConsecutiveOnes) {
  TPointList list = ListOf({P(0, 0), P(0.0000005, 0), P(1, 1), P(0, 0)});
  // Only the point 5e-7 from the first goes. The last (0, 0) follows (1, 1) and stays.
  EXPECT_EQ(list.DeleteDuplicate(), 1);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1].x, 1);
  EXPECT_EQ(list[2].x, 0);
  EXPECT_EQ(list.Capacity(), 3);

  // Each point is compared with the last one kept, not with its neighbour:
  // a drifting run collapses only as far as 1e-6 from its first point.
  TPointList drift = ListOf({P(0, 0), P(6e-7, 0), P(1.2e-6, 0), P(1.8e-6, 0)});
  // 0 is kept, 6e-7 is dropped, 1.2e-6 is too far from 0 and is kept, and 1.8e-6 is dropped
  // because it lies 6e-7 from 1.2e-6. Comparing neighbours would have dropped three.
  EXPECT_EQ(drift.DeleteDuplicate(), 2);
  ASSERT_EQ(drift.Count(), 2);
  EXPECT_EQ(drift[1].x, 1.2e-6);

  TPointList big = ListOf({P(1e7, 5e6), P(1e7 + 5e-7, 5e6), P(1e7 + 2e-6, 5e6), P(1e7 + 0.0004, 5e6)});
  // Doubles near 1e7 are about 1.9e-9 apart, so the offset of 5e-7 is still seen and falls within
  // the tolerance, while 2e-6 and 0.0004 do not.
  EXPECT_EQ(big.DeleteDuplicate(), 1);
  EXPECT_EQ(big.Count(), 3);

  TPointList empty;
  EXPECT_EQ(empty.DeleteDuplicate(), 0);
}

TEST(TPointList, FindMinMaxUsesStrictComparisons) {
  TPointList list = ListOf({P(3, -1, 7), P(-2, 4, 1), P(0, 0, 9)});
  list.FindMinMax();
  EXPECT_EQ(list.Xmin, -2);
  EXPECT_EQ(list.Ymin, -1);
  EXPECT_EQ(list.Zmin, 1);
  EXPECT_EQ(list.Xmax, 3);
  EXPECT_EQ(list.Ymax, 4);
  EXPECT_EQ(list.Zmax, 9);
  // With no points the bounds keep their starting values, minima at 1e99 and maxima at -1e99, so
  // an empty box has its minimum above its maximum.
  TPointList empty;
  empty.FindMinMax();
  EXPECT_EQ(empty.Xmin, 1e99);
  EXPECT_EQ(empty.Zmax, -1e99);
}

// --- Exchange arrays -------------------------------------------------------------------

TEST(TPointListVar, LoadsTriplesAndIgnoresTrailingElements) {
  TPointList list;
  // Seven elements hold 7 / 3 = 2 whole points; the seventh is dropped and the capacity is exactly
  // 2.
  list.LoadFromVar(MakeDoubleArray({1, 2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Capacity(), 2);
  EXPECT_EQ(list[1].x, 4);
  EXPECT_EQ(list[1].z, 6);
  EXPECT_EQ(list[1].z2, 0);
  EXPECT_EQ(list[1].Tag, 0);
}

TEST(TPointListVar, ConvertsElementsOfOtherTypes) {
  TPointList list;
  list.LoadFromVar(Variant(SafeArray::FromVariants({Variant(1), Variant("2.5"), Variant(3.0)})));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].y, 2.5);
  // A second load replaces the first one: index 0 now holds 4, 5, 6.
  list.LoadFromVar(Variant(SafeArray::FromInts({4, 5, 6})));
  EXPECT_EQ(list[0].z, 6);
}

TEST(TPointListVar, RefusesBadInputAndKeepsItsPoints) {
  const Variant bad[] = {
      MakeDoubleArray({0, 0, 0, 1, kNaN, 0}),
      MakeDoubleArray({0, 0, kInf}),
      Variant(SafeArray::FromVariants({Variant(1), Variant(2), Variant(-kInf)})),
      Variant(SafeArray::FromVariants({Variant(1), Variant("x"), Variant(3)})),
      Variant(),
      Variant(3.0),
  };
  for (const Variant& v : bad) {
    // A load that throws must leave the old point in place. The first row shows why this takes
    // care: its first triple is valid and the NaN comes only in the second.
    TPointList list = ListOf({P(7, 8, 9)});
    EXPECT_THROW(list.LoadFromVar(v), EngineError) << v.Describe();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].x, 7);
  }
  TPointList list;
  try {
    list.LoadFromVar(MakeDoubleArray({0, 0, 0, 1, kNaN, 0}));
    FAIL();
  } catch (const EngineError& e) {
    // The message counts points from 0: the NaN is element 4, and 4 / 3 = 1.
    EXPECT_NE(std::string(e.what()).find("point 1"), std::string::npos) << e.what();
  }
}

TEST(TPointListVar, EmptyArrayLoadsNothingAndSavesAsAnEmptyDoubleArray) {
  TPointList list = ListOf({P(1, 1)});
  // An array without elements is valid input, unlike a Variant() that is no array, and it empties
  // the list.
  list.LoadFromVar(MakeDoubleArray({}));
  EXPECT_EQ(list.Count(), 0);
  Variant out;
  list.SaveToVar(out);
  ASSERT_TRUE(out.IsArray());
  EXPECT_EQ(out.Array()->ElementType(), platform::VarType::R8);
  EXPECT_EQ(out.Array()->Count(), 0u);
  EXPECT_EQ(out.Array()->UpperBound(), -1);
}

TEST(TPointListVar, SavesCoordinatesOnly) {
  TPointList list = ListOf({TUnPoint3D{1, 2, 3, 4, 5}, TUnPoint3D{6, 7, 8, 9, 10}});
  Variant out;
  list.SaveToVar(out);
  ASSERT_NE(out.Array()->Doubles(), nullptr);
  EXPECT_EQ(*out.Array()->Doubles(), (vx::platform::DoubleVector{1, 2, 3, 6, 7, 8}));
}

TEST(TPointListFile, WritesOneGeneralFormatLinePerPoint) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("vxgeom-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "points.txt").string();
  TPointList list = ListOf({TUnPoint3D{1.5, -2, 1e7 + 0.125, 0.1, 0}, TUnPoint3D{1.0 / 3.0, 0, 0, 2e-9, 0}});
  list.SaveToFile(path);
  // Binary mode keeps the carriage returns, which are part of the expected text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The fields are x, y, z and z2 with up to 15 significant digits: one third gives fifteen 3s,
  // and 2e-9 goes to exponent form.
  EXPECT_EQ(text.str(), "1.5,-2,10000000.125,0.1\r\n0.333333333333333,0,0,2e-09\r\n");
  std::filesystem::remove_all(dir);
}

// --- Primitives ----------------------------------------------------------------------------

TEST(Primitives, ToleranceAndDistances) {
  EXPECT_TRUE(EqualTol(1, 1 + 1e-6, 1e-6));
  EXPECT_FALSE(EqualTol(1, 1 + 1.1e-6, 1e-6));
  // The offset is exactly 1e-6 on both axes and still counts as equal, so the bound is inclusive.
  // The altitude gap of 5 matters only to SameXYZ.
  EXPECT_TRUE(SameXY(P(0, 0, 0), P(1e-6, -1e-6, 5), 1e-6));
  EXPECT_FALSE(SameXYZ(P(0, 0, 0), P(1e-6, -1e-6, 5), 1e-6));
  EXPECT_TRUE(SameXYZ(P(0, 0, 0), P(1e-6, -1e-6, 1e-6), 1e-6));
  EXPECT_TRUE(IsNullPoint(NullPoint));
  EXPECT_FALSE(IsNullPoint(P(-1e99, -1e99, 0)));
  EXPECT_EQ(Distance2D(P(0, 0, 0), P(3, 4, 12)), 5);
  EXPECT_EQ(Distance3D(P(0, 0, 0), P(3, 4, 12)), 13);
  EXPECT_EQ(SquaredDistance2D(P(0, 0), P(3, 4)), 25);
  const TUnPoint3D m = MidPoint(TUnPoint3D{0, 0, 0, 5, 6}, TUnPoint3D{2, 4, 6, 7, 8});
  EXPECT_EQ(m.x, 1);
  EXPECT_EQ(m.y, 2);
  EXPECT_EQ(m.z, 3);
  EXPECT_EQ(m.z2, 0);
  EXPECT_EQ(m.Tag, 0);
  // A quarter turn and a distance of 2 lead from (1, 1) to (1, 3). The cosine of the rounded angle
  // is about 6e-17 and not 0, hence the near comparison for x. The altitude 9 is not carried over.
  const TUnPoint3D polar = PolarPoint(P(1, 1, 9), std::acos(-1.0) / 2, 2);
  EXPECT_NEAR(polar.x, 1, 1e-15);
  EXPECT_EQ(polar.y, 3);
  EXPECT_EQ(polar.z, 0);
}

TEST(Primitives, ZOnSegmentAnswersOnTheSegmentOnly) {
  const TUnPoint3D a = P(0, 0, 10);
  const TUnPoint3D b = P(4, 0, 20);
  struct Case {
    TUnPoint3D p;
    double z;
  };
  // The altitude is linear along the segment: at x = 1 it is 10 + 10 * 1 / 4 = 12.5. Infinity
  // means that the point is off the segment, sideways or beyond an end.
  const Case cases[] = {
      {P(2, 0), 15},        {P(0, 0), 10},          {P(4, 0), 20},   {P(1, 0), 12.5},
      {P(2, 1e-3), kInf},   {P(4.001, 0), kInf},    {P(-1, 0), kInf},
  };
  for (const Case& c : cases) EXPECT_EQ(ZOnSegment(a, b, c.p), c.z) << c.p.x << "," << c.p.y;
  EXPECT_TRUE(IsBetween(a, b, P(3, 0)));
  EXPECT_FALSE(IsBetween(a, b, P(3, 1e-3)));
  // A segment of no plan length answers with its altitude, not 0/0.
  EXPECT_EQ(ZOnSegment(P(1, 1, 7), P(1, 1, 9), P(1, 1)), 7);
}

TEST(Primitives, OrientationHasATolerance) {
  EXPECT_EQ(Orientation(P(0, 0), P(1, 0), P(0, 1)), 1);
  EXPECT_EQ(Orientation(P(0, 0), P(0, 1), P(1, 0)), -1);
  EXPECT_EQ(Orientation(P(0, 0), P(1, 0), P(2, 0)), 0);
  // The cross product is 9e-6 here and counts as straight, while the 1e-4 in the next check counts
  // as a turn.
  EXPECT_EQ(Orientation(P(0, 0), P(1, 0), P(2, 9e-6)), 0);
  EXPECT_EQ(Orientation(P(0, 0), P(1, 0), P(2, 1e-4)), 1);
}

TEST(Primitives, PointInPolygonCountsCrossings) {
  const std::vector<TUnPoint3D> square = {P(0, 0), P(2, 0), P(2, 2), P(0, 2)};
  struct Case {
    double x, y;
    bool inside;
    const char* why;
  };
  // The results fit a ray to the right that counts an edge when y is above its lower end and at
  // most its upper end, and x is at most the edge's x. On the left edge both vertical sides count,
  // and two crossings mean outside; on the right edge only one does.
  const Case cases[] = {
      {1, 1, true, "centre"},
      {1, 0, false, "lower edge"},
      {1, 2, true, "upper edge"},
      {3, 1, false, "right of it"},
      {-1, 1, false, "left of it"},
      {0, 1, false, "left edge (crossed twice)"},
      {2, 1, true, "right edge (x <= the edge's x)"},
      {1, 2.0000001, false, "just above"},
  };
  for (const Case& c : cases) EXPECT_EQ(PointInPolygon(c.x, c.y, square), c.inside) << c.why;
  EXPECT_FALSE(PointInPolygon(0, 0, {}));
  const std::vector<TUnPoint3D> concave = {P(0, 0), P(4, 0), P(4, 4), P(2, 1), P(0, 4)};
  // At y = 3 the ray from x = 2 meets the slanted side at about 3.33 and the right side at 4. Two
  // crossings put the notch outside.
  EXPECT_FALSE(PointInPolygon(2, 3, concave));
  EXPECT_TRUE(PointInPolygon(1, 1, concave));
}

TEST(Primitives, BoxesAndVectors) {
  const TUneBBox two = BBoxOfTwoPoints(P(3, -1, 5), P(1, 4, 6));
  EXPECT_EQ(two.p1.x, 1);
  EXPECT_EQ(two.p1.y, -1);
  EXPECT_EQ(two.p2.x, 3);
  EXPECT_EQ(two.p2.y, 4);
  EXPECT_EQ(two.p1.z, 0);
  const std::vector<TUnPoint3D> one = {P(2, 3)};
  const TUneBBox single = BBoxOfPoints(one);
  EXPECT_EQ(single.p1.x, 2);
  EXPECT_EQ(single.p2.y, 3);
  TUneBBox box = BBoxOfPoints(std::vector<TUnPoint3D>{P(0, 0), P(2, 1), P(1, 3)});
  EXPECT_TRUE(InBBox(box, P(2, 3)));
  EXPECT_FALSE(InBBox(box, P(2.1, 3)));
  InflateBBox(box, 0.5, 1);
  EXPECT_EQ(box.p1.x, -0.5);
  EXPECT_EQ(box.p2.y, 4);
  EXPECT_FALSE(InBBox(BBoxOfPoints({}), P(0, 0)));

  const TVecteur3D u{1, 2, 3}, v{4, 5, 6};
  EXPECT_EQ(Dot(u, v), 32);
  const TVecteur3D c = Cross(u, v);
  EXPECT_EQ(c.x, -3);
  EXPECT_EQ(c.y, 6);
  EXPECT_EQ(c.z, -3);
  EXPECT_EQ(Norm(TVecteur3D{3, 4, 12}), 13);
  const TVecteur3D unit = UnitVector(TVecteur3D{0, 3, 4});
  EXPECT_EQ(unit.y, 0.6);
  EXPECT_EQ(unit.z, 0.8);
  // A vector of length 0 has no direction and comes back as zeros, without a 0 / 0 that would give
  // NaN.
  const TVecteur3D zero = UnitVector(TVecteur3D{});
  EXPECT_EQ(zero.x, 0);
  EXPECT_FALSE(std::isnan(zero.x));
}

// --- TDesPoints3D -------------------------------------------------------------------------

TEST(TDesPoints3D, InitListeReadsPointsAndPlanBounds) {
  TDesPoints3D set;
  set.InitListe(MakeDoubleArray({5, -1, 0, -2, 3, 1, 0, 0, 2, 9}));
  ASSERT_EQ(set.Items.size(), 3u);
  EXPECT_EQ(set.Xmin, -2);
  EXPECT_EQ(set.Ymin, -1);
  EXPECT_EQ(set.Xmax, 5);
  EXPECT_EQ(set.Ymax, 3);
  Variant out;
  set.Sauve(out);
  EXPECT_EQ(*out.Array()->Doubles(), (vx::platform::DoubleVector{5, -1, 0, -2, 3, 1, 0, 0, 2}));

  TDesPoints3D empty;
  // Two elements are less than one point; this gives an empty set with the starting bounds and is
  // not an error.
  empty.InitListe(MakeDoubleArray({1, 2}));
  EXPECT_TRUE(empty.Items.empty());
  EXPECT_EQ(empty.Xmin, 1e99);
  EXPECT_EQ(empty.Xmax, -1e99);
  EXPECT_THROW(empty.InitListe(MakeDoubleArray({1, 2, kNaN})), EngineError);
  EXPECT_THROW(empty.InitListe(Variant()), EngineError);
}

TEST(TDesPoints3D, EdgesAreSquaredLengths) {
  TDesPoints3D set;
  EXPECT_EQ(set.LonguestEdge(), 0);
  EXPECT_EQ(set.ShortestEdge(), 1e308);
  set.AppendPoint(P(0, 0));
  EXPECT_EQ(set.LonguestEdge(), 0);
  set.AppendPoint(P(3, 4));
  EXPECT_EQ(set.LonguestEdge(), 25);
  // The edges are now 25, 1 and 9 + 25 = 34. The first and last points coincide, yet the shortest
  // is 1, so no edge from the last point back to the first is counted.
  set.AppendPoints(std::vector<TUnPoint3D>{P(3, 5), P(0, 0)});
  EXPECT_EQ(set.LonguestEdge(), 34);
  EXPECT_EQ(set.ShortestEdge(), 1);
}

TEST(TDesPoints3D, ExtremesAndTheQuadFilter) {
  TDesPoints3D set;
  set.FindMinMax();
  EXPECT_TRUE(IsNullPoint(set.LeftMost));
  EXPECT_EQ(set.RemovePointsInQuad().Items.size(), 0u);
  // A diamond with points inside, on its edges and outside.
  set.Items = {P(0, 5), P(5, 10), P(10, 5), P(5, 0), P(5, 5), P(6, 6), P(2.5, 2.5), P(9, 9), P(0, 5.0000005)};
  set.FindMinMax();
  EXPECT_EQ(set.LeftMost.x, 0);
  EXPECT_EQ(set.LeftMost.y, 5);  // the first of the two within 1e-6
  EXPECT_EQ(set.RightMost.x, 10);
  EXPECT_EQ(set.TopMost.y, 10);
  EXPECT_EQ(set.BottomMost.y, 0);
  EXPECT_TRUE(set.IsValid());
  // Of the nine points only (5, 5) and (6, 6) lie inside the diamond. The seven others keep their
  // order.
  const TDesPoints3D kept = set.RemovePointsInQuad();
  std::vector<std::pair<double, double>> xy;
  for (const TUnPoint3D& p : kept.Items) xy.emplace_back(p.x, p.y);
  // Corners stay (also the one within 1e-6 of a corner), the inside goes;
  // (2.5, 2.5) lies on the lower-left edge, which the crossing test counts
  // as outside here.
  const std::vector<std::pair<double, double>> expected = {{0, 5}, {5, 10}, {10, 5}, {5, 0}, {2.5, 2.5}, {9, 9},
                                                           {0, 5.0000005}};
  EXPECT_EQ(xy, expected);

  TDesPoints3D line;
  line.Items = {P(0, 0), P(1, 0)};
  line.FindMinMax();
  EXPECT_EQ(line.RemovePointsInQuad().Items.size(), 2u);
}

TEST(TDesPoints3D, ListEdits) {
  TDesPoints3D set;
  set.Items = {P(2, 0), P(0, 0), P(1e-7, 0), P(1, 1)};
  set.SortByXY();
  EXPECT_EQ(set.DeleteDuplicate(), 1);
  ASSERT_EQ(set.Items.size(), 3u);
  EXPECT_EQ(set.Items[2].x, 2);
  set.ReverseOrder();
  EXPECT_EQ(set.Items[0].x, 2);
  set.MoveByXY(1, 1);
  EXPECT_EQ(set.Items[0].x, 1);
  EXPECT_EQ(set.Items[0].y, -1);
  const std::vector<TUnPoint3D> drop = {P(1.0000005, -1)};
  // (1.0000005, -1) is within 1e-6 of the first point. The shorter result is a separate value and
  // the set keeps its three points, which is why Concat below yields four.
  EXPECT_EQ(set.RemovePoints(drop).size(), 2u);
  TDesPoints3D other;
  other.Items = {P(7, 7)};
  const TDesPoints3D both = set.Concat(other);
  ASSERT_EQ(both.Items.size(), 4u);
  EXPECT_EQ(both.Items[3].x, 7);
  TDesPoints3D edit = both;
  edit.DeleteAt(0);
  edit.RemoveLast();
  EXPECT_EQ(edit.Items.size(), 2u);
  EXPECT_THROW(edit.DeleteAt(2), EngineError);
  TDesPoints3D none;
  EXPECT_EQ(none.DeleteDuplicate(), 0);
  none.RemoveLast();
  EXPECT_TRUE(none.Items.empty());
}

}  // namespace
}  // namespace vx::geometry
