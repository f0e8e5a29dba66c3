#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "platform/engine_error.h"
#include "tin/Delaunay2D.h"
#include "tin/delaunay2d_support.h"

namespace vx::tin::test {

// Gives tests a way to damage links, so that the checks that guard against
// broken structures can be seen to work.
class Delaunay2DProbe {
 public:
  static void SetNeighbour(Delaunay2D& d, int32_t t, int k, int32_t value) { d.Nb(t, k) = value; }
};

namespace {

void Prepare(Delaunay2D& d, LiteralDelaunay& lit, const std::vector<Pt>& pts, int32_t constraints) {
  Build(d, pts);
  lit = BuildLiteral(pts);
  d.ReorderNeighbours();
  d.BuildVertexMap();
  d.SizeConstraints(constraints);
  lit.Reorder();
  lit.VertexMap();
}

int32_t IndexOf(const std::vector<Pt>& pts, Pt p) {
  for (size_t i = 0; i < pts.size(); ++i) {
    if (pts[i].x == p.x && pts[i].y == p.y) return static_cast<int32_t>(i);
  }
  return -1;
}

bool InsidePolygon(const std::vector<Pt>& poly, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    if ((poly[i].y > y) != (poly[j].y > y) &&
        x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

double SegmentDistance(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Random points in a 100 m square with closed break-line polygons: the
// polygons' vertices (every 2.5 m along their sides) join the points, and
// points closer than 5 cm to a side are dropped, as the caller does with
// points on its line work.
struct Scene {
  std::vector<Pt> pts;
  std::vector<std::vector<Pt>> rings;  // vertices along each polygon
  std::vector<std::pair<int32_t, int32_t>> pairs;

  Scene(uint32_t seed, const std::vector<std::vector<Pt>>& polygons) {
    std::vector<Pt> raw = Uniform(3000, seed, 100.0);
    for (const auto& poly : polygons) {
      std::vector<Pt> ring;
      for (size_t i = 0; i < poly.size(); ++i) {
        const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
        const int pieces = static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / 2.5));
        for (int k = 0; k < pieces; ++k) {
          ring.push_back({a.x + (b.x - a.x) * k / pieces, a.y + (b.y - a.y) * k / pieces});
        }
      }
      rings.push_back(ring);
    }
    std::vector<Pt> kept;
    for (const Pt& p : raw) {
      bool near = false;
      for (const auto& ring : rings) {
        for (size_t i = 0; i < ring.size() && !near; ++i) {
          near = SegmentDistance(p, ring[i], ring[(i + 1) % ring.size()]) < 0.05;
        }
      }
      if (!near) kept.push_back(p);
    }
    for (const auto& ring : rings) kept.insert(kept.end(), ring.begin(), ring.end());
    pts = Prepared(kept);
    for (const auto& ring : rings) {
      for (size_t i = 0; i < ring.size(); ++i) {
        const int32_t a = IndexOf(pts, ring[i]), b = IndexOf(pts, ring[(i + 1) % ring.size()]);
        pairs.emplace_back(std::min(a, b), std::max(a, b));
      }
    }
  }
};

const std::vector<Pt> kOuter = {{10, 12}, {85, 8}, {92, 60}, {60, 90}, {15, 80}, {30, 50}};
const std::vector<Pt> kInner = {{40, 35}, {62, 38}, {58, 62}, {38, 58}};

TEST(Delaunay2DConstraints, ConstraintAlreadyAnEdgeChangesNothingAndIsMarkedOnBothSides) {
  const auto pts = Uniform(300, 11);
  Delaunay2D d;
  LiteralDelaunay lit;
  Prepare(d, lit, pts, 1);
  const int32_t t = d.T() / 2;
  const int32_t a = std::min(d.V1(t), d.V2(t)), b = std::max(d.V1(t), d.V2(t));
  const auto before = TriangleSet(d);
  std::vector<int32_t> links;
  for (int32_t u = 0; u <= d.T(); ++u) {
    for (int k = 0; k < 3; ++k) links.push_back(d.Neighbour(u, k));
  }
  d.InsertConstraint(a, b);
  EXPECT_EQ(TriangleSet(d), before);
  std::vector<int32_t> after;
  for (int32_t u = 0; u <= d.T(); ++u) {
    for (int k = 0; k < 3; ++k) after.push_back(d.Neighbour(u, k));
  }
  EXPECT_EQ(after, links);

  d.MarkConstraintEdges();
  const int32_t across = d.E1(t);  // E1 lies across V1-V2
  ASSERT_GE(across, 0);
  EXPECT_EQ(d.C1(t), 0);
  EXPECT_TRUE(d.SharesConstraint(t, across));
  EXPECT_TRUE(d.SharesConstraint(across, t));
  EXPECT_FALSE(d.SharesConstraint(t, d.E2(t) >= 0 ? d.E2(t) : d.E3(t)));
}

TEST(Delaunay2DConstraints, ConstraintAcrossOneEdgeIsSwappedIn) {
  const auto pts = Uniform(400, 12);
  int tried = 0;
  for (int32_t t = 0; t <= 200 && tried < 20; ++t) {
    Delaunay2D d;
    LiteralDelaunay lit;
    Prepare(d, lit, pts, 1);
    // The far corners of t and its neighbour across V2-V3, when that
    // quadrilateral is convex, are joined by a single swap.
    const int32_t n = d.E2(t);
    if (n < 0) continue;
    const int32_t a = d.V1(t);
    int32_t b = -1;
    for (int k = 0; k < 3; ++k) {
      const int32_t c = d.Corner(n, k);
      if (c != d.V2(t) && c != d.V3(t)) b = c;
    }
    auto xy = [&](int32_t p) { return std::pair{d.X()[p], d.Y()[p]}; };
    const auto [xa, ya] = xy(a);
    const auto [xb, yb] = xy(d.V2(t));
    const auto [xq, yq] = xy(b);
    const auto [xc, yc] = xy(d.V3(t));
    if (Delaunay2D::ConvexQuad(xa, ya, xb, yb, xq, yq, xc, yc) != -1) continue;
    ++tried;
    const int32_t b2 = d.V2(t), c2 = d.V3(t);
    d.InsertConstraint(std::min(a, b), std::max(a, b));
    lit.Insert(std::min(a, b), std::max(a, b));
    EXPECT_TRUE(HasEdge(d, a, b)) << t;
    EXPECT_FALSE(HasEdge(d, b2, c2)) << "the crossed diagonal is gone";
    EXPECT_EQ(d.CheckValidity(), "");
    EXPECT_EQ(LiteralMismatch(d, lit), "");
  }
  EXPECT_EQ(tried, 20);
}

TEST(Delaunay2DConstraints, ForcingContinuesFromTheCornerOfANonConvexQuadrilateral) {
  const std::vector<Pt> pts = {{0, 15}, {2, 19},  {4, 18},  {5, 12},  {6, 7},
                               {7, 2},  {9, 19}, {12, 19}, {18, 10}, {19, 12}};
  Delaunay2D d;
  LiteralDelaunay lit;
  Prepare(d, lit, pts, 1);
  ASSERT_FALSE(HasEdge(d, 5, 7));
  d.InsertConstraint(5, 7);
  lit.Insert(5, 7);
  EXPECT_GE(lit.nonConvexHits, 1);
  EXPECT_TRUE(HasEdge(d, 5, 7));
  EXPECT_EQ(d.CheckValidity(), "");
  EXPECT_EQ(LiteralMismatch(d, lit), "");
}

TEST(Delaunay2DConstraints, PairMetTwiceInARowIsBlockedForGood) {
  // (2e-6, 0) is dropped from the hull and comes back as a flat triangle on
  // the bottom side. Forcing 2 (1,0) -> 6 (6,2) meets a quadrilateral that is
  // not convex; from its corner the flat triangle stops the forcing at once,
  // so back at 2 the same pair of triangles comes up again. The swaps give
  // up there, as the literal version shows; the channel then forces the edge.
  const std::vector<Pt> pts = {{0, 0}, {2e-6, 0}, {1, 0}, {4, 1}, {5, 0}, {6, 0}, {6, 2}};
  Delaunay2D d;
  LiteralDelaunay lit;
  Prepare(d, lit, pts, 2);
  auto blockedSolid = [&] {
    std::vector<int32_t> out;
    for (int32_t t = 0; t <= d.T(); ++t) {
      if (d.Blocked(t) && !Delaunay2D::IsFlat(Area2(d, t))) out.push_back(t);
    }
    return out;
  };
  ASSERT_TRUE(blockedSolid().empty());
  d.InsertConstraint(2, 6);
  lit.Insert(2, 6);
  EXPECT_EQ(lit.nonConvexHits, 1);
  EXPECT_EQ(lit.blockedPairs, 1);
  EXPECT_EQ(d.ChannelForcings(), 1);
  EXPECT_TRUE(HasEdge(d, 2, 6));
  EXPECT_EQ(d.CheckValidity(), "");
  // The triangles the channel rebuilt are not blocked any more.
  EXPECT_TRUE(blockedSolid().empty());
  EXPECT_EQ(d.ErrorCode(), 0);
  // Forcing it again finds the edge in place and changes nothing.
  const auto before = TriangleSet(d);
  d.InsertConstraint(2, 6);
  EXPECT_EQ(TriangleSet(d), before);
  EXPECT_EQ(d.ChannelForcings(), 1);
  EXPECT_EQ(d.CheckValidity(), "");
}

TEST(Delaunay2DConstraints, PointsOnTheTopSideFromFirstToLastPointStayOnTheHull) {
  // The first point (2,9) and the last (8,5) span the top side of the hull,
  // with (5,7) on it: it must be a hull vertex like the points on any other
  // side, not a point inserted later onto the hull edge.
  const std::vector<Pt> pts = {{2, 9}, {3.5, 8}, {5, 1}, {5, 2}, {5, 6}, {5, 7}, {6.5, 6}, {8, 0}, {8, 4}, {8, 5}};
  Delaunay2D d;
  Build(d, pts);
  ASSERT_EQ(d.ErrorCode(), 0);
  EXPECT_EQ(d.CheckValidity(), "");
  EXPECT_EQ(HullProblem(d), "");
  const auto hull = d.InsertOrder().first(d.HullCount());
  for (int32_t p : {1, 5, 6}) {
    EXPECT_NE(std::find(hull.begin(), hull.end(), p), hull.end()) << p;
  }
  for (int32_t t = 0; t <= d.T(); ++t) EXPECT_FALSE(Delaunay2D::IsFlat(Area2(d, t))) << t;
  EXPECT_EQ(d.T() + 1, 2 * d.N() - 2 - d.HullCount());
  EXPECT_EQ(LiteralMismatch(d, BuildLiteral(pts)), "");
}

TEST(Delaunay2DConstraints, RandomConstraintsMatchTheLiteralVersionAtEveryStep) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const auto pts = seed % 2 ? Uniform(1500, seed) : Grid(35, 30, 1.0, seed % 4 ? 0.25 : 0.0, seed);
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int32_t> pick(0, static_cast<int32_t>(pts.size()) - 1);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int k = 0; k < 60; ++k) {
      // Mostly short constraints between points close in number, so close in x.
      const int32_t a = pick(rng);
      const int32_t b = k % 3 ? std::clamp(a + 1 + pick(rng) % 90, 0, static_cast<int32_t>(pts.size()) - 1)
                              : pick(rng);
      pairs.emplace_back(std::min(a, b), std::max(a, b));
    }
    Delaunay2D d;
    LiteralDelaunay lit;
    Prepare(d, lit, pts, static_cast<int32_t>(pairs.size()));
    // The two agree step by step until the swaps first give a constraint
    // up; the engine then forces it by its channel, and they part.
    bool literalWhole = true;
    for (auto [a, b] : pairs) {
      d.InsertConstraint(a, b);
      lit.Insert(a, b);
      ASSERT_EQ(d.CheckValidity(), "");
      if (d.ChannelForcings() > 0) {
        if (literalWhole) {
          bool litEdge = false;
          for (int t = 0; t <= lit.T; ++t) {
            const std::set<int> c = {lit.V1[t], lit.V2[t], lit.V3[t]};
            litEdge = litEdge || (c.count(a) && c.count(b));
          }
          EXPECT_FALSE(litEdge) << "the channel was taken where the swaps made " << a << "-" << b;
        }
        literalWhole = false;
      }
      if (literalWhole) {
        ASSERT_EQ(LiteralMismatch(d, lit), "") << a << "-" << b;
      }
    }
    for (int32_t t = 0; t <= d.T(); ++t) ASSERT_GT(Area2(d, t), -1e-7) << t;
    d.MarkConstraintEdges();
    lit.Mark();
    if (d.ChannelForcings() > 0) literalWhole = false;
    // These pairs cross each other, and a later one takes an earlier one
    // out; those that nothing crosses are all in place.
    for (auto [a, b] : pairs) {
      bool crossed = false;
      for (auto [c, e] : pairs) {
        crossed = crossed || Delaunay2D::EdgeCrossed(d.X()[a], d.Y()[a], d.X()[b], d.Y()[b], d.X()[c], d.Y()[c],
                                                     d.X()[e], d.Y()[e]);
      }
      if (!crossed) {
        EXPECT_TRUE(d.ConstraintPresent(a, b)) << a << "-" << b << " (" << d.X()[a] << "," << d.Y()[a] << ")-(" << d.X()[b] << "," << d.Y()[b] << ")";
      }
    }
    if (!literalWhole) continue;
    ASSERT_EQ(LiteralMismatch(d, lit), "");
    d.RemoveHoleAt(d.X()[pairs[0].first] + 0.3, d.Y()[pairs[0].first] + 0.2);
    lit.RemoveHoleAt(lit.X[pairs[0].first] + 0.3, lit.Y[pairs[0].first] + 0.2);
    d.RemoveOutside();
    lit.RemoveOutside();
    ASSERT_EQ(LiteralMismatch(d, lit), "");
  }
}

