// Steps 161 to 163: the model and its edges are built once, then every
// object the host sends is draped, the progress window advancing by one.
#include <memory>

#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "queries/query_arrays.h"
#include "queries/projection.h"
#include "queries/projection_dlg.h"
#include "ui/progress_bar.h"

namespace vx::queries {

namespace {

struct State {
  // Null outside a run, which is how projeter_Objet knows that there is no model to drape on.
  std::unique_ptr<TProjection> run;
};

State& Unit() {
  static State s;
  return s;
}

class ProjeteRun : public host::DialogRun {
 public:
  void Execute() override { Projete_DLG(*form_); }

 private:
  std::unique_ptr<TfrmProjete> form_ = vcl::CreateForm<TfrmProjete>();
};

}  // namespace

// Takes the object count from AXData[0] and the triangles from AXPoints. Both are read before the
// previous run is touched, so an input refused here leaves that run in place.
void projeter_Init() {
  auto& s = host::Session();
  const platform::SafeArray* data = s.AXData.Array();
  if (!data || data->Count() == 0) {
    throw EngineError("Step 161 of the projection needs the number of objects in AXData[0], but AXData is " +
                      s.AXData.Describe());
  }
  // Serves only to size the progress window; the number of objects actually sent is not checked
  // against it.
  const std::int32_t count = data->GetInt(0);
  TTriangleList model = LoadModel(s.AXPoints, "Step 161");
  const bool extOnly = host::ReadSetting("projection", "extonly") == "1";
  // Frees the former model before the new one is indexed, so the two are not held together.
  Unit().run.reset();
  Unit().run = std::make_unique<TProjection>(std::move(model), extOnly);
  ui::OpenProgress(count);
}

void projeter_Objet() {
  auto& s = host::Session();
  TProjection* run = Unit().run.get();
  if (!run) {
    s.resultat = 0;
    return;
  }
  TPointList vertices;
  vertices.LoadFromVar(s.AXPoints);
  const TDrape d = run->Drape(vertices.Points());
  // The draped points replace the object's vertices in AXPoints, the same variable they came from.
  d.Points.SaveToVar(s.AXPoints);
  // The sign carries the off-model flag: 12 points with a vertex outside give -12. With no point
  // at all the result is 0 either way.
  s.resultat = d.SommetHors ? -d.Points.Count() : d.Points.Count();
  ui::StepProgress();
}

void projeter_Termine() {
  ui::CloseProgress();
  Unit().run.reset();
}

void RegisterProjection() {
  host::RegisterDialog(160, [](int) { return std::make_unique<ProjeteRun>(); });
  host::RegisterStep(161, projeter_Init);
  host::RegisterStep(162, projeter_Objet);
  host::RegisterStep(163, projeter_Termine);
  vcl::DeclareForm({"TfrmProjete", {"projection"}, "60_queries",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmProjete>()); }, {}});
}

}  // namespace vx::queries
