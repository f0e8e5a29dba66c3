/*
 * Triangulates a point set, forces given edges into the mesh, then flags the triangles of holes
 * and of the outside. Triangles are indices into parallel arrays of corners (V1 to V3) and
 * neighbours (E1 to E3). The calls go in a fixed order: Allocate, Triangulate, Reorder, VertexMap,
 * Insert for each constraint, Mark, then the removals. Reorder changes which edge each E stands
 * for, and the fan walks, Swap and Mark rely on the new layout. Failures are left in err, and
 * removal only sets flags, so triangle numbers stay valid.
 */
#pragma once
// The triangulation engine written the slow, obvious way: one array per
// field, the walk always from the previous triangle, every fan turned in full,
// the neighbour reordering by recognition. Tests compare the engine with it
// array for array, so that no shortcut of the engine changes a triangle.
//
// Its predicates are its own, written from their formulas with the same
// arithmetic as the engine's: a fault in one set is not shared by the other.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace vx::tin::test {

namespace literal_predicates {

// Twice the signed area of P1 P2 P3, positive counter-clockwise.
inline double TwiceArea(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double ax = x1 - x3, ay = y1 - y3;
  const double bx = x2 - x3, by = y2 - y3;
  return ax * by - ay * bx;
}

// S is outside the circle through P, Q, R by more than 1e-10 of the squared
// radius; a degenerate circle has nothing outside it.
inline bool InCircle(double xP, double yP, double xQ, double yQ, double xR, double yR, double xS, double yS) {
  // The centre solves a1 x + b1 y = c1 and a2 x + b2 y = c2 (the bisectors
  // of PQ and QR, scaled by 2).
  const double a1 = 2 * (xQ - xP), b1 = 2 * (yQ - yP);
  const double a2 = 2 * (xR - xQ), b2 = 2 * (yR - yQ);
  const double c1 = yQ * yQ - yP * yP + xQ * xQ - xP * xP;
  const double c2 = yR * yR - yQ * yQ + xR * xR - xQ * xQ;
  const double det = a2 * b1 - b2 * a1;
  // Squaring also catches a det too small to square, such as 1e-170. False makes Legalise swap, so
  // degenerate triangles and four points on one circle, like the corners of a square, are swapped.
  if (det * det <= 0 || std::isnan(det)) return false;
  const double cx = (c2 * b1 - c1 * b2) / det;
  const double cy = (a2 * c1 - c2 * a1) / det;
  const double dxP = cx - xP, dyP = cy - yP;
  const double dxS = xS - cx, dyS = yS - cy;
  return dxS * dxS + dyS * dyS > dxP * dxP + dyP * dyP + 1e-10;
}

// Q on a corner (within 1e-6 in x and y), or strictly inside P1 P2 P3.
inline bool PointInTriangle(double x1, double y1, double x2, double y2, double x3, double y3, double xQ,
                            double yQ) {
  const auto near = [&](double x, double y) { return std::fabs(x - xQ) <= 1e-6 && std::fabs(y - yQ) <= 1e-6; };
  if (near(x1, y1) || near(x2, y2) || near(x3, y3)) return true;
  const double d = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
  if (d == 0) return false;
  // Dividing by d makes the signs independent of orientation. For (0,0) (1,0) (0,1) and Q
  // (0.25,0.25), d = 1, s = 0.5, t = 0.25 and the rest is 0.25: inside. A point on an edge gives a
  // zero and fails.
  const double s = ((x2 - xQ) * (y3 - yQ) - (x3 - xQ) * (y2 - yQ)) / d;
  const double t = ((x3 - xQ) * (y1 - yQ) - (x1 - xQ) * (y3 - yQ)) / d;
  return s > 0 && t > 0 && 1 - (s + t) > 0;
}

// The first corner of the closed turn A B C D, tested at B, C, D then A,
// whose turn is not convex by 1e-7 (0 = A .. 3 = D); -1 when none.
inline int ConvexQuad(double xA, double yA, double xB, double yB, double xC, double yC, double xD, double yD) {
  const double x[4] = {xA, xB, xC, xD}, y[4] = {yA, yB, yC, yD};
  for (int k = 1; k <= 4; ++k) {
    const int prev = (k + 3) % 4, corner = k % 4, next = (k + 1) % 4;
    if (TwiceArea(x[prev], y[prev], x[corner], y[corner], x[next], y[next]) < 1e-7) return corner;
  }
  return -1;
}

}  // namespace literal_predicates