TEST(Delaunay2DConstraints, ClosedChainKeepsExactlyWhatLiesInsideAndOpenChainLeaksEverywhere) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const Scene scene(seed, {kOuter});
    for (bool open : {false, true}) {
      SCOPED_TRACE(std::to_string(seed) + (open ? " open" : " closed"));
      Delaunay2D d;
      LiteralDelaunay lit;
      Prepare(d, lit, scene.pts, static_cast<int32_t>(scene.pairs.size()));
      const size_t used = open ? scene.pairs.size() - 1 : scene.pairs.size();
      for (size_t k = 0; k < used; ++k) {
        d.InsertConstraint(scene.pairs[k].first, scene.pairs[k].second);
        lit.Insert(scene.pairs[k].first, scene.pairs[k].second);
      }
      for (size_t k = 0; k < used; ++k) {
        ASSERT_TRUE(HasEdge(d, scene.pairs[k].first, scene.pairs[k].second)) << k;
      }
      d.MarkConstraintEdges();
      d.RemoveOutside();
      lit.Mark();
      lit.RemoveOutside();
      EXPECT_EQ(LiteralMismatch(d, lit), "");
      int kept = 0;
      for (int32_t t = 0; t <= d.T(); ++t) {
        const double cx = (d.X()[d.V1(t)] + d.X()[d.V2(t)] + d.X()[d.V3(t)]) / 3;
        const double cy = (d.Y()[d.V1(t)] + d.Y()[d.V2(t)] + d.Y()[d.V3(t)]) / 3;
        if (!d.Removed(t)) ++kept;
        if (!open) {
          EXPECT_EQ(d.Removed(t), !InsidePolygon(kOuter, cx, cy)) << t;
        }
      }
      if (open) {
        EXPECT_EQ(kept, 0);
      } else {
        EXPECT_GT(kept, 0);
      }
    }
  }
}

