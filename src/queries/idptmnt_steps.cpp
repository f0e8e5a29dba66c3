// Steps 221 to 223: the model is loaded once; each query of step 222 costs
// one cell of the point locator, since the host asks while the cursor moves.
#include <cmath>
#include <memory>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "queries/query_arrays.h"
#include "queries/idptmnt.h"
#include "queries/idptmnt_dlg.h"

namespace vx::queries {

namespace {

// A null model means that step 221 has not succeeded yet or that step 223 has released it.
struct State {
  std::unique_ptr<TIdPtMNT> model;
};

// One state for the whole process, built at the first call, so the steps share the model between
// separate calls by the host.
State& Unit() {
  static State s;
  return s;
}

class IdPointRun : public host::DialogRun {
 public:
  void Execute() override { IdPoint_DLG(*form_); }

 private:
  std::unique_ptr<TfrmIDPoint> form_ = vcl::CreateForm<TfrmIDPoint>();
};

}  // namespace

void IdPtMNT_Init() {
  // Loaded before the old model is dropped: if LoadModel throws, the earlier model still answers
  // queries.
  TTriangleList model = LoadModel(host::Session().AXPoints, "Step 221");
  // Frees the old model before the new one is indexed, so the two indexed models never coexist. If
  // the construction then fails, no model is left.
  Unit().model.reset();
  Unit().model = std::make_unique<TIdPtMNT>(std::move(model));
}

void IdPtMNT_Query() {
  auto& s = host::Session();
  const platform::SafeArray* pick = s.AXPoints.Array();
  if (!pick || pick->Count() < 2) {
    throw EngineError("Step 222 needs the position in AXPoints[0] and AXPoints[1], but AXPoints is " +
                      s.AXPoints.Describe());
  }
  const double x = pick->GetDouble(0), y = pick->GetDouble(1);
  if (!std::isfinite(x) || !std::isfinite(y)) {
    throw EngineError("Step 222: the position (" + s.AXPoints.Describe() + ") is not a finite point");
  }
  platform::SafeArray* out = s.AXData.MutableArray();
  if (!out || out->Count() != 3) {
    throw EngineError("Step 222 answers in the three values of AXData that dialog 220 left, but AXData is " +
                      s.AXData.Describe());
  }
  // Written first so that both early returns below leave 1e308 in the first value. The other two
  // then keep what they held, so the host must test the first value before reading them.
  out->Set(0, kPasDeTriangle);
  if (!Unit().model) return;
  const TIdentification r = Unit().model->Query(x, y);
  if (r.Triangle < 0) return;
  out->Set(0, r.Z);
  out->Set(1, r.Pente);
  out->Set(2, r.AngRad);
}

void IdPtMNT_Libere() {
  // Nothing escapes to the host from the release, and calling it with no model does nothing.
  try {
    Unit().model.reset();
  } catch (...) {
  }
}

void RegisterIdPtMNT() {
  host::RegisterDialog(220, [](int) {
    auto run = std::make_unique<IdPointRun>();
    return std::unique_ptr<host::DialogRun>(std::move(run));
  });
  host::RegisterStep(221, IdPtMNT_Init);
  host::RegisterStep(222, IdPtMNT_Query);
  host::RegisterStep(223, IdPtMNT_Libere);
  vcl::DeclareForm({"TfrmIDPoint", {"idpoint"}, "60_queries",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmIDPoint>()); }, {}});
}

}  // namespace vx::queries
