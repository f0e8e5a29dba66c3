// Steps 241 to 244: the model is loaded once, each start point traces its
// branches, and the host takes them one by one.
#include <cmath>
#include <deque>
#include <memory>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "queries/ecoulement.h"
#include "queries/ecoulement_dlg.h"
#include "queries/query_arrays.h"

namespace vx::queries {

namespace {

// Kept between steps: the model serves any number of traces, while results holds the branches of a
// trace not yet handed over.
struct State {
  std::unique_ptr<TEcoulement> model;
  std::deque<TPointList> results;
};

State& Unit() {
  static State s;
  return s;
}

class EcouleRun : public host::DialogRun {
 public:
  void Execute() override { Ecoulement_DLG(*form_); }

 private:
  std::unique_ptr<TfrmEcoule> form_ = vcl::CreateForm<TfrmEcoule>();
};

}  // namespace

void ecoulement_Init() {
  auto& s = host::Session();
  TTriangleList model = LoadModel(s.AXPoints, "Step 241");
  // LoadModel has already succeeded here, so a load that throws leaves the previous model and
  // results in place. The old model is released before the new one is built.
  Unit().model.reset();
  Unit().results.clear();
  Unit().model = std::make_unique<TEcoulement>(std::move(model));
  s.AXData = platform::MakeVarArray(std::vector<platform::Variant>(3, platform::Variant(0.0)));
}

void ecoulement_Trace() {
  auto& s = host::Session();
  if (!Unit().model) {
    s.resultat = 0;
    return;
  }
  double x = 0, y = 0;
  PickedPoint(s.AXPoints, "Step 242", x, y);
  TTraceEcoulement trace = Unit().model->Trace(x, y);
  s.resultat = 0;
  if (!trace.Depart) return;
  Unit().results.clear();
  for (TPointList& branch : trace.Branches) Unit().results.push_back(std::move(branch));
  // May be 0 even though a triangle holds the start, when the drop cannot move from it.
  s.resultat = static_cast<std::int32_t>(Unit().results.size());
  if (trace.Tronque) host::ShowMessageId(5320);
}

// resultat is 0 whether or not a branch was delivered, so the count from step 242 tells how many
// calls to make: 3 branches, 3 calls. AXPoints is overwritten with the branch and must receive a
// new point before the next trace.
void ecoulement_Suivant() {
  auto& s = host::Session();
  s.resultat = 0;
  if (Unit().results.empty()) return;
  Unit().results.front().SaveToVar(s.AXPoints);
  Unit().results.pop_front();
}

// Two separate try blocks, so that a failure in the first does not keep the model from being
// released.
void ecoulement_Libere() {
  try {
    Unit().results.clear();
  } catch (...) {
  }
  try {
    Unit().model.reset();
  } catch (...) {
  }
}

void RegisterEcoulement() {
  host::RegisterDialog(240, [](int) { return std::make_unique<EcouleRun>(); });
  host::RegisterStep(241, ecoulement_Init);
  host::RegisterStep(242, ecoulement_Trace);
  host::RegisterStep(243, ecoulement_Suivant);
  host::RegisterStep(244, ecoulement_Libere);
  vcl::DeclareForm({"TfrmEcoule", {"ecoulement"}, "60_queries",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmEcoule>()); }, {}});
}

}  // namespace vx::queries
