/*
 * Carries one repositioning run across three host steps: 301 builds it from the session's points
 * and the stored radius, 302 applies it to one polyline per call, and 303 drops it. The run lives
 * in a single static state. AXPoints carries first the reference points, then each polyline in and
 * out.
 */
#include "polylines/repositionne_steps.h"

#include <memory>
#include <string>

#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "polylines/repositionne_dlg.h"
#include "ui/CorvinEdit.h"

namespace vx::polylines {

namespace {

constexpr const char* kSection = "reposition";

struct UnitState {
  std::unique_ptr<TRepositionne> run;
};

UnitState& State() {
  static UnitState state;
  return state;
}

}  // namespace

TRepositionne* RepositionEnCours() { return State().run.get(); }

void repos_Charge() {
  const std::string text = host::ReadSetting(kSection, "rayrech");
  double rayon = 0;
  if (!ui::TryTextToFloat(text, rayon)) {
    throw EngineError("The repositioning on points needs a search radius: the value \"rayrech\" of section \"" +
                      std::string(kSection) + "\" is \"" + text + "\", which is not a number (confirm dialog 300)");
  }
  geometry::TPointList points;
  points.LoadFromVar(host::Session().AXPoints, "AXPoints (step 301: the reference points)");
  // The old run goes only after the radius and the points have been read, so a failure above
  // leaves it in place; it is freed before the new grid is built.
  State().run.reset();
  State().run = std::make_unique<TRepositionne>(std::move(points), rayon);
}

void repos_Polyligne() {
  if (!State().run) {
    throw EngineError("Step 302 of the repositioning on points needs the reference points loaded by step 301 first "
                      "(and not yet released by step 303)");
  }
  host::SessionState& s = host::Session();
  geometry::TPointList polyligne;
  polyligne.LoadFromVar(s.AXPoints, "AXPoints (step 302: the polyline's vertices)");
  const std::int32_t moved = State().run->Repositionne(polyligne);
  polyligne.SaveToVar(s.AXPoints);
  s.resultat = moved;
}

// Does nothing if no run is loaded.
void repos_Libere() { State().run.reset(); }

void RegisterRepositionne() {
  host::RegisterStep(301, repos_Charge);
  host::RegisterStep(302, repos_Polyligne);
  host::RegisterStep(303, repos_Libere);
}

}  // namespace vx::polylines
