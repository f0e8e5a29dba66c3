/*
 * Computes the bounds, slope, altitude, areas and intersections of triangles, and keeps triangles
 * in lists that can be sorted, searched and exchanged as flat arrays of doubles. PrepareTriangle
 * comes first: it sorts the vertices and fills the bounds that the list checks, the scan index and
 * two of the three orderings read. Slopes are separate and come from TriangleSlope. A list must be
 * sorted by its own ordering before BinarySearch is called on it. TriangleScanIndex keeps a
 * pointer to the list it was built on, so that list must stay alive and unchanged while the index
 * is in use.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "geometry/fonctions_cao.h"
#include "geometry/fonctions_cao_internal.h"
#include "platform/engine_error.h"

namespace vx::geometry {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TUnPoint3D PointAlong(const TUnPoint3D& s0, const TVecteur3D& d, double s) {
  TUnPoint3D r;
  r.x = s0.x + s * d.x;
  r.y = s0.y + s * d.y;
  r.z = s0.z + s * d.z;
  return r;
}

// Returns false in every case, so that a check can fail and give its reason in one return
// statement. A null problem drops the text.
bool Report(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

// The three orderings read one or two numbers of a triangle; sorting those
// numbers (with the same comparisons, hence the same swaps) and moving the
// triangles once at the end gives the very order a sort of the records would
// give, without dragging 300-byte records through every swap.
struct SortKey {
  double a;
  // Stays 0 for the orderings that read a single number.
  double b;
  // Position of the triangle in the list before the sort; it is what lets the records be moved
  // afterwards.
  std::int32_t index;
};

// Must stay test for test the same as CompareTrianglesXY, with a for Xmin and b for Ymin, or a
// sort by keys would no longer give the order that BinarySearch and IsSorted expect.
int CompareKeysXY(const SortKey& L, const SortKey& R) {
  if (R.a > L.a) return -1;
  if (!EqualTol(L.a, R.a, 1e-6)) return 1;
  if (EqualTol(L.b, R.b, 1e-6)) return 0;
  if (R.b > L.b) return -1;
  return 1;
}

// Key form of both CompareTrianglesZ and CompareTrianglesPente, which differ only in the field
// copied into a.
int CompareKeysA(const SortKey& L, const SortKey& R) {
  if (R.a > L.a) return -1;
  if (R.a < L.a) return 1;
  return 0;
}

}  // namespace

// --- Orderings ------------------------------------------------------------------------

int CompareTrianglesXY(const TUnTriangle& L, const TUnTriangle& R) {
  if (R.Xmin > L.Xmin) return -1;
  if (!EqualTol(L.Xmin, R.Xmin, 1e-6)) return 1;
  if (EqualTol(L.Ymin, R.Ymin, 1e-6)) return 0;
  if (R.Ymin > L.Ymin) return -1;
  return 1;
}

int CompareTrianglesZ(const TUnTriangle& L, const TUnTriangle& R) {
  if (R.Zmin > L.Zmin) return -1;
  if (R.Zmin < L.Zmin) return 1;
  return 0;
}

int CompareTrianglesPente(const TUnTriangle& L, const TUnTriangle& R) {
  if (R.Pente > L.Pente) return -1;
  if (R.Pente < L.Pente) return 1;
  return 0;
}

// --- Triangle functions ----------------------------------------------------------------

void SortVerticesXY(TUnTriangle& t) {
  // Reordering the vertices can reverse the direction in which they turn, and with it the sign of
  // TriangleNormal and of Pente0.
  QuickSort(std::span<TUnPoint3D>(t.Pts), [](const TUnPoint3D& L, const TUnPoint3D& R) { return ComparePointsXY(L, R); });
}

// The sort has to come first, because Xmin and Xmax are read from the first and last vertices.
// Vertices (4,0,1), (0,3,5), (2,1,2) end up in the x order 0, 2, 4 and give x 0 to 4, y 0 to 3 and
// z 1 to 5. The slope fields are left alone.
void PrepareTriangle(TUnTriangle& t) {
  SortVerticesXY(t);
  t.Xmin = t.Pts[0].x;
  t.Xmax = t.Pts[2].x;
  t.Ymin = std::min({t.Pts[0].y, t.Pts[1].y, t.Pts[2].y});
  t.Ymax = std::max({t.Pts[0].y, t.Pts[1].y, t.Pts[2].y});
  t.Zmin = std::min({t.Pts[0].z, t.Pts[1].z, t.Pts[2].z});
  t.Zmax = std::max({t.Pts[0].z, t.Pts[1].z, t.Pts[2].z});
}

TUnPoint3D TriangleCentre(const TUnTriangle& t) {
  TUnPoint3D centre;
  centre.x = (t.Pts[0].x + t.Pts[1].x + t.Pts[2].x) / 3;
  centre.y = (t.Pts[0].y + t.Pts[1].y + t.Pts[2].y) / 3;
  centre.z = (t.Pts[0].z + t.Pts[1].z + t.Pts[2].z) / 3;
  return centre;
}

TVecteur3D TriangleNormal(const TUnTriangle& t) {
  return UnitVector(Cross(VectorFromTo(t.Pts[0], t.Pts[1]), VectorFromTo(t.Pts[0], t.Pts[2])));
}

// The slope is the horizontal length of the normal over its vertical part. Pente ends up as the
// magnitude, while Pente0 keeps the sign, which depends on the vertex order. For (0,0,0), (1,0,1),
// (0,1,0) the normal is (-1,0,1), so Pente is 1 and AngRad is pi/2.
void TriangleSlope(TUnTriangle& t) {
  const TVecteur3D u = VectorFromTo(t.Pts[0], t.Pts[1]);
  const TVecteur3D v = VectorFromTo(t.Pts[0], t.Pts[2]);
  const double nx = u.y * v.z - v.y * u.z;
  const double ny = v.x * u.z - u.x * v.z;
  const double nz = u.x * v.y - v.x * u.y;
  t.Pente = kInfinity;
  t.AngRad = 0.0;
  // A triangle with no area in plan keeps the infinite slope and the zero angle set just above,
  // and its Pente0 is not written.
  if (nz == 0) return;
  const double f = std::sqrt(nx * nx + ny * ny);
  t.Pente = f / nz;
  t.Pente0 = t.Pente;
  // For a horizontal triangle f is 0, and the divisions below would give NaN; the angle stays 0.
  if (t.Pente == 0) return;
  // A zero ordinate is taken as +0: atan2 would otherwise tell -pi from pi
  // by the sign of a zero that only the arithmetic put there.
  double ordinate = -nx / f;
  if (ordinate == 0) ordinate = 0.0;
  t.AngRad = std::atan2(ordinate, ny / f);
  // The opposite vertex order negates the whole normal, and half a turn undoes that. With the last
  // two vertices of the example swapped, the normal is (1,0,-1), atan2 gives -pi/2, and adding pi
  // gives pi/2 again.
  if (t.Pente < 0) t.AngRad += std::numbers::pi;
  t.Pente = std::fabs(t.Pente);
}

// Gives the Pente that TriangleSlope would store, without changing the triangle.
double SlopeMagnitude(const TUnTriangle& t) {
  const TVecteur3D u = VectorFromTo(t.Pts[0], t.Pts[1]);
  const TVecteur3D v = VectorFromTo(t.Pts[0], t.Pts[2]);
  const double nx = u.y * v.z - v.y * u.z;
  const double ny = v.x * u.z - u.x * v.z;
  const double nz = u.x * v.y - v.x * u.y;
  if (nz == 0) return kInfinity;
  return std::fabs(std::sqrt(nx * nx + ny * ny) / nz);
}

// Tries the vertices, then the edges, then the interior, so a point on the border takes its
// altitude from the vertex or edge itself. Infinity means that no altitude was found, and callers
// must test for it before using the result.
double ZInTriangle(const TUnTriangle& t, const TUnPoint3D& p) {
  for (const TUnPoint3D& vertex : t.Pts) {
    if (SameXY(vertex, p, 1e-6)) return vertex.z;
  }
  for (int k = 0; k < 3; ++k) {
    const double z = ZOnSegment(EdgeStart(t, k), EdgeEnd(t, k), p);
    if (z != kInfinity) return z;
  }
  const double x0 = t.Pts[0].x, y0 = t.Pts[0].y, z0 = t.Pts[0].z;
  const double x1 = t.Pts[1].x, y1 = t.Pts[1].y, z1 = t.Pts[1].z;
  const double x2 = t.Pts[2].x, y2 = t.Pts[2].y, z2 = t.Pts[2].z;
  const double r = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  // With no area in plan there is no interior to interpolate in; such a triangle can only answer
  // through its vertices and edges above.
  if (r == 0) return kInfinity;
  const double px = p.x, py = p.y;
  // t0 and u1 are the weights of the first two vertices, and the third weight is what is left of
  // 1. Dividing by the signed r makes them independent of the vertex order. For (0,0), (4,0),
  // (0,4) and p (1,1), r is 16 and the weights are 0.5, 0.25 and 0.25.
  const double t0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / r;
  const double u1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / r;
  if (t0 >= 0 && u1 >= 0 && 1 - (t0 + u1) >= 0) {
    // A and B are the plane's x and y slopes, negated and scaled by r. With altitudes 0, 4 and 8
    // in the example above, A is -16 and B is -32, so the result is 48 / 16 = 3.
    const double A = (z2 - z0) * (y1 - y0) - (y2 - y0) * (z1 - z0);
    const double B = (x2 - x0) * (z1 - z0) - (z2 - z0) * (x1 - x0);
    return z0 + (A * (x0 - px) + B * (y0 - py)) / r;
  }
  return kInfinity;
}

double Area2D(const TUnTriangle& t) {
  const auto& P = t.Pts;
  return 0.5 * std::fabs(P[0].x * (P[1].y - P[2].y) + P[1].x * (P[2].y - P[0].y) + P[2].x * (P[0].y - P[1].y));
}

double Area3D(const TUnTriangle& t) {
  return 0.5 * Norm(Cross(VectorFromTo(t.Pts[0], t.Pts[1]), VectorFromTo(t.Pts[0], t.Pts[2])));
}

// Plan area times the mean height of the vertices over the plane. The absolute value is taken
// last, so parts above and below the plane offset each other: altitudes 0, 1 and 2 against z = 1
// give 0.
double VolumeToPlane(const TUnTriangle& t, double z) {
  return std::fabs(Area2D(t) * ((t.Pts[0].z + t.Pts[1].z + t.Pts[2].z - 3 * z) / 3));
}

// With the plane at the lowest vertex no height is negative, so nothing offsets.
double VolumeAboveLowest(const TUnTriangle& t) {
  return VolumeToPlane(t, std::min({t.Pts[0].z, t.Pts[1].z, t.Pts[2].z}));
}

// Compares vertex with vertex by position, so both triangles need their vertices in the same
// order, as PrepareTriangle leaves them. Altitudes are ignored.
bool SameTriangle(const TUnTriangle& a, const TUnTriangle& b) {
  return SameXY(a.Pts[0], b.Pts[0], 1e-6) && SameXY(a.Pts[1], b.Pts[1], 1e-6) && SameXY(a.Pts[2], b.Pts[2], 1e-6);
}

// Tells whether the three vertices are nearly in line in plan; a horizontal triangle is not flat
// in this sense. The two products compared differ by twice the plan area, so the tolerance applies
// to an area and not to a distance.
bool IsFlatInPlan(const TUnTriangle& t) {
  const auto& P = t.Pts;
  return EqualTol((P[2].y - P[0].y) * (P[1].x - P[0].x), (P[1].y - P[0].y) * (P[2].x - P[0].x), 0.001);
}

// All three weights must be above zero, so a point on an edge or a vertex is outside, and a
// triangle with no plan area contains nothing.
bool PointInTriangleStrict(const TUnPoint3D& a, const TUnPoint3D& b, const TUnPoint3D& c, const TUnPoint3D& p) {
  const double o = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  if (o == 0) return false;
  const double wa = ((b.x - p.x) * (c.y - p.y) - (c.x - p.x) * (b.y - p.y)) / o;
  const double wb = ((c.x - p.x) * (a.y - p.y) - (a.x - p.x) * (c.y - p.y)) / o;
  return wa > 0 && wb > 0 && 1 - (wa + wb) > 0;
}

// Finds where the segment meets the triangle's plane, then checks that this point lies within the
// triangle. X is written only when the result is true.
bool SegmentCutsTriangle(const TUnTriangle& t, const TUnPoint3D& s0, const TUnPoint3D& s1, TUnPoint3D& X) {
  const TVecteur3D u = VectorFromTo(t.Pts[0], t.Pts[1]);
  const TVecteur3D v = VectorFromTo(t.Pts[0], t.Pts[2]);
  const TVecteur3D n = Cross(u, v);
  const TVecteur3D d = VectorFromTo(s0, s1);
  const double den = Dot(n, d);
  // Covers a segment parallel to the plane, one lying in it, and a triangle whose normal is zero.
  // The normal is not scaled to unit length, so the limit depends on the sizes of the triangle and
  // the segment.
  if (std::fabs(den) < 1e-6) return false;
  const double s = -Dot(n, VectorFromTo(t.Pts[0], s0)) / den;
  if (s < 0 || s > 1) return false;
  const TUnPoint3D meet = PointAlong(s0, d, s);
  const TVecteur3D w = VectorFromTo(t.Pts[0], meet);
  const double uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v), wu = Dot(w, u), wv = Dot(w, v);
  // g is minus the squared length of n in exact arithmetic; a zero normal has already been turned
  // away by the test on den.
  const double g = uv * uv - uu * vv;
  // a and b are the steps along u and v that lead from the first vertex to the meeting point. The
  // small negative allowance keeps points that rounding puts just outside the two edges through
  // that vertex.
  const double a = (uv * wv - vv * wu) / g;
  if (a < -1e-7 || a > 1) return false;
  const double b = (uv * wu - uu * wv) / g;
  if (b < -1e-7 || a + b > 1) return false;
  X = meet;
  return true;
}

// Collects at most two points, the ends of the common line. The edges of t1 are cut against t2
// first, and those of t2 against t1 only if fewer than two points were found.
TPointList TriangleIntersection(const TUnTriangle& t1, const TUnTriangle& t2) {
  TPointList result;
  const auto pass = [&result](const TUnTriangle& A, const TUnTriangle& B) {
    for (int k = 0; k < 3 && result.Count() < 2; ++k) {
      TUnPoint3D X;
      if (!SegmentCutsTriangle(B, EdgeStart(A, k), EdgeEnd(A, k), X)) continue;
      // Two edges can meet the other triangle at the vertex they share, which must count once. The
      // comparison is in plan only.
      if (result.Count() == 0 || !SameXY(result[0], X, 1e-6)) result.AddPoint(X);
    }
  };
  pass(t1, t2);
  if (result.Count() < 2) pass(t2, t1);
  return result;
}

// The triangle's edge is passed first to SegmentsIntersect, so the altitude of each crossing is
// taken on the triangle and not on the segment. The third edge is tried only when the first two
// gave fewer than two points.
TPointList SegmentTriangleCrossings(const TUnTriangle& t, const TUnPoint3D& s0, const TUnPoint3D& s1) {
  TPointList result;
  TUnPoint3D X;
  for (int k = 0; k < 2; ++k) {
    if (SegmentsIntersect(EdgeStart(t, k), EdgeEnd(t, k), s0, s1, X)) result.AddPoint(X);
  }
  if (result.Count() < 2 && SegmentsIntersect(t.Pts[2], t.Pts[0], s0, s1, X)) result.AddPoint(X);
  return result;
}

// --- TTriangleList -----------------------------------------------------------------------

TTriangleList::TTriangleList(TriangleComparison ordering) : FOrdering(ordering) {
  // Sort, BinarySearch and IsSorted use the ordering without testing it again.
  if (!FOrdering) throw EngineError("triangle list: an ordering is required");
}

// limit is exclusive. Insert passes Count() + 1, so that an index equal to Count() appends.
void TTriangleList::CheckIndex(std::int32_t index, std::int32_t limit) const {
  if (index < 0 || index >= limit) {
    throw EngineError("triangle list: index " + std::to_string(index) + " is out of range (the list holds " +
                      std::to_string(Count()) + " triangles)");
  }
}

// Neither prepares the triangle nor keeps the list in order: the caller fills the bounds
// beforehand and sorts afterwards if the order matters.
void TTriangleList::Add(TUnTriangle t) { FItems.push_back(std::move(t)); }

void TTriangleList::Insert(std::int32_t index, TUnTriangle t) {
  CheckIndex(index, Count() + 1);
  FItems.insert(FItems.begin() + index, std::move(t));
}

void TTriangleList::Delete(std::int32_t index) {
  CheckIndex(index, Count());
  FItems.erase(FItems.begin() + index);
}

// The reference points into the list's storage, so it must not be kept across a change to the
// list.
const TUnTriangle& TTriangleList::Get(std::int32_t index) const {
  CheckIndex(index, Count());
  return FItems[static_cast<std::size_t>(index)];
}

void TTriangleList::Set(std::int32_t index, TUnTriangle t) {
  CheckIndex(index, Count());
  FItems[static_cast<std::size_t>(index)] = std::move(t);
}

// Swapping with an empty container gives the memory back, whereas clear() would keep the capacity.
void TTriangleList::Clear() { decltype(FItems)().swap(FItems); }

// The ordering is recognised by its address. The three known ones sort small keys, and any other
// function sorts the records themselves, so a new ordering works without a key form, only with
// heavier swaps.
void TTriangleList::Sort() {
  if (FItems.size() < 2) return;
  const auto byKeys = [this](double TUnTriangle::*first, double TUnTriangle::*second, auto compare) {
    std::vector<SortKey> keys(FItems.size());
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      keys[i] = SortKey{FItems[i].*first, second ? FItems[i].*second : 0.0, static_cast<std::int32_t>(i)};
    }
    detail::ParallelQuickSort(std::span<SortKey>(keys), compare);
    detail::ApplyOrder(FItems, keys);
  };
  if (FOrdering == &CompareTrianglesXY) {
    byKeys(&TUnTriangle::Xmin, &TUnTriangle::Ymin, [](const SortKey& L, const SortKey& R) { return CompareKeysXY(L, R); });
  } else if (FOrdering == &CompareTrianglesZ) {
    byKeys(&TUnTriangle::Zmin, nullptr, [](const SortKey& L, const SortKey& R) { return CompareKeysA(L, R); });
  } else if (FOrdering == &CompareTrianglesPente) {
    byKeys(&TUnTriangle::Pente, nullptr, [](const SortKey& L, const SortKey& R) { return CompareKeysA(L, R); });
  } else {
    QuickSort(std::span<TUnTriangle>(FItems), FOrdering);
  }
}

// Returns positions, lowest zmin first, and leaves the input as it is: {5, 1, 3} gives {1, 2, 0}.
// Key and comparison are those Sort uses for CompareTrianglesZ.
std::vector<std::int32_t> ZminOrder(std::span<const double> zmin) {
  std::vector<SortKey> keys(zmin.size());
  detail::ForRanges(zmin.size(), [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) keys[i] = SortKey{zmin[i], 0.0, static_cast<std::int32_t>(i)};
  });
  detail::ParallelQuickSort(std::span<SortKey>(keys), [](const SortKey& L, const SortKey& R) { return CompareKeysA(L, R); });
  std::vector<std::int32_t> order(zmin.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = keys[k].index;
  return order;
}

// The list must already be sorted by FOrdering. index receives the first match, or the place where
// the item would be inserted. With Zmin 1, 3, 3, 7 under the Z ordering, looking for 3 gives true
// and index 1, and looking for 5 gives false and index 3. An empty list gives false and 0.
bool TTriangleList::BinarySearch(const TUnTriangle& item, std::int32_t& index) const {
  std::int32_t lo = 0;
  std::int32_t hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const int c = FOrdering(FItems[static_cast<std::size_t>(mid)], item);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // The search goes on to the left after a match, so that lo stops at the first of several
      // equal triangles.
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

// Appends to what the list already holds. Each triangle takes nine consecutive doubles, x, y, z
// for each vertex, so vertex 1 of triangle 2 starts at double 21.
void TTriangleList::LoadFromVar(const platform::Variant& v, bool LoadHD, const platform::Variant& AXData) {
  detail::ReadTriples(v, "AXPoints", [&](const double* d, std::size_t pointCount) {
    const std::size_t n = pointCount / 3;
    // Positions are 32-bit. Subtracting the current size from the limit avoids the overflow that
    // adding n to it could cause.
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - FItems.size()) {
      throw EngineError("triangle list: " + std::to_string(n) + " triangles are more than a list can hold");
    }
    const platform::SafeArray* handles = LoadHD ? AXData.Array() : nullptr;
    detail::ReserveForAppend(FItems, FItems.size() + n);
    if (!LoadHD) {
      // Without handles nothing can fail: the triangles are made in place,
      // each by one thread.
      const std::size_t base = FItems.size();
      detail::FaultInTail(FItems, n);
      FItems.resize(base + n);
      // Taken after the resize, which could otherwise leave the pointer on old storage. Each range
      // writes only its own triangles, so the threads need no lock.
      TUnTriangle* out = FItems.data() + base;
      detail::ForRanges(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          TUnTriangle& t = out[i];
          for (std::size_t k = 0; k < 3; ++k) {
            const double* c = d + 9 * i + 3 * k;
            t.Pts[k].x = c[0];
            t.Pts[k].y = c[1];
            t.Pts[k].z = c[2];
          }
          PrepareTriangle(t);
        }
      });
      return;
    }
    // Runs in order on one thread because a handle can fail. The triangles made before the failing
    // one then remain in the list.
    for (std::size_t i = 0; i < n; ++i) {
      TUnTriangle t;
      for (std::size_t k = 0; k < 3; ++k) {
        const double* c = d + 9 * i + 3 * k;
        t.Pts[k].x = c[0];
        t.Pts[k].y = c[1];
        t.Pts[k].z = c[2];
      }
      if (LoadHD) {
        // Tested inside the loop, so that with no triangles to load a missing handle array is not
        // an error.
        if (!handles) {
          throw EngineError("AXData must hold the handles of the triangles (one per triangle), but holds " +
                            AXData.Describe());
        }
        // Too few handles is an error; handles beyond the last triangle are ignored.
        if (i >= handles->Count()) {
          throw EngineError("AXData holds " + std::to_string(handles->Count()) + " handles for " + std::to_string(n) +
                            " triangles: the handle of triangle " + std::to_string(i) + " is missing");
        }
        try {
          t.HD = handles->GetString(i);
        } catch (const EngineError& e) {
          throw EngineError("AXData: the handle of triangle " + std::to_string(i) + ": " + e.what());
        }
      }
      PrepareTriangle(t);
      FItems.push_back(std::move(t));
    }
  });
}

// Writes the layout LoadFromVar reads. Only vertices are saved, in their stored order; handles,
// bounds and slopes are not.
void TTriangleList::SaveToVar(platform::Variant& v) const {
  platform::DoubleVector values(FItems.size() * 9);
  std::size_t k = 0;
  for (const TUnTriangle& t : FItems) {
    for (const TUnPoint3D& p : t.Pts) {
      values[k++] = p.x;
      values[k++] = p.y;
      values[k++] = p.z;
    }
  }
  v = platform::MakeDoubleArray(std::move(values));
}

// Each altitude bound equals the z of some vertex and receives the same addition, so the exact
// comparison in IsValid still holds. Plan order and slopes do not change.
void TTriangleList::AddZValue(double Value) {
  for (TUnTriangle& t : FItems) {
    for (TUnPoint3D& p : t.Pts) p.z += Value;
    t.Zmin += Value;
    t.Zmax += Value;
  }
}

// Reads the stored bounds, not the vertices, so the triangles must have been prepared.
void TTriangleList::FindMinZMaxZ(double& Zmi, double& Zma) const {
  if (FItems.empty()) throw EngineError("triangle list: no triangle to take the altitude range of");
  Zmi = FItems[0].Zmin;
  Zma = FItems[0].Zmax;
  for (const TUnTriangle& t : FItems) {
    if (t.Zmin < Zmi) Zmi = t.Zmin;
    if (t.Zmax > Zma) Zma = t.Zmax;
  }
}

// Reads Pente, which PrepareTriangle does not fill; TriangleSlope has to have run on the
// triangles. A vertical one brings the maximum to infinity.
void TTriangleList::FindPenteMinMax(double& Pmi, double& Pma) const {
  if (FItems.empty()) throw EngineError("triangle list: no triangle to take the slope range of");
  Pmi = Pma = FItems[0].Pente;
  for (const TUnTriangle& t : FItems) {
    if (t.Pente < Pmi) Pmi = t.Pente;
    if (t.Pente > Pma) Pma = t.Pente;
  }
}

bool TTriangleList::IsValid(std::string* problem) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const TUnTriangle& t = FItems[i];
    const std::string which = "triangle " + std::to_string(i);
    for (const TUnPoint3D& p : t.Pts) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        return Report(problem, which + " has a vertex that is not finite");
      }
    }
    TUnTriangle expected;
    expected.Pts = t.Pts;
    PrepareTriangle(expected);
    // Exact equality is right here, since bounds are copies of coordinates and not computed
    // values. Testing Xmin and Xmax against the stored first and last vertices also catches a
    // triangle whose vertices were never sorted.
    if (t.Xmin != t.Pts[0].x || t.Xmax != t.Pts[2].x || t.Ymin != expected.Ymin || t.Ymax != expected.Ymax ||
        t.Zmin != expected.Zmin || t.Zmax != expected.Zmax) {
      return Report(problem, which + " has bounds that do not match its vertices");
    }
  }
  return true;
}

bool TTriangleList::IsSorted() const {
  for (std::size_t i = 1; i < FItems.size(); ++i) {
    // Only the value 1 counts as out of order, so an ordering supplied by a caller must return
    // exactly 1 for greater. Equal neighbours are accepted.
    if (FOrdering(FItems[i - 1], FItems[i]) == 1) return false;
  }
  return true;
}

// --- TriangleScanIndex ----------------------------------------------------------------------

namespace {

// A window over more cells than this is refused by WindowCandidates.
constexpr std::int64_t kMaxWindowCells = 64;
// A triangle covering more cells than this goes to wide_, which every window query reads, instead
// of being copied into each cell.
constexpr std::int64_t kMaxCellsPerTriangle = 16;

bool FiniteBox(const TUnTriangle& t) {
  return std::isfinite(t.Xmin) && std::isfinite(t.Xmax) && std::isfinite(t.Ymin) && std::isfinite(t.Ymax);
}

}  // namespace

// Prepares two ways to shorten a scan of the list: running maxima that bound where it starts and
// ends, and a grid of the plan boxes. The maxima never decrease, even if the list is not sorted,
// which is what allows ScanStart and ScanEnd to search by halves.
TriangleScanIndex::TriangleScanIndex(const TTriangleList& list) : list_(&list) {
  const std::span<const TUnTriangle> items = list.Items();
  const std::size_t n = items.size();
  runningMaxXmin_.resize(n);
  runningMaxXmax_.resize(n);
  // A NaN bound never ends a scan and never lets a triangle be passed over:
  // it counts as -infinity for the end and +infinity for the start.
  double maxXmin = -kInfinity;
  double maxXmax = -kInfinity;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isnan(items[i].Xmin)) maxXmin = std::max(maxXmin, items[i].Xmin);
    maxXmax = std::isnan(items[i].Xmax) ? kInfinity : std::max(maxXmax, items[i].Xmax);
    runningMaxXmin_[i] = maxXmin;
    runningMaxXmax_[i] = maxXmax;
  }

  double x0 = kInfinity, y0 = kInfinity, x1 = -kInfinity, y1 = -kInfinity;
  double extent = 0.0;
  std::size_t finiteCount = 0;
  for (const TUnTriangle& t : items) {
    if (!FiniteBox(t)) continue;
    x0 = std::min({x0, t.Xmin, t.Xmax});
    x1 = std::max({x1, t.Xmin, t.Xmax});
    y0 = std::min(y0, t.Ymin);
    y1 = std::max(y1, t.Ymax);
    extent += std::max(std::fabs(t.Xmax - t.Xmin), t.Ymax - t.Ymin);
    ++finiteCount;
  }
  // Without a finite box there is no grid, and every triangle is tested one by one through wide_.
  if (finiteCount == 0) {
    for (std::size_t i = 0; i < n; ++i) wide_.push_back(static_cast<std::int32_t>(i));
    return;
  }
  // Cells about the size of a triangle, and never many more cells than
  // triangles.
  const double width = x1 - x0;
  const double height = y1 - y0;
  const auto count = static_cast<double>(finiteCount);
  // The larger of the mean box side and the side giving about one cell per triangle. For 100
  // triangles with a mean side of 4 over a 100 by 100 area these are 4 and 10, so the size is 10
  // and the grid has 11 by 11 cells.
  double size = std::max(extent / count, std::sqrt(width * height / count));
  // Replaces a size that is zero, as when all boxes shrink to one point, or one that is NaN or
  // infinite.
  if (!(size > 0) || !std::isfinite(size)) size = std::max({width, height, 1.0});
  // Matters for long, thin areas. Four triangles with sides of 1 over 1000 by 1 start at a size of
  // 15.8 and 64 cells; the limit is 32, so the size doubles once and leaves 32.
  const double cellLimit = 4.0 * count + 16.0;
  while ((std::floor(width / size) + 1) * (std::floor(height / size) + 1) > cellLimit) size *= 2;
  gridX0_ = x0;
  gridY0_ = y0;
  cellSize_ = size;
  nx_ = static_cast<std::int64_t>(std::floor(width / size)) + 1;
  ny_ = static_cast<std::int64_t>(std::floor(height / size)) + 1;

  const auto cells = static_cast<std::size_t>(nx_ * ny_);
  // The triangles of cell c are cellItems_ from cellStart_[c] up to, but not including,
  // cellStart_[c + 1]. Counts are first gathered one place further on, then summed: 2, 0 and 3
  // triangles give 0, 2, 2, 5.
  cellStart_.assign(cells + 1, 0);
  // Used for both counting and filling; the two passes must visit the same cells, or the places
  // reserved would not match those written.
  const auto forEachCell = [this](const TUnTriangle& t, auto action) {
    const std::int64_t cx0 = CellX(std::min(t.Xmin, t.Xmax)), cx1 = CellX(std::max(t.Xmin, t.Xmax));
    const std::int64_t cy0 = CellY(t.Ymin), cy1 = CellY(t.Ymax);
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      for (std::int64_t cx = cx0; cx <= cx1; ++cx) action(static_cast<std::size_t>(cy * nx_ + cx));
    }
  };
  const auto spansFew = [this](const TUnTriangle& t) {
    if (!FiniteBox(t)) return false;
    const std::int64_t cx = CellX(std::max(t.Xmin, t.Xmax)) - CellX(std::min(t.Xmin, t.Xmax)) + 1;
    const std::int64_t cy = CellY(t.Ymax) - CellY(t.Ymin) + 1;
    return cx * cy <= kMaxCellsPerTriangle;
  };
  std::vector<bool> inGrid(n);
  for (std::size_t i = 0; i < n; ++i) {
    inGrid[i] = spansFew(items[i]);
    if (!inGrid[i]) {
      wide_.push_back(static_cast<std::int32_t>(i));
      continue;
    }
    forEachCell(items[i], [this](std::size_t cell) { ++cellStart_[cell + 1]; });
  }
  std::partial_sum(cellStart_.begin(), cellStart_.end(), cellStart_.begin());
  cellItems_.resize(static_cast<std::size_t>(cellStart_.back()));
  // Next free place of each cell, kept apart so that cellStart_ stays intact. Filling by ascending
  // i leaves each cell in list order, on which the early break in WindowCandidates depends.
  std::vector<std::int32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!inGrid[i]) continue;
    forEachCell(items[i], [&](std::size_t cell) { cellItems_[static_cast<std::size_t>(fill[cell]++)] = static_cast<std::int32_t>(i); });
  }
}

// Checks the index against the list as it stands now, so it can also reveal a list that changed
// after the index was built.
bool TriangleScanIndex::IsValid(std::string* problem) const {
  const std::span<const TUnTriangle> items = list_->Items();
  if (runningMaxXmin_.size() != items.size() || runningMaxXmax_.size() != items.size()) {
    return Report(problem, "the index was built on a list of another length");
  }
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (runningMaxXmin_[i] < runningMaxXmin_[i - 1] || runningMaxXmax_[i] < runningMaxXmax_[i - 1]) {
      return Report(problem, "a running maximum decreases at triangle " + std::to_string(i));
    }
  }
  std::vector<bool> wide(items.size(), false);
  for (const std::int32_t i : wide_) wide[static_cast<std::size_t>(i)] = true;
  for (std::size_t cell = 0; cell + 1 < cellStart_.size(); ++cell) {
    for (std::int32_t k = cellStart_[cell] + 1; k < cellStart_[cell + 1]; ++k) {
      // Equal neighbours fail too: a triangle may appear only once in a cell. The binary search
      // further down needs this order.
      if (cellItems_[static_cast<std::size_t>(k - 1)] >= cellItems_[static_cast<std::size_t>(k)]) {
        return Report(problem, "cell " + std::to_string(cell) + " is not in list order");
      }
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (wide[i]) continue;
    const TUnTriangle& t = items[i];
    if (!FiniteBox(t)) return Report(problem, "triangle " + std::to_string(i) + " has no finite box and is not wide");
    for (std::int64_t cy = CellY(t.Ymin); cy <= CellY(t.Ymax); ++cy) {
      for (std::int64_t cx = CellX(std::min(t.Xmin, t.Xmax)); cx <= CellX(std::max(t.Xmin, t.Xmax)); ++cx) {
        const auto cell = static_cast<std::size_t>(cy * nx_ + cx);
        const auto begin = cellItems_.begin() + cellStart_[cell], end = cellItems_.begin() + cellStart_[cell + 1];
        if (!std::binary_search(begin, end, static_cast<std::int32_t>(i))) {
          return Report(problem, "triangle " + std::to_string(i) + " is missing from a cell it covers");
        }
      }
    }
  }
  return true;
}

// Positions outside the grid go to the nearest border cell, and NaN goes to cell 0. The upper
// limit is tested on the double, because converting one that is too large for the integer type is
// undefined.
std::int64_t TriangleScanIndex::CellX(double x) const {
  const double c = std::floor((x - gridX0_) / cellSize_);
  if (!(c > 0)) return 0;
  return c >= static_cast<double>(nx_ - 1) ? nx_ - 1 : static_cast<std::int64_t>(c);
}

std::int64_t TriangleScanIndex::CellY(double y) const {
  const double c = std::floor((y - gridY0_) / cellSize_);
  if (!(c > 0)) return 0;
  return c >= static_cast<double>(ny_ - 1) ? ny_ - 1 : static_cast<std::int64_t>(c);
}

// Every triangle before the returned position has Xmax below xSkip. With Xmax 3, 1, 6 the running
// maxima are 3, 3, 6, and xSkip = 4 gives 2.
std::int32_t TriangleScanIndex::ScanStart(double xSkip) const {
  if (std::isnan(xSkip)) return 0;
  const auto it = std::partition_point(runningMaxXmax_.begin(), runningMaxXmax_.end(),
                                       [xSkip](double m) { return m < xSkip; });
  return static_cast<std::int32_t>(it - runningMaxXmax_.begin());
}

// Returns the position of the first triangle whose Xmin is above xStop, or the list length if
// there is none. With Xmin 0, 2, 1, 5 the running maxima are 0, 2, 2, 5, and xStop = 2 gives 3.
std::int32_t TriangleScanIndex::ScanEnd(double xStop) const {
  if (std::isnan(xStop)) return static_cast<std::int32_t>(runningMaxXmin_.size());
  const auto it = std::partition_point(runningMaxXmin_.begin(), runningMaxXmin_.end(),
                                       [xStop](double m) { return !(m > xStop); });
  return static_cast<std::int32_t>(it - runningMaxXmin_.begin());
}

// Fills out with the ascending positions of the triangles before ScanEnd(xStop) that reach xSkip
// and overlap the y range. False means that the window is not finite or covers too many cells, so
// out holds no answer and the caller has to scan the list itself.
bool TriangleScanIndex::WindowCandidates(double xSkip, double xStop, double yLow, double yHigh,
                                         std::vector<std::int32_t>& out) const {
  if (!std::isfinite(xSkip) || !std::isfinite(xStop) || !std::isfinite(yLow) || !std::isfinite(yHigh)) return false;
  out.clear();
  const std::int32_t end = ScanEnd(xStop);
  // Cells only narrow the choice, so each triangle's own box is still tested against the window.
  const auto visited = [&](std::int32_t i) {
    const TUnTriangle& t = (*list_)[i];
    return !(t.Xmax < xSkip) && t.Ymin <= yHigh && t.Ymax >= yLow;
  };
  if (nx_ > 0) {
    const std::int64_t cx0 = CellX(std::min(xSkip, xStop)), cx1 = CellX(std::max(xSkip, xStop));
    const std::int64_t cy0 = CellY(std::min(yLow, yHigh)), cy1 = CellY(std::max(yLow, yHigh));
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxWindowCells) return false;
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
        const auto cell = static_cast<std::size_t>(cy * nx_ + cx);
        for (std::int32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
          const std::int32_t i = cellItems_[static_cast<std::size_t>(k)];
          if (i >= end) break;  // cells list their triangles in list order
          if (visited(i)) out.push_back(i);
        }
      }
    }
  }
  for (const std::int32_t i : wide_) {
    // wide_ was filled in list order, so the first position at or past end finishes the loop.
    if (i >= end) break;
    if (visited(i)) out.push_back(i);
  }
  // A triangle covering several cells of the window was added once for each; sorting brings back
  // list order and puts the repeats side by side for removal.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

}  // namespace vx::geometry
