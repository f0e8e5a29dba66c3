#include "rendering/flechepente.h"

#include <algorithm>
#include <cmath>

#include "platform/engine_error.h"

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
  Triangles.Reserve(static_cast<std::size_t>(triangles.Count()));
  for (const geometry::TUnTriangle& t0 : triangles.Items()) {
    geometry::TUnTriangle t = t0;
    geometry::TriangleSlope(t);
    geometry::TriangleCentre(t);
    geometry::TriangleNormal(t);
    Triangles.Add(std::move(t));
  }
  Triangles.Sort();
  Pentes.reserve(static_cast<std::size_t>(Triangles.Count()));
  for (const geometry::TUnTriangle& t : Triangles.Items()) {
    if (std::isfinite(t.Pente)) Pentes.push_back(t.Pente);
  }
  if (!Pentes.empty()) {
    PenteBas = Pentes.front();
    PenteHaut = Pentes.back();
  }
  NouvelleSerie();
}

void TFlechesPente::NouvelleSerie() { pris_.assign(static_cast<std::size_t>(Triangles.Count()), false); }

void TFlechesPente::Classe(int k, double ps, double pe, TFlechesClasse& out) {
  out.Positions.clear();
  out.Valeurs.clear();
  out.Normales.clear();
  // The bounds are kept in percent, and a slope times 100 then divided by
  // 100 may come back a little above itself: both ends get the margin, or a
  // triangle whose slope starts a class (the lowest of the model, or the
  // first of a quantile) could fall outside every class.
  const double lo = ps / 100 - 0.000001;
  double hi = pe / 100 + 0.000001;
  if (k == kNbClasses - 1) hi += 1;
  const auto items = Triangles.Items();
  auto it = std::lower_bound(items.begin(), items.end(), lo,
                             [](const geometry::TUnTriangle& t, double v) { return t.Pente < v; });
  for (; it != items.end() && it->Pente < hi; ++it) {
    const auto i = static_cast<std::size_t>(it - items.begin());
    if (pris_[i]) continue;
    pris_[i] = true;
    out.Positions.insert(out.Positions.end(), {it->Centre.x, it->Centre.y, it->Centre.z});
    out.Valeurs.insert(out.Valeurs.end(), {it->Pente0, it->AngRad});
    out.Normales.insert(out.Normales.end(), {it->NormaleUnite.x, it->NormaleUnite.y, it->NormaleUnite.z});
  }
}

}  // namespace vx::rendering
