#pragma once
// The query commands' scans written out: identification, draping and
// profiles ask every triangle or edge of the sorted model in list order.
// The engine reaches the same answers through its indexes.
#include <span>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "oracles/point_locator_literal.h"
#include "queries/coupes.h"
#include "queries/idptmnt.h"
#include "queries/projection.h"

namespace vx::queries::oracles {

inline TIdentification QueryLiteral(const TIdPtMNT& id, double x, double y) {
  double z = 0.0;
  const std::int32_t i = LocateLiteral(id.Model(), geometry::TLocatorScan{0.0, false}, x, y, z);
  return id.Answer(i, z);
}

// Draping's altitude scan: a little margin in x and the y range tested.
inline bool AltitudeSousLiteral(const TProjection& p, double x, double y, double& z) {
  return LocateLiteral(p.Model(), geometry::TLocatorScan{0.01, true}, x, y, z) >= 0;
}

// Every edge of the sorted edge list until one starts past B, then the
// crossings ordered from A.
inline std::vector<TUnPoint3D> CrossingsLiteral(const TProjection& p, const TUnPoint3D& a, const TUnPoint3D& b) {
  TUnSegment ab;
  ab.p1 = a;
  ab.p2 = b;
  geometry::InitSegment(ab);
  std::vector<TUnPoint3D> found;
  const TSegmentList& edges = p.Edges();
  for (std::int32_t i = 0; i < edges.Count(); ++i) {
    if (edges[i].pOrg.x > ab.pFin.x) break;
    p.TryEdge(i, ab, a, b, found);
  }
  if (found.size() > 1) {
    geometry::QuickSort(std::span<TUnPoint3D>(found),
                        [&a](const TUnPoint3D& L, const TUnPoint3D& R) { return geometry::ComparePointsDist(a, L, R); });
  }
  return found;
}

inline TDrape DrapeLiteral(const TProjection& p, std::span<const TUnPoint3D> vertices) {
  TDrape r;
  const auto project = [&](const TUnPoint3D& v) {
    double z = 0.0;
    if (!AltitudeSousLiteral(p, v.x, v.y, z)) {
      r.SommetHors = true;
      return;
    }
    TUnPoint3D q = v;
    q.z = z;
    if (!r.Points.PointExist(q)) r.Points.AddPoint(q);
  };
  if (vertices.empty()) return r;
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
    project(vertices[i]);
    if (p.ExtOnly()) continue;
    r.Points.AddPoints(CrossingsLiteral(p, vertices[i], vertices[i + 1]));
  }
  project(vertices.back());
  return r;
}

// Every triangle asked, as the profile is defined.
inline TProfil CalculeProfilLiteral(const TTriangleList& model, const TUnPoint3D& debut, const TUnPoint3D& fin) {
  const auto all = [](const geometry::TUnTriangle&) { return true; };
  return CalculeProfilOver(model, debut, fin, all, all);
}

}  // namespace vx::queries::oracles
