// Step 121: the handles of the faulty faces, four groups.
#include <memory>

#include "host/dialog_controls.h"
#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "tin/controlemnt.h"
#include "tin/controlemnt_dlg.h"

namespace vx::tin {

namespace controls = host::controls;

namespace {

// Must match the section name that the TfrmCtrlMNT constructor passes to its base, or step 121
// would look for the options elsewhere.
constexpr const char* kSection = "controlemnt";

class CtrlRun : public host::DialogRun {
 public:
  void Execute() override { controlemnt_DLG(*form_); }

 private:
  std::unique_ptr<TfrmCtrlMNT> form_ = vcl::CreateForm<TfrmCtrlMNT>();
};

}  // namespace

void controlemnt_Calc() {
  auto& s = host::Session();
  TControleOptions o;
  o.superpose = host::ReadSetting(kSection, "superpose") == "1";
  o.surfmin = host::ReadSetting(kSection, "surfmin") == "1";
  o.pentemax = host::ReadSetting(kSection, "pentemax") == "1";
  o.surfminval = controls::SettingNumber(kSection, "surfminval");
  // Entered in percent but compared as a ratio: 150 becomes 1.5.
  o.pentemaxval = controls::SettingNumber(kSection, "pentemaxval") / 100.0;
  const platform::SafeArray* a = s.AXPoints.Array();
  // An empty array passes, since 0 % 9 is 0; 18 values make two faces and 20 are refused.
  if (!a || a->Count() % 9 != 0) {
    throw EngineError("Step 121 needs the model's faces in AXPoints, 9 values per face, but AXPoints is " +
                      s.AXPoints.Describe());
  }
  geometry::TTriangleList model(geometry::CompareTrianglesXY);
  // AXData is an input here and the output below, so it has to be read before the result replaces
  // it.
  model.LoadFromVar(s.AXPoints, true, s.AXData);
  // ControleMNT stops looking for partners at the first later face that starts beyond the current
  // one's Xmax; unsorted, it would miss pairs.
  model.SortByXY();
  const TControleResult r = ControleMNT(model, o);
  std::vector<platform::Variant> out;
  // Each group is written as its size, then its handles, and an empty group still writes 0. Two
  // coinciding, no small, one steep and no overlapping give 2, h, h, 0, 1, h, 0. A reader depends
  // on this group order.
  for (const auto* group : {&r.coinciding, &r.small, &r.steep, &r.overlapping}) {
    out.emplace_back(static_cast<std::int32_t>(group->size()));
    for (const std::string& h : *group) out.emplace_back(h);
  }
  s.AXData = platform::MakeVarArray(std::move(out));
}

void RegisterControleMNT() {
  host::RegisterDialog(120, [](int) { return std::make_unique<CtrlRun>(); });
  host::RegisterStep(121, controlemnt_Calc);
  vcl::DeclareForm({"TfrmCtrlMNT", {kSection}, "30_tin",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmCtrlMNT>()); }, {}});
  vcl::DeclareInstalledSection({"30_tin", kSection, {{"calque1", "MNT"}, {"superpose", "1"}, {"calque", "MNT_ERREURS"}}});
}

}  // namespace vx::tin
