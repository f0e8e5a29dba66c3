/*
 * Checks the segment records and their ordering, the plan intersection tests, and the two
 * operations that turn segments into polylines: chaining segments end to end and joining polylines
 * whose ends meet. Small cases give coordinates by hand. Larger ones feed seeded random input to
 * the function and to its Literal counterpart and demand the same outcome, with each side working
 * on its own copy. An ASSERT inside a helper returns only from that helper, so the random loops
 * ask HasFatalFailure after a helper call to stop at the first bad round.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "geometry/fonctions_cao.h"
#include "geometry/line_work.h"
#include "oracles/chaining_literal.h"
#include "platform/engine_error.h"

namespace vx::geometry {
namespace {

using test::ExpectSamePolylines;
using test::ExpectSameSegments;
using test::MakeSegment;

// The slope of vertical segments and of segments whose ends coincide in plan.
constexpr double kInf = std::numeric_limits<double>::infinity();

TUnPoint3D P(double x, double y, double z = 0) { return TUnPoint3D{x, y, z, 0.0, 0}; }

TSegmentList SegmentsOf(std::initializer_list<std::pair<TUnPoint3D, TUnPoint3D>> ends) {
  TSegmentList list;
  // MakeSegment works out the oriented record from the two ends, so callers may list them either
  // way round.
  for (const auto& [a, b] : ends) list.Add(MakeSegment(a, b));
  return list;
}

TPointList PolylineOf(std::initializer_list<TUnPoint3D> points) {
  TPointList list;
  for (const TUnPoint3D& p : points) list.AddPoint(p);
  return list;
}

// Flattens each polyline to its x, y and z so that whole results compare exactly with ==,
// including the order of points and polylines. z2 and Tag are left out.
std::vector<std::vector<double>> Coordinates(const PolylineList& lists) {
  std::vector<std::vector<double>> out;
  for (const TPointList& list : lists) {
    std::vector<double> xyz;
    for (const TUnPoint3D& p : list.Points()) xyz.insert(xyz.end(), {p.x, p.y, p.z});
    out.push_back(xyz);
  }
  return out;
}

// --- Segment records -------------------------------------------------------------------------

TEST(InitSegment, OrientsByXThenY) {
  struct Case {
    TUnPoint3D p1, p2;
    TUnPoint3D org;
    double pente;
  };
  // The end with the smaller x becomes pOrg, and with equal x the one with the smaller y. The
  // first two rows are one segment given both ways: the origin is (1, 2) each time and the slope
  // is (0 - 2) / (5 - 1) = -0.5.
  const Case cases[] = {
      {P(5, 0), P(1, 2), P(1, 2), -0.5},
      {P(1, 2), P(5, 0), P(1, 2), -0.5},
      {P(3, 4), P(3, 1), P(3, 1), kInf},
      {P(3, 1), P(3, 4), P(3, 1), kInf},
      {P(2, 2, 1), P(2, 2, 9), P(2, 2, 9), kInf},  // identical in plan: pOrg stays p2
  };
  for (const Case& c : cases) {
    TUnSegment s = MakeSegment(c.p1, c.p2);
    EXPECT_EQ(s.pOrg.x, c.org.x);
    EXPECT_EQ(s.pOrg.y, c.org.y);
    EXPECT_EQ(s.pOrg.z, c.org.z);
    EXPECT_EQ(s.Pente, c.pente);
    // The y range comes from both ends, whichever of them became the origin.
    EXPECT_EQ(s.Ymin, std::min(c.p1.y, c.p2.y));
    EXPECT_EQ(s.Ymax, std::max(c.p1.y, c.p2.y));
  }
}

TEST(CompareSegments, OrdersByOriginThenSlope) {
  const TUnSegment a = MakeSegment(P(1, 0), P(2, 1));            // Pente 1
  const TUnSegment b = MakeSegment(P(1.0000004, 0), P(2, -1));   // same origin within 1e-6, Pente < 0
  const TUnSegment c = MakeSegment(P(1, 0.5), P(2, 0.5));
  const TUnSegment d = MakeSegment(P(0.9, 7), P(3, 7));
  // The pair is compared both ways round and gives -1 each time. For (a, b) the origin x 1 is
  // smaller than 1.0000004; for (b, a) x and y tie within 1e-6 and the negative slope comes before
  // 1. The order of two such segments in a sorted list therefore depends on the swaps that led
  // there.
  EXPECT_EQ(CompareSegments(a, b), -1) << "exact x test first";
  EXPECT_EQ(CompareSegments(b, a), -1) << "x within 1e-6: smaller Pente first";
  EXPECT_EQ(CompareSegments(a, a), 0);
  EXPECT_EQ(CompareSegments(a, c), -1);
  EXPECT_EQ(CompareSegments(c, a), 1);
  EXPECT_EQ(CompareSegments(a, d), 1);
  EXPECT_EQ(CompareSegments(MakeSegment(P(1, 0), P(1, 3)), a), 1) << "vertical after any finite slope";
}

TEST(CompareSegmentRecords, KeepsIdenticalSegmentsTogether) {
  TSegmentList list(CompareSegmentRecords);
  const TUnSegment a = MakeSegment(P(1, 2), P(3, 4));
  const TUnSegment b = MakeSegment(P(-5, 2), P(3, 9));
  // The copies alternate, so only a sort that groups them leaves a single change between
  // neighbours, and then 5 - 2 = 3 duplicates to remove.
  for (const TUnSegment& s : {a, b, a, b, a}) list.Add(s);
  list.SortByXY();
  EXPECT_TRUE(list.IsSorted());
  int changes = 0;
  // The comparison with 0 adds 0 or 1, so this counts the places where neighbours differ.
  for (std::int32_t i = 1; i < list.Count(); ++i) changes += CompareSegmentRecords(list[i - 1], list[i]) != 0;
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.DeleteDuplicate(), 3);
}

// --- Plan intersection tests ---------------------------------------------------------------

TEST(SegmentIntersections, CrossingsTouchesAndTJunctions) {
  struct Case {
    TUnPoint3D a1, a2, b1, b2;
    bool intersect;
    bool cross;
    const char* why;
  };
  // SegmentsIntersect accepts an end of one segment lying on the inside of the other, while
  // SegmentsCross wants the two to pass through each other. In the last row det is 1e-4 * 2e-4 =
  // 2e-8, which is below 1e-6, so the first reports nothing and the second still finds the
  // crossing.
  const Case cases[] = {
      {P(0, 0), P(2, 0), P(1, -1), P(1, 1), true, true, "plain crossing"},
      {P(0, 0), P(1, 0), P(1, 0), P(2, 1), false, false, "end to end"},
      {P(0, 0), P(2, 0), P(1, 0), P(1, 1), true, false, "T-junction"},
      {P(1, 0), P(1, 1), P(0, 0), P(2, 0), true, false, "T-junction, the other way"},
      {P(0, 0), P(2, 0), P(0, 1), P(2, 1), false, false, "parallel"},
      {P(0, 0), P(2, 0), P(3, -1), P(3, 1), false, false, "beyond the end"},
      {P(0, 0), P(2, 0), P(2.0000001, -1), P(2.0000001, 1), true, false, "within 1e-7 of the end"},
      {P(0, 0), P(1e-4, 0), P(5e-5, -1e-4), P(5e-5, 1e-4), false, true, "small: |det| <= 1e-6 stops only the first test"},
  };
  for (const Case& c : cases) {
    TUnPoint3D X;
    EXPECT_EQ(SegmentsIntersect(c.a1, c.a2, c.b1, c.b2, X), c.intersect) << c.why;
    EXPECT_EQ(SegmentsCross(c.a1, c.a2, c.b1, c.b2), c.cross) << c.why;
  }
  TUnPoint3D X;
  // The crossing is halfway along the first segment, so its altitude is (10 + 20) / 2 = 15. The 99
  // of the second segment is not mixed in.
  ASSERT_TRUE(SegmentsIntersect(P(0, 0, 10), P(2, 0, 20), P(1, -1, 99), P(1, 1, 99), X));
  EXPECT_EQ(X.x, 1);
  EXPECT_EQ(X.y, 0);
  EXPECT_EQ(X.z, 15) << "altitude taken on the first segment";
}

TEST(SegmentIntersections, SegmentRecordForms) {
  TUnPoint3D X;
  const TUnSegment a = MakeSegment(P(0, 0), P(2, 0));
  // t starts in the middle of a, away from both of its ends, so both forms below accept the touch.
  const TUnSegment t = MakeSegment(P(1, 0), P(1, 1));
  EXPECT_TRUE(SegIntersect(a, t, X));
  EXPECT_TRUE(SegIntersectNoSharedEnd(a, t, X));
  // B starts within 1e-6 of A's end and runs off A: the plain test sees a
  // T-junction, SegIntersect takes it for a continuation.
  const TUnSegment onward = MakeSegment(P(1.9999995, 0), P(3, 1));
  // The origin at 1.9999995 is 5e-7 short of a's end at 2, which is inside the 1e-6 tolerance for
  // a shared end.
  EXPECT_TRUE(SegmentsIntersect(a.pOrg, a.pFin, onward.pOrg, onward.pFin, X));
  EXPECT_FALSE(SegIntersect(a, onward, X));
  EXPECT_TRUE(SegIntersectNoSharedEnd(a, MakeSegment(P(1, -1), P(1, 1)), X));
  // B starts within 1e-6 of A's origin: only the NoSharedEnd form refuses it.
  const TUnSegment fromStart = MakeSegment(P(5e-7, 0), P(1, 1));
  EXPECT_TRUE(SegIntersect(a, fromStart, X));
  EXPECT_FALSE(SegIntersectNoSharedEnd(a, fromStart, X));

  const TUnSegment along = MakeSegment(P(1, 0), P(3, 0));
  // Both segments lie on y = 0 with slope 0 and share the stretch from x = 1 to x = 2.
  EXPECT_TRUE(SegOverlap(a, along));
  EXPECT_FALSE(SegOverlap(a, MakeSegment(P(2, 0), P(3, 0)))) << "starts at a's end";
  EXPECT_FALSE(SegOverlap(a, MakeSegment(P(3, 0), P(4, 0))));
  // The slope is 1e-9 / 2 = 5e-10 and not 0. However small the difference, unequal slopes rule out
  // an overlap.
  EXPECT_FALSE(SegOverlap(a, MakeSegment(P(1, 0), P(3, 1e-9)))) << "slopes compared exactly";
  // The reversed ends are put in order by MakeSegment, the far ends differ by 9e-7, and both
  // slopes are exactly 0.
  EXPECT_TRUE(SameSegment(a, MakeSegment(P(2.0000009, 0), P(0, 0))));
  EXPECT_FALSE(SameSegment(a, MakeSegment(P(0, 0), P(2, 0.0000009)))) << "slopes compared exactly";
}

// --- Segment lists ---------------------------------------------------------------------------

TEST(TSegmentList, SortDeduplicateAndBuildFromPoints) {
  TSegmentList list = SegmentsOf({{P(3, 0), P(4, 0)}, {P(1, 0), P(2, 0)}, {P(2, 0), P(1, 0)}, {P(1, 0), P(2, 1)}});
  // Sorting comes first so that equal segments become neighbours: (2, 0)-(1, 0) has the same
  // oriented record as (1, 0)-(2, 0), and one of the two is then removed.
  list.SortByXY();
  EXPECT_TRUE(list.IsSorted());
  EXPECT_TRUE(list.IsValid());
  EXPECT_EQ(list.DeleteDuplicate(), 1);
  EXPECT_EQ(list.Count(), 3);

  TPointList pts;
  for (const TUnPoint3D& p : {P(0, 0), P(1, 1), P(5, 5), P(4, 4), P(9, 9)}) pts.AddPoint(p);
  TSegmentList fromPoints;
  // Points are taken in pairs, (0, 0)-(1, 1) and (5, 5)-(4, 4), and the fifth has no partner and
  // is ignored. The second segment is oriented like any other, so its origin is at x = 4.
  fromPoints.CreateFromPointList(pts);
  ASSERT_EQ(fromPoints.Count(), 2);
  EXPECT_EQ(fromPoints[1].pOrg.x, 4);
  EXPECT_FALSE(fromPoints[1].Deleted);
  EXPECT_TRUE(fromPoints.IsValid());

  TSegmentList empty;
  EXPECT_EQ(empty.DeleteDuplicate(), 0);
  EXPECT_TRUE(SegmentsToPolylines(empty).empty());
  EXPECT_THROW(empty.Get(0), EngineError);

  TUnSegment wrong = list[0];
  // With the ends exchanged, pOrg is no longer the smaller end. IsValid has to notice this,
  // because the sort order and the chaining rest on that orientation.
  std::swap(wrong.pOrg, wrong.pFin);
  list.Set(0, wrong);
  EXPECT_FALSE(list.IsValid());
}

// SortByXY must leave tied and nearly tied segments (whose order the
// tolerance makes a matter of the sequence of swaps) exactly where the plain
// quicksort of the records leaves them.
void CheckSortMatchesRecordQuickSort(const TSegmentList& input, const char* what, int round) {
  // The input is copied twice, so both sorts start from the same order. This matters because the
  // starting order decides where tied segments end up.
  TSegmentList sorted = input;
  sorted.SortByXY();
  TSegmentList expected = input;
  // The reference applies the same comparison to the records themselves; a sort that reaches its
  // result by another route must still end in the same sequence.
  QuickSort(expected.Items(), CompareSegments);
  SCOPED_TRACE(std::string(what) + " round " + std::to_string(round));
  ExpectSameSegments(expected, sorted);
}

TEST(TSegmentList, SortByXYMatchesTheQuickSortOfTheRecords) {
  std::mt19937_64 rng(808);
  std::uniform_int_distribution<int> count(1, 3000);
  std::uniform_int_distribution<int> lattice(0, 12);
  for (int round = 0; round < 300; ++round) {
    // Ends drawn from a small lattice coincide often, which produces the ties this check is about.
    // Distinct segments alone would give the same result with any correct sort.
    CheckSortMatchesRecordQuickSort(test::LatticeSegments(rng, count(rng), lattice(rng)), "lattice", round);
    if (HasFatalFailure()) return;
    CheckSortMatchesRecordQuickSort(test::RingPieces(rng, 1 + round % 40, 60), "rings", round);
    if (HasFatalFailure()) return;
    CheckSortMatchesRecordQuickSort(test::LatticeSegments(rng, count(rng), 4, 1e6, 0.0003), "survey", round);
    if (HasFatalFailure()) return;
  }
  // Large inputs, already sorted, reversed, and all in one tolerance cluster.
  for (int round = 0; round < 4; ++round) {
    TSegmentList big = test::LatticeSegments(rng, 200000, 300);
    CheckSortMatchesRecordQuickSort(big, "large lattice", round);
    // big is sorted in place only after its first check. The next check then gets input that is
    // already in order, and the loop below reads it from the back to build the reversed list.
    big.SortByXY();
    CheckSortMatchesRecordQuickSort(big, "sorted", round);
    TSegmentList reversed;
    for (std::int32_t i = big.Count() - 1; i >= 0; --i) reversed.Add(big[i]);
    CheckSortMatchesRecordQuickSort(reversed, "reversed", round);
    CheckSortMatchesRecordQuickSort(test::LatticeSegments(rng, 5000, 0), "one cluster", round);
    if (HasFatalFailure()) return;
  }
}

TEST(TDesVecteurs3D, SavesThreeDoublesPerVector) {
  TDesVecteurs3D vectors;
  vectors.Add(TVecteur3D{1, 2, 3});
  vectors.Add(TVecteur3D{4, 5, 6});
  platform::Variant v;
  // The vectors go out as one flat array in the order they were added, three doubles for each.
  vectors.SaveToVar(v);
  EXPECT_EQ(*v.Array()->Doubles(), (vx::platform::DoubleVector{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(vectors.Get(1).y, 5);
  EXPECT_THROW(vectors.Get(2), EngineError);
}

// --- Chaining and joining: examples ----------------------------------------------------------

struct ChainCase {
  const char* why;
  std::vector<std::pair<TUnPoint3D, TUnPoint3D>> segments;
  std::vector<std::vector<double>> expected;  // x, y, z of each polyline
};

TEST(SegmentsToPolylines, ChainsAndJoins) {
  // In the ring the sorted segments are (0, 0)-(1, 0), (0, 0)-(1, 1) and (1, 0)-(1, 1). The first
  // and third chain to (0, 0), (1, 0), (1, 1), and the second stays a chain of its own. Both start
  // at (0, 0), so the join reverses the first and appends the second, which gives (1, 1), (1, 0),
  // (0, 0), (1, 1). The row with altitudes 5 and 7 shows that the first point placed at a meeting
  // place is the one kept.
  const ChainCase cases[] = {
      {"a run of three", {{P(0, 0), P(1, 0)}, {P(1, 0), P(2, 0)}, {P(2, 0), P(3, 1)}}, {{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 1, 0}}},
      {"given backwards and reversed", {{P(3, 1), P(2, 0)}, {P(2, 0), P(1, 0)}, {P(1, 0), P(0, 0)}},
       {{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 1, 0}}},
      {"two pieces from one point, joined", {{P(5, 0), P(6, -1)}, {P(5, 0), P(6, 1)}}, {{6, -1, 0, 5, 0, 0, 6, 1, 0}}},
      {"two copies chain as one", {{P(0, 0), P(1, 1)}, {P(1, 1), P(0, 0)}}, {{0, 0, 0, 1, 1, 0}}},
      {"a closed ring", {{P(0, 0), P(1, 0)}, {P(1, 0), P(1, 1)}, {P(1, 1), P(0, 0)}},
       {{1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0}}},
      {"ends within 1e-6 meet; the chain keeps the later segment's far end",
       {{P(0, 0), P(1, 0, 5)}, {P(1.0000009, 0, 7), P(2, 0)}}, {{0, 0, 0, 1, 0, 5, 2, 0, 0}}},
      {"ends 2e-6 apart do not meet", {{P(0, 0), P(1, 0)}, {P(1.000002, 0), P(2, 0)}},
       {{0, 0, 0, 1, 0, 0}, {1.000002, 0, 0, 2, 0, 0}}},
      {"two separate lines", {{P(0, 5), P(1, 5)}, {P(0, 0), P(1, 0)}}, {{0, 0, 0, 1, 0, 0}, {0, 5, 0, 1, 5, 0}}},
  };
  for (const ChainCase& c : cases) {
    TSegmentList segs;
    for (const auto& [a, b] : c.segments) segs.Add(MakeSegment(a, b));
    // Chaining works on the list it is given, so the copy for the literal version is taken before
    // the call.
    TSegmentList copy = segs;
    const PolylineList result = SegmentsToPolylines(segs);
    EXPECT_EQ(Coordinates(result), c.expected) << c.why;
    ExpectSamePolylines(SegmentsToPolylinesLiteral(copy), result);
    std::string problem;
    // Besides the expected coordinates and the literal version, the result is checked against the
    // segments themselves; problem receives the reason when that fails.
    EXPECT_TRUE(ChainingIsValid(segs.Items(), result, &problem)) << c.why << ": " << problem;
  }
}

struct JoinCase {
  const char* why;
  std::vector<std::vector<TUnPoint3D>> polylines;
  std::vector<std::vector<double>> expected;
};

TEST(JoinPolylines, ComparesEndsInOrder) {
  // For an earlier polyline A and a later one B the ends are tried as first with first, last with
  // first, first with last, last with last, and the first match decides which of them is reversed.
  // Ends are compared in plan only, and A's point stays at the joint: B's altitude of 7 is gone in
  // the first four rows. In the fifth row both first and last points match, and the first test
  // wins, so A is reversed.
  const JoinCase cases[] = {
      {"first with first: A reversed", {{P(1, 0), P(0, 0)}, {P(1, 0, 7), P(2, 0)}}, {{0, 0, 0, 1, 0, 0, 2, 0, 0}}},
      {"last with first", {{P(0, 0), P(1, 0, 5)}, {P(1, 0, 7), P(2, 0)}}, {{0, 0, 0, 1, 0, 5, 2, 0, 0}}},
      {"first with last: both reversed", {{P(1, 0), P(2, 0)}, {P(0, 0), P(1, 0, 7)}}, {{2, 0, 0, 1, 0, 0, 0, 0, 0}}},
      {"last with last: B reversed", {{P(0, 0), P(1, 0)}, {P(2, 0), P(1, 0, 7)}}, {{0, 0, 0, 1, 0, 0, 2, 0, 0}}},
      {"first with first wins over the rest", {{P(0, 0), P(1, 0)}, {P(0, 0, 7), P(1, 0, 7)}},
       {{1, 0, 0, 0, 0, 0, 1, 0, 7}}},
      {"within 1e-6", {{P(0, 0), P(1, 0)}, {P(1.0000009, 0.0000009), P(2, 0)}}, {{0, 0, 0, 1, 0, 0, 2, 0, 0}}},
      {"a one-point polyline is absorbed", {{P(0, 0), P(1, 0)}, {P(1, 0, 3)}}, {{0, 0, 0, 1, 0, 0}}},
      {"empty polylines are dropped", {{}, {P(0, 0), P(1, 0)}, {}}, {{0, 0, 0, 1, 0, 0}}},
      {"A keeps growing along later polylines",
       {{P(0, 0), P(1, 0)}, {P(1, 0), P(2, 0)}, {P(3, 0), P(2, 0)}, {P(-1, 0), P(0, 0)}},
       {{3, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0}}},
      {"a closed polyline is skipped as A, later ones still join",
       {{P(10, 10), P(11, 10), P(10, 10)}, {P(5, 5), P(6, 6)}, {P(6, 6), P(7, 5)}},
       {{10, 10, 0, 11, 10, 0, 10, 10, 0}, {5, 5, 0, 6, 6, 0, 7, 5, 0}}},
      {"a closed polyline is not extended", {{P(0, 0), P(1, 0), P(1, 1), P(0, 0)}, {P(0, 0), P(-1, -1)}},
       {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 0, -1, -1, 0}}},
      {"but can be taken in by an earlier polyline", {{P(0, 0), P(-1, -1)}, {P(0, 0), P(1, 0), P(1, 1), P(0, 0)}},
       {{-1, -1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}}},
      {"closed in plan only (another altitude) is not closed", {{P(0, 0), P(1, 0), P(0, 0, 1)}, {P(0, 0, 1), P(-1, 0)}},
       {{0, 0, 1, 1, 0, 0, 0, 0, 0, -1, 0, 0}}},
      {"a second pass, behind a closed polyline",
       {{P(10, 10), P(11, 10), P(10, 10)}, {P(0, 0), P(1, 0)}, {P(2, 0), P(3, 0)}, {P(1, 0), P(2, 0)}},
       {{10, 10, 0, 11, 10, 0, 10, 10, 0}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}}},
  };
  // In the row where A keeps growing, A takes x = 2 at its last end, then the reversed third
  // polyline up to 3. The fourth ends where A begins, so both are reversed and the result runs
  // from 3 down to -1. In the last row (2, 0)-(3, 0) is passed over at first, because A ends at x
  // = 1 until the polyline after it has been added; only another pass can pick it up.
  for (const JoinCase& c : cases) {
    PolylineList lists;
    for (const auto& points : c.polylines) {
      TPointList list;
      for (const TUnPoint3D& p : points) list.AddPoint(p);
      lists.push_back(std::move(list));
    }
    // Both joins are given their list by move, so the copy has to be taken before the first one
    // runs.
    PolylineList copy = lists;
    const PolylineList result = JoinPolylines(std::move(lists));
    EXPECT_EQ(Coordinates(result), c.expected) << c.why;
    ExpectSamePolylines(JoinPolylinesLiteral(std::move(copy)), result);
  }
}

TEST(JoinPolylines, KeepsTheCapacityTheListsWouldHave) {
  PolylineList lists;
  lists.push_back(PolylineOf({P(0, 0), P(1, 0), P(2, 0)}));  // capacity 4
  lists.push_back(PolylineOf({P(2, 0), P(3, 0)}));
  lists.push_back(PolylineOf({P(3, 0), P(4, 0), P(5, 0)}));
  lists.push_back(PolylineOf({P(9, 9), P(8, 8)}));
  // This polyline touches no other, so its capacity of 10 must come out unchanged, although it
  // holds only two points.
  lists[3].SetCapacity(10);
  const PolylineList result = JoinPolylines(lists);
  // The checks below index both polylines, so a wrong count has to stop the test here.
  ASSERT_EQ(result.size(), 2u);
  // The shared point at each joint is stored once: 3 + (2 - 1) + (3 - 1) = 6.
  EXPECT_EQ(result[0].Count(), 6);
  EXPECT_EQ(result[0].Capacity(), 6);  // 3 + 1 = 4 (kept exactly), then 4 + 2 = 6
  EXPECT_EQ(result[1].Capacity(), 10);
}

// --- Chaining and joining against the plain scans -----------------------------------------------

void CheckChaining(TSegmentList segs, const char* what, int round) {
  // Taken before either version runs, so both start from the same segments in the same order.
  TSegmentList literalSegs = segs;
  const PolylineList expected = SegmentsToPolylinesLiteral(literalSegs);
  const PolylineList actual = SegmentsToPolylines(segs);
  SCOPED_TRACE(std::string(what) + " round " + std::to_string(round));
  ExpectSamePolylines(expected, actual);
  // The segment list left behind is compared as well, so a change to the chaining must keep its
  // effect on the list and not only the polylines.
  ExpectSameSegments(literalSegs, segs);
  std::string problem;
  ASSERT_TRUE(ChainingIsValid(segs.Items(), actual, &problem)) << problem;
}

TEST(SegmentsToPolylines, MatchesThePlainScanOnLatticeSegments) {
  std::mt19937_64 rng(101);
  // Up to 120 segments on a lattice of at most 8 make many ends coincide, so a chain often has
  // several segments that could continue it.
  std::uniform_int_distribution<int> count(1, 120);
  std::uniform_int_distribution<int> lattice(1, 8);
  for (int round = 0; round < 1500; ++round) {
    CheckChaining(test::LatticeSegments(rng, count(rng), lattice(rng)), "lattice", round);
    if (HasFatalFailure()) return;
  }
}

TEST(SegmentsToPolylines, MatchesThePlainScanOnRingPieces) {
  std::mt19937_64 rng(202);
  std::uniform_int_distribution<int> rings(1, 12);
  std::uniform_int_distribution<int> vertices(3, 40);
  for (int round = 0; round < 1500; ++round) {
    CheckChaining(test::RingPieces(rng, rings(rng), vertices(rng)), "rings", round);
    if (HasFatalFailure()) return;
  }
}

// Survey coordinates: 1e7 with ends a fraction of a millimetre apart.
TEST(SegmentsToPolylines, MatchesThePlainScanAtSurveyCoordinates) {
  std::mt19937_64 rng(303);
  std::uniform_int_distribution<int> count(1, 150);
  for (int round = 0; round < 500; ++round) {
    // A step of 0.0003 is 300 times the tolerance of 1e-6, so neighbouring lattice points must not
    // be taken for the same point, even at 1e7.
    CheckChaining(test::LatticeSegments(rng, count(rng), 6, 1e7, 0.0003), "survey lattice", round);
    if (HasFatalFailure()) return;
    CheckChaining(test::RingPieces(rng, 4, 20, 1e7), "survey rings", round);
    if (HasFatalFailure()) return;
  }
}

// Fewer, larger inputs: many rings and long lines sharing the plane, where
// chains run long and joins happen across many passes.
TEST(SegmentsToPolylines, MatchesThePlainScanOnLargerInputs) {
  std::mt19937_64 rng(606);
  for (int round = 0; round < 12; ++round) {
    CheckChaining(test::RingPieces(rng, 60, 150), "many rings", round);
    if (HasFatalFailure()) return;
    CheckChaining(test::LatticeSegments(rng, 4000, 30), "large lattice", round);
    if (HasFatalFailure()) return;
  }
}

// Chains leave the sweep once it has passed their last point by a little
// more than the tolerance: lattice steps of that size, near 1e6, and many
// closed rings spread along x.
TEST(SegmentsToPolylines, MatchesThePlainScanWhereTheSweepPassesChains) {
  std::mt19937_64 rng(909);
  std::uniform_int_distribution<int> count(1, 400);
  for (int round = 0; round < 300; ++round) {
    // The steps of 1e-5 here and 4e-6 below are ten and four times the tolerance. A chain dropped
    // from the sweep too early would miss a continuation that the plain scan finds, and the two
    // results would differ.
    CheckChaining(test::LatticeSegments(rng, count(rng), 8, 1e6, 1e-5), "lattice 1e-5", round);
    if (HasFatalFailure()) return;
    CheckChaining(test::LatticeSegments(rng, count(rng), 8, 1e6, 4e-6), "lattice 4e-6", round);
    if (HasFatalFailure()) return;
    CheckChaining(test::RingPieces(rng, 30, 30, 1e6), "rings at 1e6", round);
    if (HasFatalFailure()) return;
  }
}

TEST(SegmentsToPolylines, MatchesThePlainScanWithSegmentsAlreadyDeleted) {
  std::mt19937_64 rng(404);
  std::uniform_int_distribution<int> coin(0, 4);
  for (int round = 0; round < 300; ++round) {
    TSegmentList segs = test::RingPieces(rng, 5, 20);
    // Marks about one segment in five as deleted, since 0 is one of the five values the coin can
    // take. The copy is made after this, so both versions see the same marks.
    for (TUnSegment& s : segs.Items()) s.Deleted = coin(rng) == 0;
    TSegmentList literalSegs = segs;
    // The two calls work on separate lists, so it does not matter which argument is evaluated
    // first.
    ExpectSamePolylines(SegmentsToPolylinesLiteral(literalSegs), SegmentsToPolylines(segs));
    ExpectSameSegments(literalSegs, segs);
    if (HasFatalFailure()) return;
  }
}

TEST(JoinPolylines, MatchesThePlainScanOnLoosePolylines) {
  std::mt19937_64 rng(505);
  // The count starts at 0, so joining an empty list of polylines is covered too.
  std::uniform_int_distribution<int> count(0, 80);
  std::uniform_int_distribution<int> lattice(1, 6);
  for (int round = 0; round < 3000; ++round) {
    PolylineList lists = test::LoosePolylines(rng, count(rng), lattice(rng));
    PolylineList copy = lists;
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSamePolylines(JoinPolylinesLiteral(std::move(copy)), JoinPolylines(std::move(lists)));
    if (HasFatalFailure()) return;
  }
}

// Rings cut into short pieces in random order and orientation: joins that
// take many passes, polylines that close, ends that meet within the
// tolerance or just miss.
TEST(JoinPolylines, MatchesThePlainScanOnShuffledRingPieces) {
  std::mt19937_64 rng(707);
  std::uniform_int_distribution<int> rings(1, 6);
  std::uniform_int_distribution<int> vertices(3, 120);
  for (int round = 0; round < 400; ++round) {
    const TSegmentList pieces = test::RingPieces(rng, rings(rng), vertices(rng));
    PolylineList lists;
    // Each piece becomes a polyline of two points. It uses p1 and p2 and not pOrg and pFin, which
    // are ordered by x and y and would take away the mixed directions that make joins reverse
    // polylines.
    for (const TUnSegment& s : pieces.Items()) lists.push_back(PolylineOf({s.p1, s.p2}));
    PolylineList copy = lists;
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSamePolylines(JoinPolylinesLiteral(std::move(copy)), JoinPolylines(std::move(lists)));
    if (HasFatalFailure()) return;
  }
}

// Far from the origin the grid keys coordinates by their exact value.
TEST(SegmentsToPolylines, HugeCoordinatesMeetOnlyWhenEqual) {
  // Near 3e10 adjacent doubles are about 3.8e-6 apart, more than the tolerance of 1e-6. Two
  // different values can therefore not be within tolerance of each other, and only equal ones
  // meet.
  const double big = 3e10;
  // nextafter gives the very next double above big, and the first two segments meet there because
  // both use that same value. The third starts 1e-5 past big + 1, a few doubles away, and stays
  // apart. The last two share the exact point (-1e99, 5).
  TSegmentList segs = SegmentsOf({{P(big, 0), P(std::nextafter(big, 4e10), 1)},
                                  {P(std::nextafter(big, 4e10), 1), P(big + 1, 2)},
                                  {P(big + 1 + 1e-5, 2), P(big + 2, 3)},
                                  {P(-1e99, -1e99), P(-1e99, 5)},
                                  {P(-1e99, 5), P(0, 0)}});
  TSegmentList copy = segs;
  const PolylineList result = SegmentsToPolylines(segs);
  ExpectSamePolylines(SegmentsToPolylinesLiteral(copy), result);
  // The first two segments form one polyline, the third stands alone, and the two at -1e99 form
  // the last.
  EXPECT_EQ(result.size(), 3u);
}

}  // namespace
}  // namespace vx::geometry
