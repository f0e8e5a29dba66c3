#include "queries/intersectmnt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "geometry/pair_scan.h"

namespace vx::queries {

namespace {

// Altitudes closer than this are equal, as everywhere in the models.
constexpr double kSameLevel = 1e-6;
// Ends of pieces closer than this in plan are one point, as when chaining.
constexpr double kSamePoint = 1e-6;

// Whether two triangles lie so far apart in altitude that they cannot
// cross. Every point TriangleIntersection finds lies on an edge of one
// triangle (so within its altitudes) and in the other's plane inside it,
// whose inside test admits 1e-7 of its own spans: the margin covers that
// and the rounding of the meeting point many times over. Most pairs of two
// models whose boxes meet in plan are told apart here, before the six
// segment tests.
bool ApartInZ(const TUnTriangle& A, const TUnTriangle& B) {
  const double margin = 1e-6 * (1.0 + (A.Zmax - A.Zmin) + (B.Zmax - B.Zmin)) +
                        1e-9 * std::max({std::fabs(A.Zmin), std::fabs(A.Zmax), std::fabs(B.Zmin), std::fabs(B.Zmax)});
  return A.Zmax + margin < B.Zmin || B.Zmax + margin < A.Zmin;
}

// The plane of a triangle as altitudes over the plan; none for a triangle
// upright in plan.
struct ZPlane {
  bool ok = false;
  double z0 = 0, x0 = 0, y0 = 0, gx = 0, gy = 0;