class LiteralDelaunay {
 public:

  // T is the index of the last triangle, -1 when there is none. err: 1 no usable start triangle or
  // a walk too long, 2 too many Legalise calls, 3 a neighbour without its back link, 4 constraint
  // forcing over its bound.
  int n = 0, T = -1, err = 0, swaps = 0, depth = 0, hull = 0;
  std::vector<double> X, Y;
  // Until Reorder, E1, E2, E3 lie across the edges V3V1, V1V2, V2V3; after it, across V1V2, V2V3,
  // V3V1. -1 is the border. C1 to C3 follow the later layout and hold indices into cons.
  std::vector<int> order, V1, V2, V3, E1, E2, E3, vt, C1, C2, C3, queue;
  std::vector<uint8_t> removed, blocked;
  std::vector<std::pair<int, int>> cons;
  std::pair<int, int> last{-1, -1};
  // How often constraint forcing met a quadrilateral that is not convex, and
  // a pair of triangles twice in a row.
  int nonConvexHits = 0;
  int blockedPairs = 0;

  static constexpr int kNext[3] = {1, 2, 0};
  static constexpr int kPrev[3] = {2, 0, 1};

  int& V(int k, int t) { return k == 0 ? V1[t] : k == 1 ? V2[t] : V3[t]; }
  int& E(int k, int t) { return k == 0 ? E1[t] : k == 1 ? E2[t] : E3[t]; }
  int& C(int k, int t) { return k == 0 ? C1[t] : k == 1 ? C2[t] : C3[t]; }

  void Allocate(const std::vector<double>& xs, const std::vector<double>& ys) {
    n = static_cast<int>(xs.size());
    X = xs;
    Y = ys;
    order.assign(n, 0);
    for (auto* a : {&V1, &V2, &V3, &E1, &E2, &E3}) a->assign(2 * n, 0);
    vt.assign(n, -1);
    removed.assign(2 * n, 0);
    blocked.assign(2 * n, 0);
    queue.assign(2 * n, 0);
  }

  static int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

  bool Flat(int t) {
    return std::fabs(literal_predicates::TwiceArea(X[V1[t]], Y[V1[t]], X[V2[t]], Y[V2[t]], X[V3[t]], Y[V3[t]])) <
           1e-7;
  }

  // Positive means that the stack top B must go: a right turn, a step back along the same line, or
  // a repeated point. A collinear point further on gives 0, so B stays as a hull corner.
  int HullTurn(int i, int j) {
    if (i == 0) return 2;
    int A = order[i - 1], B = order[i], Cc = order[j];
    double a = (Y[B] - Y[A]) * (X[Cc] - X[A]) - (Y[Cc] - Y[A]) * (X[B] - X[A]);
    if (a > 1e-6) return 1;
    if (a < -1e-6) return -1;
    double d = (X[Cc] - X[B]) * (X[B] - X[A]) + (Y[Cc] - Y[B]) * (Y[B] - Y[A]);
    if (d <= -1e-6) return 1;
    if (d >= 1e-6) return 0;
    return 2;
  }