TEST(Delaunay2DConstraints, HoleIsRemovedBeforeTheOutside) {
  const Scene scene(4, {kOuter, kInner});
  Delaunay2D d;
  LiteralDelaunay lit;
  Prepare(d, lit, scene.pts, static_cast<int32_t>(scene.pairs.size()));
  for (auto [a, b] : scene.pairs) {
    d.InsertConstraint(a, b);
    lit.Insert(a, b);
  }
  d.MarkConstraintEdges();
  lit.Mark();
  d.RemoveHoleAt(50, 50);
  lit.RemoveHoleAt(50, 50);
  for (int32_t t = 0; t <= d.T(); ++t) {
    const double cx = (d.X()[d.V1(t)] + d.X()[d.V2(t)] + d.X()[d.V3(t)]) / 3;
    const double cy = (d.Y()[d.V1(t)] + d.Y()[d.V2(t)] + d.Y()[d.V3(t)]) / 3;
    EXPECT_EQ(d.Removed(t), InsidePolygon(kInner, cx, cy)) << t;
  }
  d.RemoveOutside();
  lit.RemoveOutside();
  for (int32_t t = 0; t <= d.T(); ++t) {
    const double cx = (d.X()[d.V1(t)] + d.X()[d.V2(t)] + d.X()[d.V3(t)]) / 3;
    const double cy = (d.Y()[d.V1(t)] + d.Y()[d.V2(t)] + d.Y()[d.V3(t)]) / 3;
    EXPECT_EQ(d.Removed(t), InsidePolygon(kInner, cx, cy) || !InsidePolygon(kOuter, cx, cy)) << t;
  }
  EXPECT_EQ(LiteralMismatch(d, lit), "");
}

