#include "polylines/pol2d3d_dlg.h"

#include <memory>

#include "host/calques.h"
#include "host/main_unit.h"
#include "polylines/polylines_forms.h"

namespace vx::polylines {

namespace {

constexpr const char* kSection = "pol2d3d";

class Pol2D3DRun : public host::DialogRun {
 public:
  void Execute() override { form_->Execute(); }

 private:
  std::unique_ptr<TfrmPol2D3D> form_ = vcl::CreateForm<TfrmPol2D3D>();
};

}  // namespace

TfrmPol2D3D::TfrmPol2D3D()
    : TCommandForm("frmPol2D3D", " Vexmont - Création  de polylignes 3D ", 450, kSection, "fpol2d3d") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque de création des polylignes 3D ", 451);
  auto* row1 = Row(*this, GroupBox1);
  Label1 = Add<vcl::TLabel>(row1, "Label1", "Calque :", 506);
  calque = Add<vcl::TEdit>(row1, "calque");
  calque->SetWidth(180);
  SpeedButton4 = Add<vcl::TSpeedButton>(row1, "SpeedButton4", "", 504);
  SpeedButton4->SetGlyph(vcl::Glyphs::Layers);
  SpeedButton4->SetHint("Sélectionner un calque existant");
  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Flêche ", 452);
  auto* row2 = Row(*this, GroupBox2);
  Label2 = Add<vcl::TLabel>(row2, "Label2", "Flêche maximale pour les courbes :", 453);
  fleche = Add<ui::TCorvinEdit>(row2, "fleche");
  SetupDistance(*fleche, 0.0001, "0.0001");
  SpeedButton4->OnClick = [this](vcl::TComponent&) { SpeedButton4Click(); };
  SetPersisted({"calque", "fleche"});
}

void TfrmPol2D3D::SpeedButton4Click() {
  const std::string name = host::PickLayer();
  if (!name.empty()) calque->SetText(name);
}

bool TfrmPol2D3D::CheckInputs() {
  if (host::CheckLayerName(*calque)) return false;
  return host::CheckLayerWritable(*calque);
}

void RegisterPol2D3D() {
  host::RegisterDialog(60, [](int) -> std::unique_ptr<host::DialogRun> { return std::make_unique<Pol2D3DRun>(); });
  vcl::DeclareForm({"TfrmPol2D3D", {kSection}, kPolylinesFragment,
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmPol2D3D>()); }, {}});
}

}  // namespace vx::polylines
