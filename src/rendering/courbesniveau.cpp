#include "rendering/courbesniveau.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <cmath>
#include <limits>
#include <string>

#include "geometry/fonctions_cao_internal.h"
#include "platform/engine_error.h"

namespace vx::rendering {

using geometry::EqualTol;
using geometry::SameXY;
using geometry::TUnPoint3D;

namespace {

constexpr double kTolNiveau = 1e-6;
constexpr double kTolPlan = 1e-6;

std::string Number(double v) { return platform::FormatAutomationDouble(v); }

// Where the edge from the lone vertex L to O meets the level.
TUnPoint3D Crossing(const TUnPoint3D& L, double dL, const TUnPoint3D& O, double dO, double niveau) {
  TUnPoint3D p;
  p.x = L.x - dL * (O.x - L.x) / (dO - dL);
  p.y = L.y - dL * (O.y - L.y) / (dO - dL);
  p.z = niveau;
  return p;
}

// The bounds of the levels a step 181 walks.
void Bornes(const TCourbesNiveau& run, double& low, double& high) {
  low = run.ModeleBas;
  high = run.ModeleHaut;
  if (run.Options.FiltreAlt) {
    low = std::max(run.ModeleBas, run.Options.AltMin);
    high = std::min(run.ModeleHaut, run.Options.AltMax);
  }
}

// Spacing of the doubles just above x (for x >= 0).
double Ulp(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()) - x; }

}  // namespace

// --- Levels and cuts -------------------------------------------------------------------

double PremierNiveau(double low, double interval) {
  const double k = std::ceil(low / interval);
  const double level = k * interval;
  if (level < low) return (k + 1) * interval;
  const double below = (k - 1) * interval;
  if (below >= low) return below;
  return level;
}

bool NiveauFait(const std::vector<double>& faits, double niveau) {
  return std::any_of(faits.begin(), faits.end(), [&](double f) { return EqualTol(niveau, f, kTolNiveau); });
}

namespace {

// The cut on the three vertices (x, y, z each), shared by the triangle
// record and the packed copy of the sweep.
bool CoupeSommets(const TUnPoint3D& V0, const TUnPoint3D& V1, const TUnPoint3D& V2, double niveau,
                  TUnSegment& seg) {
  const TUnPoint3D* V[3] = {&V0, &V1, &V2};
  const double d[3] = {V0.z - niveau, V1.z - niveau, V2.z - niveau};
  const bool below[3] = {d[0] < 0, d[1] < 0, d[2] < 0};
  if (below[0] == below[1] && below[1] == below[2]) return false;
  int lone = 2;
  if (below[0] != below[1] && below[0] != below[2]) {
    lone = 0;
  } else if (below[1] != below[0] && below[1] != below[2]) {
    lone = 1;
  }
  // The lone vertex's edges, in the order the ends are taken.
  static constexpr int kFirst[3] = {2, 2, 0};
  static constexpr int kSecond[3] = {1, 0, 1};
  const auto L = static_cast<std::size_t>(lone);
  const auto a = static_cast<std::size_t>(kFirst[lone]);
  const auto b = static_cast<std::size_t>(kSecond[lone]);
  const TUnPoint3D p1 = Crossing(*V[L], d[L], *V[a], d[a], niveau);
  const TUnPoint3D p2 = Crossing(*V[L], d[L], *V[b], d[b], niveau);
  if (SameXY(p1, p2, kTolPlan)) return false;
  seg = TUnSegment{};
  seg.p1 = p1;
  seg.p2 = p2;
  geometry::InitSegment(seg);
  seg.Deleted = false;
  seg.Used = false;
  return true;
}

}  // namespace

bool CoupeTriangle(const TUnTriangle& t, double niveau, TUnSegment& seg) {
  return CoupeSommets(t.Pts[0], t.Pts[1], t.Pts[2], niveau, seg);
}

