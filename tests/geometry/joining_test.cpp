// Joining runs large enough that filing the ends and finding which meet
// which are shared between threads: the joins must be those of the form that
// moves the points at every join, whatever the threads did first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>

#include "geometry/endpoint_grid.h"
#include "geometry/fonctions_cao.h"
#include "geometry/line_work.h"
#include "oracles/join_polylines_deque.h"
#include "platform/engine_error.h"

namespace vx::geometry {
namespace {

using test::ExpectSamePolylines;

void AddPiece(PolylineList& out, std::initializer_list<TUnPoint3D> points) {
  TPointList l;
  for (const TUnPoint3D& p : points) l.AddPoint(p);
  out.push_back(std::move(l));
}

// Survey lines cut into pieces of 1 to 5 edges whose cut ends are moved by
// up to just over the tolerance, some repeated so that three or four ends
// meet; nodes where dozens of pieces end (the index keeps no lists there);
// pieces whose ends sit on the sides of the index's cells, and at
// coordinates around 2^35, where only equal values meet; lone points and
// empty lists. Shuffled.
PolylineList MixedLineWork(std::mt19937_64& rng, int pieces) {
  const double nudges[] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.9e-6, 1e-6, -1e-6, 1.1e-6, 3e-6};
  const double sides[] = {0.0, 1e-6, -1e-6, 0.99e-6, -1.01e-6, 4e-6};
  PolylineList out;
  double ox = 600'000;
  while (static_cast<int>(out.size()) < pieces) {
    const int kind = static_cast<int>(rng() % 20);
    if (kind == 0) {
      // A crowded node, with spokes nudged about it.
      const double cx = ox, cy = 1'500'000 + static_cast<double>(rng() % 100);
      const int spokes = 20 + static_cast<int>(rng() % 30);
      for (int i = 0; i < spokes; ++i) {
        const double a = 0.2 * i, nudge = (i % 3 - 1) * 0.9e-6;
        AddPiece(out, {{cx + nudge, cy - nudge, 1.0 * i, 0, 0}, {cx + 5 * std::cos(a), cy + 5 * std::sin(a), 0, 0, 0}});
      }
    } else if (kind <= 2) {
      // Short pieces across cell sides, near the origin of the line work or
      // where coordinates are keyed exactly.
      const double origin = kind == 1 ? ox : (rng() % 2 ? 34359738368.0 : -34359738368.0 - 8e-6 * 40);
      for (int i = 0; i < 12; ++i) {
        const double x0 = origin + 8e-6 * static_cast<double>(rng() % 5) + sides[rng() % 6];
        const double y0 = origin + 8e-6 * static_cast<double>(rng() % 5) + sides[rng() % 6];
        const double x1 = origin + 8e-6 * static_cast<double>(rng() % 5) + sides[rng() % 6];
        const double y1 = origin + 8e-6 * static_cast<double>(rng() % 5) + sides[rng() % 6];
        AddPiece(out, {{x0, y0, static_cast<double>(i), 0, 0}, {x1, y1, static_cast<double>(i % 3), 0, 0}});
      }
    } else if (kind == 3) {
      out.emplace_back();
      if (rng() % 2) out.back().AddPoint({ox, 1'400'000, 0, 0, 0});
    } else {
      const int vertices = 3 + static_cast<int>(rng() % 30);
      std::vector<TUnPoint3D> line;
      const double oy = 1'500'000 + static_cast<double>(rng() % 1000) * 0.5;
      for (int k = 0; k < vertices; ++k) {
        line.push_back({ox + k * 1.5, oy + std::sin(k * 0.4) * 3, 100.0 + static_cast<double>(rng() % 50) * 0.01, 0, 0});
      }
      if (rng() % 8 == 0) line.push_back(line.front());
      for (std::size_t a = 0; a + 1 < line.size();) {
        const std::size_t b = std::min(line.size() - 1, a + 1 + rng() % 5);
        TPointList piece;
        for (std::size_t k = a; k <= b; ++k) piece.AddPoint(line[k]);
        TUnPoint3D first = piece[0];
        first.x += nudges[rng() % 10];
        first.y -= nudges[rng() % 10];
        piece.Set(0, first);
        if (rng() % 2) piece.ReverseOrder();
        if (rng() % 16 == 0) out.push_back(piece);
        out.push_back(std::move(piece));
        a = b;
      }
    }
    ox += 15 + static_cast<double>(rng() % 30);  // lines may overlap in x
  }
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

// From some tens of thousands of polylines the work is shared between
// threads, with more of them and larger tables for the larger run.
TEST(JoinPolylinesShared, LargeRunsJoinAsTheDequeFormDoes) {
  for (const auto& [seed, pieces] : {std::pair{3u, 560'000}, std::pair{11u, 90'000}}) {
    std::mt19937_64 rng(seed);
    PolylineList lists = MixedLineWork(rng, pieces);
    PolylineList copy = lists;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PolylineList expected = oracles::JoinPolylinesDeque(std::move(copy));
    ASSERT_LT(expected.size() * 4, lists.size() * 3) << "the case should join";
    ExpectSamePolylines(expected, JoinPolylines(std::move(lists)));
    if (HasFatalFailure()) return;
  }
}

// One ring of a great many pieces in shuffled order: every piece joins, over
// many passes, into a single closed polyline.
TEST(JoinPolylinesShared, AShuffledRingOfManyPiecesClosesAsOne) {
  const std::size_t n = 120'000;
  PolylineList lists(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    const double b = 2 * M_PI * static_cast<double>(i + 1) / static_cast<double>(n);
    TUnPoint3D p{300 * std::cos(a), 300 * std::sin(a), 1.0 * static_cast<double>(i % 9), 0, 0};
    TUnPoint3D q{300 * std::cos(b), 300 * std::sin(b), 1.0 * static_cast<double>((i + 1) % 9), 0, 0};
    if (i + 1 == n) q = TUnPoint3D{300, 0, 0, 0, 0};  // where the first piece starts
    if (i % 3 == 0) std::swap(p, q);
    lists[i].AddPoint(p);
    lists[i].AddPoint(q);
  }
  std::mt19937_64 rng(9);
  std::shuffle(lists.begin(), lists.end(), rng);
  PolylineList copy = lists;
  const PolylineList result = JoinPolylines(std::move(lists));
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].Count(), static_cast<std::int32_t>(n + 1));
  ExpectSamePolylines(oracles::JoinPolylinesDeque(std::move(copy)), result);
}

