// Step 281: the corners at the extremes and the four figures.
#include <memory>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/vcl/declarations.h"
#include "queries/query_arrays.h"
#include "queries/zminmax.h"
#include "queries/zminmax_dlg.h"

namespace vx::queries {

// AXPoints is both input and output: the model is read into its own list before the lowest corners
// overwrite it. Running the step again therefore needs the model put back into AXPoints first.
void Zminmax_Calcul() {
  auto& s = host::Session();
  const TTriangleList model = LoadModel(s.AXPoints, "Step 281");
  const TZMinMax r = CalculeZMinMax(model);
  r.Bas.SaveToVar(s.AXPoints);
  r.Haut.SaveToVar(s.AXData);
  // Position alone tells the four figures apart, so their order is part of the result's format.
  s.AXCalques = platform::MakeVarArray({r.ZMin, r.ZMax, r.Moyenne, r.Ecart});
}

namespace {

class ZMinMaxRun : public host::DialogRun {
 public:
  void Execute() override { Zminmax_DLG(*form_); }

 private:
  // Created and destroyed with the run, so the form outlives Execute.
  std::unique_ptr<TfrmZMinMax> form_ = vcl::CreateForm<TfrmZMinMax>();
};

}  // namespace

void RegisterZMinMax() {
  host::RegisterDialog(280, [](int) { return std::make_unique<ZMinMaxRun>(); });
  host::RegisterStep(281, Zminmax_Calcul);
  vcl::DeclareForm({"TfrmZMinMax", {"zminmax"}, "60_queries",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmZMinMax>()); }, {}});
}

}  // namespace vx::queries
