// The line-work stages of step 116: the fast forms give what the plain
// scans give, bit for bit, on random and on near-degenerate line work
// (starts within the sort's tolerance of each other, many lines through
// one point, collinear overlaps, ends lying on other segments), and the
// stages keep their rules on small cases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "geometry/fonctions_cao.h"
#include "oracles/line_work_literal.h"
#include "tin/crossing_splitter.h"
#include "tin/line_work.h"

using namespace vx;
using namespace vx::geometry;
using namespace vx::tin;

namespace {

TUnPoint3D P(double x, double y, double z = 0) { return TUnPoint3D{x, y, z, 0, 0}; }

TUnSegment Seg(TUnPoint3D a, TUnPoint3D b, bool contour = false) {
  TUnSegment s;
  s.p1 = a;
  s.p2 = b;
  s.IsContourSeg = contour;
  InitSegment(s);
  return s;
}

bool SamePoint(const TUnPoint3D& a, const TUnPoint3D& b) { return IdenticalPoints(a, b); }

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

bool SameRecord(const TUnSegment& a, const TUnSegment& b) {
  return SamePoint(a.p1, b.p1) && SamePoint(a.p2, b.p2) && SamePoint(a.pOrg, b.pOrg) && SamePoint(a.pFin, b.pFin) &&
         SameBits(a.Pente, b.Pente) && SameBits(a.Ymin, b.Ymin) && SameBits(a.Ymax, b.Ymax) &&
         a.Deleted == b.Deleted && a.Used == b.Used && a.IsContourSeg == b.IsContourSeg;
}

void ExpectSameSegments(const TSegmentList& a, const TSegmentList& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (std::int32_t i = 0; i < a.Count(); ++i) {
    ASSERT_TRUE(SameRecord(a[i], b[i])) << "segment " << i << ": (" << a[i].pOrg.x << "," << a[i].pOrg.y << ")-(" << a[i].pFin.x
                                        << "," << a[i].pFin.y << ") used " << a[i].Used << " against (" << b[i].pOrg.x << ","
                                        << b[i].pOrg.y << ")-(" << b[i].pFin.x << "," << b[i].pFin.y << ") used " << b[i].Used;
  }
}

// The whole storage, capacity and spare room included.
void ExpectSamePoints(const TPointList& a, const TPointList& b) {
  ASSERT_EQ(a.Count(), b.Count());
  ASSERT_EQ(a.Capacity(), b.Capacity());
  for (std::int32_t i = 0; i < a.Capacity(); ++i) ASSERT_TRUE(SamePoint(a.ItemsArray()[i], b.ItemsArray()[i])) << "point " << i;
}

// Random polylines in a square; `grid` > 0 snaps the vertices to a grid so
// that collinear pieces and shared vertices are common.
TSegmentList RandomLines(std::mt19937& rng, int lines, int vertices, double size, double step, double grid) {
  std::uniform_real_distribution<double> pos(0, size), d(-step, step), z(0, 50);
  TSegmentList segs;
  for (int l = 0; l < lines; ++l) {
    TPointList v;
    TUnPoint3D p = P(pos(rng), pos(rng), z(rng));
    for (int k = 0; k < vertices; ++k) {
      if (grid > 0) p = P(std::round(p.x / grid) * grid, std::round(p.y / grid) * grid, p.z);
      v.AddPoint(p);
      p = P(p.x + d(rng), p.y + d(rng), z(rng));
    }
    AddLineSegments(v, false, segs);
  }
  return segs;
}

// Lines through points near a few centres, each crossing the others there:
// the crossing points of different pairs differ in their last bits, and
// the pieces that start at them fall within the sort's tolerance.
TSegmentList StarLines(std::mt19937& rng, int centres, int lines, double jitter) {
  std::uniform_real_distribution<double> pos(10, 90), angle(0, 3.141592653589793), length(3, 25), j(-jitter, jitter),
      z(0, 50);
  TSegmentList segs;
  for (int c = 0; c < centres; ++c) {
    const double cx = pos(rng), cy = pos(rng);
    for (int l = 0; l < lines; ++l) {
      const double a = angle(rng), r0 = length(rng), r1 = length(rng);
      const double x = cx + j(rng), y = cy + j(rng);
      segs.Add(Seg(P(x - r0 * std::cos(a), y - r0 * std::sin(a), z(rng)), P(x + r1 * std::cos(a), y + r1 * std::sin(a), z(rng))));
    }
  }
  return segs;
}

// Segments whose starts lie on a few x values, moved by steps near the
// sort's tolerance (so that they chain across it), some vertical and some
// of no length, crossing one another.
TSegmentList TiedStarts(std::mt19937& rng, int count) {
  const double steps[] = {0, 2e-7, -4e-7, 9e-7, 1e-6, -1.1e-6, 1.9e-6, 3e-6};
  std::uniform_int_distribution<int> base(0, 5), step(0, 7), kind(0, 9);
  std::uniform_real_distribution<double> y(0, 20), dx(0.5, 12), dy(-10, 10), z(0, 50);
  TSegmentList segs;
  for (int k = 0; k < count; ++k) {
    const double x0 = 10 + 2.5 * base(rng) + steps[step(rng)] + (step(rng) == 0 ? steps[step(rng)] : 0);
    const TUnPoint3D a = P(x0, y(rng), z(rng));
    switch (kind(rng)) {
      case 0:  // vertical
        segs.Add(Seg(a, P(x0, a.y + dy(rng), z(rng))));
        break;
      case 1:  // no length
        segs.Add(Seg(a, a));
        break;
      case 2:  // from the same start as another one
        segs.Add(Seg(segs.Count() > 0 ? segs[segs.Count() - 1].pOrg : a, P(x0 + dx(rng), a.y + dy(rng), z(rng))));
        break;
      default:
        segs.Add(Seg(a, P(x0 + dx(rng), a.y + dy(rng), z(rng))));
    }
  }
  return segs;
}

// Segments on a few lines (horizontal, vertical, slope 1 and 1/3), sharing
// stretches and ends, crossed by others; their ends lie on a grid, so that
// ends often lie on other segments.
TSegmentList CollinearLines(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> line(0, 4), t(0, 24), c(0, 24);
  TSegmentList segs;
  for (int k = 0; k < count; ++k) {
    const int a = t(rng), b = t(rng);
    switch (line(rng)) {
      case 0:
        segs.Add(Seg(P(a, 6), P(b, 6)));
        break;
      case 1:
        segs.Add(Seg(P(7, a), P(7, b)));
        break;
      case 2:
        segs.Add(Seg(P(a, a), P(b, b)));
        break;
      case 3:
        segs.Add(Seg(P(3 * a, a), P(3 * b, b)));
        break;
      default:
        segs.Add(Seg(P(c(rng), c(rng)), P(c(rng), c(rng))));
    }
  }
  return segs;
}

TUnePolyligne RandomOutline(std::mt19937& rng, int n, double cx, double cy, double r) {
  std::uniform_real_distribution<double> rad(0.5 * r, r);
  TUnePolyligne o;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * 3.141592653589793 * k / n;
    const double rr = rad(rng);
    o.Points.AddPoint(P(cx + rr * std::cos(a), cy + rr * std::sin(a), 1));
  }
  o.Points.AddPoint(o.Points.FistPoint());
  return o;
}

