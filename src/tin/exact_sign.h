#pragma once
// Exact signs of small polynomial expressions in double coordinates: the
// orientation of three points, decided without rounding. The plain product
// is tried first; only when its value is within its rounding error of zero
// is the exact sum of the partial products formed.
#include <cmath>
#include <cstddef>

namespace vx::tin {

namespace exact_detail {

// a + b = s + e exactly.
inline void TwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bv = s - a;
  const double av = s - bv;
  e = (a - av) + (b - bv);
}

// a * b = p + e exactly (the fused multiply-add gives the rounding error).
inline void TwoProduct(double a, double b, double& p, double& e) {
  p = a * b;
  e = std::fma(a, b, -p);
}

// Adds q to the expansion e[0..n) (components in increasing magnitude, no
// overlap); returns the new length.
inline std::size_t Grow(double* e, std::size_t n, double q) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double s, err;
    TwoSum(q, e[i], s, err);
    if (err != 0) e[out++] = err;
    q = s;
  }
  if (q != 0) e[out++] = q;
  return out;
}

inline int SignOf(const double* e, std::size_t n) {
  for (std::size_t i = n; i-- > 0;) {
    if (e[i] > 0) return 1;
    if (e[i] < 0) return -1;
  }
  return 0;
}

}  // namespace exact_detail

// Sign of (x1 - x3)(y2 - y3) - (y1 - y3)(x2 - x3): +1 when P1, P2, P3 turn
// counter-clockwise, -1 clockwise, 0 on one line, exactly.
inline int OrientationSign(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double l = (x1 - x3) * (y2 - y3);
  const double r = (y1 - y3) * (x2 - x3);
  const double det = l - r;
  const double bound = 3.4e-16 * (std::fabs(l) + std::fabs(r));
  if (det > bound) return 1;
  if (det < -bound) return -1;
  using namespace exact_detail;
  // Each difference is split into its rounded value and its error, so the
  // determinant is a sum of sixteen exact products.
  double ax, axe, ay, aye, bx, bxe, by, bye;
  TwoSum(x1, -x3, ax, axe);
  TwoSum(y2, -y3, by, bye);
  TwoSum(y1, -y3, ay, aye);
  TwoSum(x2, -x3, bx, bxe);
  const double lf[2] = {ax, axe}, ls[2] = {by, bye};
  const double rf[2] = {ay, aye}, rs[2] = {bx, bxe};
  double e[32];
  std::size_t n = 0;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      double p, pe;
      TwoProduct(lf[i], ls[j], p, pe);
      n = Grow(e, n, pe);
      n = Grow(e, n, p);
      TwoProduct(-rf[i], rs[j], p, pe);
      n = Grow(e, n, pe);
      n = Grow(e, n, p);
    }
  }
  return SignOf(e, n);
}

}  // namespace vx::tin
