/*
 * Follows a water drop over a triangulated model. The constructor prepares the model once: slopes,
 * sorting, then the search structures that the const queries share. Trace takes the start altitude
 * from AltitudeDepart and works through a queue of branches, calling UnPas for each step. UnPas
 * gathers the triangles under the point with FindTrisAtPoint and asks SortieTriangle for the way
 * out of each. A division comes back to Trace through the queue, not through the return value.
 */
#include "queries/ecoulement.h"

#include <cmath>
#include <numbers>
#include <unordered_map>

namespace vx::queries {

using geometry::IsNullPoint;
using geometry::NullPoint;

namespace {

constexpr geometry::TLocatorScan kScanDepart{0.0, true};

// The points a branch has passed, found within 1e-6 in x, y and z through
// a hash of plan cells of twice that size.
class TPointsVisites {
 public:
  void Add(const TUnPoint3D& p) { cells_[Key(Cell(p.x), Cell(p.y))].push_back(p); }
  // A cell is twice the tolerance wide, so a match lies in the same cell or one next to it: x =
  // 1.9e-6 falls in cell 0 and 2.1e-6 in cell 1, though they are 0.2e-6 apart. Hence the search of
  // three by three cells.
  bool Contains(const TUnPoint3D& p) const {
    const std::int64_t cx = Cell(p.x), cy = Cell(p.y);
    for (std::int64_t i = cx - 1; i <= cx + 1; ++i) {
      for (std::int64_t j = cy - 1; j <= cy + 1; ++j) {
        const auto it = cells_.find(Key(i, j));
        if (it == cells_.end()) continue;
        for (const TUnPoint3D& q : it->second) {
          if (geometry::SameXYZ(p, q, 1e-6)) return true;
        }
      }
    }
    return false;
  }

