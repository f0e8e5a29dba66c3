// Joining polylines end to end, with the joins recorded as a tree and the
// points written once: the same results as the form that moved the points
// at every join, on inputs too large for the plain scan, and as the plain
// scan itself where ends are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "geometry/fonctions_cao.h"
#include "geometry/line_work.h"
#include "oracles/chaining_literal.h"
#include "oracles/join_polylines_deque.h"

namespace vx::geometry {
namespace {

using test::ExpectSamePolylines;

PolylineList Two(const TUnPoint3D& a, const TUnPoint3D& b, PolylineList lists) {
  TPointList l;
  l.AddPoint(a);
  l.AddPoint(b);
  lists.push_back(std::move(l));
  return lists;
}

// Broken survey lines at survey coordinates: pieces of 1 to 6 edges in a
// shuffled order, half of them reversed, their cut ends moved by 0, by just
// under or by just over the tolerance, some of them repeated (so that three
// or four ends meet at one place), one-point pieces and lines that close.
PolylineList BrokenLines(std::mt19937_64& rng, int pieces) {
  std::uniform_int_distribution<int> coin(0, 19);
  const double nudges[] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.9e-6, 1e-6, -1e-6, 1.1e-6, 3e-6};
  PolylineList out;
  double ox = 1'000'000;
  while (static_cast<int>(out.size()) < pieces) {
    const int vertices = 3 + static_cast<int>(rng() % 40);
    std::vector<TUnPoint3D> line;
    const double oy = 2'000'000 + static_cast<double>(rng() % 1000) * 0.5;
    for (int k = 0; k < vertices; ++k) {
      line.push_back({ox + k * 1.5, oy + std::sin(k * 0.4) * 3, 100.0 + static_cast<double>(rng() % 50) * 0.01, 0, 0});
    }
    if (coin(rng) < 3) line.push_back(line.front());
    ox += 20 + static_cast<double>(rng() % 40);  // lines may overlap in x
    for (std::size_t a = 0; a + 1 < line.size();) {
      const std::size_t b = std::min(line.size() - 1, a + 1 + rng() % 6);
      TPointList piece;
      for (std::size_t k = a; k <= b; ++k) piece.AddPoint(line[k]);
      TUnPoint3D first = piece[0];
      first.x += nudges[rng() % 13];
      first.y -= nudges[rng() % 13];
      piece.Set(0, first);
      if (rng() % 2) piece.ReverseOrder();
      if (coin(rng) == 0) out.push_back(piece);                                 // a duplicate
      if (coin(rng) == 0) out.push_back(TPointList{}), out.back().AddPoint(first);  // a lone point
      if (coin(rng) == 0) piece.SetCapacity(piece.Count() + 5);
      out.push_back(std::move(piece));
      a = b;
    }
  }
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

TEST(JoinPolylinesTree, MatchesTheDequeFormOnBrokenSurveyLines) {
  std::mt19937_64 rng(2024);
  for (const int pieces : {50, 2000, 60000}) {
    for (int round = 0; round < 3; ++round) {
      PolylineList lists = BrokenLines(rng, pieces);
      PolylineList copy = lists;
      SCOPED_TRACE(std::to_string(pieces) + " pieces, round " + std::to_string(round));
      const PolylineList expected = oracles::JoinPolylinesDeque(std::move(copy));
      const PolylineList actual = JoinPolylines(std::move(lists));
      ASSERT_LT(expected.size() * 3, static_cast<std::size_t>(pieces) * 2) << "the case should join";
      ExpectSamePolylines(expected, actual);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(JoinPolylinesTree, MatchesTheDequeFormOnLooseAndRingLineWork) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 20; ++round) {
    PolylineList lists = test::LoosePolylines(rng, 5000, 30);
    const TSegmentList rings = test::RingPieces(rng, 40, 200, 1e6);
    for (const TUnSegment& s : rings.Items()) lists = Two(s.p1, s.p2, std::move(lists));
    std::shuffle(lists.begin(), lists.end(), rng);
    PolylineList copy = lists;
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSamePolylines(oracles::JoinPolylinesDeque(std::move(copy)), JoinPolylines(std::move(lists)));
    if (HasFatalFailure()) return;
  }
}

// One long chain joined in one turn and one built over many passes, so
// that the tree is deep on one side and mixed in direction on the other.
TEST(JoinPolylinesTree, DeepJoinsComeOutInOrder) {
  const int n = 20000;
  PolylineList inOrder, shuffled;
  for (int i = 0; i < n; ++i) {
    const TUnPoint3D a{static_cast<double>(i), 0, static_cast<double>(i), 0, 0};
    const TUnPoint3D b{static_cast<double>(i + 1), 0, static_cast<double>(i + 1) + 0.5, 0, 0};
    inOrder = i % 3 ? Two(a, b, std::move(inOrder)) : Two(b, a, std::move(inOrder));
  }
  shuffled = inOrder;
  std::mt19937_64 rng(5);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (PolylineList* lists : {&inOrder, &shuffled}) {
    PolylineList copy = *lists;
    const PolylineList result = JoinPolylines(std::move(*lists));
    ASSERT_EQ(result.size(), 1u);
    ASSERT_EQ(result[0].Count(), n + 1);
    // x runs 0..n or n..0 without a gap; each point keeps the z of the
    // piece whose end it was first.
    const double dir = result[0][1].x - result[0][0].x;
    for (std::int32_t k = 1; k <= n; ++k) ASSERT_EQ(result[0][k].x - result[0][k - 1].x, dir) << k;
    ExpectSamePolylines(oracles::JoinPolylinesDeque(std::move(copy)), result);
  }
}

// Short pieces whose ends sit where cells of the end index meet (on and
// around multiples of 8e-6, so that a query looks into two or four cells),
// and where coordinates are keyed by their exact value (around 2^35):
// pieces meet within the tolerance across a cell side, or just miss.
PolylineList PiecesAtCellSides(std::mt19937_64& rng, double origin, int pieces) {
  const double offsets[] = {0.0, 1e-6, -1e-6, 0.99e-6, -0.99e-6, 1.01e-6, 2e-7, -5e-7, 4e-6, -4e-6};
  PolylineList out;
  for (int i = 0; i < pieces; ++i) {
    const double cell = 8e-6 * static_cast<double>(rng() % 6);
    const double xa = origin + cell + offsets[rng() % 10];
    const double ya = origin + 8e-6 * static_cast<double>(rng() % 6) + offsets[rng() % 10];
    const double xb = origin + 8e-6 * static_cast<double>(rng() % 6) + offsets[rng() % 10];
    const double yb = origin + cell + offsets[rng() % 10];
    out = Two({xa, ya, static_cast<double>(i), 0, 0}, {xb, yb, static_cast<double>(i % 7), 0, 0}, std::move(out));
  }
  return out;
}

TEST(JoinPolylinesTree, MatchesThePlainScanAtCellSides) {
  std::mt19937_64 rng(31);
  const double origins[] = {0.0, -8e-6, 1'000'000.0, 34359738368.0 - 3e-5, 34359738368.0, -34359738368.0 * 4};
  for (const double origin : origins) {
    for (int round = 0; round < 8; ++round) {
      PolylineList lists = PiecesAtCellSides(rng, origin, 60);
      PolylineList literal = lists, deque = lists;
      SCOPED_TRACE("origin " + std::to_string(origin) + ", round " + std::to_string(round));
      const PolylineList actual = JoinPolylines(std::move(lists));
      ExpectSamePolylines(JoinPolylinesLiteral(std::move(literal)), actual);
      ExpectSamePolylines(oracles::JoinPolylinesDeque(std::move(deque)), actual);
      if (HasFatalFailure()) return;
    }
  }
}

// Nodes where a great many pieces end (more than the index keeps lists
// for), beside ordinary joins, and a node that is crowded only on one side
// of a cell side.
TEST(JoinPolylinesTree, CrowdedNodesJoinAsThePlainScanDoes) {
  std::mt19937_64 rng(8);
  for (const int spokes : {12, 17, 40, 150}) {
    PolylineList lists;
    for (int i = 0; i < spokes; ++i) {
      const double a = 0.1 * i;
      const double nudge = (i % 3 - 1) * 0.9e-6;
      lists = Two({500 + nudge, 800 - nudge, 1.0 * i, 0, 0}, {500 + 50 * std::cos(a), 800 + 50 * std::sin(a), 0, 0, 0},
                  std::move(lists));
      lists = Two({500 + 50 * std::cos(a), 800 + 50 * std::sin(a), 0, 0, 0}, {600, 600.0 + i, 0, 0, 0}, std::move(lists));
    }
    for (int i = 0; i < spokes; ++i) {
      // Across the side of a cell at x = 8e-6 * 62500000 = 500.
      lists = Two({500 - 0.5e-6 + (i % 2) * 1e-6, 900, 0, 0, 0}, {510, 900.0 + i, 0, 0, 0}, std::move(lists));
    }
    std::shuffle(lists.begin(), lists.end(), rng);
    PolylineList literal = lists, deque = lists;
    SCOPED_TRACE(std::to_string(spokes) + " spokes");
    const PolylineList actual = JoinPolylines(std::move(lists));
    ASSERT_LT(actual.size(), static_cast<std::size_t>(spokes) * 3);
    ExpectSamePolylines(JoinPolylinesLiteral(std::move(literal)), actual);
    ExpectSamePolylines(oracles::JoinPolylinesDeque(std::move(deque)), actual);
    if (HasFatalFailure()) return;
  }
}

TEST(JoinPolylinesTree, EndsThatAreNotFiniteMeetNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PolylineList lists;
  lists = Two({0, 0, 0, 0, 0}, {inf, 0, 0, 0, 0}, std::move(lists));
  lists = Two({inf, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, std::move(lists));
  lists = Two({nan, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, std::move(lists));
  lists = Two({1, 1, 0, 0, 0}, {nan, 0, 0, 0, 0}, std::move(lists));
  PolylineList copy = lists;
  const PolylineList result = JoinPolylines(std::move(lists));
  ASSERT_EQ(result.size(), 2u);
  PolylineList literal = JoinPolylinesLiteral(std::move(copy));
  ASSERT_EQ(literal.size(), result.size());
  for (std::size_t k = 0; k < result.size(); ++k) {
    ASSERT_EQ(literal[k].Count(), result[k].Count());
    for (std::int32_t i = 0; i < result[k].Count(); ++i) {
      EXPECT_EQ(std::isnan(literal[k][i].x), std::isnan(result[k][i].x));
      if (!std::isnan(result[k][i].x)) {
        EXPECT_EQ(literal[k][i].x, result[k][i].x);
      }
    }
  }
}

}  // namespace
}  // namespace vx::geometry
