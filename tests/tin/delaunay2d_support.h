/*
 * Supplies the tests with input and with ways to judge the result. The generators pass their
 * points through Prepared, and the same vector then goes to the engine and to the literal version,
 * so a point has the same index in both. The checks that return a string give an empty one on
 * success and otherwise describe the first problem found, which lets a test compare with "" and
 * print the cause. T() is the last triangle index, so loops over triangles include it.
 */
#pragma once
// Point sets and checks shared by the triangulation engine tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tin/Delaunay2D.h"
#include "oracles/delaunay2d_literal.h"

namespace vx::tin::test {

struct Pt {
  double x = 0;
  double y = 0;
};

// Sorted by x, then y, exact duplicates removed: what the caller hands over.
inline std::vector<Pt> Prepared(std::vector<Pt> pts) {
  std::sort(pts.begin(), pts.end(),
            [](const Pt& a, const Pt& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Works on neighbours in the sorted order, so the sort must come first. The test is within 1e-6
  // on both axes: (1, 2) and (1.0000005, 2) become one point. Generators can therefore return
  // fewer points than asked for.
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const Pt& a, const Pt& b) {
                          return std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6;
                        }),
            pts.end());
  return pts;
}

inline void Load(Delaunay2D& d, const std::vector<Pt>& pts) {
  // Must come before the writes below, which fill the arrays by index.
  d.AllocateArrays(static_cast<int32_t>(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i) {
    d.X()[i] = pts[i].x;
    d.Y()[i] = pts[i].y;
    // The height is just the point's index; none of the checks in this header read it.
    d.Z()[i] = static_cast<double>(i);
  }
}

inline void Build(Delaunay2D& d, const std::vector<Pt>& pts) {
  Load(d, pts);
  d.Triangulate();
}

inline LiteralDelaunay BuildLiteral(const std::vector<Pt>& pts) {
  LiteralDelaunay lit;
  std::vector<double> xs, ys;
  for (const Pt& p : pts) {
    xs.push_back(p.x);
    ys.push_back(p.y);
  }
  lit.Allocate(xs, ys);
  lit.Triangulate();
  return lit;
}

// --- generators -------------------------------------------------------------

inline std::vector<Pt> Uniform(int n, uint32_t seed, double size = 1000.0) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, size);
  std::vector<Pt> pts;
  // A braced list is evaluated left to right, so x is always drawn before y.
  for (int i = 0; i < n; ++i) pts.push_back({u(rng), u(rng)});
  return Prepared(pts);
}

inline std::vector<Pt> Clustered(int n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> centre(0.0, 1000.0);
  std::normal_distribution<double> spread(0.0, 8.0);
  std::vector<Pt> centres;
  for (int c = 0; c < 12; ++c) centres.push_back({centre(rng), centre(rng)});
  std::vector<Pt> pts;
  for (int i = 0; i < n; ++i) {
    // Points are dealt to the 12 centres in turn, so 4000 points put 333 or 334 in each cluster,
    // with wide gaps between clusters.
    const Pt& c = centres[static_cast<size_t>(i) % centres.size()];
    pts.push_back({c.x + spread(rng), c.y + spread(rng)});
  }
  return Prepared(pts);
}

inline std::vector<Pt> Grid(int cols, int rows, double step, double jitter, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> j(-jitter, jitter);
  std::vector<Pt> pts;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // With no jitter nothing is drawn, so the seed has no effect and the four corners of each
      // cell are exactly cocircular up to rounding of the step. A jitter of 0.3 on a step of 1
      // keeps neighbours in a row at least 0.4 apart.
      pts.push_back({c * step + (jitter > 0 ? j(rng) : 0.0), r * step + (jitter > 0 ? j(rng) : 0.0)});
    }
  }
  return Prepared(pts);
}

// Survey points: national-grid coordinates around 1e6 with centimetre
// detail, shifted to the origin as the triangulation command does.
inline std::vector<Pt> Survey(int n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> cm(0, 60000);
  std::vector<Pt> raw;
  for (int i = 0; i < n; ++i) {
    raw.push_back({(123456789 + cm(rng)) / 100.0, (234567890 + cm(rng)) / 100.0});
  }
  // Reads the first point, so n must be at least 1.
  double xmin = raw[0].x, ymin = raw[0].y;
  for (const Pt& p : raw) {
    xmin = std::min(xmin, p.x);
    ymin = std::min(ymin, p.y);
  }
  for (Pt& p : raw) {
    // Doubles near 1.2e6 are about 2e-10 apart, so the shifted values are only nearly whole
    // centimetres. This keeps the rounding that real coordinates bring.
    p.x -= xmin;
    p.y -= ymin;
  }
  return Prepared(raw);
}