TSegmentList SortedOutline(const TUnePolyligne& outline) {
  TSegmentList contour;
  AddLineSegments(outline.Points, true, contour);
  contour.SortByXY();
  return contour;
}

// No two segments of the result cross or touch inside.
int CountCrossings(const TSegmentList& segs) {
  int n = 0;
  for (std::int32_t i = 0; i < segs.Count(); ++i) {
    for (std::int32_t j = i + 1; j < segs.Count(); ++j) {
      TUnPoint3D x;
      const TUnSegment& a = CompareSegments(segs[i], segs[j]) <= 0 ? segs[i] : segs[j];
      const TUnSegment& b = &a == &segs[i] ? segs[j] : segs[i];
      if (SegIntersect(a, b, x)) ++n;
    }
  }
  return n;
}

double TotalLength(const TSegmentList& segs) {
  double l = 0;
  for (const TUnSegment& s : segs.Items()) l += Distance2D(s.pOrg, s.pFin);
  return l;
}

// The kinds of line work the equality tests run on.
struct LineWork {
  const char* name;
  std::function<TSegmentList(std::mt19937&)> make;
};

const LineWork kLineWork[] = {
    {"random", [](std::mt19937& rng) { return RandomLines(rng, 30, 6, 100, 30, 0); }},
    {"on a grid", [](std::mt19937& rng) { return RandomLines(rng, 30, 6, 100, 30, 5.0); }},
    {"through common points", [](std::mt19937& rng) { return StarLines(rng, 4, 9, 1e-9); }},
    {"nearly through common points", [](std::mt19937& rng) { return StarLines(rng, 3, 8, 2e-6); }},
    {"crowding one point", [](std::mt19937& rng) { return StarLines(rng, 1, 80, 1e-9); }},
    {"starts within the tolerance", [](std::mt19937& rng) { return TiedStarts(rng, 80); }},
    {"collinear", [](std::mt19937& rng) { return CollinearLines(rng, 90); }},
    {"mixed", [](std::mt19937& rng) {
       TSegmentList segs = StarLines(rng, 2, 6, 1e-9);
       for (const TSegmentList& more : {TiedStarts(rng, 40), RandomLines(rng, 10, 5, 100, 30, 1.0)}) {
         for (const TUnSegment& s : more.Items()) segs.Add(s);
       }
       return segs;
     }},
};

}  // namespace

