#include "tin/Delaunay2D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/engine_error.h"
#include "tin/exact_sign.h"

namespace vx::tin {

namespace {

constexpr int32_t kNext[3] = {1, 2, 0};
constexpr int32_t kPrev[3] = {2, 0, 1};

// Legalisation budget per top-level call, and nesting limit.
constexpr int32_t kSwapBudget = 10000;
constexpr int32_t kMaxDepth = 1512;
// Constraint forcing: passes per constraint, and pending vertices.
constexpr int32_t kForcingPasses = 1000;
constexpr int32_t kForcingAborted = -2;

constexpr double kFlatArea = 1e-7;
constexpr double kCoincident = 1e-6;
constexpr double kHullTurn = 1e-6;

// Halves go to the even neighbour whatever the floating-point environment.
int32_t RoundHalfEven(double v) {
  const double fl = std::floor(v);
  const double diff = v - fl;
  double r = fl;
  if (diff > 0.5) {
    r = fl + 1.0;
  } else if (diff == 0.5) {
    r = std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
  }
  return static_cast<int32_t>(r);
}

}  // namespace

void Delaunay2D::ReplaceFirstLink(int32_t tri, int32_t from, int32_t to) {
  for (int s = 0; s < 3; ++s) {
    if (Nb(tri, s) == from) {
      Nb(tri, s) = to;
      return;
    }
  }
}

void Delaunay2D::ReplaceEveryLink(int32_t tri, int32_t from, int32_t to) {
  for (int s = 0; s < 3; ++s) {
    if (Nb(tri, s) == from) Nb(tri, s) = to;
  }
}

// --- predicates -------------------------------------------------------------

bool Delaunay2D::PointInTriangle(double x1, double y1, double x2, double y2, double x3, double y3,
                                 double xQ, double yQ) {
  if ((std::fabs(x1 - xQ) <= kCoincident && std::fabs(y1 - yQ) <= kCoincident) ||
      (std::fabs(x2 - xQ) <= kCoincident && std::fabs(y2 - yQ) <= kCoincident) ||
      (std::fabs(x3 - xQ) <= kCoincident && std::fabs(y3 - yQ) <= kCoincident)) {
    return true;
  }
  const double d = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
  if (d == 0) return false;
  const double s = ((x2 - xQ) * (y3 - yQ) - (x3 - xQ) * (y2 - yQ)) / d;
  const double t = ((x3 - xQ) * (y1 - yQ) - (x1 - xQ) * (y3 - yQ)) / d;
  const double u = 1 - (s + t);
  return s > 0 && t > 0 && u > 0;
}

int Delaunay2D::ConvexQuad(double xA, double yA, double xB, double yB, double xC, double yC,
                           double xD, double yD) {
  if (TwiceArea(xA, yA, xB, yB, xC, yC) < kFlatArea) return 1;
  if (TwiceArea(xB, yB, xC, yC, xD, yD) < kFlatArea) return 2;
  if (TwiceArea(xC, yC, xD, yD, xA, yA) < kFlatArea) return 3;
  if (TwiceArea(xD, yD, xA, yA, xB, yB) < kFlatArea) return 0;
  return -1;
}

// --- lifecycle --------------------------------------------------------------

void Delaunay2D::Require(Stage atLeast, const char* operation) const {
  if (stage_ < atLeast) {
    throw EngineError(std::string("Triangulation engine: ") + operation +
                      " was called before the steps it depends on.");
  }
}

void Delaunay2D::BindArrays() {
  tri_ = triangleFields_.data();
  xy_ = packedXY_.data();
  for (int k = 0; k < 3; ++k) c_[k] = edgeConstraint_[k].data();
}

void Delaunay2D::AllocateArrays(int32_t n) {
  if (n < 3) {
    throw EngineError("Triangulation engine: at least 3 points are needed, got " +
                      std::to_string(n) + ".");
  }
  if (n > std::numeric_limits<int32_t>::max() / 2) {
    throw EngineError("Triangulation engine: too many points (" + std::to_string(n) + ").");
  }
  FreeArrays();
  const size_t cap = 2 * static_cast<size_t>(n);
  n_ = n;
  insertOrder_.resize(static_cast<size_t>(n));
  packedXY_.assign(2 * static_cast<size_t>(n), 0.0);
  triangleFields_.resize(6 * cap);
  // Large blocks come zeroed from the system; small ones are zeroed here,
  // so that both arrays read as zeros before they are written either way.
  if (triangleFields_.size() * sizeof(int32_t) < platform::kLargePageThreshold) {
    std::fill(triangleFields_.begin(), triangleFields_.end(), 0);
  }
  if (insertOrder_.size() * sizeof(int32_t) < platform::kLargePageThreshold) {
    std::fill(insertOrder_.begin(), insertOrder_.end(), 0);
  }
  onHull_.assign(n, 0);
  hint_.assign(std::max<size_t>(1, static_cast<size_t>(n) / 2), -1);
  BindArrays();
  stage_ = Stage::kAllocated;
}

std::span<double> Delaunay2D::Z() {
  if (z_.size() != PointCount()) z_.assign(PointCount(), 0.0);
  return z_;
}

void Delaunay2D::AllocateMarks() {
  const size_t cap = 2 * static_cast<size_t>(n_);
  if (vertexTriangle_.size() != static_cast<size_t>(n_)) vertexTriangle_.assign(n_, -1);
  if (removed_.size() != cap) removed_.assign(cap, 0);
  if (blocked_.size() != cap) blocked_.assign(cap, 0);
  if (floodQueue_.size() != cap) floodQueue_.assign(cap, 0);
}

void Delaunay2D::FreeArrays() {
  z_ = {};
  insertOrder_ = {};
  packedXY_ = {};
  triangleFields_ = {};
  for (int k = 0; k < 3; ++k) edgeConstraint_[k] = {};
  vertexTriangle_ = {};
  onHull_ = {};
  removed_ = {};
  blocked_ = {};
  floodQueue_ = {};
  hint_ = {};
  blockHint_ = {};
  constraints_ = {};
  constraintCapacity_ = 0;
  forcedEdges_ = {};
  notedConstraints_ = 0;
  channelForcings_ = 0;
  offLineSwaps_ = false;
  BindArrays();
  stage_ = Stage::kEmpty;
  convention_ = Convention::kEdgeEndingAtCorner;
  n_ = 0;
  t_ = -1;
  error_ = 0;
  swapCounter_ = 0;
  depth_ = 0;
  hullCount_ = 0;
  leftOut_ = 0;
  cutShort_ = false;
  lastSwapped_ = {-1, -1};
}

bool Delaunay2D::TriangleFlat(int32_t t) const {
  const int32_t a = Cor(t, 0), b = Cor(t, 1), c = Cor(t, 2);
  return IsFlat(TwiceArea(Px(a), Py(a), Px(b), Py(b), Px(c), Py(c)));
}

// --- construction -----------------------------------------------------------

void Delaunay2D::Triangulate() {
  Require(Stage::kAllocated, "Triangulate");
  if (stage_ != Stage::kAllocated) {
    throw EngineError("Triangulation engine: Triangulate needs freshly allocated arrays.");
  }
  const double* xy = packedXY_.data();
  const auto px = [xy](int32_t p) { return xy[2 * static_cast<size_t>(p)]; };
  const auto py = [xy](int32_t p) { return xy[2 * static_cast<size_t>(p) + 1]; };
  double xmin = px(0), xmax = px(0), ymin = py(0), ymax = py(0);
  for (int32_t p = 0; p < n_; ++p) {
    if (!std::isfinite(px(p)) || !std::isfinite(py(p))) {
      throw EngineError("Triangulation engine: point " + std::to_string(p) +
                        " has a coordinate that is not a finite number.");
    }
    if (px(p) < xmin) xmin = px(p);
    if (px(p) > xmax) xmax = px(p);
    if (py(p) < ymin) ymin = py(p);
    if (py(p) > ymax) ymax = py(p);
    // The caller sorts and removes duplicates; a pair it missed would give a
    // sliver triangle, or a point silently left out.
    if (p > 0 && std::fabs(px(p) - px(p - 1)) <= kCoincident &&
        std::fabs(py(p) - py(p - 1)) <= kCoincident) {
      throw EngineError("Triangulation engine: points " + std::to_string(p - 1) + " and " +
                        std::to_string(p) + " coincide (closer than 0.000001 in x and y).");
    }
  }

  const double width = xmax - xmin;
  const double height = ymax - ymin;
  if (!std::isfinite(width) || !std::isfinite(height)) {
    throw EngineError("Triangulation engine: the coordinates span too large a range.");
  }
  stage_ = Stage::kTriangulated;
  convention_ = Convention::kEdgeEndingAtCorner;
  t_ = -1;
  hullCount_ = 0;
  // A set without extent in x or y lies on one line: no triangle at all.
  if (!(width > 0) || !(height > 0)) return;

  // Bin order: a grid of (ndiv + 1)^2 cells visited row by row in
  // alternating directions keeps consecutive insertions close together.
  const int32_t ndiv = RoundHalfEven(std::sqrt(std::sqrt(static_cast<double>(n_))));
  const double mx = 0.05 * width;
  const double my = 0.05 * height;
  const double wx = (xmax - xmin + 2 * mx) / (ndiv + 1);
  const double wy = (ymax - ymin + 2 * my) / (ndiv + 1);
  const double x0 = xmin - mx;
  const double y0 = ymin - my;
  // Each entry carries its bin in the high half and its point in the low
  // half, so that the sort moves both together.
  WorkVector<uint64_t> order(static_cast<size_t>(n_));
  for (int32_t p = 0; p < n_; ++p) {
    const int32_t col = RoundHalfEven((px(p) - x0) / wx);
    const int32_t row = RoundHalfEven((py(p) - y0) / wy);
    const int32_t bin = (row % 2 == 0) ? (ndiv + 1) * row + col + 1 : (ndiv + 1) * (row + 1) - col;
    order[p] = (static_cast<uint64_t>(bin) << 32) | static_cast<uint32_t>(p);
  }
  SortBins(order);
  BuildHull(order);
  order = {};
  if (hullCount_ < 3) {
    hullCount_ = 0;
    return;
  }
  BuildFan();

  // Start hints for the walk: one cell per two points or so.
  const double cells = static_cast<double>(hint_.size());
  hintCols_ = static_cast<int32_t>(std::clamp(std::sqrt(cells * width / height), 1.0, cells));
  hintRows_ = std::max<int32_t>(1, static_cast<int32_t>(hint_.size()) / hintCols_);
  hintX0_ = xmin;
  hintY0_ = ymin;
  hintScaleX_ = hintCols_ / width;
  hintScaleY_ = hintRows_ / height;
  std::fill(hint_.begin(), hint_.end(), -1);
  blockCols_ = (hintCols_ + kHintBlock - 1) / kHintBlock;
  blockHint_.assign(static_cast<size_t>(blockCols_) *
                        static_cast<size_t>((hintRows_ + kHintBlock - 1) / kHintBlock),
                    -1);
  // An orientation test errs by at most about 3 ulps of (width + height)
  // times the edge length; JumpLocate asks for thousands of times that.
  const double margin = 1e-12 * (width + height);
  robustMargin2_ = margin * margin;
  InsertPoints();
}

namespace {

// The partitions of SortBins from lo..hi. The parts of a partition are
// disjoint and each is partitioned the same whoever does it, so large
// parts may go to other threads (`spawn` of them at most) and the order
// comes out the same.
void SortBinRange(uint64_t* perm, int32_t lo0, int32_t hi0, int spawn) {
  constexpr int32_t kAlone = 1 << 16;
  auto bin = [](uint64_t entry) { return static_cast<int32_t>(entry >> 32); };
  std::vector<std::pair<int32_t, int32_t>> ranges;
  std::vector<std::thread> helpers;
  ranges.reserve(64);
  ranges.emplace_back(lo0, hi0);
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    do {
      int32_t i = lo;
      int32_t j = hi;
      const int32_t pivot = bin(perm[(lo + hi) / 2]);
      do {
        while (bin(perm[i]) < pivot) ++i;
        while (bin(perm[j]) > pivot) --j;
        if (i <= j) {
          std::swap(perm[i], perm[j]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (i < hi) {
        bool handed = false;
        if (spawn > 0 && hi - i > kAlone) {
          const int share = spawn / 2;
          try {
            helpers.emplace_back(SortBinRange, perm, i, hi, share);
            spawn -= share + 1;
            handed = true;
          } catch (const std::system_error&) {
            spawn = 0;
          }
        }
        if (!handed) ranges.emplace_back(i, hi);
      }
      hi = j;
    } while (lo < hi);
  }
  for (std::thread& h : helpers) h.join();
}

}  // namespace

// Fixes the order of points in equal bins, which decides the diagonal of
// cocircular points: keep this exact partition scheme.
void Delaunay2D::SortBins(WorkVector<uint64_t>& order) {
  SortBinRange(order.data(), 0, n_ - 1, n_ >= (1 << 18) ? 3 : 0);
}

int Delaunay2D::HullTurn(int32_t i, int32_t j) const {
  if (i == 0) return 2;
  const int32_t* h = insertOrder_.data();
  const int32_t a = h[i - 1], b = h[i], c = h[j];
  const double xA = Px(a), yA = Py(a), xB = Px(b), yB = Py(b), xC = Px(c), yC = Py(c);
  const double turn = (yB - yA) * (xC - xA) - (yC - yA) * (xB - xA);
  if (turn > kHullTurn) return 1;
  if (turn < -kHullTurn) return -1;
  const double d = (xC - xB) * (xB - xA) + (yC - yB) * (yB - yA);
  if (d <= -kHullTurn) return 1;
  if (d >= kHullTurn) return 0;
  return 2;
}

void Delaunay2D::BuildHull(const WorkVector<uint64_t>& order) {
  int32_t* h = insertOrder_.data();
  const Strided<const double> px = std::as_const(*this).X();
  const Strided<const double> py = std::as_const(*this).Y();
  const int32_t last = n_ - 1;
  // The chains are built over the points in strict x-then-y order. The
  // caller's sort takes x within 1e-6 as equal and orders such points by y,
  // so a few neighbours may stand in reverse x order; the chain scan would
  // then drop a stretch of the hull and lose every point behind it. Such
  // reversals are between close neighbours, so putting them right is a
  // local pass; a list without them is used as it is.
  const auto before = [px, py](int32_t a, int32_t b) { return px[a] < px[b] || (px[a] == px[b] && py[a] < py[b]); };
  std::vector<int32_t> exact;
  for (int32_t p = 1; p < n_; ++p) {
    if (before(p, p - 1)) {
      exact.resize(static_cast<size_t>(n_));
      for (int32_t k = 0; k < n_; ++k) exact[static_cast<size_t>(k)] = k;
      int64_t moves = 0;
      for (int32_t k = 1; k < n_ && moves <= 16 * static_cast<int64_t>(n_); ++k) {
        const int32_t v = exact[static_cast<size_t>(k)];
        int32_t m = k;
        while (m > 0 && before(v, exact[static_cast<size_t>(m - 1)])) {
          exact[static_cast<size_t>(m)] = exact[static_cast<size_t>(m - 1)];
          --m;
          ++moves;
        }
        exact[static_cast<size_t>(m)] = v;
      }
      if (moves > 16 * static_cast<int64_t>(n_)) std::sort(exact.begin(), exact.end(), before);
      break;
    }
  }
  const auto at = [&exact](int32_t k) { return exact.empty() ? k : exact[static_cast<size_t>(k)]; };
  const int32_t first = at(0), final = at(last);
  const double s = (py[final] - py[first]) / (px[final] - px[first]);
  h[0] = first;
  int32_t front = 1;
  int32_t back = last;
  for (int32_t k = 1; k < n_; ++k) {
    const int32_t j = at(k);
    if (py[j] - py[first] - 1e-6 <= s * (px[j] - px[first])) {
      h[front++] = j;
    } else {
      h[back--] = j;
    }
  }
  if (back == last) {
    // Nothing lies above the line from the first to the last point, so that
    // line is the top side of the hull. Points on it would sit in the lower
    // chain, which drops them, and come back later as points on a hull side,
    // where a second one splits a flat triangle. They belong to the upper
    // chain, like the points on every other side.
    front = 1;
    for (int32_t k = 1; k < last; ++k) {
      const int32_t j = at(k);
      if (std::fabs(py[j] - py[first] - s * (px[j] - px[first])) <= 1e-6) {
        h[back--] = j;
      } else {
        h[front++] = j;
      }
    }
    h[front] = final;
  }

  int32_t i = 1;
  for (int32_t j = 2; j < n_; ++j) {
    while (HullTurn(i, j) > 0 && i >= 1) --i;
    ++i;
    h[i] = h[j];
  }
  while (HullTurn(i, 0) > 0 && i >= 1) --i;
  hullCount_ = i + 1;

  // Hull vertices leave the bin order; the others follow them in it.
  uint8_t* onHull = onHull_.data();
  for (int32_t k = 0; k <= i; ++k) onHull[h[k]] = 1;
  int32_t out = i + 1;
  for (int32_t k = 0; k < n_; ++k) {
    const int32_t p = static_cast<int32_t>(order[k] & 0xffffffffu);
    if (!onHull[p]) h[out++] = p;
  }
}

void Delaunay2D::BuildFan() {
  const int32_t* h = insertOrder_.data();
  t_ = hullCount_ - 3;
  // The fan's legalisations share one budget.
  for (int32_t j = 0; j <= t_; ++j) {
    Cor(j, 0) = h[0];
    Cor(j, 1) = h[j + 1];
    Cor(j, 2) = h[j + 2];
    Nb(j, 0) = j + 1;
    Nb(j, 1) = j - 1;
    Nb(j, 2) = -1;
    LegaliseEdge(j, 2);
  }
  Nb(t_, 0) = -1;
  if (error_ == kErrorSwapBudget) cutShort_ = true;
  error_ = 0;
}

void Delaunay2D::InsertPoints() {
  int32_t c = 0;
  for (int32_t idx = hullCount_; idx < n_; ++idx) {
    const int32_t p = insertOrder_[idx];
    // The points of a bin lie scattered over a strip of the x order: ask
    // for the coordinates of a point two ahead, and for the start
    // triangle of the next one, while this one is inserted.
    if (idx + 2 < n_) __builtin_prefetch(xy_ + 2 * static_cast<size_t>(insertOrder_[idx + 2]));
    if (idx + 1 < n_) {
      const int32_t q = insertOrder_[idx + 1];
      const int32_t hq = hint_[HintCell(Px(q), Py(q))];
      if (hq >= 0) __builtin_prefetch(tri_ + 6 * static_cast<size_t>(hq));
    }
    // A flat start triangle would misdirect the walk: start from the next
    // triangle that is not flat, and still insert this point.
    for (int32_t tries = 0; TriangleFlat(c); ++tries) {
      if (tries > t_) {
        error_ = kErrorLocate;
        return;
      }
      c = c >= t_ ? 0 : c + 1;
    }
    const double x = Px(p), y = Py(p);
    const int32_t cell = HintCell(x, y);
    int32_t flag = 0;
    const int32_t block = HintBlock(cell);
    int32_t start = hint_[cell] >= 0 ? hint_[cell] : blockHint_[block];
    if (start < 0) start = c;
    int32_t t = JumpLocate(x, y, start);
    if (t < 0) {
      t = LocatePoint(x, y, c, flag);
      if (error_ > 0) return;
    }
    if (t < 0 || flag == -2) {
      ++leftOut_;
      continue;
    }

    const int32_t a[3] = {Cor(t, 0), Cor(t, 1), Cor(t, 2)};
    const int32_t m[3] = {Nb(t, 0), Nb(t, 1), Nb(t, 2)};
    const int32_t fresh[3] = {t, t_ + 1, t_ + 2};
    for (int k = 0; k < 3; ++k) {
      const int32_t nt = fresh[k];
      Cor(nt, 0) = p;
      Cor(nt, 1) = a[k];
      Cor(nt, 2) = a[kNext[k]];
      Nb(nt, 0) = fresh[kNext[k]];
      Nb(nt, 1) = fresh[kPrev[k]];
      Nb(nt, 2) = m[kNext[k]];
    }
    for (int k = 1; k < 3; ++k) {
      const int32_t outer = m[kNext[k]];
      if (outer >= 0) ReplaceFirstLink(outer, t, fresh[k]);
    }
    t_ += 2;
    for (int k = 0; k < 3; ++k) {
      swapCounter_ = 0;
      LegaliseEdge(fresh[k], 0);
    }
    if (error_ > 0) return;
    c = t;
    hint_[cell] = t;
    blockHint_[block] = t;
  }
}

int32_t Delaunay2D::HintBlock(int32_t cell) const {
  const int32_t row = cell / hintCols_;
  const int32_t col = cell - row * hintCols_;
  return (row / kHintBlock) * blockCols_ + col / kHintBlock;
}

int32_t Delaunay2D::HintCell(double x, double y) const {
  int32_t col = static_cast<int32_t>((x - hintX0_) * hintScaleX_);
  int32_t row = static_cast<int32_t>((y - hintY0_) * hintScaleY_);
  col = std::clamp(col, 0, hintCols_ - 1);
  row = std::clamp(row, 0, hintRows_ - 1);
  return row * hintCols_ + col;
}

// The walk of LocatePoint, started from a recent triangle near the point
// instead of the previous one, which bin order leaves about half a bin away.
// Its answer is taken only when the point lies inside the triangle by a
// margin far above the rounding of the orientation tests: a walk stops only
// where no test is negative, so LocatePoint would stop in that same triangle
// from its own start. Near an edge or a vertex, where the start decides which
// triangle a walk reaches, the caller walks as LocatePoint does.
int32_t Delaunay2D::JumpLocate(double x, double y, int32_t start) const {
  constexpr int kMaxSteps = 4096;
  int32_t cur = start;
  for (int step = 0; step < kMaxSteps; ++step) {
    const int32_t ia = Cor(cur, 0), ib = Cor(cur, 1), ic = Cor(cur, 2);
    const double xa = Px(ia), ya = Py(ia), xb = Px(ib), yb = Py(ib), xc = Px(ic), yc = Py(ic);
    const double o1 = (y - ya) * (xb - xa) - (yb - ya) * (x - xa);
    const double o2 = (y - yb) * (xc - xb) - (yc - yb) * (x - xb);
    const double o3 = (y - yc) * (xa - xc) - (ya - yc) * (x - xc);
    int32_t next;
    if (o1 < 0) {
      next = Nb(cur, 1);
    } else if (o2 < 0) {
      next = Nb(cur, 2);
    } else if (o3 < 0) {
      next = Nb(cur, 0);
    } else {
      const double m2 = robustMargin2_;
      const bool clear =
          o1 > 0 && o2 > 0 && o3 > 0 &&
          o1 * o1 > m2 * ((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya)) &&
          o2 * o2 > m2 * ((xc - xb) * (xc - xb) + (yc - yb) * (yc - yb)) &&
          o3 * o3 > m2 * ((xa - xc) * (xa - xc) + (ya - yc) * (ya - yc));
      return clear ? cur : -1;
    }
    if (next < 0) return -1;
    cur = next;
  }
  return -1;
}

int32_t Delaunay2D::LocatePoint(double x, double y, int32_t c, int32_t& flag) {
  flag = 0;
  const int64_t maxSteps = 2 * static_cast<int64_t>(t_) + 1;
  int64_t step = 1;
  int32_t cur = c;
  int32_t prev = -1;
  for (;;) {
    const int32_t ia = Cor(cur, 0), ib = Cor(cur, 1), ic = Cor(cur, 2);
    const double xa = Px(ia), ya = Py(ia), xb = Px(ib), yb = Py(ib), xc = Px(ic), yc = Py(ic);
    // Edges V1->V2, V2->V3, V3->V1; the walk leaves across the first one that
    // has the point on its right.
    double o1 = (y - ya) * (xb - xa) - (yb - ya) * (x - xa);
    double o2 = (y - yb) * (xc - xb) - (yc - yb) * (x - xb);
    double o3 = (y - yc) * (xa - xc) - (ya - yc) * (x - xc);
    // The walk came across the edge to `prev` because the point lay on this
    // side of it; a test here that sends it straight back is rounding (the
    // two triangles see the edge from opposite ends), and the walk would
    // swing between them until it gave up. The point lies on that edge.
    if (prev >= 0) {
      if (o1 < 0 && Nb(cur, 1) == prev) o1 = 0;
      if (o2 < 0 && Nb(cur, 2) == prev) o2 = 0;
      if (o3 < 0 && Nb(cur, 0) == prev) o3 = 0;
    }
    int32_t next;
    if (o1 != 0 && o2 != 0 && o3 != 0) {
      if (o1 > 0 && o2 > 0 && o3 > 0) return cur;
      const int slot = o1 < 0 ? 1 : (o2 < 0 ? 2 : 0);
      next = Nb(cur, slot);
    } else if (o1 < 0) {
      next = Nb(cur, 1);
    } else if (o1 == 0 && x == xa && y == ya) {
      flag = -2;
      return cur;
    } else if (o2 < 0) {
      next = Nb(cur, 2);
    } else if (o2 == 0 && x == xb && y == yb) {
      flag = -2;
      return cur;
    } else if (o3 < 0) {
      next = Nb(cur, 0);
    } else {
      if (o3 == 0 && x == xc && y == yc) flag = -2;
      return cur;
    }
    if (next < 0) return -1;
    if (++step > maxSteps) {
      error_ = kErrorLocate;
      return -1;
    }
    prev = cur;
    cur = next;
  }
}

void Delaunay2D::LegaliseEdge(int32_t t, int32_t k) {
  if (++swapCounter_ > kSwapBudget) {
    error_ = kErrorSwapBudget;
    return;
  }
  if (error_ > 0) return;
  if (depth_ >= kMaxDepth) {
    cutShort_ = true;
    return;
  }
  const int32_t pk = kPrev[k];
  const int32_t h = Nb(t, pk);
  if (h < 0) return;
  ++depth_;
  int32_t l;
  if (Nb(h, 0) == t) {
    l = 0;
  } else if (Nb(h, 1) == t) {
    l = 1;
  } else if (Nb(h, 2) == t) {
    l = 2;
  } else {
    error_ = kErrorLinks;
    return;
  }
  const int32_t ip = Cor(t, pk), iq = Cor(t, k), ir = Cor(t, kNext[k]), is = Cor(h, kNext[l]);
  // A point inserted on an edge, to rounding, leaves t without area; the
  // circle through its corners is then no guide (the test may keep it), and
  // a triangle without area must not stay in the model: it goes whenever the
  // swap gives two triangles that turn counter-clockwise.
  const bool mustGo = OrientationSign(Px(ip), Py(ip), Px(iq), Py(iq), Px(ir), Py(ir)) <= 0 &&
                      OrientationSign(Px(iq), Py(iq), Px(ir), Py(ir), Px(is), Py(is)) > 0 &&
                      OrientationSign(Px(ip), Py(ip), Px(iq), Py(iq), Px(is), Py(is)) > 0;
  // Nor is a swap made that would turn a triangle over: the circle test
  // rounds, and among corners packed within micrometres it asked for such
  // swaps and then for their reverse until the budget ran out (error 2).
  if (mustGo || (!InCircle(Px(ip), Py(ip), Px(iq), Py(iq), Px(ir), Py(ir), Px(is), Py(is)) &&
                 OrientationSign(Px(iq), Py(iq), Px(ir), Py(ir), Px(is), Py(is)) >= 0 &&
                 OrientationSign(Px(ip), Py(ip), Px(iq), Py(iq), Px(is), Py(is)) >= 0)) {
    SwapEdge(t, h, k, l);
    LegaliseEdge(t, k);
    LegaliseEdge(h, l);
  }
  --depth_;
}

void Delaunay2D::SwapEdge(int32_t t, int32_t h, int32_t k, int32_t l) {
  const int32_t pk = kPrev[k], nl = kNext[l];
  const int32_t p = Cor(t, k);
  const int32_t q = Cor(h, nl);
  const int32_t acrossBP = Nb(t, k);
  const int32_t acrossAQ = Nb(h, nl);
  Cor(t, pk) = q;
  Cor(h, l) = p;
  Nb(t, k) = h;
  Nb(h, l) = acrossBP;
  Nb(t, pk) = acrossAQ;
  Nb(h, nl) = t;
  if (acrossAQ >= 0) ReplaceEveryLink(acrossAQ, h, t);
  if (acrossBP >= 0) ReplaceEveryLink(acrossBP, t, h);
}

// --- second neighbour convention ------------------------------------------

void Delaunay2D::ReorderNeighbours() {
  Require(Stage::kTriangulated, "ReorderNeighbours");
  if (stage_ != Stage::kTriangulated) {
    throw EngineError("Triangulation engine: the neighbours are already reordered.");
  }
  AllocateMarks();
  // With links that are sound, the neighbour that lacks the third corner of
  // an edge is the one the first convention keeps one slot further on.
  for (int32_t t = 0; t <= t_; ++t) {
    const int32_t e1 = Nb(t, 0);
    Nb(t, 0) = Nb(t, 1);
    Nb(t, 1) = Nb(t, 2);
    Nb(t, 2) = e1;
    blocked_[t] = TriangleFlat(t) ? 1 : 0;
  }
  convention_ = Convention::kEdgeStartingAtCorner;
  stage_ = Stage::kReordered;
}

void Delaunay2D::BuildVertexMap() {
  Require(Stage::kReordered, "BuildVertexMap");
  std::fill(vertexTriangle_.begin(), vertexTriangle_.end(), -1);
  for (int32_t t = 0; t <= t_; ++t) {
    vertexTriangle_[Cor(t, 0)] = t;
    vertexTriangle_[Cor(t, 1)] = t;
    vertexTriangle_[Cor(t, 2)] = t;
  }
  if (stage_ < Stage::kMapped) stage_ = Stage::kMapped;
}

int32_t Delaunay2D::NextCW(int32_t v, int32_t t) const {
  if (Cor(t, 0) == v) return Nb(t, 0);
  if (Cor(t, 1) == v) return Nb(t, 1);
  if (Cor(t, 2) == v) return Nb(t, 2);
  return -1;
}

int32_t Delaunay2D::NextCCW(int32_t v, int32_t t) const {
  if (Cor(t, 0) == v) return Nb(t, 2);
  if (Cor(t, 1) == v) return Nb(t, 0);
  if (Cor(t, 2) == v) return Nb(t, 1);
  return -1;
}

int32_t Delaunay2D::FanStart(int32_t v, int32_t t) const {
  // Around an inner point the clockwise turn comes back to t, and the last
  // triangle before it is t's counter-clockwise neighbour.
  if (!onHull_[v]) return NextCCW(v, t);
  int32_t cur = t;
  int32_t from = -1;
  for (int32_t turns = 0; turns < TurnBound(); ++turns) {
    const int32_t next = NextCW(v, cur);
    if (next < 0 || next == t) return cur;
    if (next == from) return -1;
    from = cur;
    cur = next;
  }
  return -1;
}

// --- constraints ------------------------------------------------------------

void Delaunay2D::SizeConstraints(int32_t count) {
  Require(Stage::kMapped, "SizeConstraints");
  if (count < 0) throw EngineError("Triangulation engine: negative constraint count.");
  constraints_.clear();
  constraints_.reserve(static_cast<size_t>(count));
  constraintCapacity_ = static_cast<size_t>(count);
}

void Delaunay2D::CheckConstraint(int32_t a, int32_t b, const char* operation) const {
  Require(Stage::kMapped, operation);
  if (stage_ != Stage::kMapped) {
    throw EngineError("Triangulation engine: constraints cannot be added after they are marked.");
  }
  if (a < 0 || a >= n_ || b < 0 || b >= n_) {
    throw EngineError("Triangulation engine: constraint (" + std::to_string(a) + ", " +
                      std::to_string(b) + ") names a point that does not exist (" +
                      std::to_string(n_) + " points).");
  }
}

void Delaunay2D::InsertConstraint(int32_t a, int32_t b) {
  CheckConstraint(a, b, "InsertConstraint");
  if (constraints_.size() >= constraintCapacity_) {
    throw EngineError("Triangulation engine: more constraints than the " +
                      std::to_string(constraintCapacity_) + " announced.");
  }
  constraints_.emplace_back(a, b);
  lastSwapped_ = {-1, -1};
  const int32_t errorBefore = error_;
  swapsGaveUp_ = false;

  int32_t top = 0;
  forcingStack_[0] = a;
  for (int32_t pass = 0; top >= 0; ++pass) {
    if (pass == kForcingPasses) {
      error_ = kErrorForcing;
      swapsGaveUp_ = true;
      break;
    }
    const int32_t r = ForceEdgeFrom(forcingStack_[top], b);
    if (r == kForcingAborted) break;
    if (r == -1) {
      --top;
    } else {
      forcingStack_[++top] = r;
    }
  }
  // The swaps give up on a pair of triangles met twice, on a budget, or on
  // a triangle blocked before; the channel then forces what they left.
  // Links found broken leave nothing sound to retriangulate.
  if (swapsGaveUp_) offLineSwaps_ = true;
  if (swapsGaveUp_ && a != b && error_ != kErrorLinks && !ConstraintPresent(a, b)) {
    ++channelForcings_;
    if (ForceByChannel(a, b) && error_ == kErrorForcing) error_ = errorBefore;
  }
}

int32_t Delaunay2D::ForceEdgeFrom(int32_t v, int32_t b) {
  const double xv = Px(v), yv = Py(v), xb = Px(b), yb = Py(b);
  // Every swap removes one edge crossing v-b and adds none, so a sound
  // triangulation never needs more swaps than it has edges.
  const int64_t maxSwaps = 3 * static_cast<int64_t>(t_ + 1);
  for (int64_t swaps = 0;; ++swaps) {
    if (swaps > maxSwaps) {
      error_ = kErrorForcing;
      swapsGaveUp_ = true;
      return kForcingAborted;
    }
    int32_t t = vertexTriangle_[v];
    if (t >= 0 && !blocked_[t]) t = FanStart(v, t);
    if (t < 0 || blocked_[t]) {
      swapsGaveUp_ = true;
      return -1;
    }

    const int32_t start = t;
    int32_t found = -1;
    int32_t slot = -1;
    int32_t cur = start;
    for (int32_t turns = 0; turns < TurnBound(); ++turns) {
      int32_t s;  // slot of the edge opposite v
      if (Cor(cur, 0) == v) {
        s = 1;
      } else if (Cor(cur, 1) == v) {
        s = 2;
      } else {
        s = 0;
      }
      const int32_t i1 = Cor(cur, s), i2 = Cor(cur, kNext[s]);
      if (EdgeCrossed(xv, yv, xb, yb, Px(i1), Py(i1), Px(i2), Py(i2))) {
        found = cur;
        slot = s;
        break;
      }
      cur = NextCCW(v, cur);
      if (cur < 0 || cur == start) break;
    }
    if (found < 0) return -1;

    const int32_t n = Nb(found, slot);
    if (n < 0 || blocked_[n] ||
        (lastSwapped_.first == found && lastSwapped_.second == n) ||
        (lastSwapped_.first == n && lastSwapped_.second == found)) {
      if (n >= 0 && !blocked_[n]) {
        blocked_[found] = 1;
        blocked_[n] = 1;
      }
      swapsGaveUp_ = true;
      return -1;
    }
    lastSwapped_ = {found, n};
    const int32_t r = SwapConstrained(found, n);
    if (r != -1) {
      // From r on the swaps follow r-b, off the constraint: they may take
      // out a constraint forced before.
      offLineSwaps_ = true;
      return r;
    }
  }
}

int32_t Delaunay2D::SwapConstrained(int32_t t, int32_t n) {
  int32_t s = 0;
  while (s < 3 && Nb(t, s) != n) ++s;
  int32_t sn = 0;
  while (sn < 3 && Nb(n, sn) != t) ++sn;
  if (s == 3 || sn == 3) {
    error_ = kErrorLinks;
    blocked_[t] = 1;
    blocked_[n] = 1;
    return -1;
  }
  // t = (A, B, C) with n across B-C; n = (A', C, B) with t across C-B.
  const int32_t iA = Cor(t, kPrev[s]), iB = Cor(t, s), iC = Cor(t, kNext[s]);
  const int32_t nAB = Nb(t, kPrev[s]), nCA = Nb(t, kNext[s]);
  const int32_t iA2 = Cor(n, kPrev[sn]);
  const int32_t nA2B2 = Nb(n, kPrev[sn]), nC2A2 = Nb(n, kNext[sn]);

  const int corner = ConvexQuad(Px(iA), Py(iA), Px(iB), Py(iB), Px(iA2), Py(iA2), Px(iC), Py(iC));
  if (corner >= 0) {
    const int32_t quad[4] = {iA, iB, iA2, iC};
    return quad[corner];
  }

  Cor(t, 0) = iA;
  Cor(t, 1) = iB;
  Cor(t, 2) = iA2;
  Nb(t, 0) = nAB;
  Nb(t, 1) = nC2A2;
  Nb(t, 2) = n;
  Cor(n, 0) = iA2;
  Cor(n, 1) = iC;
  Cor(n, 2) = iA;
  Nb(n, 0) = nA2B2;
  Nb(n, 1) = nCA;
  Nb(n, 2) = t;
  vertexTriangle_[iA] = t;
  vertexTriangle_[iB] = t;
  vertexTriangle_[iA2] = t;
  vertexTriangle_[iA2] = n;
  vertexTriangle_[iC] = n;
  vertexTriangle_[iA] = n;
  if (nCA >= 0) ReplaceFirstLink(nCA, t, n);
  if (nC2A2 >= 0) ReplaceFirstLink(nC2A2, n, t);
  return -1;
}

void Delaunay2D::MarkConstraintEdges() {
  Require(Stage::kMapped, "MarkConstraintEdges");
  if (stage_ == Stage::kMapped) RestoreLostConstraints();
  const size_t size = static_cast<size_t>(t_ + 2);
  for (int k = 0; k < 3; ++k) edgeConstraint_[k].assign(size, -1);
  BindArrays();
  int32_t* c1 = edgeConstraint_[0].data();
  int32_t* c2 = edgeConstraint_[1].data();
  int32_t* c3 = edgeConstraint_[2].data();
  auto joins = [](int32_t u, int32_t w, int32_t a, int32_t b) {
    return (u == a && w == b) || (u == b && w == a);
  };
  const int32_t count = static_cast<int32_t>(constraints_.size());
  for (int32_t j = 0; j < count; ++j) {
    const auto [a, b] = constraints_[j];
    const int32_t vt = vertexTriangle_[a];
    if (vt < 0) continue;  // the point is not part of the triangulation
    const int32_t start = FanStart(a, vt);
    if (start < 0) {
      error_ = kErrorLinks;
      continue;
    }
    int32_t cur = start;
    for (int32_t turns = 0; turns < TurnBound(); ++turns) {
      const int32_t i1 = Cor(cur, 0), i2 = Cor(cur, 1), i3 = Cor(cur, 2);
      if (joins(i1, i2, a, b)) {
        c1[cur] = j;
      } else if (joins(i2, i3, a, b)) {
        c2[cur] = j;
      } else if (joins(i3, i1, a, b)) {
        c3[cur] = j;
      }
      cur = NextCCW(a, cur);
      if (cur < 0 || cur == start) break;
    }
  }
  stage_ = Stage::kMarked;
}

bool Delaunay2D::ConstraintPresent(int32_t a, int32_t b) const {
  Require(Stage::kMapped, "ConstraintPresent");
  return FollowConstraint(a, b, nullptr, nullptr);
}

bool Delaunay2D::FollowConstraint(int32_t a, int32_t b, EdgeSink edge, void* sink) const {
  if (a == b) return true;
  const double xb = Px(b), yb = Py(b);
  const double dx = xb - Px(a), dy = yb - Py(a);
  int32_t v = a;
  double along = 0;  // progress of v from a towards b, in units of |ab|^2
  for (int32_t steps = 0; steps < n_; ++steps) {
    const int32_t vt = vertexTriangle_[v];
    if (vt < 0) return false;
    const int32_t start = FanStart(v, vt);
    if (start < 0) return false;
    // Mostly b is a neighbour of v: found by looking at the corners alone.
    int32_t cur = start;
    for (int32_t turns = 0; turns < TurnBound(); ++turns) {
      if (Cor(cur, 0) == b || Cor(cur, 1) == b || Cor(cur, 2) == b) {
        if (edge != nullptr) edge(sink, v, b);
        return true;
      }
      cur = NextCCW(v, cur);
      if (cur < 0 || cur == start) break;
    }
    int32_t best = -1;
    double bestAlong = along;
    cur = start;
    for (int32_t turns = 0; turns < TurnBound(); ++turns) {
      for (int k = 0; k < 3; ++k) {
        const int32_t w = Cor(cur, k);
        if (w == v) continue;
        const double wAlong = ((Px(w) - Px(a)) * dx + (Py(w) - Py(a)) * dy) / (dx * dx + dy * dy);
        // On the segment: within the flat-triangle tolerance, or within a
        // billionth of the remaining length where that is larger.
        const double twice = TwiceArea(Px(v), Py(v), Px(w), Py(w), xb, yb);
        const double rest2 = (xb - Px(v)) * (xb - Px(v)) + (yb - Py(v)) * (yb - Py(v));
        if (wAlong > bestAlong && wAlong < 1 && (IsFlat(twice) || twice * twice <= 1e-18 * rest2 * rest2)) {
          best = w;
          bestAlong = wAlong;
        }
      }
      cur = NextCCW(v, cur);
      if (cur < 0 || cur == start) break;
    }
    if (best < 0) return false;
    if (edge != nullptr) edge(sink, v, best);
    v = best;
    along = bestAlong;
  }
  return false;
}

bool Delaunay2D::SharesConstraint(int32_t t1, int32_t t2) const {
  const int32_t o1 = c_[0][t2], o2 = c_[1][t2], o3 = c_[2][t2];
  for (int k = 0; k < 3; ++k) {
    const int32_t c = c_[k][t1];
    if (c != -1 && (c == o1 || c == o2 || c == o3)) return true;
  }
  return false;
}

// --- removal ----------------------------------------------------------------

void Delaunay2D::RemoveFrom(int32_t t) {
  Require(Stage::kMarked, "RemoveFrom");
  if (t < 0 || t > t_) {
    throw EngineError("Triangulation engine: triangle " + std::to_string(t) + " does not exist.");
  }
  int32_t* queue = floodQueue_.data();
  int32_t head = 0;
  int32_t tail = 0;
  removed_[t] = 1;
  queue[tail++] = t;
  while (head < tail) {
    const int32_t u = queue[head++];
    for (int s = 0; s < 3; ++s) {
      const int32_t nb = Nb(u, s);
      if (nb >= 0 && !removed_[nb] && !SharesConstraint(u, nb)) {
        removed_[nb] = 1;
        queue[tail++] = nb;
      }
    }
  }
}

void Delaunay2D::RemoveHoleAt(double x, double y) {
  Require(Stage::kMarked, "RemoveHoleAt");
  for (int32_t t = 0; t <= t_; ++t) {
    const int32_t a = Cor(t, 0), b = Cor(t, 1), c = Cor(t, 2);
    if (PointInTriangle(Px(a), Py(a), Px(b), Py(b), Px(c), Py(c), x, y)) {
      RemoveFrom(t);
      return;
    }
  }
}

void Delaunay2D::RemoveOutside() {
  Require(Stage::kMarked, "RemoveOutside");
  for (int32_t t = 0; t <= t_; ++t) {
    if (!removed_[t] && (Nb(t, 0) < 0 || Nb(t, 1) < 0 || Nb(t, 2) < 0)) RemoveFrom(t);
  }
}

// --- validity ---------------------------------------------------------------

std::string Delaunay2D::CheckValidity() const {
  if (stage_ < Stage::kTriangulated) return {};
  std::ostringstream out;
  if (t_ < -1 || static_cast<int64_t>(t_) >= 2 * static_cast<int64_t>(n_)) {
    out << "last triangle number " << t_ << " is outside the capacity";
    return out.str();
  }
  const bool startsAtCorner = convention_ == Convention::kEdgeStartingAtCorner;
  // Directed edge u->w (counter-clockwise in its triangle) -> 3 * triangle + slot.
  std::unordered_map<uint64_t, int64_t> edges;
  edges.reserve(static_cast<size_t>(3 * (t_ + 1)));
  auto key = [](int32_t u, int32_t w) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(u)) << 32) | static_cast<uint32_t>(w);
  };
  auto edgeOf = [&](int32_t t, int s, int32_t& u, int32_t& w) {
    if (startsAtCorner) {
      u = Cor(t, s);
      w = Cor(t, kNext[s]);
    } else {
      u = Cor(t, kPrev[s]);
      w = Cor(t, s);
    }
  };
  for (int32_t t = 0; t <= t_; ++t) {
    const int32_t a = Cor(t, 0), b = Cor(t, 1), c = Cor(t, 2);
    if (a < 0 || a >= n_ || b < 0 || b >= n_ || c < 0 || c >= n_) {
      out << "triangle " << t << " has a corner that is not a point";
      return out.str();
    }
    if (a == b || b == c || c == a) {
      out << "triangle " << t << " repeats a corner";
      return out.str();
    }
    const double area = TwiceArea(Px(a), Py(a), Px(b), Py(b), Px(c), Py(c));
    if (area <= -kFlatArea) {
      out << "triangle " << t << " (" << a << ", " << b << ", " << c << ") is clockwise";
      return out.str();
    }
    for (int s = 0; s < 3; ++s) {
      int32_t u, w;
      edgeOf(t, s, u, w);
      if (!edges.emplace(key(u, w), 3 * static_cast<int64_t>(t) + s).second) {
        out << "edge " << u << "-" << w << " belongs to two triangles in the same direction";
        return out.str();
      }
    }
  }
  for (int32_t t = 0; t <= t_; ++t) {
    for (int s = 0; s < 3; ++s) {
      int32_t u, w;
      edgeOf(t, s, u, w);
      const int32_t nb = Nb(t, s);
      const auto reverse = edges.find(key(w, u));
      if (nb < 0) {
        if (reverse != edges.end()) {
          out << "triangle " << t << " has no neighbour across " << u << "-" << w
              << " although triangle " << reverse->second / 3 << " lies there";
          return out.str();
        }
        continue;
      }
      if (nb > t_ || nb == t) {
        out << "triangle " << t << " links to triangle " << nb << ", which is not a neighbour";
        return out.str();
      }
      if (reverse == edges.end() || reverse->second / 3 != nb) {
        out << "triangle " << t << " links to triangle " << nb << " across " << u << "-" << w
            << ", which does not share that edge";
        return out.str();
      }
      if (Nb(nb, reverse->second % 3) != t) {
        out << "triangle " << nb << " does not link back to triangle " << t;
        return out.str();
      }
    }
  }
  if (stage_ >= Stage::kMapped) {
    std::vector<uint8_t> used(static_cast<size_t>(n_), 0);
    for (int32_t t = 0; t <= t_; ++t) {
      for (int k = 0; k < 3; ++k) used[Cor(t, k)] = 1;
    }
    for (int32_t p = 0; p < n_; ++p) {
      const int32_t vt = vertexTriangle_[p];
      if (vt < 0) {
        if (used[p]) {
          out << "point " << p << " has no triangle in the vertex map";
          return out.str();
        }
        continue;
      }
      if (vt > t_ || (Cor(vt, 0) != p && Cor(vt, 1) != p && Cor(vt, 2) != p)) {
        out << "the vertex map gives point " << p << " triangle " << vt
            << ", which does not have it as a corner";
        return out.str();
      }
    }
  }
  return {};
}

}  // namespace vx::tin