// --- checks -----------------------------------------------------------------

inline double Area2(const Delaunay2D& d, int32_t t) {
  const int32_t a = d.V1(t), b = d.V2(t), c = d.V3(t);
  return Delaunay2D::TwiceArea(d.X()[a], d.Y()[a], d.X()[b], d.Y()[b], d.X()[c], d.Y()[c]);
}

// Corners of the edge in slot s of triangle t, in the triangle's own order.
inline std::pair<int32_t, int32_t> SlotEdge(const Delaunay2D& d, int32_t t, int s) {
  const int32_t v[3] = {d.V1(t), d.V2(t), d.V3(t)};
  if (d.NeighbourConvention() == Delaunay2D::Convention::kEdgeStartingAtCorner) {
    return {v[s], v[(s + 1) % 3]};
  }
  // Here slot s holds the edge that ends at corner s, so slot 0 is V3-V1; under the other
  // convention it is V1-V2. Adding 2 steps back one corner without going negative.
  return {v[(s + 2) % 3], v[s]};
}

inline std::set<std::array<int32_t, 3>> TriangleSet(const Delaunay2D& d, bool keptOnly = false) {
  std::set<std::array<int32_t, 3>> out;
  for (int32_t t = 0; t <= d.T(); ++t) {
    if (keptOnly && d.Removed(t)) continue;
    std::array<int32_t, 3> tri{d.V1(t), d.V2(t), d.V3(t)};
    // Sorting the corners makes the set independent of triangle numbering and of which corner
    // comes first, so only the geometry is compared.
    std::sort(tri.begin(), tri.end());
    out.insert(tri);
  }
  return out;
}

inline bool HasEdge(const Delaunay2D& d, int32_t a, int32_t b) {
  for (int32_t t = 0; t <= d.T(); ++t) {
    const int32_t v[3] = {d.V1(t), d.V2(t), d.V3(t)};
    for (int k = 0; k < 3; ++k) {
      const int32_t u = v[k], w = v[(k + 1) % 3];
      // Two triangles sharing an edge run along it in opposite directions, so both are accepted.
      // Only corners are read, not neighbour links, and removed triangles count too.
      if ((u == a && w == b) || (u == b && w == a)) return true;
    }
  }
  return false;
}

// Every edge without a neighbour joins consecutive hull vertices, and every
// hull side is such an edge.
inline std::string HullProblem(const Delaunay2D& d) {
  const auto order = d.InsertOrder();
  const int32_t h = d.HullCount();
  std::set<std::pair<int32_t, int32_t>> hull;
  // The first HullCount() entries of the insertion order are taken as the hull in
  // counter-clockwise order, the last side wrapping round to the first point. The pairs keep their
  // direction, as those from SlotEdge do, so a triangle turning the wrong way at the hull also
  // shows up as a difference.
  for (int32_t k = 0; k < h; ++k) hull.insert({order[k], order[(k + 1) % h]});
  std::set<std::pair<int32_t, int32_t>> open;
  for (int32_t t = 0; t <= d.T(); ++t) {
    for (int s = 0; s < 3; ++s) {
      if (d.Neighbour(t, s) < 0) open.insert(SlotEdge(d, t, s));
    }
  }
  if (open != hull) return "the edges without a neighbour are not the hull sides";
  for (int32_t k = 0; k < h; ++k) {
    const int32_t a = order[k], b = order[(k + 1) % h], c = order[(k + 2) % h];
    const double turn =
        Delaunay2D::TwiceArea(d.X()[a], d.Y()[a], d.X()[b], d.Y()[b], d.X()[c], d.Y()[c]);
    // Points in the middle of a straight side are hull vertices too and give a turn of about 0, so
    // only a clear clockwise turn is a problem.
    if (turn < -1e-6) return "the hull turns clockwise at point " + std::to_string(b);
  }
  return {};
}

