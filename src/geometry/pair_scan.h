#pragma once
// The pairs of triangles of two lists whose boxes overlap, as the commands
// that overlay two models find them: for each triangle A of the first list,
// in order, the triangles B of the second list (sorted by CompareTrianglesXY)
// from its first one, a B being passed over when A's Xmin exceeds B's Xmax,
// the scan ending at the first B whose Xmin exceeds A's Xmax, and a B being
// passed over when the y ranges do not meet (B's Ymax under A's Ymin or A's
// Ymax under B's Ymin).
//
// That scan restarts from the second list's first triangle for every A, so
// its cost grows with the product of the sizes. TrianglePairScan visits the
// same partners in the same order through a TriangleScanIndex of the second
// list, so its cost follows the number of pairs.
#include <cstdint>

#include "geometry/fonctions_cao_triangles.h"

namespace vx::geometry {

class TrianglePairScan {
 public:
  // The second list must keep its plan bounds while the scan is used;
  // moving it in z (AddZValue) is fine.
  explicit TrianglePairScan(const TTriangleList& second) : second_(&second), index_(second) {}

  const TTriangleList& Second() const { return *second_; }
  const TriangleScanIndex& Index() const { return index_; }

  // visit(j, B) for each partner of A, in list order of the second list.
  template <class Visit>
  void ForEachPartner(const TUnTriangle& A, Visit visit) const {
    index_.ForEachInWindow(A.Xmin, A.Xmax, A.Ymin, A.Ymax, [&](std::int32_t j, const TUnTriangle& B) {
      visit(j, B);
      return true;
    });
  }

 private:
  const TTriangleList* second_;
  TriangleScanIndex index_;
};

}  // namespace vx::geometry
