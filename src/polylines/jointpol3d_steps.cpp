/*
 * Spreads one joining run over separate host steps, with the run held in process-wide state. Step
 * 51 creates it, step 52 adds a polyline, and step 53 gives one answer a call until answer 2 drops
 * the run; steps 52 and 53 then throw until the next step 51. Tolerance and mode are read once, at
 * the start, so settings changed during a run affect only the next.
 */
#include "polylines/jointpol3d_steps.h"

#include <memory>
#include <string>

#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "polylines/jointpol3d_dlg.h"
#include "ui/CorvinEdit.h"

namespace vx::polylines {

namespace {

constexpr const char* kSection = "joint3d";

struct UnitState {
  std::unique_ptr<TJonctionPol3D> run;
};

UnitState& State() {
  static UnitState state;
  return state;
}

TJonctionPol3D& RequireRun(int code) {
  if (!State().run) {
    throw EngineError("Step " + std::to_string(code) +
                      " of the 3D polyline joining needs a run started by step 51 (a step 53 that answered 2 "
                      "ended the last one)");
  }
  return *State().run;
}

double StoredTolerance() {
  const std::string text = host::ReadSetting(kSection, "precis");
  double value = 0;
  // Unlike the mode, the tolerance has no fallback: text that is not a number stops step 51.
  if (!ui::TryTextToFloat(text, value)) {
    throw EngineError("The 3D polyline joining needs a tolerance: the value \"precis\" of section \"" +
                      std::string(kSection) + "\" is \"" + text + "\", which is not a number (confirm dialog 50)");
  }
  return value;
}

// The stored item index; nothing stored, or a text that is no index,
// selects no item and so, like any index outside 0..2, joins with a segment.
ModeJonction StoredMode() {
  const std::string text = host::ReadSetting(kSection, "modejonction");
  double index = -1;
  // The round trip through an integer rejects fractions: 1.5 becomes 1, which differs, so it joins
  // with a segment, while 1 gives PlusBas.
  if (!ui::TryTextToFloat(text, index) || index != static_cast<double>(static_cast<std::int32_t>(index))) {
    return ModeJonction::Segment;
  }
  return ModeDepuisIndex(static_cast<std::int32_t>(index));
}

}  // namespace

TJonctionPol3D* JonctionEnCours() { return State().run.get(); }

void joint_Demarre() {
  // Read before the state is touched, so a bad tolerance leaves an earlier run in place; otherwise
  // the new run replaces it, polylines included.
  const double tolerance = StoredTolerance();
  State().run = std::make_unique<TJonctionPol3D>(tolerance, StoredMode());
}

void joint_Ajoute() {
  TJonctionPol3D& run = RequireRun(52);
  host::SessionState& s = host::Session();
  const platform::SafeArray* data = s.AXData.Array();
  if (!data || data->Count() == 0) {
    throw EngineError("Step 52 of the 3D polyline joining needs the entity handle in AXData[0], but AXData " +
                      std::string(data ? "is empty" : "is not an array"));
  }
  std::string handle = data->At(0).ToString();
  geometry::TPointList points;
  points.LoadFromVar(s.AXPoints, "AXPoints (step 52: the polyline's vertices)");
  run.Ajoute(std::move(handle), points);
}

void joint_Suivante() {
  TJonctionPol3D& run = RequireRun(53);
  host::SessionState& s = host::Session();
  TReponseJonction r = run.Suivante();
  s.resultat = r.resultat;
  switch (r.resultat) {
    // This frees the object `run` refers to, so `run` must not be used afterwards; `r` is a
    // separate value.
    case kJonctionFin: State().run.reset(); break;
    case kJonctionEtendue:
      s.AXData = platform::MakeVarArray({r.HD});
      r.Points.SaveToVar(s.AXPoints);
      break;
    case kJonctionInchangee: s.AXData = platform::MakeVarArray({r.HD}); break;
    // An absorbed polyline leaves AXData and AXPoints as they were, so the caller must look at
    // resultat first.
    default: break;
  }
}

void RegisterJointPol3D() {
  host::RegisterStep(51, joint_Demarre);
  host::RegisterStep(52, joint_Ajoute);
  host::RegisterStep(53, joint_Suivante);
}

}  // namespace vx::polylines