void LissePolyligne(TPointList& pl, std::int32_t n) {
  const std::int32_t m = pl.Count();
  if (m < 2) return;
  const std::span<const TUnPoint3D> pts = pl.Points();
  const TUnPoint3D p0 = pts[0];
  std::vector<TUnPoint3D> q(pts.begin(), pts.end());
  std::vector<TUnPoint3D> out;
  std::size_t firstCentre = 1;
  std::size_t lastCentre = 0;
  if (SameXY(q.front(), q.back(), kTolPlan)) {
    q.push_back(q[1]);
    lastCentre = static_cast<std::size_t>(m) - 1;
  } else {
    q.insert(q.begin(), p0);
    q.push_back(q.back());
    lastCentre = static_cast<std::size_t>(m);
    out.push_back(p0);
  }
  const double step = n > 0 ? 1.0 / n : 0.0;
  TUnPoint3D last = p0;
  for (std::size_t c = firstCentre; c <= lastCentre; ++c) {
    const TUnPoint3D& A = q[c - 1];
    const TUnPoint3D& B = q[c];
    const TUnPoint3D& C = q[c + 1];
    double t = 0.0;
    for (std::int32_t k = 0; k <= n; ++k) {
      TUnPoint3D p;
      p.x = 0.5 * (t * t * (A.x - 2 * B.x + C.x) + 2 * t * (B.x - A.x) + (A.x + B.x));
      p.y = 0.5 * (t * t * (A.y - 2 * B.y + C.y) + 2 * t * (B.y - A.y) + (A.y + B.y));
      p.z = p0.z;
      if (!SameXY(p, last, kTolPlan)) {
        out.push_back(p);
        last = p;
      }
      t += step;
    }
  }
  pl.Clear();
  pl.AddPoints(out);
}

void SimplifiePolyligne(TPointList& pl, double tol) {
  const std::int32_t m = pl.Count();
  if (m < 3) return;
  const std::span<const TUnPoint3D> v = pl.Points();
  std::vector<char> keep(static_cast<std::size_t>(m), 0);
  keep.front() = keep.back() = 1;
  const double tol2 = tol * tol;
  // Ranges still to look at; the halves of a split are disjoint, so the
  // order they are taken in changes nothing, and a stack keeps long lines
  // off the call stack.
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges{{0, m - 1}};
  while (!ranges.empty()) {
    const auto [i, j] = ranges.back();
    ranges.pop_back();
    if (j <= i + 1) continue;
    const TUnPoint3D& Vi = v[static_cast<std::size_t>(i)];
    const TUnPoint3D& Vj = v[static_cast<std::size_t>(j)];
    const double ux = Vj.x - Vi.x;
    const double uy = Vj.y - Vi.y;
    const double uu = ux * ux + uy * uy;
    double best = -1.0;
    std::int32_t bestK = i + 1;
    for (std::int32_t k = i + 1; k < j; ++k) {
      const TUnPoint3D& Vk = v[static_cast<std::size_t>(k)];
      const double wx = Vk.x - Vi.x;
      const double wy = Vk.y - Vi.y;
      const double s = wx * ux + wy * uy;
      double nx = Vi.x;
      double ny = Vi.y;
      if (s > uu) {
        nx = Vj.x;
        ny = Vj.y;
      } else if (s > 0) {
        const double f = s / uu;
        nx = Vi.x + f * ux;
        ny = Vi.y + f * uy;
      }
      const double dx = Vk.x - nx;
      const double dy = Vk.y - ny;
      const double d2 = dx * dx + dy * dy;
      if (d2 > best) {
        best = d2;
        bestK = k;
      }
    }
    if (best > tol2) {
      keep[static_cast<std::size_t>(bestK)] = 1;
      ranges.emplace_back(bestK, j);
      ranges.emplace_back(i, bestK);
    }
  }
  std::vector<TUnPoint3D> out;
  for (std::int32_t k = 0; k < m; ++k) {
    if (keep[static_cast<std::size_t>(k)]) out.push_back(v[static_cast<std::size_t>(k)]);
  }
  pl.Clear();
  pl.AddPoints(out);
}

// --- The run ---------------------------------------------------------------------------

namespace {

[[noreturn]] void NoTriangle() {
  throw EngineError(
      "The contour lines need the model's triangles in AXPoints (9 coordinates per triangle), but none was "
      "passed");
}

}  // namespace

TCourbesNiveau::TCourbesNiveau(const TTriangleList& triangles) {
  const std::span<const TUnTriangle> items = triangles.Items();
  if (items.empty()) NoTriangle();
  std::vector<double> zmin(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) zmin[i] = items[i].Zmin;
  const std::vector<std::int32_t> order = geometry::ZminOrder(zmin);
  const std::size_t n = items.size();
  xyz_.resize(9 * n);
  for (std::size_t k = 0; k < n; ++k) {
    const TUnTriangle& t = items[static_cast<std::size_t>(order[k])];
    double* c = &xyz_[9 * k];
    for (const TUnPoint3D& p : t.Pts) *c++ = p.x, *c++ = p.y, *c++ = p.z;
  }
  Finish();
}

