#include "tin/channel_forcing.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/engine_error.h"
#include "tin/Delaunay2D.h"
#include "tin/exact_sign.h"

namespace vx::tin {

namespace {
constexpr int32_t kNext[3] = {1, 2, 0};
constexpr int32_t kPrev[3] = {2, 0, 1};
}  // namespace

bool StrictlyInCircle(const double* xy, int32_t a, int32_t b, int32_t c, int32_t d) {
  using L = long double;
  const auto x = [xy](int32_t p) { return static_cast<L>(xy[2 * static_cast<size_t>(p)]); };
  const auto y = [xy](int32_t p) { return static_cast<L>(xy[2 * static_cast<size_t>(p) + 1]); };
  const L adx = x(a) - x(d), ady = y(a) - y(d);
  const L bdx = x(b) - x(d), bdy = y(b) - y(d);
  const L cdx = x(c) - x(d), cdy = y(c) - y(d);
  const L det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  return det > 0;
}

bool TriangulateChannelSide(std::span<const int32_t> poly, const double* xy,
                            std::vector<std::array<int32_t, 3>>& out,
                            std::vector<std::pair<int32_t, int32_t>>& pending) {
  if (poly.size() < 2) return false;
  pending.clear();
  pending.emplace_back(0, static_cast<int32_t>(poly.size()) - 1);
  while (!pending.empty()) {
    const auto [i, j] = pending.back();
    pending.pop_back();
    if (j - i < 2) continue;
    // The circles through the base on this side nest: a vertex inside the
    // current one gives a smaller one, so one pass finds the empty circle.
    int32_t c = i + 1;
    for (int32_t k = i + 2; k < j; ++k) {
      if (StrictlyInCircle(xy, poly[i], poly[c], poly[j], poly[k])) c = k;
    }
    out.push_back({poly[i], poly[c], poly[j]});
    pending.emplace_back(i, c);
    pending.emplace_back(c, j);
  }
  return true;
}

// --- the channel forcing of Delaunay2D ------------------------------------
// Kept apart from the engine's other routines: the rare path should not
// weigh on how the compiler treats the hot ones.

void Delaunay2D::RestoreLostConstraints() {
  // Swaps along the constraints themselves take out only constraints that
  // cross them, which the channel could not put back either.
  if (error_ == kErrorLinks || !offLineSwaps_) return;
  // A constraint in place when it was forced can be taken out again by the
  // swaps of a later one, which restart from a corner off that later
  // segment and so may cross it. The channel puts back what was lost,
  // across no edge of the constraints that are in place.
  bool whole = true;
  for (const auto& [a, b] : constraints_) {
    if (a == b || ConstraintPresent(a, b)) continue;
    ++channelForcings_;
    if (ForceByChannel(a, b)) {
      NoteForcedEdges(a, b);
    } else {
      whole = false;
    }
    if (error_ == kErrorLinks) return;
  }
  // Every constraint is in: no forcing was cut short in the end.
  if (whole && error_ == kErrorForcing) error_ = kNoError;
}

void Delaunay2D::NoteForcedEdges(int32_t a, int32_t b) {
  if (a == b || vertexTriangle_[a] < 0) return;
  FollowConstraint(
      a, b,
      [](void* sink, int32_t u, int32_t w) { static_cast<Delaunay2D*>(sink)->forcedEdges_.insert(EdgeKey(u, w)); },
      this);
}

// A vertex the channel takes as lying on the constraint: exactly on it, or
// within a billionth of the remaining length. FollowConstraint accepts
// these too; the fixed flat-triangle tolerance it also allows would, on a
// short constraint, bend it by more than its own width, and the exact
// orientation tests of the channel do not need it.
bool Delaunay2D::OnConstraint(int32_t v, int32_t w, int32_t a, int32_t b, double along,
                              double& wAlong) const {
  const double xb = Px(b), yb = Py(b);
  const double dx = xb - Px(a), dy = yb - Py(a);
  wAlong = ((Px(w) - Px(a)) * dx + (Py(w) - Py(a)) * dy) / (dx * dx + dy * dy);
  if (!(wAlong > along && wAlong < 1)) return false;
  const double twice = TwiceArea(Px(v), Py(v), Px(w), Py(w), xb, yb);
  const double rest2 = (xb - Px(v)) * (xb - Px(v)) + (yb - Py(v)) * (yb - Py(v));
  return twice * twice <= 1e-18 * rest2 * rest2 || OrientationSign(Px(v), Py(v), Px(w), Py(w), xb, yb) == 0;
}

bool Delaunay2D::ForceByChannel(int32_t a, int32_t b) {
  CheckConstraint(a, b, "ForceByChannel");
  if (a == b) return true;
  // The constraints forced since the last call join the edges not to
  // cross. An edge noted and swapped away since lies along its constraint
  // all the same: a segment that would cross it crosses that constraint.
  for (; notedConstraints_ < constraints_.size(); ++notedConstraints_) {
    NoteForcedEdges(constraints_[notedConstraints_].first, constraints_[notedConstraints_].second);
  }
  const double dx = Px(b) - Px(a), dy = Py(b) - Py(a);
  int32_t v = a;
  double along = 0;
  // Each piece ends at a vertex further along the segment, so there are
  // fewer pieces than points.
  for (int32_t pieces = 0; pieces < n_; ++pieces) {
    if (v == b) return true;
    const int32_t vt = vertexTriangle_[v];
    if (vt < 0) return false;
    const int32_t start = FanStart(v, vt);
    if (start < 0) return false;
    // An edge from v along the segment: the constraint goes on from its end.
    int32_t next = -1;
    double nextAlong = along;
    int32_t cur = start;
    for (int32_t turns = 0; turns < TurnBound(); ++turns) {
      for (int k = 0; k < 3; ++k) {
        const int32_t w = Cor(cur, k);
        if (w == b) return true;
        double wAlong;
        if (w != v && OnConstraint(v, w, a, b, along, wAlong) && wAlong > nextAlong) {
          next = w;
          nextAlong = wAlong;
        }
      }
      cur = NextCCW(v, cur);
      if (cur < 0 || cur == start) break;
    }
    if (next < 0) next = ChannelPiece(v, b, a, along);
    if (next < 0) return false;
    if (next == b) return true;
    v = next;
    const double reached = ((Px(v) - Px(a)) * dx + (Py(v) - Py(a)) * dy) / (dx * dx + dy * dy);
    if (!(reached > along)) return false;
    along = reached;
  }
  return false;
}

int32_t Delaunay2D::ChannelPiece(int32_t v, int32_t b, int32_t a, double along) {
  const double xv = Px(v), yv = Py(v), xb = Px(b), yb = Py(b);
  // Side of w relative to v->b, exactly: 1 left, -1 right.
  const auto side = [&](int32_t w) { return OrientationSign(xv, yv, xb, yb, Px(w), Py(w)); };

  // The triangle of v's fan through which the segment leaves v: its edge
  // opposite v has its first end on the right and its second on the left.
  const int32_t start = FanStart(v, vertexTriangle_[v]);
  int32_t first = -1;
  int32_t cur = start;
  for (int32_t turns = 0; turns < TurnBound() && cur >= 0; ++turns) {
    int k = 0;
    while (k < 3 && Cor(cur, k) != v) ++k;
    if (k == 3) return -1;
    if (side(Cor(cur, kNext[k])) < 0 && side(Cor(cur, kPrev[k])) > 0) {
      first = cur;
      break;
    }
    cur = NextCCW(v, cur);
    if (cur == start) break;
  }
  if (first < 0) return -1;

  channel_.clear();
  rightChain_.clear();
  leftChain_.clear();
  int32_t t = first;
  {
    int k = 0;
    while (Cor(t, k) != v) ++k;
    rightChain_ = {v, Cor(t, kNext[k])};
    leftChain_ = {v, Cor(t, kPrev[k])};
  }
  channel_.push_back(t);
  int32_t end = -1;
  for (int32_t steps = 0; steps <= t_; ++steps) {
    const int32_t p = rightChain_.back(), q = leftChain_.back();
    int s = 0;
    while (s < 3 && !(Cor(t, s) == p && Cor(t, kNext[s]) == q)) ++s;
    if (s == 3) return -1;
    // Another constraint across the way: the line work should have split
    // the two; crossing it would take it out of the model.
    if (forcedEdges_.count(EdgeKey(p, q)) != 0) return -1;
    const int32_t n = Nb(t, s);
    if (n < 0) return -1;
    int sn = 0;
    while (sn < 3 && !(Cor(n, sn) == q && Cor(n, kNext[sn]) == p)) ++sn;
    if (sn == 3) {
      error_ = kErrorLinks;
      return -1;
    }
    const int32_t w = Cor(n, kPrev[sn]);
    channel_.push_back(n);
    double wAlong;
    if (w == b || OnConstraint(v, w, a, b, along, wAlong)) {
      end = w;
      break;
    }
    const int sw = side(w);
    if (sw == 0) return -1;
    (sw < 0 ? rightChain_ : leftChain_).push_back(w);
    t = n;
  }
  if (end < 0) return -1;

  // The two sides, counter-clockwise, each with the new edge v-end as base.
  newTriangles_.clear();
  sidePoly_.assign(rightChain_.begin(), rightChain_.end());
  sidePoly_.push_back(end);
  TriangulateChannelSide(sidePoly_, xy_, newTriangles_, sidePending_);
  sidePoly_.clear();
  sidePoly_.push_back(end);
  sidePoly_.insert(sidePoly_.end(), leftChain_.rbegin(), leftChain_.rend());
  TriangulateChannelSide(sidePoly_, xy_, newTriangles_, sidePending_);
  if (newTriangles_.size() != channel_.size()) return -1;
  // Every new triangle turns counter-clockwise, exactly: with the boundary
  // of the channel kept, they then cover it once, without overlap.
  for (const auto& tri : newTriangles_) {
    if (OrientationSign(Px(tri[0]), Py(tri[0]), Px(tri[1]), Py(tri[1]), Px(tri[2]), Py(tri[2])) <= 0) {
      return -1;
    }
  }
  // A side may meet a vertex twice, where triangles outside the channel
  // hang from it towards the segment; the side is then pinched there, and
  // each meeting is a corner of its own. A vertex on both sides cannot be.
  channelSorted_.assign(rightChain_.begin() + 1, rightChain_.end());
  std::sort(channelSorted_.begin(), channelSorted_.end());
  for (size_t k = 1; k < leftChain_.size(); ++k) {
    if (std::binary_search(channelSorted_.begin(), channelSorted_.end(), leftChain_[k])) return -1;
  }

  // Links: the channel's outer edges keep their outer neighbours; inner
  // edges pair the new triangles with each other. All are found before
  // anything is written.
  channelSorted_.assign(channel_.begin(), channel_.end());
  std::sort(channelSorted_.begin(), channelSorted_.end());
  if (std::adjacent_find(channelSorted_.begin(), channelSorted_.end()) != channelSorted_.end()) return -1;
  const auto inChannel = [this](int32_t tri) {
    return std::binary_search(channelSorted_.begin(), channelSorted_.end(), tri);
  };
  std::unordered_map<uint64_t, int32_t> outer, inner;
  const auto directed = [](int32_t u, int32_t w) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(u)) << 32) | static_cast<uint32_t>(w);
  };
  for (int32_t tri : channel_) {
    for (int s = 0; s < 3; ++s) {
      const int32_t nb = Nb(tri, s);
      if (nb < 0 || !inChannel(nb)) outer.emplace(directed(Cor(tri, s), Cor(tri, kNext[s])), nb);
    }
  }
  for (size_t i = 0; i < newTriangles_.size(); ++i) {
    for (int s = 0; s < 3; ++s) {
      if (!inner.emplace(directed(newTriangles_[i][s], newTriangles_[i][kNext[s]]), channel_[i]).second) return -1;
    }
  }
  newLinks_.resize(newTriangles_.size());
  for (size_t i = 0; i < newTriangles_.size(); ++i) {
    for (int s = 0; s < 3; ++s) {
      const int32_t u = newTriangles_[i][s], w = newTriangles_[i][kNext[s]];
      const auto o = outer.find(directed(u, w));
      if (o != outer.end()) {
        newLinks_[i][s] = o->second;
        continue;
      }
      const auto r = inner.find(directed(w, u));
      if (r == inner.end()) return -1;
      newLinks_[i][s] = r->second;
    }
  }

  for (size_t i = 0; i < newTriangles_.size(); ++i) {
    const int32_t id = channel_[i];
    for (int s = 0; s < 3; ++s) {
      Cor(id, s) = newTriangles_[i][s];
      Nb(id, s) = newLinks_[i][s];
    }
  }
  for (size_t i = 0; i < newTriangles_.size(); ++i) {
    const int32_t id = channel_[i];
    for (int s = 0; s < 3; ++s) {
      vertexTriangle_[Cor(id, s)] = id;
      const int32_t nb = Nb(id, s);
      if (nb < 0 || inChannel(nb)) continue;
      const int32_t u = Cor(id, s), w = Cor(id, kNext[s]);
      for (int sb = 0; sb < 3; ++sb) {
        if (Cor(nb, sb) == w && Cor(nb, kNext[sb]) == u) Nb(nb, sb) = id;
      }
    }
    blocked_[id] = TriangleFlat(id) ? 1 : 0;
  }
  return end;
}

}  // namespace vx::tin
