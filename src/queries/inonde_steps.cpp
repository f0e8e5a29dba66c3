// Steps 251 to 254: the model is loaded once; each pick with its height
// replaces the water lines, which the host takes one by one.
#include <cmath>
#include <deque>
#include <memory>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "queries/inonde.h"
#include "queries/inonde_dlg.h"
#include "queries/query_arrays.h"

namespace vx::queries {

namespace {

struct State {
  std::unique_ptr<TInonde> model;
  // Lines of the last pick not yet taken by the host; a deque because they leave from the front.
  std::deque<geometry::TPointList> lines;
};

State& Unit() {
  static State s;
  return s;
}

class InondeRun : public host::DialogRun {
 public:
  void Execute() override { Inonde_DLG(*form_); }

 private:
  std::unique_ptr<TfrmInonde> form_ = vcl::CreateForm<TfrmInonde>();
};

}  // namespace

void inonde_Init() {
  auto& s = host::Session();
  // If loading throws, the previous model and its waiting lines are still in place.
  TTriangleList model = LoadModel(s.AXPoints, "Step 251");
  Unit().model.reset();
  Unit().lines.clear();
  Unit().model = std::make_unique<TInonde>(std::move(model));
  // Gives step 252 a slot for the height, which the host fills before each pick.
  s.AXData = platform::MakeVarArray(std::vector<platform::Variant>(3, platform::Variant(0.0)));
}

// AXData[0] carries the height in and the level-line direction out, so the host must write the
// height again before the next pick. The resultat field receives the number of lines waiting.
void inonde_Calcul() {
  auto& s = host::Session();
  if (!Unit().model) {
    s.resultat = 0;
    return;
  }
  double x = 0, y = 0;
  PickedPoint(s.AXPoints, "Step 252", x, y);
  platform::SafeArray* data = s.AXData.MutableArray();
  if (!data || data->Count() < 1) {
    throw EngineError("Step 252 needs the water height in AXData[0], but AXData is " + s.AXData.Describe());
  }
  const double h = data->GetDouble(0);
  if (!std::isfinite(h)) throw EngineError("Step 252: the water height (" + s.AXData.Describe() + ") is not a finite number");
  // Comes after the input checks, so a rejected pick keeps the earlier lines, while an accepted
  // one that finds no ground leaves none.
  Unit().lines.clear();
  s.resultat = 0;
  TInondation r = Unit().model->Inonde(x, y, h);
  if (!r.Trouve) return;
  for (geometry::TPointList& l : r.Lignes) Unit().lines.push_back(std::move(l));
  // Set even when the level crosses nothing, so a resultat of 0 does not mean that AXData[0] still
  // holds the height.
  data->Set(0, r.AngRad);
  s.resultat = static_cast<std::int32_t>(Unit().lines.size());
}

// Moves one line into AXPoints, overwriting the picked position. When none is left, AXPoints is
// not touched, so the host should count its calls by the resultat of step 252, as this step sets
// it to 0 each time.
void inonde_Suivant() {
  auto& s = host::Session();
  s.resultat = 0;
  if (Unit().lines.empty()) return;
  // Saved before it is removed, so a failed save leaves the line in the queue.
  Unit().lines.front().SaveToVar(s.AXPoints);
  Unit().lines.pop_front();
}

void inonde_Libere() {
  try {
    Unit().lines.clear();
  } catch (...) {
  }
  // A separate try, so that trouble with the lines does not keep the model in memory.
  try {
    Unit().model.reset();
  } catch (...) {
  }
}

void RegisterInonde() {
  host::RegisterDialog(250, [](int) { return std::make_unique<InondeRun>(); });
  host::RegisterStep(251, inonde_Init);
  host::RegisterStep(252, inonde_Calcul);
  host::RegisterStep(253, inonde_Suivant);
  host::RegisterStep(254, inonde_Libere);
  vcl::DeclareForm({"TfrmInonde", {"inonde"}, "60_queries",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmInonde>()); }, {}});
}

}  // namespace vx::queries