TCourbesNiveau::TCourbesNiveau(const platform::Variant& AXPoints) {
  geometry::detail::ReadTriples(AXPoints, "AXPoints", [&](const double* d, std::size_t pointCount) {
    const std::size_t n = pointCount / 3;
    if (n == 0) NoTriangle();
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw EngineError("triangle list: " + std::to_string(n) + " triangles are more than a list can hold");
    }
    // The lowest altitude does not depend on the order of the vertices, so
    // the order is found before any triangle is made.
    std::vector<double> zmin(n);
    geometry::detail::ForRanges(n, [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) zmin[i] = std::min({d[9 * i + 2], d[9 * i + 5], d[9 * i + 8]});
    });
    const std::vector<std::int32_t> order = geometry::ZminOrder(zmin);
    zmin = {};
    xyz_.reserve(9 * n);
    geometry::detail::FaultInTail(xyz_, 9 * n);
    xyz_.resize(9 * n);
    geometry::detail::ForRanges(n, [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        TUnTriangle t;
        const double* c = d + 9 * static_cast<std::size_t>(order[k]);
        for (TUnPoint3D& p : t.Pts) p.x = *c++, p.y = *c++, p.z = *c++;
        geometry::SortVerticesXY(t);
        double* o = &xyz_[9 * k];
        for (const TUnPoint3D& p : t.Pts) *o++ = p.x, *o++ = p.y, *o++ = p.z;
      }
    });
  });
  Finish();
}

void TCourbesNiveau::Finish() {
  // As the list finds them: in Zmin order, the first of equal extremes kept.
  ModeleBas = Zmin(0);
  ModeleHaut = Zmax(0);
  const std::size_t n = static_cast<std::size_t>(Count());
  for (std::size_t k = 0; k < n; ++k) {
    const double lo = Zmin(k), hi = Zmax(k);
    if (lo < ModeleBas) ModeleBas = lo;
    if (hi > ModeleHaut) ModeleHaut = hi;
  }
}

TUnTriangle TCourbesNiveau::Triangle(std::int32_t i) const {
  if (i < 0 || i >= Count()) {
    throw EngineError("contour lines: triangle " + std::to_string(i) + " is out of range (the model holds " +
                      std::to_string(Count()) + " triangles)");
  }
  const auto k = static_cast<std::size_t>(i);
  TUnTriangle t;
  const double* c = &xyz_[9 * k];
  for (TUnPoint3D& p : t.Pts) p.x = *c++, p.y = *c++, p.z = *c++;
  t.Xmin = t.Pts[0].x;
  t.Xmax = t.Pts[2].x;
  t.Ymin = std::min({t.Pts[0].y, t.Pts[1].y, t.Pts[2].y});
  t.Ymax = std::max({t.Pts[0].y, t.Pts[1].y, t.Pts[2].y});
  t.Zmin = Zmin(k);
  t.Zmax = Zmax(k);
  return t;
}

bool TCourbesNiveau::NiveauFait(double niveau) const {
  // Every done level within the tolerance lies in this window of the sorted
  // copy; the exact test is the one of the plain list.
  auto it = niveauxTries_.lower_bound(niveau - 2 * kTolNiveau);
  for (; it != niveauxTries_.end() && *it <= niveau + 2 * kTolNiveau; ++it) {
    if (EqualTol(niveau, *it, kTolNiveau)) return true;
  }
  return false;
}

void TCourbesNiveau::AjouteNiveauFait(double niveau) {
  NiveauxFaits.push_back(niveau);
  niveauxTries_.insert(niveau);
}

PolylineList TCourbesNiveau::Lignes(TSegmentList& segments) const {
  PolylineList out;
  if (segments.Count() == 0) return out;
  PolylineList lines = geometry::SegmentsToPolylines(segments);
  for (TPointList& pl : lines) {
    if (Options.PolyLissees && Options.LissageInterne) {
      LissePolyligne(pl, Options.Densite);
      if (Options.Simplifier && pl.Count() > 2) SimplifiePolyligne(pl, Options.Tolerance);
    }
    out.push_back(std::move(pl));
  }
  return out;
}