  void Triangulate() {
    double xmin = X[0], xmax = X[0], ymin = Y[0], ymax = Y[0];
    for (int p = 0; p < n; ++p) {
      xmin = std::min(xmin, X[p]);
      xmax = std::max(xmax, X[p]);
      ymin = std::min(ymin, Y[p]);
      ymax = std::max(ymax, Y[p]);
    }
    // Points all on one vertical or horizontal line leave T at -1; n must be at least 1, since
    // X[0] is already read.
    if (!(xmax > xmin) || !(ymax > ymin)) return;
    int ndiv = Round(std::sqrt(std::sqrt(static_cast<double>(n))));
    double mx = 0.05 * (xmax - xmin), my = 0.05 * (ymax - ymin);
    double wx = (xmax - xmin + 2 * mx) / (ndiv + 1), wy = (ymax - ymin + 2 * my) / (ndiv + 1);
    for (int p = 0; p < n; ++p) {
      int col = Round((X[p] - (xmin - mx)) / wx);
      int row = Round((Y[p] - (ymin - my)) / wy);
      // V1 and V2 are borrowed here for bin numbers and point indices, before any triangle exists.
      // Odd rows run backwards so that successive bins touch: with ndiv = 3, row 0 columns 0 to 3
      // give 1 to 4, and row 1 columns 3 to 0 give 5 to 8.
      V1[p] = row % 2 == 0 ? (ndiv + 1) * row + col + 1 : (ndiv + 1) * (row + 1) - col;
      V2[p] = p;
    }
    std::vector<std::pair<int, int>> stack{{0, n - 1}};
    while (!stack.empty()) {
      auto [lo, hi] = stack.back();
      stack.pop_back();
      do {
        // Points of one bin end in an order that depends on this exact partition. Another sort
        // could change the insertion order, and with it the triangle numbers.
        int i = lo, j = hi, pivot = V1[V2[(lo + hi) / 2]];
        do {
          while (V1[V2[i]] < pivot) ++i;
          while (V1[V2[j]] > pivot) --j;
          if (i <= j) {
            std::swap(V2[i], V2[j]);
            ++i;
            --j;
          }
        } while (i <= j);
        if (i < hi) stack.emplace_back(i, hi);
        hi = j;
      } while (lo < hi);
    }
    // Expects the points in ascending X, which with the range check above keeps the divisor from
    // zero. Points on or below the line fill order from the front, those above from the back, so
    // the whole reads as one counter-clockwise turn.
    double s = (Y[n - 1] - Y[0]) / (X[n - 1] - X[0]);
    order[0] = 0;
    int front = 1, back = n - 1;
    for (int j = 1; j < n; ++j) {
      if (Y[j] - Y[0] - 1e-6 <= s * (X[j] - X[0])) {
        order[front++] = j;
      } else {
        order[back--] = j;
      }
    }
    // The line from the first to the last point as the top side: its points
    // go round with the upper chain.
    if (back == n - 1) {
      std::vector<int> low, high;
      for (int j = 1; j < n - 1; ++j) {
        (std::fabs(Y[j] - Y[0] - s * (X[j] - X[0])) <= 1e-6 ? high : low).push_back(j);
      }
      low.push_back(n - 1);
      int k = 1;
      for (int j : low) order[k++] = j;
      for (auto it = high.rbegin(); it != high.rend(); ++it) order[k++] = *it;
    }
    // order[0..i] serves as the hull stack inside the array being read; i stays below j, so no
    // unread entry is overwritten.
    int i = 1;
    for (int j = 2; j < n; ++j) {
      while (HullTurn(i, j) > 0 && i >= 1) --i;
      ++i;
      order[i] = order[j];
    }
    while (HullTurn(i, 0) > 0 && i >= 1) --i;
    if (i < 2) return;
    hull = i + 1;
    // Bin numbers start at 1, so 0 is free to mark the hull corners. The loop below then lists the
    // other points in bin order, including those popped from the stack.
    for (int k = 0; k <= i; ++k) V1[order[k]] = 0;
    int out = i + 1;
    for (int k = 0; k < n; ++k) {
      if (V1[V2[k]] != 0) order[out++] = V2[k];
    }
    // A hull of 5 corners has i = 4, hence T = 2: a fan of three triangles around h[0].
    T = i - 2;
    std::vector<int> h(order.begin(), order.begin() + hull);
    for (int j = 0; j <= T; ++j) {
      V1[j] = h[0];
      V2[j] = h[j + 1];
      V3[j] = h[j + 2];
      E1[j] = j + 1;
      E2[j] = j - 1;
      E3[j] = -1;
      Legalise(j, 2);
    }
    E1[T] = -1;
    err = 0;
    int c = 0;
    for (int idx = hull; idx < n; ++idx) {
      int p = order[idx];
      // The walk must not start from a flat triangle; after a full round without a better one, err
      // is 1.
      for (int tries = 0; Flat(c); ++tries) {
        if (tries > T) {
          err = 1;
          return;
        }
        c = c >= T ? 0 : c + 1;
      }
      int flag = 0;
      int t = Locate(X[p], Y[p], c, flag);
      if (err > 0) return;
      // A point outside the mesh or exactly on a corner is left out of every triangle. Its vt
      // stays -1, which Force and Mark check.
      if (t == -1 || flag == -2) continue;
      int a[3] = {V1[t], V2[t], V3[t]}, m[3] = {E1[t], E2[t], E3[t]};
      // Triangle t is reused and two are appended. p is corner V1 of all three, which is why
      // Legalise is called with k = 0.
      int nw[3] = {t, T + 1, T + 2};
      for (int k = 0; k < 3; ++k) {
        V1[nw[k]] = p;
        V2[nw[k]] = a[k];
        V3[nw[k]] = a[kNext[k]];
        E1[nw[k]] = nw[kNext[k]];
        E2[nw[k]] = nw[kPrev[k]];
        E3[nw[k]] = m[kNext[k]];
      }
      for (int k = 0; k < 3; ++k) {
        int o = m[kNext[k]];
        if (o < 0) continue;
        for (int s2 = 0; s2 < 3; ++s2) {
          if (E(s2, o) == t) {
            E(s2, o) = nw[k];
            break;
          }
        }
      }
      T += 2;
      for (int k = 0; k < 3; ++k) {
        swaps = 0;
        Legalise(nw[k], 0);
      }
      if (err > 0) return;
      c = t;
    }
  }

