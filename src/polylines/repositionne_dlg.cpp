/*
 * Lays out the choice of points, blocks or both and a search radius, names them for saving under
 * one settings section, and registers the dialog with a run that owns its form.
 */
#include "polylines/repositionne_dlg.h"

#include <memory>

#include "host/main_unit.h"
#include "polylines/polylines_forms.h"

namespace vx::polylines {

namespace {

// repos_Charge reads "rayrech" from the section of this name through its own constant in
// repositionne_steps.cpp, so the two texts must stay equal.
constexpr const char* kSection = "reposition";

class RepositionRun : public host::DialogRun {
 public:
  void Execute() override { form_->Execute(); }

 private:
  std::unique_ptr<TfrmReposition> form_ = vcl::CreateForm<TfrmReposition>();
};

}  // namespace

TfrmReposition::TfrmReposition()
    : TCommandForm("frmReposition", "Vexmont - Positionner des polylignes 3D sur des points", 650, kSection, "frepos") {
  Label1 = Add<vcl::TLabel>(Body, "Label1", "Choisissez les entités à utiliser comme points :", 482);
  auto* kinds = Row(*this, Body);
  points = Add<vcl::TRadioButton>(kinds, "points", "Points");
  blocs = Add<vcl::TRadioButton>(kinds, "blocs", "Blocs", 210);
  pointsblocs = Add<vcl::TRadioButton>(kinds, "pointsblocs", "Points et Blocs", 211);
  auto* row = Row(*this, Body);
  Label2 = Add<vcl::TLabel>(row, "Label2", "Rayon de recherche des points : ", 651);
  rayrech = Add<ui::TCorvinEdit>(row, "rayrech");
  // The design text lies below the field's minimum: the field raises it
  // only once it is edited and left.
  SetupDistance(*rayrech, 0.00001, "0.000");
  // "rayrech" is also the key that step 301 looks up, so renaming the field would cut the step off
  // from the radius entered here.
  SetPersisted({"points", "blocs", "pointsblocs", "rayrech"});
}

void RegisterRepositionneDialog() {
  host::RegisterDialog(300, [](int) -> std::unique_ptr<host::DialogRun> { return std::make_unique<RepositionRun>(); });
  vcl::DeclareForm({"TfrmReposition", {kSection}, kPolylinesFragment,
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmReposition>()); }, {}});
}

}  // namespace vx::polylines