// Long polylines are written by several threads at once from the pieces of
// their tree: lines of tens of thousands of points out of pieces of one to
// six edges, read either way, with lone points on their vertices (which
// join without adding a point) and a few pieces repeated, beside short
// lines.
TEST(JoinPolylinesShared, LongLinesOfMixedPiecesJoinAsTheDequeFormDoes) {
  std::mt19937_64 rng(17);
  PolylineList lists;
  for (int line = 0; line < 4; ++line) {
    const int vertices = 40'000 + 9'000 * line;
    std::vector<TUnPoint3D> points;
    for (int k = 0; k < vertices; ++k) {
      const double t = 0.01 * k;
      points.push_back({5000.0 * line + 40 * t, 800 * std::sin(0.7 * t + line), 1.0 * (k % 13), 0.5 * k, k});
    }
    for (std::size_t a = 0; a + 1 < points.size();) {
      const std::size_t b = std::min(points.size() - 1, a + 1 + rng() % 6);
      TPointList piece;
      for (std::size_t k = a; k <= b; ++k) piece.AddPoint(points[k]);
      if (rng() % 2) piece.ReverseOrder();
      if (a < 300 && rng() % 10 == 0) lists.push_back(piece);  // a branch near the start
      lists.push_back(std::move(piece));
      if (rng() % 25 == 0) AddPiece(lists, {points[b]});
      a = b;
    }
  }
  lists.insert(lists.end(), 3, TPointList());
  PolylineList shortLines = MixedLineWork(rng, 5'000);
  for (TPointList& l : shortLines) lists.push_back(std::move(l));
  std::shuffle(lists.begin(), lists.end(), rng);
  PolylineList copy = lists;
  const PolylineList expected = oracles::JoinPolylinesDeque(std::move(copy));
  const auto longest = std::max_element(expected.begin(), expected.end(), [](const TPointList& a, const TPointList& b) {
    return a.Count() < b.Count();
  });
  ASSERT_GE(longest->Count(), 40'000) << "the case should build long lines";
  ExpectSamePolylines(expected, JoinPolylines(std::move(lists)));
}

// A joined polyline is written in place into its list, sized as Clear then
// SetCapacity would leave it.
TEST(PointListSizeForWriting, GivesZeroPointsInStorageOfTheCapacity) {
  TPointList list;
  for (int i = 0; i < 5; ++i) list.AddPoint({1.0 * i, 2.0, 3.0, 4.0, i});
  list.Xmin = -7;
  const std::span<TUnPoint3D> points = list.SizeForWriting(3, 9);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points.data(), list.Points().data());
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Capacity(), 9);
  EXPECT_EQ(list.Xmin, -7);  // like Clear, it keeps the extent fields
  for (const TUnPoint3D& p : list.ItemsArray()) EXPECT_TRUE(IdenticalPoints(p, TUnPoint3D{}));
  points[2] = {5, 6, 7, 8, 9};
  EXPECT_EQ(list[2].Tag, 9);
  for (const auto& [count, capacity] : {std::pair{4, 3}, std::pair{-1, 2}}) {
    EXPECT_THROW(list.SizeForWriting(count, capacity), EngineError) << count << " in " << capacity;
  }
  EXPECT_EQ(list.Count(), 3);  // a refused size leaves the list as it was
  EXPECT_EQ(list[2].Tag, 9);
}