  // Walks across the first edge that has the point on its right. A point on an edge counts as
  // inside; -1 means that the walk left the mesh, and flag -2 that the point is a corner already.
  int Locate(double x, double y, int c, int& flag) {
    int t = c;
    for (long step = 1;; ++step) {
      if (step > 2L * T + 1) {
        err = 1;
        return -1;
      }
      int corners[3] = {V1[t], V2[t], V3[t]};
      int moves[3] = {E2[t], E3[t], E1[t]};
      int next = -2;
      for (int e = 0; e < 3; ++e) {
        int A = corners[e], B = corners[(e + 1) % 3];
        double o = (y - Y[A]) * (X[B] - X[A]) - (Y[B] - Y[A]) * (x - X[A]);
        if (o < 0) {
          next = moves[e];
          break;
        }
        if (o == 0 && x - X[A] == 0 && y - Y[A] == 0) {
          flag = -2;
          return t;
        }
      }
      if (next == -2) return t;
      if (next == -1) return -1;
      t = next;
    }
  }

  // Tests the edge facing corner k of t against the far corner S of the neighbour. swaps counts
  // calls, not only exchanges, while reaching the depth limit just stops the recursion without an
  // error.
  void Legalise(int t, int k) {
    if (++swaps > 10000) {
      err = 2;
      return;
    }
    if (err > 0 || depth >= 1512) return;
    int h = E(kPrev[k], t);
    if (h == -1) return;
    ++depth;
    int l = -1;
    for (int s2 = 0; s2 < 3; ++s2) {
      if (E(s2, h) == t) {
        l = s2;
        break;
      }
    }
    if (l < 0) {
      err = 3;
      return;
    }
    int P = V(kPrev[k], t), Q = V(k, t), R = V(kNext[k], t), S = V(kNext[l], h);
    if (!literal_predicates::InCircle(X[P], Y[P], X[Q], Y[Q], X[R], Y[R], X[S], Y[S])) {
      // The diagonal moves from R-P to Q-S: t becomes Q R S and h becomes Q S P. Q keeps slot k in
      // t and takes slot l in h, so the two calls below test the edges now facing it.
      int p = V(k, t), q = V(kNext[l], h);
      int tBP = E(k, t), hAQ = E(kNext[l], h);
      V(kPrev[k], t) = q;
      V(l, h) = p;
      E(k, t) = h;
      E(l, h) = tBP;
      E(kPrev[k], t) = hAQ;
      E(kNext[l], h) = t;
      if (hAQ >= 0) {
        for (int s2 = 0; s2 < 3; ++s2) {
          if (E(s2, hAQ) == h) E(s2, hAQ) = t;
        }
      }
      if (tBP >= 0) {
        for (int s2 = 0; s2 < 3; ++s2) {
          if (E(s2, tBP) == t) E(s2, tBP) = h;
        }
      }
      Legalise(t, k);
      Legalise(h, l);
    }
    --depth;
  }

  bool Has(int tri, int v) { return V1[tri] == v || V2[tri] == v || V3[tri] == v; }

  // The neighbour across an edge is the one that lacks the third corner: across V1V2, the one
  // without V3. Flat triangles are blocked, which stops Force at them.
  void Reorder() {
    for (int t = 0; t <= T; ++t) {
      int corner[3] = {V1[t], V2[t], V3[t]};
      int old[3] = {E1[t], E2[t], E3[t]};
      int fresh[3] = {-1, -1, -1};
      for (int s2 = 0; s2 < 3; ++s2) {
        int third = corner[(s2 + 2) % 3];
        for (int o : old) {
          if (o >= 0 && !Has(o, third)) {
            fresh[s2] = o;
            break;
          }
        }
      }
      E1[t] = fresh[0];
      E2[t] = fresh[1];
      E3[t] = fresh[2];
      blocked[t] = Flat(t) ? 1 : 0;
    }
  }

