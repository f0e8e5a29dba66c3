// Steps 211 to 213 of the slope labels, and the registration of the unit.
#include "host/main_unit.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "rendering/cotapentes_dlg.h"

namespace vx::rendering {

namespace {

struct UnitState {
  std::unique_ptr<TCotaPentes> run;
};

UnitState& State() {
  static UnitState state;
  return state;
}

}  // namespace

TCotaPentes* CotaPentesEnCours() { return State().run.get(); }

void cotapentes_Init() {
  State().run.reset();
  geometry::TTriangleList triangles(geometry::CompareTrianglesXY);
  triangles.LoadFromVar(host::Session().AXPoints, false);
  State().run = std::make_unique<TCotaPentes>(std::move(triangles));
}

void cotapentes_Point() {
  TCotaPentes* run = State().run.get();
  if (!run) throw EngineError("Step 212 of the slope labels needs the model loaded by step 211 first");
  const std::vector<double> xy = platform::ReadFiniteDoubles(host::Session().AXPoints, "AXPoints");
  if (xy.size() < 2) {
    throw EngineError("Step 212 of the slope labels needs the position's x and y in AXPoints[0] and AXPoints[1]");
  }
  // The answers go into the array the dialog made; an array the host has
  // replaced by something shorter is made whole again, so that what it
  // held is kept where it can be.
  std::vector<double> out = {0.0, 0.0, 0.0};
  if (const platform::SafeArray* a = host::Session().AXData.Array()) {
    for (std::size_t i = 0; i < 3 && i < a->Count(); ++i) {
      try {
        out[i] = a->GetDouble(i);
      } catch (const std::exception&) {
        out[i] = 0.0;
      }
    }
  }
  const TPenteEnPoint p = run->Point(xy[0], xy[1]);
  out[0] = 1e308;
  if (p.Trouve) {
    out[0] = p.Z;
    out[1] = p.Pente;
    out[2] = p.AngRad;
  }
  host::Session().AXData = platform::MakeDoubleArray(std::move(out));
}

void cotapentes_Libere() { State().run.reset(); }

void RegisterCotaPentes() {
  host::RegisterStep(211, cotapentes_Init);
  host::RegisterStep(212, cotapentes_Point);
  host::RegisterStep(213, cotapentes_Libere);
}

}  // namespace vx::rendering