 private:
  static std::int64_t Cell(double v) { return static_cast<std::int64_t>(std::floor(v / 2e-6)); }
  // Two cells may share a key without harm, since Contains compares the stored coordinates
  // themselves.
  static std::uint64_t Key(std::int64_t i, std::int64_t j) {
    return static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(j);
  }
  std::unordered_map<std::uint64_t, std::vector<TUnPoint3D>> cells_;
};

}  // namespace

TUnPoint3D SortieTriangle(const TUnTriangle& t, const TUnPoint3D& P) {
  if (t.Pente == 0) return NullPoint;
  const double angle = t.AngRad + std::numbers::pi / 2;
  const double ex = std::cos(angle), ey = std::sin(angle);
  for (int k = 0; k < 3; ++k) {
    const TUnPoint3D& A = geometry::EdgeStart(t, k);
    const TUnPoint3D& B = geometry::EdgeEnd(t, k);
    const double dx = B.x - A.x, dy = B.y - A.y;
    // Solves P + u * e = A + s * (B - A). With P (0.25, 0.25), A (0, 0), B (1, 0) and e (0, -1),
    // den is -1 and both s and u are 0.25, so the drop leaves at (0.25, 0). A negative u is an
    // edge behind the drop.
    const double den = ey * dx - ex * dy;
    if (den == 0) continue;
    const double s = (ex * (A.y - P.y) - ey * (A.x - P.x)) / den;
    if (!(s > 0 && s < 1)) continue;
    const double u = (dx * (A.y - P.y) - dy * (A.x - P.x)) / den;
    if (u < 0) continue;
    const TUnPoint3D X{A.x + s * dx, A.y + s * dy, A.z + s * (B.z - A.z), 0.0, 0};
    if (geometry::SameXY(X, P, 1e-6)) continue;
    return X;
  }
  return NullPoint;
}

TEcoulement::TEcoulement(TTriangleList model) : model_(geometry::CompareTrianglesXY) {
  if (model.Ordering() == geometry::CompareTrianglesXY) {
    model_ = std::move(model);
  } else {
    // A list with another ordering is copied triangle by triangle, so model_ keeps the ordering it
    // was built with.
    model_.Reserve(static_cast<std::size_t>(model.Count()));
    for (const TUnTriangle& t : model.Items()) model_.Add(t);
  }
  for (auto& t : model_.Items()) geometry::TriangleSlope(t);
  model_.SortByXY();
  index_ = std::make_unique<geometry::TriangleScanIndex>(model_);
  locator_ = std::make_unique<geometry::TPointLocator>(model_, kScanDepart);
}

bool TEcoulement::AltitudeDepart(double x, double y, double& z) const {
  return locator_->Locate(x, y, z) >= 0;
}

TTriangleList TEcoulement::FindTrisAtPoint(const TUnPoint3D& P) const {
  TTriangleList found(geometry::CompareTrianglesPente);
  const TUnPoint3D at{P.x, P.y, 0.0, 0.0, 0};
  index_->ForEachInWindow(P.x, P.x, P.y, P.y, [&](std::int32_t, const TUnTriangle& t) {
    if (geometry::IsFlatInPlan(t)) return true;
    // An infinite height marks a triangle that does not hold the point. P.z plays no part, so
    // faces lying above one another are all found.
    if (std::isinf(geometry::ZInTriangle(t, at))) return true;
    found.Add(t);
    return true;
  });
  if (found.Count() > 1) found.SortByPente();
  return found;
}

TUnPoint3D TEcoulement::UnPas(const TUnPoint3D& P, std::deque<TPointList>& pending) const {
  const TTriangleList T = FindTrisAtPoint(P);
  if (T.Count() == 0) return NullPoint;
  std::vector<TUnPoint3D> exits;
  for (const TUnTriangle& t : T.Items()) {
    const TUnPoint3D e = SortieTriangle(t, P);
    if (!IsNullPoint(e)) exits.push_back(e);
  }
  if (exits.size() == 1) return exits.front();
  if (exits.size() >= 2) {
    for (const TUnPoint3D& e : exits) {
      TPointList branch;
      branch.AddPoint(P);
      branch.AddPoint(e);
      pending.push_back(std::move(branch));
    }
    return NullPoint;
  }
  if (T.Count() < 2) return NullPoint;
  // Along a valley edge no triangle drains: the drop takes the steepest
  // way down to a corner.
  TUnPoint3D best = NullPoint;
  double bestSlope = 0.0;
  for (const TUnTriangle& t : T.Items()) {
    for (const TUnPoint3D& v : t.Pts) {
      if (geometry::SameXY(v, P, 1e-6)) continue;
      // Downhill is negative and only values below 0 can win. From z 10, a corner at z 8 four
      // units away gives -0.5, and one at z 9 one unit away gives -1 and is taken. The SameXY test
      // keeps the distance from being zero.
      const double slope = (v.z - P.z) / geometry::Distance2D(P, v);
      if (slope < bestSlope) {
        bestSlope = slope;
        best = v;
      }
    }
  }
  if (IsNullPoint(best)) return NullPoint;
  return TUnPoint3D{best.x, best.y, best.z, 0.0, 0};
}

TTraceEcoulement TEcoulement::Trace(double x, double y, const TLimitesEcoulement& limites) const {
  TTraceEcoulement r;
  double z = 0.0;
  if (!AltitudeDepart(x, y, z)) return r;
  r.Depart = true;
  std::deque<TPointList> pending;
  TPointList start;
  start.AddPoint(TUnPoint3D{x, y, z, 0.0, 0});
  pending.push_back(std::move(start));
  std::int64_t points = 1, branches = 1;
  while (!pending.empty()) {
    TPointList branch = std::move(pending.front());
    pending.pop_front();
    // The set belongs to one branch: another branch may still pass through the same points.
    TPointsVisites visites;
    for (const TUnPoint3D& p : branch.Points()) visites.Add(p);
    for (;;) {
      const std::size_t before = pending.size();
      const TUnPoint3D q = UnPas(branch.LastPoint(), pending);
      const auto added = static_cast<std::int64_t>(pending.size() - before);
      branches += added;
      // A new branch is queued with two points already, counted here and not again when it is
      // taken up. A start that divides in two at once gives 1 + 4 = 5 points and 3 branches.
      points += 2 * added;
      if (IsNullPoint(q) || visites.Contains(q)) break;
      branch.AddPoint(q);
      visites.Add(q);
      if (++points > limites.Points) break;
    }
    if (points > limites.Points || branches > limites.Branches) r.Tronque = true;
    // Comes before the Tronque exit, so the branch that reached the bound is kept while those
    // still queued are dropped. A start that divides at once holds one point and is left out.
    if (branch.Count() > 1) r.Branches.push_back(std::move(branch));
    if (r.Tronque) break;
  }
  return r;
}

}  // namespace vx::queries