TEST(TriangulationLineWork, DecoupeSegmentsMatchesThePlainPasses) {
  int crossings = 0;
  for (const LineWork& work : kLineWork) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      std::mt19937 rng(seed);
      TSegmentList lines = work.make(rng);
      lines.SortByXY();
      if (seed % 3 != 0) SuppDoublonsRuptures(lines);
      const TSegmentList contour = SortedOutline(RandomOutline(rng, 12, 50, 50, 45));
      const TSegmentList* withOutline = seed % 2 == 0 ? &contour : nullptr;

      TSegmentList a = lines, b = lines;
      TPointList pa, pb;
      const TSegmentList fast = DecoupeSegments(a, withOutline, pa);
      const TSegmentList plain = literal::DecoupeSegments(b, withOutline, pb);
      SCOPED_TRACE(std::string(work.name) + ", seed " + std::to_string(seed));
      ExpectSameSegments(fast, plain);
      ExpectSamePoints(pa, pb);
      ExpectSameSegments(a, b);  // the list handed in, as both leave it
      EXPECT_TRUE(fast.IsValid());
      crossings += pa.Count();
    }
  }
  EXPECT_GT(crossings, 2000);
}

// Segments already consumed or done before the passes keep out of them.
TEST(TriangulationLineWork, DecoupeSegmentsLeavesOutWhatIsMarked) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed);
    TSegmentList lines = RandomLines(rng, 25, 6, 100, 30, seed % 2 ? 0.0 : 5.0);
    std::uniform_int_distribution<int> mark(0, 9);
    for (TUnSegment& s : lines.Items()) {
      const int m = mark(rng);
      s.Deleted = m == 0;
      s.Used = m == 1;
    }
    TSegmentList a = lines, b = lines;
    TPointList pa, pb;
    const TSegmentList fast = DecoupeSegments(a, nullptr, pa);
    const TSegmentList plain = literal::DecoupeSegments(b, nullptr, pb);
    SCOPED_TRACE(seed);
    ExpectSameSegments(fast, plain);
    ExpectSamePoints(pa, pb);
    EXPECT_GT(pa.Count(), 0);
  }
}

