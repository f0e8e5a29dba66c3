#pragma once
// Contour lines: the model cut at every multiple of one order's interval,
// the pieces chained into polylines, optionally smoothed and simplified.
// The steps (courbesniveau_steps.h) run it between dialog 180
// (courbesniveau_dlg.h) and step 183.
//
// A level produced once since the dialog is not produced again, so each
// contour is drawn by the coarsest order that holds it.
//
// Each level takes the triangles of the Zmin-sorted list from the lowest
// until one starts above the level; Calcul gets the same polylines, bit for
// bit, by sweeping the levels upwards with the set of triangles that span
// the current level, so a level only costs the triangles it cuts.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "platform/large_pages.h"
#include "platform/variant/variant.h"

namespace vx::rendering {

using geometry::PolylineList;
using geometry::TPointList;
using geometry::TSegmentList;
using geometry::TTriangleList;
using geometry::TUnSegment;
using geometry::TUnTriangle;

// What the dialog leaves for the steps.
struct TOptionsCourbes {
  bool FiltreAlt = false;       // filtalt
  double AltMin = 0.0;          // minalt
  double AltMax = 0.0;          // maxalt
  bool PolyLissees = false;     // entpollis
  bool LissageInterne = false;  // liint
  bool Simplifier = false;      // simplify
  std::int32_t Densite = 8;     // lidens
  double Tolerance = 0.0;       // lgmini
};

// A step 181 call that would walk more levels than this is refused: the
// interval is far too small for the model.
inline constexpr double kMaxNiveaux = 1e6;

// The working state from dialog 180 to step 183.
class TCourbesNiveau {
 public:
  // Takes the triangles (at least one), sorts them by Zmin and finds the
  // model's extent. The triangles are not to be changed afterwards.
  explicit TCourbesNiveau(const TTriangleList& triangles);
  // The same from a triangle-layout array (9 coordinates per triangle, as
  // TTriangleList::LoadFromVar reads it), without a list of records: the
  // run holds only the packed copy of the sweep.
  explicit TCourbesNiveau(const platform::Variant& AXPoints);

  // The triangles in Zmin order, as the list sorted by Zmin holds them
  // (vertices, bounds).
  std::int32_t Count() const { return static_cast<std::int32_t>(xyz_.size() / 9); }
  TUnTriangle Triangle(std::int32_t i) const;
  double ModeleBas = 0.0;   // smallest Zmin
  double ModeleHaut = 0.0;  // largest Zmax
  TOptionsCourbes Options;
  std::vector<double> NiveauxFaits;  // in processing order
  TSegmentList Segments;             // a level's cut, for walks outside Calcul (Calcul cuts into its own)
  PolylineList Resultat;
  std::int32_t Curseur = 0;
  // Told of each level that step 181 processes, in order, once its lines
  // are in Resultat (the levels are cut first, some at the same time).
  std::function<void(double niveau)> ApresNiveau;

  // A done level lies within 1e-6 of `niveau`.
  bool NiveauFait(double niveau) const;
  void AjouteNiveauFait(double niveau);

  // Step 181 for one interval; returns the number of polylines. An interval
  // that is not above 0 has no level: the result is emptied and nothing else
  // changes. A non-finite interval, or one that would need more than
  // kMaxNiveaux levels or cannot advance the level, throws vx::EngineError
  // and changes nothing.
  std::int32_t Calcul(double interval);

 private:
  void Finish();
  // The levels a Calcul walks and cuts, in order (the done ones left out).
  std::vector<double> Niveaux(double interval) const;
  // Cuts and chains each of the rising levels; out[k] gets the lines of
  // levels[k].
  void CoupeNiveaux(std::span<const double> levels, std::span<PolylineList> out) const;
  PolylineList Lignes(TSegmentList& segments) const;

  std::multiset<double> niveauxTries_;  // NiveauxFaits, sorted, for the lookups
  // The sweep: the vertices (9 doubles, in the order loading leaves them) of
  // the triangles in Zmin order, so that a level reads no whole triangle
  // record. Zmin and Zmax are taken from them as loading takes them (the
  // sweep reads a triangle's vertices whenever it reads its bounds, so
  // keeping the bounds apart only cost memory).
  double Zmin(std::size_t k) const {
    const double* c = &xyz_[9 * k];
    return std::min({c[2], c[5], c[8]});
  }
  double Zmax(std::size_t k) const {
    const double* c = &xyz_[9 * k];
    return std::max({c[2], c[5], c[8]});
  }
  platform::LargeVector<double> xyz_;
};

// The smallest multiple of `interval` (> 0) that is >= low.
double PremierNiveau(double low, double interval);
// `niveau` lies within 1e-6 of one of `faits`.
bool NiveauFait(const std::vector<double>& faits, double niveau);
// The crossing of a triangle with the plane z = niveau; false when it
// gives no segment.
bool CoupeTriangle(const TUnTriangle& t, double niveau, TUnSegment& seg);
// Quadratic B-spline through the vertices, n + 1 samples per span.
void LissePolyligne(TPointList& pl, std::int32_t n);
// Douglas-Peucker in plan.
void SimplifiePolyligne(TPointList& pl, double tol);

}  // namespace vx::rendering
