/*
 * Holds the single contour run of the process and lets steps 181 to 183 work on it. Dialog 180
 * loads a run and installs it; step 181 then cuts one interval, step 182 hands out one polyline
 * per call, and step 183 drops the run. Answers go back through the session's resultat and
 * AXPoints.
 */
#include "rendering/courbesniveau_steps.h"

#include <string>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/engine_error.h"

namespace vx::rendering {

namespace {

struct UnitState {
  std::unique_ptr<TCourbesNiveau> run;
};

UnitState& State() {
  static UnitState state;
  return state;
}

TCourbesNiveau& RequireRun(int code) {
  if (!State().run) {
    throw EngineError("Step " + std::to_string(code) +
                      " of the contour lines needs the model loaded by dialog 180 first (and not yet released by "
                      "step 183)");
  }
  return *State().run;
}

}  // namespace

TCourbesNiveau* CourbesEnCours() { return State().run.get(); }

// Dropping the old run first avoids holding two models at once; if loading throws, none is left.
std::unique_ptr<TCourbesNiveau> ChargeCourbes(const platform::Variant& AXPoints) {
  LibereCourbes();
  return std::make_unique<TCourbesNiveau>(AXPoints);
}

void DemarreCourbes(std::unique_ptr<TCourbesNiveau> run) { State().run = std::move(run); }

void LibereCourbes() { State().run.reset(); }

void courbes_Calcul() {
  TCourbesNiveau& run = RequireRun(181);
  const platform::SafeArray* data = host::Session().AXData.Array();
  if (!data || data->Count() == 0) {
    throw EngineError("Step 181 of the contour lines needs the contour interval in AXData[0], but AXData " +
                      std::string(data ? "is empty" : "is not an array"));
  }
  const double interval = data->GetDouble(0);
  host::Session().resultat = run.Calcul(interval);
}

void courbes_Suivante() {
  TCourbesNiveau& run = RequireRun(182);
  // Past the last line the answer is 0 and AXPoints stays untouched: two lines read from cursor 0
  // give 1, 1, 0.
  if (run.Curseur < 0 || static_cast<std::size_t>(run.Curseur) >= run.Resultat.size()) {
    host::Session().resultat = 0;
    return;
  }
  run.Resultat[static_cast<std::size_t>(run.Curseur)].SaveToVar(host::Session().AXPoints);
  host::Session().resultat = 1;
  // Advances only after the save, so a throw there skips no line.
  ++run.Curseur;
}

void courbes_Libere() { LibereCourbes(); }

void RegisterCourbesNiveau() {
  host::RegisterStep(181, courbes_Calcul);
  host::RegisterStep(182, courbes_Suivante);
  host::RegisterStep(183, courbes_Libere);
}

}  // namespace vx::rendering
