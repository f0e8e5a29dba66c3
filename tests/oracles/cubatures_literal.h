#pragma once
// The overlay pass of the cut and fill with its pair scan written out: for
// every triangle of model 1, model 2 is walked from its first triangle. Its
// cost grows with the product of the sizes; PasseRecouvrement must give the
// same sums, pieces and segments bit for bit.
#include "volumes/cubatures.h"

namespace vx::volumes::oracles {

inline void PasseRecouvrementLiteral(const TTriangleList& m1, const TTriangleList& m2, TPasseCubature& passe) {
  passe.Vide();
  for (const TUnTriangle& A : m1.Items()) {
    for (const TUnTriangle& B : m2.Items()) {
      if (A.Xmin > B.Xmax) continue;
      if (B.Xmin > A.Xmax) break;
      if (B.Ymax < A.Ymin || A.Ymax < B.Ymin) continue;
      RecouvrePaire(A, B, passe);
    }
  }
}

}  // namespace vx::volumes::oracles