TEST(Delaunay2DConstraints, HolePointOutsideEveryTriangleRemovesNothingAndAnOpenRegionLeaks) {
  const Scene scene(5, {kInner});
  Delaunay2D d;
  LiteralDelaunay lit;
  Prepare(d, lit, scene.pts, static_cast<int32_t>(scene.pairs.size()) - 1);
  for (size_t k = 0; k + 1 < scene.pairs.size(); ++k) {
    d.InsertConstraint(scene.pairs[k].first, scene.pairs[k].second);
  }
  d.MarkConstraintEdges();
  d.RemoveHoleAt(-50, -50);
  for (int32_t t = 0; t <= d.T(); ++t) EXPECT_FALSE(d.Removed(t));
  d.RemoveHoleAt(50, 50);  // inside the ring, whose last side is missing
  for (int32_t t = 0; t <= d.T(); ++t) EXPECT_TRUE(d.Removed(t));
}

TEST(Delaunay2DConstraints, ConstraintNamingAMissingPointIsRefused) {
  Delaunay2D d;
  LiteralDelaunay lit;
  const auto pts = Uniform(30, 6);
  Prepare(d, lit, pts, 3);
  EXPECT_THROW(d.InsertConstraint(-1, 4), EngineError);
  EXPECT_THROW(d.InsertConstraint(2, d.N()), EngineError);
  d.InsertConstraint(3, 3);  // a zero-length segment is passed over
  EXPECT_EQ(d.CheckValidity(), "");
  EXPECT_EQ(d.Constraints().size(), 1u);
}