  void VertexMap() {
    for (int t = 0; t <= T; ++t) {
      vt[V1[t]] = t;
      vt[V2[t]] = t;
      vt[V3[t]] = t;
    }
  }

  int NextCW(int v, int t) { return V1[t] == v ? E1[t] : V2[t] == v ? E2[t] : V3[t] == v ? E3[t] : -1; }
  int NextCCW(int v, int t) { return V1[t] == v ? E3[t] : V2[t] == v ? E1[t] : V3[t] == v ? E2[t] : -1; }

  // Turns clockwise to the border, or once round a closed fan, so that NextCCW from the result
  // meets the whole fan. Returns -1 if the walk bounces between two triangles or does not end.
  int FanStart(int v, int t) {
    int cur = t, from = -1;
    for (int guard = 0; guard <= T + 1; ++guard) {
      int next = NextCW(v, cur);
      if (next == -1 || next == t) return cur;
      if (next == from) return -1;
      from = cur;
      cur = next;
    }
    return -1;
  }

  // When Force stops at a corner that is not convex, that corner is pushed and worked towards b
  // first, then the earlier start is tried again. The pair stays in cons even if forcing fails,
  // because Mark identifies constraints by their index there.
  void Insert(int a, int b) {
    cons.emplace_back(a, b);
    last = {-1, -1};
    std::vector<int> stack{a};
    for (int pass = 0; !stack.empty(); ++pass) {
      if (pass == 1000) {
        err = 4;
        return;
      }
      int r = Force(stack.back(), b);
      if (r == -1) {
        stack.pop_back();
      } else {
        stack.push_back(r);
      }
    }
  }

  int Force(int v, int b) {
    for (int swapsLeft = 3 * (T + 1) + 1; swapsLeft > 0; --swapsLeft) {
      int t = vt[v];
      if (t == -1 || blocked[t]) return -1;
      t = FanStart(v, t);
      if (t == -1 || blocked[t]) return -1;
      int start = t, found = -1, slot = -1;
      for (int cur = start, turns = 0; turns <= T + 1; ++turns) {
        int s2 = V1[cur] == v ? 1 : V2[cur] == v ? 2 : 0;
        int B1 = V(s2, cur), B2 = V((s2 + 1) % 3, cur);
        double den = (Y[B2] - Y[B1]) * (X[b] - X[v]) - (X[B2] - X[B1]) * (Y[b] - Y[v]);
        if (den != 0) {
          double tt = ((Y[B2] - Y[B1]) * (X[B1] - X[v]) - (X[B2] - X[B1]) * (Y[B1] - Y[v])) / den;
          double uu = ((Y[b] - Y[v]) * (X[B1] - X[v]) - (X[b] - X[v]) * (Y[B1] - Y[v])) / den;
          // tt runs along v to b, uu along B1 to B2. For v (0,0), b (2,0), B1 (1,-1), B2 (1,1),
          // den = 4 and both are 0.5: a crossing. Segments that only meet at an end are not, so an
          // edge already present ends the search.
          if (1e-8 < tt && tt < 0.99999999 && 1e-8 < uu && uu < 0.99999999) {
            found = cur;
            slot = s2;
            break;
          }
        }
        cur = NextCCW(v, cur);
        if (cur == -1 || cur == start) break;
      }
      if (found == -1) return -1;
      int nb = E(slot, found);
      if (nb == -1 || blocked[nb]) return -1;
      // Meeting the same pair again would only swap the diagonal back and forth, so both triangles
      // are blocked instead.
      if ((last.first == found && last.second == nb) || (last.first == nb && last.second == found)) {
        blocked[found] = blocked[nb] = 1;
        ++blockedPairs;
        return -1;
      }
      last = {found, nb};
      int r = Swap(found, nb);
      if (r != -1) return r;
    }
    err = 4;
    return -1;
  }