TEST(TriangulationLineWork, DecoupeSegmentsOnRandomLineWorkLeavesNoCrossing) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    TSegmentList lines = RandomLines(rng, 15 + static_cast<int>(seed), 6, 100, 30, seed % 2 ? 0.0 : 5.0);
    lines.SortByXY();
    SuppDoublonsRuptures(lines);
    const double before = TotalLength(lines);
    TPointList pts;
    const TSegmentList out = DecoupeSegments(lines, nullptr, pts);
    SCOPED_TRACE(seed);
    EXPECT_EQ(CountCrossings(out), 0);
    EXPECT_NEAR(TotalLength(out), before, 1e-9 * before);
    EXPECT_GT(pts.Count(), 0);
  }
}

// Exact copies (turned either way) and pieces of the segments lie along
// them; the scans must drop the same ones, in sorted lists and in lists
// in any order.
TEST(TriangulationLineWork, OverlapsMatchThePlainScan) {
  int dropped = 0;
  for (const LineWork& work : kLineWork) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
      std::mt19937 rng(seed);
      TSegmentList lines = work.make(rng);
      std::uniform_int_distribution<int> pick(0, lines.Count() - 1), how(0, 2);
      for (int k = 0; k < lines.Count() / 4; ++k) {
        const TUnSegment s = lines[pick(rng)];
        switch (how(rng)) {
          case 0:
            lines.Add(Seg(s.p2, s.p1));
            break;
          case 1:
            lines.Add(Seg(s.p1, s.p2));
            break;
          default:
            lines.Add(Seg(s.pOrg, MidPoint(s.pOrg, s.pFin)));
        }
      }
      for (const bool sorted : {true, false}) {
        TSegmentList list = lines;
        if (sorted) {
          list.SortByXY();
        } else {
          std::shuffle(list.Items().begin(), list.Items().end(), rng);
        }
        TSegmentList fast = list, plain = list;
        SuppDoublonsRuptures(fast);
        literal::SuppDoublonsRuptures(plain);
        SCOPED_TRACE(std::string(work.name) + ", seed " + std::to_string(seed) + (sorted ? ", sorted" : ", in any order"));
        ExpectSameSegments(fast, plain);
        dropped += list.Count() - fast.Count();
      }
    }
  }
  EXPECT_GT(dropped, 500);
}

TEST(TriangulationLineWork, BreakLinesAlongTheOutlineMatchThePlainScan) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> c(0, 40);
    std::uniform_real_distribution<double> off(-1e-9, 1e-9);
    // Integer vertices on lines of slope 0, 1/2, 1 and vertical, so that
    // pieces along an outline edge have exactly its slope; some start a
    // hair off the edge.
    TSegmentList contour;
    TPointList ov;
    for (const auto& v : {P(0, 0), P(40, 0), P(40, 20), P(20, 30), P(0, 40)}) ov.AddPoint(v);
    ov.AddPoint(ov.FistPoint());
    AddLineSegments(ov, true, contour);
    contour.SortByXY();
    TSegmentList lines;
    for (int k = 0; k < 60; ++k) {
      const int e = c(rng) % 5;
      const TUnPoint3D a = ov[e], b = ov[e + 1];
      const double t0 = c(rng) / 40.0, t1 = c(rng) / 40.0;
      if (k % 3 == 0) {
        lines.Add(Seg(P(c(rng), c(rng)), P(c(rng), c(rng))));
      } else {
        const double d = k % 5 == 0 ? off(rng) : 0.0;
        lines.Add(Seg(P(a.x + t0 * (b.x - a.x) + d, a.y + t0 * (b.y - a.y) - d), P(a.x + t1 * (b.x - a.x), a.y + t1 * (b.y - a.y))));
      }
    }
    for (const bool sorted : {true, false}) {
      if (sorted) {
        lines.SortByXY();
      } else {
        std::shuffle(lines.Items().begin(), lines.Items().end(), rng);
      }
      TSegmentList fast = lines, plain = lines;
      SuppRupturesSurContour(fast, contour);
      literal::SuppRupturesSurContour(plain, contour);
      SCOPED_TRACE(std::to_string(seed) + (sorted ? ", sorted" : ", in any order"));
      ExpectSameSegments(fast, plain);
      if (sorted) {
        EXPECT_LT(fast.Count(), lines.Count());
      }
    }
  }
}

