/*
 * Holds the thinning tolerance for the whole process and applies it to the session's vertices,
 * which the step replaces with the kept ones.
 */
#include "polylines/epurerpol_steps.h"

#include "host/main_unit.h"
#include "host/session.h"
#include "polylines/epurerpol.h"
#include "polylines/epurerpol_dlg.h"
#include "ui/progress_bar.h"

namespace vx::polylines {

namespace {

struct UnitState {
  double tolerance = 0.0;
};

UnitState& State() {
  static UnitState state;
  return state;
}

}  // namespace

double ToleranceEpure() { return State().tolerance; }
void FixeToleranceEpure(double tolerance) { State().tolerance = tolerance; }

void epurer_Optimise() {
  host::SessionState& s = host::Session();
  TPointList in;
  in.LoadFromVar(s.AXPoints, "AXPoints (step 42: the polyline's vertices)");
  const TPointList kept = EpurePolyligne(in, State().tolerance);
  kept.SaveToVar(s.AXPoints);
  // Five vertices thinned to three answer 3; five that all stay answer 0, and so does an empty
  // list.
  s.resultat = ResultatEpure(in, kept);
  ui::StepProgress();
}

void RegisterEpurerPol() {
  host::RegisterStep(42, epurer_Optimise);
}

}  // namespace vx::polylines
