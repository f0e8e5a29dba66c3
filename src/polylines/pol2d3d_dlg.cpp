/*
 * Builds and registers the dialog that asks for a target layer and a sagitta: the host runs it
 * through a DialogRun that owns the form, and CheckInputs has the layer approved.
 */
#include "polylines/pol2d3d_dlg.h"

#include <memory>

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/main_unit.h"
#include "polylines/polylines_forms.h"

namespace vx::polylines {

namespace {

constexpr const char* kSection = "pol2d3d";

class Pol2D3DRun : public host::DialogRun {
 public:
  void Execute() override { form_->Execute(); }

 private:
  // The form is created with the run and freed with it, so each run starts from a newly built
  // form.
  std::unique_ptr<TfrmPol2D3D> form_ = vcl::CreateForm<TfrmPol2D3D>();
};

}  // namespace

TfrmPol2D3D::TfrmPol2D3D()
    : TCommandForm("frmPol2D3D", " Vexmont - Création  de polylignes 3D ", 450, kSection, "fpol2d3d") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque de création des polylignes 3D ", 451);
  const host::controls::TLayerField layer =
      host::controls::LayerField(*this, GroupBox1, "calque", "SpeedButton4", "Label1", 180);
  Label1 = layer.label;
  calque = layer.edit;
  SpeedButton4 = layer.button;
  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Flêche ", 452);
  auto* row2 = Row(*this, GroupBox2);
  Label2 = Add<vcl::TLabel>(row2, "Label2", "Flêche maximale pour les courbes :", 453);
  fleche = Add<ui::TCorvinEdit>(row2, "fleche");
  SetupDistance(*fleche, 0.0001, "0.0001");
  // These are the component names given above; renaming a field there means renaming it here.
  SetPersisted({"calque", "fleche"});
}

bool TfrmPol2D3D::CheckInputs() {
  // CheckLayerName answers true when it refuses the name, the reverse of CheckLayerWritable.
  if (host::CheckLayerName(*calque)) return false;
  return host::CheckLayerWritable(*calque);
}

void RegisterPol2D3D() {
  host::RegisterDialog(60, [](int) -> std::unique_ptr<host::DialogRun> { return std::make_unique<Pol2D3DRun>(); });
  vcl::DeclareForm({"TfrmPol2D3D", {kSection}, kPolylinesFragment,
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmPol2D3D>()); }, {}});
}

}  // namespace vx::polylines