  explicit ZPlane(const TUnTriangle& t) {
    const TUnPoint3D &p0 = t.Pts[0], &p1 = t.Pts[1], &p2 = t.Pts[2];
    const double r = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (r == 0) return;
    ok = true;
    z0 = p0.z;
    x0 = p0.x;
    y0 = p0.y;
    gx = ((p1.z - p0.z) * (p2.y - p0.y) - (p2.z - p0.z) * (p1.y - p0.y)) / r;
    gy = ((p2.z - p0.z) * (p1.x - p0.x) - (p1.z - p0.z) * (p2.x - p0.x)) / r;
  }
  double Z(const TUnPoint3D& p) const { return z0 + gx * (p.x - x0) + gy * (p.y - y0); }
};

// How t lies against the plane of other: along its edge `edge` (two
// vertices on the plane, the third above for sign +1, below for -1), or
// through it, coplanar or unknown (edge -1). `apart` tells that t lies
// wholly on one side of that plane, off it.
struct Touch {
  int edge = -1;
  int sign = 0;
  bool apart = false;
};

Touch TouchAlongEdge(const TUnTriangle& t, const ZPlane& other) {
  if (!other.ok) return {};
  std::array<double, 3> d{};
  int on = 0, off = -1;
  for (int i = 0; i < 3; ++i) {
    const double dz = t.Pts[static_cast<std::size_t>(i)].z - other.Z(t.Pts[static_cast<std::size_t>(i)]);
    d[static_cast<std::size_t>(i)] = dz;
    if (std::fabs(dz) <= kSameLevel) {
      ++on;
    } else {
      off = i;
    }
  }
  if (on == 0) return {-1, 0, (d[0] > 0) == (d[1] > 0) && (d[1] > 0) == (d[2] > 0)};
  if (on != 2) return {};
  return {(off + 1) % 3, d[static_cast<std::size_t>(off)] > 0 ? 1 : -1, false};
}

const TUnPoint3D& Third(const TUnTriangle& t, int edge) { return t.Pts[static_cast<std::size_t>((edge + 2) % 3)]; }

// +1 when c lies left of a->b in plan, -1 right, 0 on the line.
int SideOf(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& c) {
  const double o = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return (o > 0) - (o < 0);
}

// The piece of the segment e0-e1 that lies in u in plan (within the point
// tolerance of its sides), its altitudes along the segment; false when
// that piece is a point or nothing.
bool ClipToTriangle(const TUnPoint3D& e0, const TUnPoint3D& e1, const TUnTriangle& u, TUnPoint3D& p, TUnPoint3D& q) {
  const auto& P = u.Pts;
  const double r = (P[1].x - P[0].x) * (P[2].y - P[0].y) - (P[1].y - P[0].y) * (P[2].x - P[0].x);
  if (r == 0) return false;
  const double turn = r > 0 ? 1.0 : -1.0;
  const double dx = e1.x - e0.x, dy = e1.y - e0.y;
  double lo = 0, hi = 1;
  for (std::size_t k = 0; k < 3; ++k) {
    const TUnPoint3D& v = P[k];
    const TUnPoint3D& w = P[(k + 1) % 3];
    const double ex = w.x - v.x, ey = w.y - v.y;
    // Inside side of v-w at e0 + t (e1 - e0): alpha + t beta >= 0. A side
    // the segment runs along (both ends within the point tolerance of its
    // line) holds it whole; any other cuts it where it crosses.
    const double alpha = turn * (ex * (e0.y - v.y) - ey * (e0.x - v.x));
    const double beta = turn * (ex * dy - ey * dx);
    const double reach = kSamePoint * std::hypot(ex, ey);
    if (std::fabs(alpha) <= reach && std::fabs(alpha + beta) <= reach) continue;
    if (beta == 0) {
      if (alpha < 0) return false;
    } else if (beta > 0) {
      lo = std::max(lo, -alpha / beta);
    } else {
      hi = std::min(hi, -alpha / beta);
    }
  }
  if ((hi - lo) * std::hypot(dx, dy) <= kSamePoint) return false;
  const auto at = [&](double t) {
    TUnPoint3D m = e0;
    m.x = e0.x + t * dx;
    m.y = e0.y + t * dy;
    m.z = e0.z + t * (e1.z - e0.z);
    return m;
  };
  p = lo == 0 ? e0 : at(lo);
  q = hi == 1 ? e1 : at(hi);
  return true;
}

bool PlanBefore(const TUnPoint3D& a, const TUnPoint3D& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

}  // namespace

bool ModelCrossings::Key::operator==(const Key& o) const {
  return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
}

std::size_t ModelCrossings::KeyHash::operator()(const Key& k) const {
  std::size_t h = 0;
  for (double d : k.v) h = h * 1000003u ^ std::hash<double>{}(d);
  return h;
}

void ModelCrossings::AddPair(const TUnTriangle& A, const TUnTriangle& B, TPointList& points) {
  const Touch a = TouchAlongEdge(A, ZPlane(B));
  // A face wholly on one side of the other's plane cannot meet it along a
  // line, whichever face would hold that line.
  const Touch b = a.apart ? Touch{} : TouchAlongEdge(B, ZPlane(A));
  if (a.edge < 0 && b.edge < 0) {
    const TPointList crossing = geometry::TriangleIntersection(A, B);
    if (crossing.Count() != 2) return;
    points.AddPoint(crossing[0]);
    points.AddPoint(crossing[1]);
    return;
  }
  // The line is the touching edge; the piece of it inside the other
  // triangle is clipped in plan rather than taken from the meeting of the
  // other edges with a plane that holds this one, which rounding can miss
  // at both ends.
  const TUnTriangle& T = a.edge >= 0 ? A : B;
  const TUnTriangle& U = a.edge >= 0 ? B : A;
  const int edge = a.edge >= 0 ? a.edge : b.edge;
  const int sign = a.edge >= 0 ? a.sign : -b.sign;
  const TUnPoint3D& e0 = geometry::EdgeStart(T, edge);
  const TUnPoint3D& e1 = geometry::EdgeEnd(T, edge);
  // Both on the line: one face on each side of it meet in plan there only.
  if (a.edge >= 0 && b.edge >= 0 && SideOf(e0, e1, Third(A, a.edge)) != SideOf(e0, e1, Third(B, b.edge))) return;
  TUnPoint3D p, q;
  if (!ClipToTriangle(e0, e1, U, p, q)) return;
  Hold(e0, e1, Third(T, edge), sign, p, q);
}

void ModelCrossings::Hold(const TUnPoint3D& e0, const TUnPoint3D& e1, const TUnPoint3D& inside, int sign,
                          const TUnPoint3D& p, const TUnPoint3D& q) {
  // The faces on both sides of an edge hold the same two vertices, in
  // whatever order: the line is named by its ends in plan order.
  const TUnPoint3D& k0 = PlanBefore(e1, e0) ? e1 : e0;
  const TUnPoint3D& k1 = PlanBefore(e1, e0) ? e0 : e1;
  const double dx = k1.x - k0.x, dy = k1.y - k0.y;
  const double len2 = dx * dx + dy * dy;
  const int side = SideOf(k0, k1, inside);
  if (len2 == 0 || side == 0) return;
  const double tp = ((p.x - k0.x) * dx + (p.y - k0.y) * dy) / len2;
  const double tq = ((q.x - k0.x) * dx + (q.y - k0.y) * dy) / len2;
  const Key key{{k0.x, k0.y, k1.x, k1.y}};
  auto [it, added] = index_.try_emplace(key, lines_.size());
  if (added) lines_.push_back(Line{k0, k1, {}});
  lines_[it->second].contacts.push_back(
      Contact{std::min(tp, tq), std::max(tp, tq), tp <= tq ? p : q, tp <= tq ? q : p, side, sign});
}

void ModelCrossings::Finish(TPointList& points) const {
  struct End {
    double t;
    std::size_t contact;
    bool last;
  };
  std::vector<End> ends;
  std::vector<std::size_t> at;
  std::vector<TUnPoint3D> rep;
  for (const Line& line : lines_) {
    const std::vector<Contact>& cs = line.contacts;
    if (cs.size() < 2) continue;
    const double tol = kSamePoint / std::hypot(line.k1.x - line.k0.x, line.k1.y - line.k0.y);
    ends.clear();
    for (std::size_t i = 0; i < cs.size(); ++i) {
      ends.push_back({cs[i].t0, i, false});
      ends.push_back({cs[i].t1, i, true});
    }
    std::stable_sort(ends.begin(), ends.end(), [](const End& l, const End& r) { return l.t < r.t; });
    // Breakpoints along the line: the ends of the pieces, those within the
    // point tolerance of the first of a run taken as one.
    at.assign(2 * cs.size(), 0);
    rep.clear();
    double runStart = 0;
    for (const End& e : ends) {
      if (rep.empty() || e.t - runStart > tol) {
        runStart = e.t;
        rep.push_back(e.last ? cs[e.contact].p1 : cs[e.contact].p0);
      }
      at[2 * e.contact + (e.last ? 1 : 0)] = rep.size() - 1;
    }
    // How many pieces of each kind (side, sign) cover each stretch between
    // two breakpoints.
    std::vector<std::array<int, 4>> delta(rep.size() + 1, std::array<int, 4>{});
    for (std::size_t i = 0; i < cs.size(); ++i) {
      const std::size_t from = at[2 * i], to = at[2 * i + 1];
      if (from == to) continue;
      const std::size_t kind = (cs[i].side > 0 ? 2u : 0u) + (cs[i].sign > 0 ? 1u : 0u);
      ++delta[from][kind];
      --delta[to][kind];
    }
    std::array<int, 4> cover{};
    for (std::size_t j = 0; j + 1 < rep.size(); ++j) {
      for (std::size_t k = 0; k < 4; ++k) cover[k] += delta[j][k];
      const bool rightBelow = cover[0] > 0, rightAbove = cover[1] > 0;
      const bool leftBelow = cover[2] > 0, leftAbove = cover[3] > 0;
      if ((leftAbove && rightBelow) || (leftBelow && rightAbove)) {
        points.AddPoint(rep[j]);
        points.AddPoint(rep[j + 1]);
      }
    }
  }
}

TPointList CroisementsMNT(const TTriangleList& m1, const TTriangleList& m2) {
  TPointList points;
  ModelCrossings crossings;
  const geometry::TrianglePairScan scan(m2);
  for (const TUnTriangle& A : m1.Items()) {
    scan.ForEachPartner(A, [&](std::int32_t, const TUnTriangle& B) {
      if (ApartInZ(A, B) || geometry::SameTriangle(A, B)) return;
      crossings.AddPair(A, B, points);
    });
  }
  crossings.Finish(points);
  return points;
}

PolylineList FaitPolysFromPoints(const TPointList& points) {
  if (points.Count() < 2) return {};
  geometry::TSegmentList segs;
  segs.Reserve(static_cast<std::size_t>(points.Count() / 2));
  for (std::int32_t i = 0; i + 1 < points.Count(); i += 2) {
    geometry::TUnSegment s;
    s.p1 = points[i];
    s.p2 = points[i + 1];
    geometry::InitSegment(s);
    s.Deleted = false;
    s.Used = false;
    segs.Add(s);
  }
  return geometry::SegmentsToPolylines(segs);
}

PolylineList IntersectionMNT(TTriangleList& m1, TTriangleList& m2) {
  m1.SortByXY();
  m2.SortByXY();
  return FaitPolysFromPoints(CroisementsMNT(m1, m2));
}

}  // namespace vx::queries