// Passes that begin at a start index growing by one per pass leave a piece
// that sorts in front of that index unexamined: here the first segment's
// piece from its start to its first crossing, when its slope rounds below
// the segment's own, and a crossing inside that piece is lost.
TEST(TriangulationLineWork, EveryCrossingIsSplitEvenInFrontOfTheList) {
  int missedByStartIndex = 0;
  for (int k = 1; k <= 60; ++k) {
    TSegmentList segs;
    segs.Add(Seg(P(0, 0), P(10, k / 10.0)));
    segs.Add(Seg(P(1, 9), P(9, -9)));    // sorts second, crosses first at x > 2
    segs.Add(Seg(P(2, 9), P(2, -9)));    // crosses the first segment at x = 2
    TSegmentList a = segs, b = segs;
    TPointList pa, pb;
    const TSegmentList mended = DecoupeSegments(a, nullptr, pa);
    const TSegmentList skipping = literal::DecoupeSegments(b, nullptr, pb, true);
    ASSERT_EQ(CountCrossings(mended), 0) << k;
    EXPECT_EQ(pa.Count(), 3) << k;
    if (CountCrossings(skipping) > 0) ++missedByStartIndex;
  }
  EXPECT_GT(missedByStartIndex, 0) << "no case showed the start index losing a crossing";
}

TEST(TriangulationLineWork, CrossingPointTakesTheAltitudeOfTheSegmentSortedFirst) {
  struct Case {
    TUnSegment a, b;
    double z;
  };
  const Case cases[] = {
      // a starts at (0,0), b at (0,10): a sorts first.
      {Seg(P(0, 0, 0), P(10, 10, 10)), Seg(P(0, 10, 100), P(10, 0, 200)), 5},
      {Seg(P(0, 0, 100), P(10, 10, 200)), Seg(P(0, 10, 0), P(10, 0, 10)), 150},
      // given in the other order: the sort decides, not the input.
      {Seg(P(0, 10, 100), P(10, 0, 200)), Seg(P(0, 0, 0), P(10, 10, 10)), 5},
  };
  for (const Case& c : cases) {
    TSegmentList segs;
    segs.Add(c.a);
    segs.Add(c.b);
    TPointList pts;
    const TSegmentList out = DecoupeSegments(segs, nullptr, pts);
    ASSERT_EQ(pts.Count(), 1);
    EXPECT_DOUBLE_EQ(pts[0].x, 5);
    EXPECT_DOUBLE_EQ(pts[0].y, 5);
    EXPECT_DOUBLE_EQ(pts[0].z, c.z);
    EXPECT_EQ(out.Count(), 4);
    for (const TUnSegment& s : out.Items()) EXPECT_TRUE(SameXY(s.p2, pts[0], 0)) << "pieces end at the crossing";
  }
}

TEST(TriangulationLineWork, PiecesCarryTheirSegmentsOutlineMark) {
  TSegmentList segs;
  segs.Add(Seg(P(0, 0), P(10, 0)));
  TSegmentList contour;
  contour.Add(Seg(P(5, -5), P(5, 5), true));
  TPointList pts;
  const TSegmentList out = DecoupeSegments(segs, &contour, pts);
  ASSERT_EQ(out.Count(), 4);
  int marked = 0;
  for (const TUnSegment& s : out.Items()) {
    if (s.IsContourSeg) {
      ++marked;
      EXPECT_EQ(s.pOrg.x, 5);
    } else {
      EXPECT_EQ(s.pOrg.y, 0);
    }
  }
  EXPECT_EQ(marked, 2);
}