// The lists are put in an order along the plan from the extent of their
// ends; an extent wider than doubles reach, or all but nil, must only
// change that order, never the joins.
TEST(JoinPolylinesShared, ExtremeExtentsJoinAsTheDequeFormDoes) {
  const double huge = 1.5e308, tiny = 5e-324;
  const std::vector<std::vector<TUnPoint3D>> cases = {
      {{-huge, 0, 0, 0, 0}, {-huge, 1, 0, 0, 0}, {huge, 5, 0, 0, 0}, {-huge, 1, 0, 0, 0}, {3, 3, 0, 0, 0}, {huge, 5, 0, 0, 0}},
      {{0, 0, 0, 0, 0}, {tiny, tiny, 0, 0, 0}, {tiny, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, tiny, 1, 0, 0}, {tiny, tiny, 2, 0, 0}},
  };
  for (const auto& ends : cases) {
    PolylineList lists;
    for (std::size_t k = 0; k + 1 < ends.size(); k += 2) AddPiece(lists, {ends[k], ends[k + 1]});
    for (std::size_t k = 1; k + 1 < ends.size(); k += 2) AddPiece(lists, {ends[k + 1], ends[k]});
    // Enough lists, empty ones, that the working arrays take the plan's order.
    lists.resize(lists.size() + 40'000);
    PolylineList copy = lists;
    const PolylineList result = JoinPolylines(std::move(lists));
    ASSERT_LT(result.size(), ends.size() - 1) << "the case should join";  // empty lists are dropped
    ExpectSamePolylines(oracles::JoinPolylinesDeque(std::move(copy)), result);
  }
}

// The working arrays come back from blocks the previous runs let go, with
// their records still in them: runs one after the other, and on several
// threads at once, must each join as the deque form does.
TEST(JoinPolylinesScratch, RunsAfterOtherRunsJoinAsTheDequeFormDoes) {
  const auto runs = [](unsigned seed, std::string& failure) {
    std::mt19937_64 rng(seed);
    for (const int pieces : {30'000, 9'000, 30'000, 2'000, 60'000, 500}) {
      PolylineList lists = MixedLineWork(rng, pieces);
      PolylineList copy = lists;
      const PolylineList expected = oracles::JoinPolylinesDeque(std::move(copy));
      const PolylineList result = JoinPolylines(std::move(lists));
      bool same = result.size() == expected.size();
      for (std::size_t i = 0; same && i < result.size(); ++i) {
        same = result[i].Count() == expected[i].Count();
        for (std::int32_t k = 0; same && k < result[i].Count(); ++k) {
          const TUnPoint3D a = result[i][k], b = expected[i][k];
          same = a.x == b.x && a.y == b.y && a.z == b.z;
        }
      }
      if (!same) {
        failure = "seed " + std::to_string(seed) + ", " + std::to_string(pieces) + " pieces";
        return;
      }
    }
  };
  std::string alone;
  runs(5, alone);
  EXPECT_EQ(alone, "");
  std::vector<std::string> failures(4);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < failures.size(); ++t) threads.emplace_back(runs, 20 + t, std::ref(failures[t]));
  for (std::thread& t : threads) t.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
}

TEST(JoinPolylinesScratch, BlocksComeBackAndStayBounded) {
  using detail::ScratchBlocks;
  std::thread([] {
    EXPECT_EQ(ScratchBlocks::HeldBytes(), 0u);
    EXPECT_EQ(ScratchBlocks::ClassSize(100), 0u);  // from the heap as it is
    EXPECT_EQ(ScratchBlocks::ClassSize((std::size_t{32} << 20) + 1), 0u);  // mapped for each run
    EXPECT_EQ(ScratchBlocks::ClassSize(5000), 8192u);
    EXPECT_EQ(ScratchBlocks::ClassSize((std::size_t{8} << 20) + 1), std::size_t{16} << 20);
    // A block let go is the next one taken of its size, below and above the
    // large-page size.
    for (const std::size_t size : {std::size_t{8192}, std::size_t{16} << 20}) {
      const std::size_t held = ScratchBlocks::HeldBytes();
      void* a = ScratchBlocks::Take(size);
      static_cast<volatile char*>(a)[size - 1] = 1;
      ScratchBlocks::Give(a, size);
      EXPECT_EQ(ScratchBlocks::HeldBytes(), held + size);
      EXPECT_EQ(ScratchBlocks::Take(size), a);
      EXPECT_EQ(ScratchBlocks::HeldBytes(), held);
      ScratchBlocks::Give(a, size);
    }
    // Many large blocks let go at once: no more than the bound stays held.
    std::vector<std::pair<void*, std::size_t>> blocks;
    for (int i = 0; i < 5; ++i) {
      for (const std::size_t size : {std::size_t{4} << 20, std::size_t{16} << 20, std::size_t{32} << 20}) {
        blocks.emplace_back(ScratchBlocks::Take(size), size);
      }
    }
    for (const auto& [b, size] : blocks) ScratchBlocks::Give(b, size);
    EXPECT_LE(ScratchBlocks::HeldBytes(), ScratchBlocks::kKept);
    EXPECT_GT(ScratchBlocks::HeldBytes(), 0u);
  }).join();
  // Joining itself keeps no more than the bound either.
  std::mt19937_64 rng(7);
  for (const int pieces : {50'000, 200'000}) JoinPolylines(MixedLineWork(rng, pieces));
  EXPECT_LE(detail::ScratchBlocks::HeldBytes(), detail::ScratchBlocks::kKept);
}

}  // namespace
}  // namespace vx::geometry