TEST(Delaunay2DConstraints, BrokenFanIsReportedInsteadOfFollowed) {
  // A hull corner: turning clockwise around it ends at the hull, unless a
  // link sends the turn straight back.
  const auto pts = Uniform(200, 7);
  Delaunay2D d;
  LiteralDelaunay lit;
  Prepare(d, lit, pts, 1);
  const int32_t a = d.InsertOrder()[0];
  int32_t first = -1;
  for (int32_t t = 0; t <= d.T() && first < 0; ++t) {
    for (int k = 0; k < 3; ++k) {
      // Turning clockwise around a leaves by the slot where a is the start.
      if (d.Corner(t, k) == a && d.Neighbour(t, k) >= 0) first = t;
    }
  }
  ASSERT_GE(first, 0);
  int32_t second = -1;
  int32_t b = -1;
  for (int k = 0; k < 3; ++k) {
    if (d.Corner(first, k) == a) {
      second = d.Neighbour(first, k);
      b = d.Corner(first, (k + 1) % 3);
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (d.Corner(second, k) == a) Delaunay2DProbe::SetNeighbour(d, second, k, first);
  }
  EXPECT_NE(d.CheckValidity(), "");
  d.InsertConstraint(std::min(a, b), std::max(a, b));
  d.MarkConstraintEdges();
  EXPECT_EQ(d.ErrorCode(), Delaunay2D::kErrorLinks);
}

}  // namespace
}  // namespace vx::tin::test