std::vector<double> TCourbesNiveau::Niveaux(double interval) const {
  if (!std::isfinite(interval)) {
    throw EngineError("Step 181 of the contour lines needs a contour interval in AXData[0]; " + Number(interval) +
                      " is not one");
  }
  std::vector<double> levels;
  // No multiple of the interval can be reached by adding it: no level.
  if (!(interval > 0)) return levels;
  double low = 0.0;
  double high = 0.0;
  Bornes(*this, low, high);
  const double first = PremierNiveau(low, interval);
  const auto tooMany = [&] {
    return EngineError("The contour interval " + Number(interval) + " is too small for the model: the levels from " +
                       Number(low) + " to " + Number(high) + " would be more than " + Number(kMaxNiveaux));
  };
  if (!std::isfinite(first)) throw tooMany();
  if (first < high) {
    if ((high - first) / interval > kMaxNiveaux) throw tooMany();
    // Adding the interval must move every level it meets.
    const double magnitude = std::max(std::abs(first), std::abs(high));
    if (interval < Ulp(magnitude)) throw tooMany();
  }
  for (double niveau = first; niveau < high; niveau = niveau + interval) {
    if (NiveauFait(niveau)) continue;
    // A level of this walk counts as done for the levels after it; they only
    // rise, so only the last ones can lie within the tolerance.
    bool fait = false;
    for (auto it = levels.rbegin(); it != levels.rend() && *it >= niveau - 2 * kTolNiveau; ++it) {
      if (EqualTol(niveau, *it, kTolNiveau)) {
        fait = true;
        break;
      }
    }
    if (!fait) levels.push_back(niveau);
  }
  return levels;
}

void TCourbesNiveau::CoupeNiveaux(std::span<const double> levels, std::span<PolylineList> out) const {
  // The triangles that span the level, in list order. Levels only go up, so
  // a triangle joins once (when the level reaches its Zmin: the list is in
  // Zmin order, so it comes after every one already in) and leaves once
  // (when the level passes its Zmax). Starting at any level gives the set
  // the sweep from the lowest would have there.
  std::vector<std::int32_t> actifs;
  std::int32_t next = 0;
  const std::int32_t n = Count();
  TSegmentList segments;
  TUnSegment seg;
  TUnPoint3D v[3];
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const double niveau = levels[l];
    std::size_t kept = 0;
    for (const std::int32_t i : actifs) {
      if (!(Zmax(static_cast<std::size_t>(i)) < niveau)) actifs[kept++] = i;
    }
    actifs.resize(kept);
    for (; next < n && !(Zmin(static_cast<std::size_t>(next)) > niveau); ++next) {
      if (!(Zmax(static_cast<std::size_t>(next)) < niveau)) actifs.push_back(next);
    }
    segments.Clear();
    for (const std::int32_t i : actifs) {
      const double* c = &xyz_[9 * static_cast<std::size_t>(i)];
      for (int k = 0; k < 3; ++k) {
        v[k].x = c[3 * k];
        v[k].y = c[3 * k + 1];
        v[k].z = c[3 * k + 2];
      }
      if (CoupeSommets(v[0], v[1], v[2], niveau, seg)) segments.Add(seg);
    }
    out[l] = Lignes(segments);
  }
}

std::int32_t TCourbesNiveau::Calcul(double interval) {
  const std::vector<double> levels = Niveaux(interval);
  Resultat.clear();
  Curseur = 0;
  Segments.Clear();
  // Each level is cut and chained on its own, so blocks of levels go to a
  // few threads; the lines are then taken level by level, in the order of
  // the walk, as one thread would give them.
  std::vector<PolylineList> lines(levels.size());
  const std::size_t blocks = std::min<std::size_t>(levels.size(), 4 * geometry::detail::PassThreads(
                                                                         static_cast<std::size_t>(Count()) * levels.size(),
                                                                         std::size_t{1} << 20));
  if (blocks <= 1) {
    CoupeNiveaux(levels, lines);
  } else {
    std::atomic<std::size_t> nextBlock{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto worker = [&] {
      for (;;) {
        const std::size_t b = nextBlock.fetch_add(1);
        if (b >= blocks) return;
        const std::size_t from = b * levels.size() / blocks, to = (b + 1) * levels.size() / blocks;
        try {
          CoupeNiveaux(std::span<const double>(levels).subspan(from, to - from),
                       std::span<PolylineList>(lines).subspan(from, to - from));
        } catch (...) {
          const std::lock_guard<std::mutex> hold(failureLock);
          if (!failure) failure = std::current_exception();
          return;
        }
      }
    };
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(blocks, geometry::detail::PassThreads(
                                                                                    blocks << 20, std::size_t{1} << 20)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
      try {
        pool.emplace_back(worker);
      } catch (const std::system_error&) {
        break;  // this thread takes the blocks that are left
      }
    }
    worker();
    for (std::thread& th : pool) th.join();
    if (failure) std::rethrow_exception(failure);
  }
  for (std::size_t l = 0; l < levels.size(); ++l) {
    for (TPointList& pl : lines[l]) Resultat.push_back(std::move(pl));
    lines[l] = PolylineList{};
    AjouteNiveauFait(levels[l]);
    if (ApresNiveau) ApresNiveau(levels[l]);
  }
  return static_cast<std::int32_t>(Resultat.size());
}

}  // namespace vx::rendering