TEST(TriangulationLineWork, CollinearBreakLinesKeepTheOneSortedFirst) {
  TSegmentList segs;
  segs.Add(Seg(P(5, 0), P(15, 0)));   // starts on the other one: dropped whole
  segs.Add(Seg(P(0, 0), P(10, 0)));
  segs.Add(Seg(P(10, 0), P(20, 0)));  // starts at its end: kept
  segs.Add(Seg(P(2, 0), P(4, 1)));    // other slope: kept
  segs.SortByXY();
  SuppDoublonsRuptures(segs);
  ASSERT_EQ(segs.Count(), 3);
  EXPECT_EQ(segs[0].pOrg.x, 0);
  EXPECT_EQ(segs[1].pOrg.x, 2);
  EXPECT_EQ(segs[2].pOrg.x, 10);
}

TEST(TriangulationLineWork, OutlineFilterMatchesThePlainScan) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    const TUnePolyligne outline = RandomOutline(rng, 5 + static_cast<int>(seed) * 3, 50, 50, 40);
    TSegmentList segs = RandomLines(rng, 40, 5, 100, 20, seed % 2 ? 0.0 : 4.0);
    AddLineSegments(outline.Points, true, segs);
    segs.SortByXY();
    TSegmentList fast = segs, plain = segs;
    FiltreSegmentsContour(fast, outline);
    literal::FiltreSegmentsContour(plain, outline);
    SCOPED_TRACE(seed);
    ExpectSameSegments(fast, plain);
    EXPECT_LT(fast.Count(), segs.Count());
    EXPECT_GT(fast.Count(), 0);
  }
}

TEST(TriangulationLineWork, PointsOnSegmentsMatchThePlainScan) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    TSegmentList segs = RandomLines(rng, 30, 5, 100, 20, 1.0);
    segs.SortByXY();
    std::uniform_int_distribution<int> c(0, 100);
    TPointList pts;
    for (int k = 0; k < 400; ++k) {
      if (k % 2 == 0) {
        // On a segment: its midpoint lies exactly on it in plan.
        const TUnSegment& s = segs[c(rng) % segs.Count()];
        pts.AddPoint(P((s.p1.x + s.p2.x) / 2, (s.p1.y + s.p2.y) / 2, k));
      } else {
        pts.AddPoint(P(c(rng), c(rng), k));
      }
    }
    TPointList sorted = pts;
    sorted.SortByXY();
    SCOPED_TRACE(seed);
    // Any order: a scan from the first segment for every point.
    TPointList fast = pts, plain = pts;
    SuppPointsSurSegments(fast, segs);
    literal::SuppPointsSurSegments(plain, segs);
    ExpectSamePoints(fast, plain);
    EXPECT_LT(fast.Count(), pts.Count());
    // Points sorted by x: the same as the forward-only start index.
    TPointList fastSorted = sorted, forward = sorted;
    SuppPointsSurSegments(fastSorted, segs);
    literal::SuppPointsSurSegments(forward, segs, true);
    ExpectSamePoints(fastSorted, forward);
  }
}

// Points appended after the sorted survey points (break-line vertices) are
// checked against every segment, not only those after the last point's.
TEST(TriangulationLineWork, VertexAppendedAfterSortedPointsIsDroppedFromASegment) {
  TSegmentList segs;
  segs.Add(Seg(P(0, 0), P(10, 0)));
  segs.Add(Seg(P(50, 5), P(60, 5)));
  segs.Add(Seg(P(70, 5), P(80, 5)));
  TPointList pts;
  for (const auto& p : {P(-5, -5), P(55, 10), P(90, -5), P(5, 0)}) pts.AddPoint(p);
  TPointList forward = pts;
  literal::SuppPointsSurSegments(forward, segs, true);
  SuppPointsSurSegments(pts, segs);
  EXPECT_EQ(forward.Count(), 4) << "the forward-only scan misses it";
  ASSERT_EQ(pts.Count(), 3);
  for (const TUnPoint3D& p : pts.Points()) EXPECT_FALSE(p.x == 5 && p.y == 0);
}