  // Replaces the shared edge B-Cc by A-A2. If the quadrilateral is not convex, nothing changes and
  // the offending point is returned.
  int Swap(int t, int nb) {
    int s = E1[t] == nb ? 0 : E2[t] == nb ? 1 : 2;
    int A = V((s + 2) % 3, t), B = V(s, t), Cc = V((s + 1) % 3, t);
    int nAB = E((s + 2) % 3, t), nCA = E((s + 1) % 3, t);
    int sn = E1[nb] == t ? 0 : E2[nb] == t ? 1 : 2;
    int A2 = V((sn + 2) % 3, nb);
    int nA2B2 = E((sn + 2) % 3, nb), nC2A2 = E((sn + 1) % 3, nb);
    int q = literal_predicates::ConvexQuad(X[A], Y[A], X[B], Y[B], X[A2], Y[A2], X[Cc], Y[Cc]);
    if (q >= 0) {
      ++nonConvexHits;
      int quad[4] = {A, B, A2, Cc};
      return quad[q];
    }
    V1[t] = A;
    V2[t] = B;
    V3[t] = A2;
    E1[t] = nAB;
    E2[t] = nC2A2;
    E3[t] = nb;
    V1[nb] = A2;
    V2[nb] = Cc;
    V3[nb] = A;
    E1[nb] = nA2B2;
    E2[nb] = nCA;
    E3[nb] = t;
    // The second loop wins for A and A2, so they end on nb and only B stays on t. This order
    // decides where later fans start.
    for (int v : {A, B, A2}) vt[v] = t;
    for (int v : {A2, Cc, A}) vt[v] = nb;
    auto relink = [&](int tri, int from, int to) {
      if (tri < 0) return;
      for (int s2 = 0; s2 < 3; ++s2) {
        if (E(s2, tri) == from) {
          E(s2, tri) = to;
          return;
        }
      }
    };
    // Only these two neighbours change sides; those across A-B and A2-Cc still border the same
    // triangle.
    relink(nCA, t, nb);
    relink(nC2A2, nb, t);
    return -1;
  }

  // The fan around a holds both triangles beside the edge, so each gets the index j. A constraint
  // that did not become an edge marks nothing; a repeated one overwrites the earlier index.
  void Mark() {
    for (auto* a : {&C1, &C2, &C3}) a->assign(T + 2, -1);
    for (int j = 0; j < static_cast<int>(cons.size()); ++j) {
      auto [a, b] = cons[j];
      if (vt[a] < 0) continue;
      int t = FanStart(a, vt[a]);
      if (t < 0) continue;
      for (int cur = t, turns = 0; turns <= T + 1; ++turns) {
        // Clang 14 cannot capture structured bindings: copies of them.
        auto joins = [&, a = a, b = b](int u, int w) { return (u == a && w == b) || (u == b && w == a); };
        if (joins(V1[cur], V2[cur])) {
          C1[cur] = j;
        } else if (joins(V2[cur], V3[cur])) {
          C2[cur] = j;
        } else if (joins(V3[cur], V1[cur])) {
          C3[cur] = j;
        }
        cur = NextCCW(a, cur);
        if (cur == -1 || cur == t) break;
      }
    }
  }

  // A common index means that a constraint separates the two: C2 = 7 in one and C1 = 7 in the
  // other stops the removal there.
  bool Shares(int a, int b) {
    for (int k = 0; k < 3; ++k) {
      int c = C(k, a);
      if (c != -1 && (c == C1[b] || c == C2[b] || c == C3[b])) return true;
    }
    return false;
  }

  void RemoveFrom(int t) {
    int head = 0, tail = 0;
    // Flagged on entry to the queue, so no triangle is queued twice in a call and the 2n slots
    // suffice.
    removed[t] = 1;
    queue[tail++] = t;
    while (head < tail) {
      int u = queue[head++];
      for (int k = 0; k < 3; ++k) {
        int nb = E(k, u);
        if (nb >= 0 && !removed[nb] && !Shares(u, nb)) {
          removed[nb] = 1;
          queue[tail++] = nb;
        }
      }
    }
  }

  // Near a shared corner several triangles match; the lowest index is the start. A point in no
  // triangle removes nothing.
  void RemoveHoleAt(double x, double y) {
    for (int t = 0; t <= T; ++t) {
      if (literal_predicates::PointInTriangle(X[V1[t]], Y[V1[t]], X[V2[t]], Y[V2[t]], X[V3[t]], Y[V3[t]], x, y)) {
        RemoveFrom(t);
        return;
      }
    }
  }

  void RemoveOutside() {
    for (int t = 0; t <= T; ++t) {
      if (!removed[t] && (E1[t] < 0 || E2[t] < 0 || E3[t] < 0)) RemoveFrom(t);
    }
  }
};

}  // namespace vx::tin::test
