// Steps 31 and 32: the hull of the points, then the outline dug from it.
#include <memory>
#include <optional>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "tin/contour.h"
#include "tin/contour_dlg.h"

namespace vx::tin {

namespace {

// Hull carried from step 31 to step 32. It is empty until a step 31 has succeeded, and again after
// ContourLibere.
struct ContourUnit {
  std::optional<TContourState> state;
};
// The local static is built on the first call, so both steps and ContourLibere work on the same
// hull.
ContourUnit& Unit() {
  static ContourUnit unit;
  return unit;
}

platform::Variant OneDouble(double v) { return platform::MakeVarArray({v}); }

class ContourRun : public host::DialogRun {
 public:
  void Execute() override { Contour_DLG(*form_); }

 private:
  std::unique_ptr<TfrmContour> form_ = vcl::CreateForm<TfrmContour>();
};

}  // namespace

void ContourConvexe() {
  auto& s = host::Session();
  geometry::TDesPoints3D input;
  input.InitListe(s.AXPoints);
  // A failed step 31 leaves no hull behind for a later step 32.
  Unit().state.reset();
  // If this call throws, the unit stays empty and AXPoints and AXData still hold the caller's
  // values, as both are written only afterwards.
  Unit().state = tin::ContourConvexe(input.Items);
  geometry::TDesPoints3D hull;
  hull.Items = HullInDrawing(*Unit().state);
  hull.Sauve(s.AXPoints);
  s.AXData = OneDouble(HullLongestEdge(*Unit().state));
}

void ContourCreuse() {
  auto& s = host::Session();
  // Stays -1 when a check below throws or the user declines; only a run that reaches the end sets
  // 1.
  s.resultat = -1;
  if (!Unit().state) throw EngineError("Step 32 digs the hull of step 31: call step 31 with the points first");
  const platform::SafeArray* a = s.AXData.Array();
  if (!a || a->Count() < 1) {
    throw EngineError("Step 32 needs the maximum edge length in AXData[0], but AXData is " + s.AXData.Describe());
  }
  // The limit is read here, before AXData is overwritten with the result. The hull stays in the
  // unit, so step 32 can be called again without a new step 31.
  const TContourCreuse r = tin::ContourCreuse(*Unit().state, a->GetDouble(0));
  if (!r.valid) {
    const int answer =
        host::MessageBox(host::GetText(5022), {host::GetText(994), host::GetText(995)}, host::IDI_QUESTION);
    // Any answer but 1 leaves with AXPoints and AXData as they were.
    if (answer != 1) return;
  }
  geometry::TDesPoints3D poly;
  poly.Items = r.polygon;
  poly.Sauve(s.AXPoints);
  s.AXData = OneDouble(r.longest);
  s.resultat = 1;
}

void ContourLibere() { Unit().state.reset(); }

void RegisterContour() {
  host::RegisterDialog(30, [](int) { return std::make_unique<ContourRun>(); });
  // The name is overloaded, as the call with points above shows; the cast picks the form without
  // arguments.
  host::RegisterStep(31, static_cast<void (*)()>(ContourConvexe));
  host::RegisterStep(32, static_cast<void (*)()>(ContourCreuse));
  vcl::DeclareForm({"TfrmContour", {"contourmnt"}, "30_tin",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmContour>()); }, {5022, 994, 995}});
  vcl::DeclareInstalledSection({"30_tin", "contourmnt", {{"points", "1"}, {"calquecont", "CONTOUR"}}});
}

}  // namespace vx::tin