TEST(TriangulationLineWork, PointInsideSegmentRules) {
  const TUnSegment s = Seg(P(0, 0), P(10, 5));
  const TUnSegment v = Seg(P(3, 0), P(3, 10));
  struct Case {
    const TUnSegment* seg;
    TUnPoint3D p;
    bool inside;
  } cases[] = {
      {&s, P(4, 2), true},          {&s, P(0, 0), false},   {&s, P(10, 5), false},
      {&s, P(0.0000005, 0), false},  // within 1e-6 of an end
      {&s, P(4, 2.001), false},     {&s, P(12, 6), false},  // beyond the end, on the line
      {&v, P(3, 5), true},          {&v, P(3, 10.5), false},
  };
  for (const Case& c : cases) EXPECT_EQ(PointInsideSegment(c.p, *c.seg), c.inside) << c.p.x << "," << c.p.y;
}

TEST(TriangulationLineWork, OutlineCrossingCheck) {
  struct Case {
    std::vector<TUnPoint3D> v;
    bool crosses;
  } cases[] = {
      {{P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)}, false},
      {{P(0, 0), P(10, 10), P(10, 0), P(0, 10), P(0, 0)}, true},   // bow tie
      {{P(0, 0), P(10, 0), P(5, 0), P(5, 5), P(0, 0)}, true},      // goes back along itself
      {{P(0, 0), P(10, 0), P(10, 10), P(5, 0), P(0, 10), P(0, 0)}, true},  // touches an edge inside
  };
  for (const Case& c : cases) {
    TPointList v;
    for (const auto& p : c.v) v.AddPoint(p);
    TSegmentList segs;
    AddLineSegments(v, true, segs);
    segs.SortByXY();
    EXPECT_EQ(ContourSeCroise(segs), c.crosses);
  }
}

TEST(TriangulationLineWork, PointSearchAndAlignment) {
  TPointList pts;
  for (int i = 0; i < 50; ++i) pts.AddPoint(P(i % 7, i / 7, i));
  pts.SortByXY();
  for (std::int32_t i = 0; i < pts.Count(); ++i) {
    EXPECT_EQ(ChercheIndexPoint(pts, pts[i]), i);
    EXPECT_EQ(ChercheIndexPoint(pts, P(pts[i].x + 4e-7, pts[i].y - 4e-7)), i);
  }
  EXPECT_EQ(ChercheIndexPoint(pts, P(3.5, 2)), -1);

  struct Case {
    std::vector<TUnPoint3D> v;
    bool aligned;
  } cases[] = {
      {{P(0, 0), P(1, 1), P(2, 2)}, true},
      {{P(0, 0), P(1, 1.000001), P(2, 2)}, false},
      {{P(0, 0), P(0, 1), P(0, 5), P(0, 7)}, true},
      {{P(0, 0), P(1, 0), P(2, 1e-9)}, true},
  };
  for (const Case& c : cases) {
    TPointList l;
    for (const auto& p : c.v) l.AddPoint(p);
    EXPECT_EQ(PointsAlignes(l), c.aligned);
  }
}

TEST(TriangulationLineWork, FrameSurroundsEveryPoint) {
  TPointList pts;
  for (const auto& p : {P(2, 3, 7), P(-4, 8, 1), P(6, -1, 2)}) pts.AddPoint(p);
  AjouteCadre(pts);
  ASSERT_EQ(pts.Count(), 7);
  const TUnPoint3D expected[] = {P(-5, -2), P(-5, 9), P(7, 9), P(7, -2)};
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(SameXYZ(pts[3 + k], expected[k], 0)) << k;
}

