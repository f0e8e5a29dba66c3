// Steps 71 to 75: superposed points, then the 3D polylines' overlaps and
// crossings.
#include <memory>
#include <optional>

#include "host/dialog_controls.h"
#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "tin/verifdessin.h"
#include "tin/verifdessin_dlg.h"

namespace vx::tin {

namespace controls = host::controls;

namespace {

constexpr const char* kSection = "verifdessin";

// Holds the polyline segments from step 72 until step 75; an empty optional means that no check
// has been started.
std::optional<TVerifPolylignes>& Polylines() {
  static std::optional<TVerifPolylignes> state;
  return state;
}

// Turns a step called out of order into an EngineError that names it, instead of dereferencing an
// empty optional.
TVerifPolylignes& Started(int code) {
  if (!Polylines()) {
    throw EngineError("Step " + std::to_string(code) + " needs the polyline check started by step 72");
  }
  return *Polylines();
}

// Packs a point list into one Variant, the form in which the session carries it.
platform::Variant Flat(const std::vector<TUnPoint3D>& pts) {
  geometry::TDesPoints3D d;
  d.Items = pts;
  platform::Variant v;
  d.Sauve(v);
  return v;
}

class VerifRun : public host::DialogRun {
 public:
  void Execute() override { verifierdessin_DLG(*form_); }

 private:
  std::unique_ptr<TfrmVerif> form_ = vcl::CreateForm<TfrmVerif>();
};

}  // namespace

// Replaces the session's point list with one I4 flag per point, in the same order, so the
// coordinates are no longer in AXPoints afterwards.
void PointsSuperposes() {
  auto& s = host::Session();
  const double r = controls::SettingNumber(kSection, "rayrech");
  // Any stored value other than "1" keeps the highest point.
  const bool keepLow = host::ReadSetting(kSection, "keepbas") == "1";
  geometry::TDesPoints3D pts;
  pts.InitListe(s.AXPoints);
  const std::vector<std::int32_t> keep = tin::PointsSuperposes(pts.Items, r, keepLow);
  platform::SafeArray a(platform::VarType::I4, keep.size());
  for (std::size_t i = 0; i < keep.size(); ++i) a.Set(i, keep[i]);
  s.AXPoints = platform::Variant(std::move(a));
}

// Running this step again discards the segments gathered so far.
void verifierdessin_init() { Polylines().emplace(); }

void AjoutePolyligne() {
  auto& s = host::Session();
  TVerifPolylignes& v = Started(73);
  geometry::TDesPoints3D pts;
  pts.InitListe(s.AXPoints);
  const platform::SafeArray* d = s.AXData.Array();
  // A first value of -1 in AXData marks the polyline as closed; a missing or empty array means
  // open.
  const bool closed = d && d->Count() > 0 && d->GetDouble(0) == -1;
  v.AjoutePolyligne(pts.Items, closed);
}

void ControlePolylignes() {
  auto& s = host::Session();
  const TVerifPolylignes::Result r = Started(74).ControlePolylignes();
  // Both session fields are overwritten, even when a list is empty. The segments stay in place, so
  // this step can be repeated until step 75 frees them.
  s.AXData = Flat(r.overlaps);
  s.AXPoints = Flat(r.crossings);
}

void LibereVerif() { Polylines().reset(); }

void RegisterVerifDessin() {
  host::RegisterDialog(70, [](int) { return std::make_unique<VerifRun>(); });
  // The cast picks the parameterless overload; with the span version also in scope, the bare name
  // would be ambiguous.
  host::RegisterStep(71, static_cast<void (*)()>(PointsSuperposes));
  host::RegisterStep(72, verifierdessin_init);
  host::RegisterStep(73, AjoutePolyligne);
  host::RegisterStep(74, ControlePolylignes);
  host::RegisterStep(75, LibereVerif);
  vcl::DeclareForm({"TfrmVerif", {kSection}, "30_tin",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmVerif>()); }, {713}});
  vcl::DeclareInstalledSection({"30_tin", kSection,
                                {{"points", "1"}, {"checkpdoub", "1"}, {"rayrech", "0.01000"}, {"keepbas", "1"},
                                 {"markpoint", "1"}, {"checkinterpol", "1"}, {"markint", "1"},
                                 {"calque", "POINTS_DOUBLES"}, {"taillemark", "1.00000"}}});
}

}  // namespace vx::tin
