#include "rendering/flechepente.h"

#include <algorithm>
#include <cmath>

#include "platform/engine_error.h"
#include "rendering/output_blocks.h"

namespace vx::rendering {

namespace {

// Ten classes from low by repeated addition of step.
void Plages(double low, double step, TRepartition& r) {
  double s = low;
  for (std::size_t k = 0; k < kNbClasses; ++k) {
    r.Debuts[k] = s * 100;
    s = s + step;
    r.Fins[k] = s * 100;
  }
}

}  // namespace

TRepartition RepartitionLibre(double low, double high) {
  TRepartition r;
  Plages(low, (high - low) / 10, r);
  r.Fins[9] = high * 100;
  r.PenteUtile = r.Fins[9];
  return r;
}

TRepartition RepartitionIntervalles(const std::vector<double>& P, std::int32_t pcent) {
  TRepartition r;
  if (P.empty()) return r;
  const double low = P.front();
  const double high = P.back();
  const double q = (100.0 - pcent) / 100.0;
  const auto m = static_cast<double>(P.size());
  const auto j = static_cast<std::int64_t>(std::trunc(m * q));
  // pcent is kept within 0..99 by the dialog; a j past the list would read
  // beyond it, so it is held at the last slope.
  const std::int64_t at = std::clamp<std::int64_t>(j - 1, 0, static_cast<std::int64_t>(P.size()) - 1);
  const double c = P[static_cast<std::size_t>(at)];
  const double step = q != 1 ? (c - low) / 9 : (c - low) / 10;
  Plages(low, step, r);
  r.Fins[9] = high * 100;
  r.PenteUtile = r.Debuts[9];
  return r;
}

TRepartition RepartitionQuantile(const std::vector<double>& P) {
  TRepartition r;
  if (P.empty()) return r;
  const auto m = static_cast<std::int64_t>(P.size());
  const std::int64_t a = m / 10;
  std::int64_t i = 0;
  for (std::size_t k = 0; k < kNbClasses; ++k) {
    r.Debuts[k] = P[static_cast<std::size_t>(i)] * 100;
    i = std::min(i + a, m - 1);
    r.Fins[k] = P[static_cast<std::size_t>(i)] * 100;
    i = std::min(i + 1, m - 1);
  }
  r.PenteUtile = P.back() * 100;
  return r;
}

TFlechesPente::TFlechesPente(TTriangleList triangles) : Triangles(geometry::CompareTrianglesPente) {
  if (triangles.Count() == 0) throw EngineError("The slope arrows need the model's triangles in AXPoints: there are none");
  if (triangles.Ordering() == geometry::CompareTrianglesPente) {
    Triangles = std::move(triangles);
  } else {
    Triangles.Reserve(static_cast<std::size_t>(triangles.Count()));
    for (const geometry::TUnTriangle& t : triangles.Items()) Triangles.Add(t);
  }
  for (geometry::TUnTriangle& t : Triangles.Items()) geometry::TriangleSlope(t);
  Triangles.Sort();
  Pentes.reserve(static_cast<std::size_t>(Triangles.Count()));
  for (const geometry::TUnTriangle& t : Triangles.Items()) {
    if (std::isfinite(t.Pente)) Pentes.push_back(t.Pente);
  }
  if (!Pentes.empty()) {
    PenteBas = Pentes.front();
    PenteHaut = Pentes.back();
  }
  const auto n = static_cast<std::size_t>(Triangles.Count());
  packed_.resize(9 * n);
  pentesListe_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const geometry::TUnTriangle& t = Triangles[static_cast<std::int32_t>(i)];
    pentesListe_[i] = t.Pente;
    double* p = &packed_[9 * i];
    p[0] = t.Pente, p[1] = t.Pente0, p[2] = t.AngRad;
    const geometry::TUnPoint3D centre = geometry::TriangleCentre(t);
    const geometry::TVecteur3D normale = geometry::TriangleNormal(t);
    p[3] = centre.x, p[4] = centre.y, p[5] = centre.z;
    p[6] = normale.x, p[7] = normale.y, p[8] = normale.z;
  }
  NouvelleSerie();
}

void TFlechesPente::NouvelleSerie() { pris_.assign(static_cast<std::size_t>(Triangles.Count()), 0); }

void TFlechesPente::Classe(int k, double ps, double pe, TFlechesClasse& out) {
  // The bounds are kept in percent, and a slope times 100 then divided by
  // 100 may come back a little above itself: both ends get the margin, or a
  // triangle whose slope starts a class (the lowest of the model, or the
  // first of a quantile) could fall outside every class.
  const double lo = ps / 100 - 0.000001;
  double hi = pe / 100 + 0.000001;
  if (k == kNbClasses - 1) hi += 1;
  const auto first = static_cast<std::size_t>(std::lower_bound(pentesListe_.begin(), pentesListe_.end(), lo) -
                                              pentesListe_.begin());
  const auto end = static_cast<std::size_t>(std::lower_bound(pentesListe_.begin() + static_cast<std::ptrdiff_t>(first),
                                                             pentesListe_.end(), hi) - pentesListe_.begin());
  // Blocks of the range count the triangles no earlier class took, then
  // write theirs at their place in the three arrays and mark them taken
  // (the blocks are disjoint, and so are the flags they mark).
  const detail::Blocks blocks(end - first);
  std::vector<std::size_t> at(blocks.Count() + 1, 0);
  blocks.Run([&](std::size_t b) {
    std::size_t free = 0;
    for (std::size_t i = first + blocks.From(b); i < first + blocks.To(b); ++i) free += pris_[i] ? 0 : 1;
    at[b + 1] = free;
  });
  for (std::size_t b = 0; b < blocks.Count(); ++b) at[b + 1] += at[b];
  detail::SizeOutput(out.Positions, 3 * at.back());
  detail::SizeOutput(out.Valeurs, 2 * at.back());
  detail::SizeOutput(out.Normales, 3 * at.back());
  blocks.Run([&](std::size_t b) {
    double* positions = out.Positions.data() + 3 * at[b];
    double* valeurs = out.Valeurs.data() + 2 * at[b];
    double* normales = out.Normales.data() + 3 * at[b];
    for (std::size_t i = first + blocks.From(b); i < first + blocks.To(b); ++i) {
      if (pris_[i]) continue;
      pris_[i] = 1;
      const double* p = &packed_[9 * i];
      *positions++ = p[3], *positions++ = p[4], *positions++ = p[5];
      *valeurs++ = p[1], *valeurs++ = p[2];
      *normales++ = p[6], *normales++ = p[7], *normales++ = p[8];
    }
  });
}

}  // namespace vx::rendering