// Points from the line work itself (its vertices, its crossing points,
// points a hair off its ends) against the split line work.
TEST(TriangulationLineWork, PointsOnSplitLineWorkMatchThePlainScan) {
  for (const LineWork& work : kLineWork) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      std::mt19937 rng(seed);
      TSegmentList lines = work.make(rng);
      TPointList pts;
      std::uniform_real_distribution<double> hair(-2e-6, 2e-6), pos(0, 100);
      for (const TUnSegment& s : lines.Items()) {
        pts.AddPoint(s.p1);
        pts.AddPoint(P(s.p2.x + hair(rng), s.p2.y + hair(rng)));
        pts.AddPoint(P(pos(rng), pos(rng)));
      }
      const TSegmentList split = DecoupeSegments(lines, nullptr, pts);
      for (std::int32_t k = 0; k < split.Count(); k += 3) pts.AddPoint(MidPoint(split[k].p1, split[k].p2));
      TPointList fast = pts, plain = pts;
      SuppPointsSurSegments(fast, split);
      literal::SuppPointsSurSegments(plain, split);
      SCOPED_TRACE(std::string(work.name) + ", seed " + std::to_string(seed));
      ExpectSamePoints(fast, plain);
      EXPECT_LT(fast.Count(), pts.Count());
    }
  }
}

// A long segment and a short, nearly parallel one that ends where it ends
// (as fuzzed drawings gave them): the crossing test rounds away from the
// common end and finds a crossing at it, or a few micrometres off it.
// Split there, the two came back as they were, or as pieces that split
// back again, pass after pass without end. Both forms of the passes end.
TEST(TriangulationLineWork, SegmentsTouchingAtAnEndAreNotSplitForEver) {
  const struct {
    TUnPoint3D a, b, end;
  } cases[] = {
      {P(23730000, 5010909.0909090899, 1), P(24250000, 1.2132550646619159e-146, 2),
       P(24250000.042991914, -0.41428571660071611, 3)},
      {P(8276949.0018083937, 20433108.650993917, 1), P(8577911.4270069059, 17824767.632606812, 2),
       P(8577911.4270092938, 17824767.632586114, 3)},
  };
  for (const auto& c : cases) {
    const TUnSegment s = Seg(c.a, c.end), t = Seg(c.b, c.end);
    TUnPoint3D x;
    ASSERT_TRUE(SegIntersect(s, t, x)) << "the rounding this case shows is gone";
    for (const bool plain : {false, true}) {
      SCOPED_TRACE(plain ? "plain passes" : "splitter");
      TSegmentList lines;
      lines.Add(t);
      lines.Add(s);
      lines.SortByXY();
      TPointList pts;
      bool ended = false;
      const TSegmentList result =
          plain ? linework::PlainPasses({lines.Items().begin(), lines.Items().end()}, pts, lines.Ordering(), &ended)
                : DecoupeSegments(lines, nullptr, pts, &ended);
      EXPECT_TRUE(ended);
      ASSERT_EQ(result.Count(), 2);
      EXPECT_EQ(pts.Count(), 0) << "no crossing point";
      const auto same = [](const TUnSegment& u, const TUnSegment& v) {
        return SamePoint(u.pOrg, v.pOrg) && SamePoint(u.pFin, v.pFin);
      };
      EXPECT_TRUE((same(result[0], s) && same(result[1], t)) || (same(result[0], t) && same(result[1], s)))
          << "both as they came";
    }
  }
  const TUnSegment s = Seg(P(23730000, 5010909.0909090899, 1), P(24250000.042991914, -0.41428571660071611, 3));
  // A real crossing near such an end is still split.
  TSegmentList lines;
  lines.Add(s);
  lines.Add(Seg(P(24249000, -10), P(24251000, 10)));
  lines.SortByXY();
  TPointList pts;
  const TSegmentList result = DecoupeSegments(lines, nullptr, pts);
  EXPECT_EQ(pts.Count(), 1);
  EXPECT_EQ(result.Count(), 4);
}
