// Steps 141 to 144: two models loaded, crossed once, and the lines handed
// out through a cursor.
#include <memory>
#include <optional>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/vcl/declarations.h"
#include "queries/intersectmnt.h"
#include "queries/intersectmnt_dlg.h"
#include "queries/query_arrays.h"

namespace vx::queries {

namespace {

struct State {
  // An empty optional means not loaded; a loaded model may still hold no triangle, since LoadModel
  // accepts a count of 0.
  std::optional<TTriangleList> model1, model2;
  PolylineList lines;
  std::size_t cursor = 0;
};

// One state for the whole process, created at first use, through which the steps hand their
// results to one another.
State& Unit() {
  static State s;
  return s;
}

class InterMNTRun : public host::DialogRun {
 public:
  void Execute() override { InterMNT_DLG(*form_); }

 private:
  std::unique_ptr<TfrmInterMNT> form_ = vcl::CreateForm<TfrmInterMNT>();
};

}  // namespace

void intersectMNT_LoadTriangle1() { Unit().model1 = LoadModel(host::Session().AXPoints, "Step 141"); }

void intersectMNT_LoadTriangle2() { Unit().model2 = LoadModel(host::Session().AXPoints, "Step 142"); }

// Needs both load steps first. If a model is absent, resultat stays 0 and whatever is already
// loaded is kept.
void intersectMNT_Calcul() {
  auto& s = host::Session();
  s.resultat = 0;
  if (!Unit().model1 || !Unit().model2) return;
  Unit().lines.clear();
  Unit().cursor = 0;
  // The models are consumed whatever happens: a new run loads them again.
  std::optional<TTriangleList> m1 = std::move(Unit().model1), m2 = std::move(Unit().model2);
  // Moving from an optional leaves it engaged, so without these resets the test above would take
  // the emptied models for loaded ones.
  Unit().model1.reset();
  Unit().model2.reset();
  Unit().lines = IntersectionMNT(*m1, *m2);
  s.resultat = static_cast<std::int32_t>(Unit().lines.size());
}

// Called repeatedly after step 143, one line per call. With two lines resultat reads 1, 1, then 0;
// the call that gives 0 also frees the lines, and later calls keep giving 0 until a new
// calculation.
void intersectMNT_Suivant() {
  auto& s = host::Session();
  State& u = Unit();
  if (u.cursor >= u.lines.size()) {
    s.resultat = 0;
    u.lines.clear();
    u.cursor = 0;
    return;
  }
  u.lines[u.cursor].SaveToVar(s.AXPoints);
  ++u.cursor;
  s.resultat = 1;
}

void intersectMNT_Libere() {
  Unit().model1.reset();
  Unit().model2.reset();
  Unit().lines.clear();
  Unit().cursor = 0;
}

void RegisterIntersectMNT() {
  host::RegisterDialog(140, [](int) { return std::make_unique<InterMNTRun>(); });
  host::RegisterStep(141, intersectMNT_LoadTriangle1);
  host::RegisterStep(142, intersectMNT_LoadTriangle2);
  host::RegisterStep(143, intersectMNT_Calcul);
  host::RegisterStep(144, intersectMNT_Suivant);
  vcl::DeclareForm({"TfrmInterMNT", {"intermnt"}, "60_queries",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmInterMNT>()); }, {709}});
}

}  // namespace vx::queries
