#pragma once
// Intersection of two models: every pair of triangles, one of each model,
// that cross in space gives a segment; the segments chained are the lines
// where the models meet. The pairs come from the x-ordered pair scan of
// the two lists, so the cost follows the number of pairs whose boxes meet.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::queries {

using geometry::PolylineList;
using geometry::TPointList;
using geometry::TTriangleList;
using geometry::TUnPoint3D;
using geometry::TUnTriangle;

// The crossing segments of the pairs of triangles of two models, pair by
// pair. Two triangles can meet along a line without crossing there: one
// touches the other's plane along one of its edges and stays on one side of
// it (models sharing an edge, a level lying on an edge of a slope). Whether
// the models cross along such a line is told by the faces on both of its
// sides, so those pairs are held, grouped by the edge, and a piece of the
// line becomes a crossing segment only where model 1 is above model 2 on
// one side and below it on the other. Pairs that meet in plan along the
// line only (one triangle on each side) say nothing and are dropped.
class ModelCrossings {
 public:
  // The crossing of A (model 1) with B (model 2): appended to points as two
  // ends when the two cross through (TriangleIntersection), held when they
  // only meet along a line.
  void AddPair(const TUnTriangle& A, const TUnTriangle& B, TPointList& points);
  // Appends the pieces of the held lines where the models cross, two points
  // per piece, the lines in the order they were first met.
  void Finish(TPointList& points) const;

 private:
  struct Contact {
    double t0, t1;  // along the line, from its first end
    TUnPoint3D p0, p1;
    int side;  // +1 left of the line, -1 right
    int sign;  // +1 model 1 above model 2 there, -1 below
  };
  struct Line {
    TUnPoint3D k0, k1;
    std::vector<Contact> contacts;
  };
  struct Key {
    double v[4];
    bool operator==(const Key& o) const;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };

  void Hold(const TUnPoint3D& e0, const TUnPoint3D& e1, const TUnPoint3D& inside, int sign, const TUnPoint3D& p,
            const TUnPoint3D& q);

  std::vector<Line> lines_;
  std::unordered_map<Key, std::size_t, KeyHash> index_;
};

// The two ends of every crossing segment, two consecutive points per
// segment: the pairs that cross through in the order of the scan, then the
// pieces of the lines along which the models cross at an edge. Both lists
// must be sorted by CompareTrianglesXY.
TPointList CroisementsMNT(const TTriangleList& m1, const TTriangleList& m2);
// Segments from the point pairs, chained; empty when there is no point.
PolylineList FaitPolysFromPoints(const TPointList& points);
// Sorts both models and chains their crossing lines.
PolylineList IntersectionMNT(TTriangleList& m1, TTriangleList& m2);

}  // namespace vx::queries