// Empty circumcircle for every edge: the far corner of the neighbour is not
// inside the circle of the triangle by more than the predicate's margin plus
// the rounding of its double arithmetic. Evaluated in extended precision.
inline std::string EmptyCircleProblem(const Delaunay2D& d) {
  for (int32_t t = 0; t <= d.T(); ++t) {
    const int32_t v[3] = {d.V1(t), d.V2(t), d.V3(t)};
    long double px[3], py[3];
    for (int k = 0; k < 3; ++k) {
      px[k] = d.X()[v[k]];
      py[k] = d.Y()[v[k]];
    }
    const long double det = 2 * ((px[0] - px[2]) * (py[1] - py[2]) - (py[0] - py[2]) * (px[1] - px[2]));
    // Exactly collinear corners have no circle, and the divisions below would fail.
    if (det == 0) continue;
    // s0 and s1 are differences of squared lengths, factored to lose less precision. Corners
    // (0,0), (2,0), (0,2) give det 8, s0 -4 and s1 0, hence centre (1,1) and r2 2.
    const long double s0 = (px[0] - px[2]) * (px[0] + px[2]) + (py[0] - py[2]) * (py[0] + py[2]);
    const long double s1 = (px[1] - px[2]) * (px[1] + px[2]) + (py[1] - py[2]) * (py[1] + py[2]);
    const long double cx = (s0 * (py[1] - py[2]) - s1 * (py[0] - py[2])) / det;
    const long double cy = (s1 * (px[0] - px[2]) - s0 * (px[1] - px[2])) / det;
    const long double r2 = (cx - px[0]) * (cx - px[0]) + (cy - py[0]) * (cy - py[0]);
    for (int s = 0; s < 3; ++s) {
      const int32_t nb = d.Neighbour(t, s);
      if (nb < 0) continue;
      for (int k = 0; k < 3; ++k) {
        const int32_t q = d.Corner(nb, k);
        // Skips the two shared corners, leaving the far one. Testing across each edge is enough,
        // since a triangulation that is Delaunay at every edge is Delaunay as a whole.
        if (q == v[0] || q == v[1] || q == v[2]) continue;
        const long double qx = d.X()[q], qy = d.Y()[q];
        const long double d2 = (qx - cx) * (qx - cx) + (qy - cy) * (qy - cy);
        // The relative part grows with the circle: at a radius of 1000, r2 and d2 near 1e6 allow
        // about 2e-7.
        const long double slack = 1e-10L + 1e-13L * (r2 + d2);
        if (d2 < r2 - slack) {
          return "point " + std::to_string(q) + " lies inside the circle of triangle " +
                 std::to_string(t);
        }
      }
    }
  }
  return {};
}

// The engine against the literal version, array for array.
inline std::string LiteralMismatch(const Delaunay2D& d, const LiteralDelaunay& lit) {
  // Comes first because the loops below index the literal arrays up to d.T().
  if (d.T() != lit.T) {
    return "triangle count " + std::to_string(d.T()) + " vs " + std::to_string(lit.T);
  }
  if (d.ErrorCode() != lit.err) {
    return "error " + std::to_string(d.ErrorCode()) + " vs " + std::to_string(lit.err);
  }
  for (int32_t p = 0; p < d.N(); ++p) {
    if (d.VertexTriangle(p) != lit.vt[p]) return "vertex map of point " + std::to_string(p) + " differs";
  }
  for (int32_t t = 0; t <= d.T(); ++t) {
    // Stricter than TriangleSet: the same triangle stored from another corner, or under another
    // number, is a mismatch.
    const bool same = d.V1(t) == lit.V1[t] && d.V2(t) == lit.V2[t] && d.V3(t) == lit.V3[t] &&
                      d.E1(t) == lit.E1[t] && d.E2(t) == lit.E2[t] && d.E3(t) == lit.E3[t];
    if (!same) return "triangle " + std::to_string(t) + " differs";
    // An empty literal array means there is nothing to compare yet, so one function serves every
    // stage.
    if (!lit.removed.empty() && d.Removed(t) != (lit.removed[t] != 0)) {
      return "removal of triangle " + std::to_string(t) + " differs";
    }
    if (!lit.blocked.empty() && d.NeighbourConvention() ==
                                    Delaunay2D::Convention::kEdgeStartingAtCorner &&
        d.Blocked(t) != (lit.blocked[t] != 0)) {
      return "blocking of triangle " + std::to_string(t) + " differs";
    }
    // C1 stands for all three arrays, which must be sized together.
    if (!lit.C1.empty() && (d.C1(t) != lit.C1[t] || d.C2(t) != lit.C2[t] || d.C3(t) != lit.C3[t])) {
      return "constraint marks of triangle " + std::to_string(t) + " differ";
    }
  }
  return {};
}

}  // namespace vx::tin::test
