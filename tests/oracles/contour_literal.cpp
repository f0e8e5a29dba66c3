/*
 * Steps through levels `interval` apart, cuts the run's triangles at each and chains the segments
 * into polylines, smoothed and simplified on request. The run is input and output at once:
 * Segments is scratch emptied for each level, Resultat takes the polylines, and levels found in
 * NiveauxFaits are passed over.
 */
#include "oracles/contour_literal.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vx::oracles {

using rendering::TCourbesNiveau;

std::int32_t ContourLiteral(TCourbesNiveau& run, double interval) {
  if (!std::isfinite(interval)) throw std::invalid_argument("the literal walk needs a finite interval");
  run.Resultat.clear();
  run.Curseur = 0;
  // Resultat and Curseur are already reset, so a zero or negative interval gives an empty result,
  // not the previous one.
  if (!(interval > 0)) return 0;
  double low = run.ModeleBas;
  double high = run.ModeleHaut;
  if (run.Options.FiltreAlt) {
    low = std::max(run.ModeleBas, run.Options.AltMin);
    high = std::min(run.ModeleHaut, run.Options.AltMax);
  }
  const double first = rendering::PremierNiveau(low, interval);
  if (first < high && (high - first) / interval > rendering::kMaxNiveaux) {
    throw std::invalid_argument("the literal walk is only for intervals the engine accepts");
  }
  geometry::TUnSegment seg;
  // Adding the interval each time rounds differently from first + k * interval; `high` itself is
  // excluded.
  for (double niveau = first; niveau < high; niveau = niveau + interval) {
    run.Segments.Clear();
    if (rendering::NiveauFait(run.NiveauxFaits, niveau)) continue;
    for (std::int32_t i = 0; i < run.Count(); ++i) {
      const geometry::TUnTriangle t = run.Triangle(i);
      if (t.Zmin > niveau) break;
      if (t.Zmax < niveau) continue;
      if (rendering::CoupeTriangle(t, niveau, seg)) run.Segments.Add(seg);
    }
    if (run.Segments.Count() > 0) {
      for (geometry::TPointList& pl : geometry::SegmentsToPolylines(run.Segments)) {
        if (run.Options.PolyLissees && run.Options.LissageInterne) {
          rendering::LissePolyligne(pl, run.Options.Densite);
          if (run.Options.Simplifier && pl.Count() > 2) rendering::SimplifiePolyligne(pl, run.Options.Tolerance);
        }
        run.Resultat.push_back(std::move(pl));
      }
    }
    // Recorded even when no triangle was cut.
    run.AjouteNiveauFait(niveau);
    if (run.ApresNiveau) run.ApresNiveau(niveau);
  }
  run.Segments.Clear();
  return static_cast<std::int32_t>(run.Resultat.size());
}

}  // namespace vx::oracles
