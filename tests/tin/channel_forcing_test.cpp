// The channel forcing: the triangles a constraint crosses are taken out and
// the two sides triangulated again, on hand-made channels and on long
// constraints through many triangles, with vertices just off the segment.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tin/Delaunay2D.h"
#include "tin/channel_forcing.h"
#include "tin/delaunay2d_support.h"
#include "tin/exact_sign.h"

namespace vx::tin::test {
namespace {

std::vector<double> Packed(const std::vector<Pt>& pts) {
  std::vector<double> xy;
  for (const Pt& p : pts) {
    xy.push_back(p.x);
    xy.push_back(p.y);
  }
  return xy;
}

// No vertex of the polygon lies strictly inside the circle of a triangle
// (in extended precision, with a margin for its rounding).
std::string CircleProblem(const std::vector<Pt>& pts, std::span<const int32_t> poly,
                          const std::vector<std::array<int32_t, 3>>& tris) {
  for (const auto& t : tris) {
    for (int32_t q : poly) {
      if (q == t[0] || q == t[1] || q == t[2]) continue;
      long double m[3][3];
      for (int k = 0; k < 3; ++k) {
        const long double dx = static_cast<long double>(pts[t[k]].x) - pts[q].x;
        const long double dy = static_cast<long double>(pts[t[k]].y) - pts[q].y;
        m[k][0] = dx;
        m[k][1] = dy;
        m[k][2] = dx * dx + dy * dy;
      }
      const long double det = m[0][2] * (m[1][0] * m[2][1] - m[2][0] * m[1][1]) +
                              m[1][2] * (m[2][0] * m[0][1] - m[0][0] * m[2][1]) +
                              m[2][2] * (m[0][0] * m[1][1] - m[1][0] * m[0][1]);
      if (det > 1e-12L) return "point " + std::to_string(q) + " is inside a new triangle's circle";
    }
  }
  return {};
}

TEST(ChannelSide, TriangulatesAHandMadeSideWithEmptyCircles) {
  // Base 0-6 along the x axis (the constraint), the side polygon above it
  // counter-clockwise from 6 back to 0; vertex 3 dips close to the base.
  const std::vector<Pt> pts = {{0, 0}, {1, 2}, {2, 3}, {3, 0.05}, {4, 2.5}, {5, 1}, {6, 0}};
  const std::vector<int32_t> poly = {6, 5, 4, 3, 2, 1, 0};
  const auto xy = Packed(pts);
  std::vector<std::array<int32_t, 3>> tris;
  std::vector<std::pair<int32_t, int32_t>> pending;
  ASSERT_TRUE(TriangulateChannelSide(poly, xy.data(), tris, pending));
  ASSERT_EQ(tris.size(), poly.size() - 2);
  double area = 0;
  std::set<std::pair<int32_t, int32_t>> directed;
  for (const auto& t : tris) {
    EXPECT_GT(OrientationSign(pts[t[0]].x, pts[t[0]].y, pts[t[1]].x, pts[t[1]].y, pts[t[2]].x, pts[t[2]].y), 0);
    area += Delaunay2D::TwiceArea(pts[t[0]].x, pts[t[0]].y, pts[t[1]].x, pts[t[1]].y, pts[t[2]].x, pts[t[2]].y);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(directed.insert({t[k], t[(k + 1) % 3]}).second);
  }
  double polyArea = 0;
  for (size_t k = 0; k < poly.size(); ++k) {
    const Pt a = pts[poly[k]], b = pts[poly[(k + 1) % poly.size()]];
    polyArea += a.x * b.y - b.x * a.y;
  }
  EXPECT_NEAR(area, polyArea, 1e-12);
  EXPECT_EQ(CircleProblem(pts, poly, tris), "");
  // The vertex close to the base takes the base: its circle is the only
  // empty one there.
  EXPECT_EQ(tris.front(), (std::array<int32_t, 3>{6, 3, 0}));
}

TEST(ChannelSide, ABaseAloneGivesNoTriangle) {
  const std::vector<Pt> pts = {{0, 0}, {1, 0}};
  const auto xy = Packed(pts);
  std::vector<std::array<int32_t, 3>> tris;
  std::vector<std::pair<int32_t, int32_t>> pending;
  const std::vector<int32_t> base = {1, 0};
  EXPECT_TRUE(TriangulateChannelSide(base, xy.data(), tris, pending));
  EXPECT_TRUE(tris.empty());
  const std::vector<int32_t> one = {0};
  EXPECT_FALSE(TriangulateChannelSide(one, xy.data(), tris, pending));
}

void Prepare(Delaunay2D& d, const std::vector<Pt>& pts, int32_t constraints) {
  Build(d, pts);
  ASSERT_EQ(d.ErrorCode(), 0);
  d.ReorderNeighbours();
  d.BuildVertexMap();
  d.SizeConstraints(constraints);
}

int32_t IndexOf(const std::vector<Pt>& pts, Pt p) {
  for (size_t i = 0; i < pts.size(); ++i) {
    if (pts[i].x == p.x && pts[i].y == p.y) return static_cast<int32_t>(i);
  }
  return -1;
}

// Every triangle turns counter-clockwise exactly, but for the flat ones the
// hull may hold.
int32_t TurnedOrFlatInside(const Delaunay2D& d) {
  int32_t bad = 0;
  for (int32_t t = 0; t <= d.T(); ++t) {
    const int32_t a = d.V1(t), b = d.V2(t), c = d.V3(t);
    const bool onHull = d.E1(t) < 0 || d.E2(t) < 0 || d.E3(t) < 0;
    if (!onHull && OrientationSign(d.X()[a], d.Y()[a], d.X()[b], d.Y()[b], d.X()[c], d.Y()[c]) <= 0) ++bad;
  }
  return bad;
}

// Constrained empty circles: across every edge that is not a constraint, the
// far corner of the neighbour lies outside the triangle's circle.
std::string ConstrainedCircleProblem(const Delaunay2D& d, const std::set<std::pair<int32_t, int32_t>>& fixed,
                                     double scale) {
  for (int32_t t = 0; t <= d.T(); ++t) {
    for (int s = 0; s < 3; ++s) {
      const int32_t nb = d.Neighbour(t, s);
      if (nb < 0) continue;
      const auto [u, w] = SlotEdge(d, t, s);
      if (fixed.count({std::min(u, w), std::max(u, w)})) continue;
      int32_t q = -1;
      for (int k = 0; k < 3; ++k) {
        const int32_t c = d.Corner(nb, k);
        if (c != u && c != w) q = c;
      }
      long double m[3][3];
      for (int k = 0; k < 3; ++k) {
        const int32_t p = d.Corner(t, k);
        const long double dx = static_cast<long double>(d.X()[p]) - d.X()[q];
        const long double dy = static_cast<long double>(d.Y()[p]) - d.Y()[q];
        m[k][0] = dx;
        m[k][1] = dy;
        m[k][2] = dx * dx + dy * dy;
      }
      const long double det = m[0][2] * (m[1][0] * m[2][1] - m[2][0] * m[1][1]) +
                              m[1][2] * (m[2][0] * m[0][1] - m[0][0] * m[2][1]) +
                              m[2][2] * (m[0][0] * m[1][1] - m[1][0] * m[0][1]);
      if (det > 1e-9L * scale * scale * scale * scale) {
        return "point " + std::to_string(q) + " is inside the circle of triangle " + std::to_string(t);
      }
    }
  }
  return {};
}

TEST(ChannelForcing, AHandMadeChannelIsRetriangulatedAndNothingElseMoves) {
  // A zigzag of vertices alternately just above and just below the x axis
  // between a = (0, 0) and b = (10, 0), inside a frame: the segment a-b
  // crosses every triangle of the zigzag.
  std::vector<Pt> raw = {{0, 0}, {10, 0}, {-2, -5}, {12, -5}, {12, 5}, {-2, 5}, {5, 6}, {5, -6}};
  for (int k = 1; k < 10; ++k) raw.push_back({static_cast<double>(k), (k % 2 ? 1 : -1) * 0.01 * k});
  const std::vector<Pt> pts = Prepared(raw);
  const int32_t a = IndexOf(pts, {0, 0}), b = IndexOf(pts, {10, 0});
  Delaunay2D d;
  Prepare(d, pts, 1);
  ASSERT_FALSE(HasEdge(d, a, b));
  const auto before = TriangleSet(d);
  double areaBefore = 0;
  for (int32_t t = 0; t <= d.T(); ++t) areaBefore += Area2(d, t);

  ASSERT_TRUE(d.ForceByChannel(a, b));
  EXPECT_TRUE(HasEdge(d, a, b));
  EXPECT_EQ(d.CheckValidity(), "");
  EXPECT_EQ(TurnedOrFlatInside(d), 0);
  double areaAfter = 0;
  for (int32_t t = 0; t <= d.T(); ++t) areaAfter += Area2(d, t);
  EXPECT_NEAR(areaAfter, areaBefore, 1e-9);
  // Triangles the segment does not cross stay as they were.
  const auto after = TriangleSet(d);
  auto crosses = [&](const std::array<int32_t, 3>& tri) {
    for (int k = 0; k < 3; ++k) {
      const int32_t u = tri[k], w = tri[(k + 1) % 3];
      if (Delaunay2D::EdgeCrossed(pts[a].x, pts[a].y, pts[b].x, pts[b].y, pts[u].x, pts[u].y, pts[w].x, pts[w].y)) {
        return true;
      }
    }
    return false;
  };
  for (const auto& tri : before) {
    if (!crosses(tri)) {
      EXPECT_TRUE(after.count(tri)) << tri[0] << " " << tri[1] << " " << tri[2];
    }
  }
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(ConstrainedCircleProblem(d, {{std::min(a, b), std::max(a, b)}}, 10), "");
  // Every point still finds a triangle of its own through the vertex map.
  for (int32_t p = 0; p < d.N(); ++p) {
    const int32_t t = d.VertexTriangle(p);
    ASSERT_GE(t, 0);
    EXPECT_TRUE(d.V1(t) == p || d.V2(t) == p || d.V3(t) == p);
  }
}

TEST(ChannelForcing, AVertexOnTheSegmentSplitsTheConstraintThere) {
  std::vector<Pt> raw = {{0, 0}, {10, 0}, {5, 0}, {-2, -5}, {12, -5}, {12, 5}, {-2, 5}};
  for (int k = 1; k < 10; ++k) {
    if (k != 5) raw.push_back({static_cast<double>(k), (k % 2 ? 1 : -1) * 0.02 * k});
  }
  const std::vector<Pt> pts = Prepared(raw);
  const int32_t a = IndexOf(pts, {0, 0}), m = IndexOf(pts, {5, 0}), b = IndexOf(pts, {10, 0});
  Delaunay2D d;
  Prepare(d, pts, 1);
  ASSERT_TRUE(d.ForceByChannel(a, b));
  EXPECT_TRUE(HasEdge(d, a, m));
  EXPECT_TRUE(HasEdge(d, m, b));
  EXPECT_FALSE(HasEdge(d, a, b));
  EXPECT_TRUE(d.ConstraintPresent(a, b));
  EXPECT_EQ(d.CheckValidity(), "");
}

TEST(ChannelForcing, AConstraintAlreadyInPlaceIsNotCrossed) {
  // The two diagonals of a square: the second crosses the first, which the
  // channel refuses to take out; nothing changes.
  const std::vector<Pt> pts = Prepared({{0, 0}, {10, 0.5}, {10, 10}, {0.5, 10}, {5, 4}, {4, 6}});
  const int32_t p0 = IndexOf(pts, {0, 0}), p2 = IndexOf(pts, {10, 10});
  const int32_t p1 = IndexOf(pts, {10, 0.5}), p3 = IndexOf(pts, {0.5, 10});
  Delaunay2D d;
  Prepare(d, pts, 1);
  d.InsertConstraint(p0, p2);
  ASSERT_TRUE(d.ConstraintPresent(p0, p2));
  const auto before = TriangleSet(d);
  EXPECT_FALSE(d.ForceByChannel(p1, p3));
  EXPECT_EQ(TriangleSet(d), before);
  EXPECT_TRUE(d.ConstraintPresent(p0, p2));
  EXPECT_FALSE(d.ConstraintPresent(p1, p3));
  EXPECT_EQ(d.CheckValidity(), "");
}

// Long parallel constraints through random points and through rows of
// points close together (long thin triangles), with points just off each
// constraint on both sides, forced by the channel alone from the Delaunay
// triangulation: every one goes in, and the result is the constrained
// Delaunay triangulation, at several scales.
TEST(ChannelForcing, LongConstraintsGiveTheConstrainedDelaunayTriangulation) {
  for (const double scale : {1.0, 1000.0, 100000.0}) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::to_string(scale) + " seed " + std::to_string(seed));
      std::mt19937_64 rng(seed);
      std::uniform_real_distribution<double> u(0, 1);
      std::vector<Pt> raw;
      if (seed == 3) {
        for (int row = 0; row < 12; ++row) {
          for (int k = 0; k < 150; ++k) raw.push_back({(0.0065 * k + 0.002 * (row % 2)) * scale, (0.04 + 0.08 * row) * scale});
        }
      } else {
        for (int i = 0; i < 1500; ++i) raw.push_back({u(rng) * scale, u(rng) * scale});
      }
      std::vector<std::pair<Pt, Pt>> lines;
      for (int k = 0; k < 14; ++k) {
        const Pt a{0.02 * scale, (0.03 + 0.065 * k) * scale}, b{0.98 * scale, (0.08 + 0.065 * k) * scale};
        lines.push_back({a, b});
        raw.push_back(a);
        raw.push_back(b);
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        for (int j = 1; j < 40; ++j) {
          const double t = (j + 0.5 * u(rng)) / 40.0;
          const double off = (j % 2 ? 1 : -1) * (1e-6 + 1e-5 * u(rng)) * scale;
          raw.push_back({a.x + t * (b.x - a.x) - off * (b.y - a.y) / len, a.y + t * (b.y - a.y) + off * (b.x - a.x) / len});
        }
      }
      const std::vector<Pt> pts = Prepared(raw);
      Delaunay2D d;
      Prepare(d, pts, 0);
      std::set<std::pair<int32_t, int32_t>> fixed;
      for (const auto& [pa, pb] : lines) {
        const int32_t a = IndexOf(pts, pa), b = IndexOf(pts, pb);
        ASSERT_TRUE(d.ForceByChannel(a, b));
        ASSERT_EQ(d.CheckValidity(), "");
        EXPECT_TRUE(HasEdge(d, a, b));
        fixed.insert({std::min(a, b), std::max(a, b)});
      }
      for (const auto& [pa, pb] : lines) EXPECT_TRUE(HasEdge(d, IndexOf(pts, pa), IndexOf(pts, pb)));
      EXPECT_EQ(TurnedOrFlatInside(d), 0);
      EXPECT_EQ(ConstrainedCircleProblem(d, fixed, scale), "");
    }
  }
}

}  // namespace
}  // namespace vx::tin::test
