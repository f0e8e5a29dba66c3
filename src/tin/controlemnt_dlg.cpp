/*
 * Lets the user choose which faults to look for in a model's triangles, the model's layer and the
 * layer for the faulty ones. The check boxes drive the rest of the form: each click refreshes the
 * Apply button, and the two boxes with a limit also switch their number field. Showing the form
 * runs the same handlers, so the controls agree with the boxes before the first click. The choices
 * are kept under the control names, and step 121 reads its options by those names.
 */
#include "tin/controlemnt_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"

namespace vx::tin {

namespace controls = host::controls;

TfrmCtrlMNT::TfrmCtrlMNT() : TCommandForm("frmCtrlMNT", " Vexmont - Contrôle du MNT", 240, "controlemnt", "fcontrole") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  calque1 = controls::LayerRow(*this, g1, "calque1", "SpeedButton2", "Label1");
  selec = Add<vcl::TCheckBox>(g1, "selec", "Sélectionner les Faces 3D", 518);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Triangles à contrôler ", 241);
  superpose = Add<vcl::TCheckBox>(g2, "superpose", " Détecter les triangles superposés ou s'intersectant", 242);
  auto* r1 = controls::Row(*this, g2);
  surfmin = Add<vcl::TCheckBox>(r1, "surfmin", "Détecter les triangles dont la surface 2D est inférieure à :", 243);
  surfminval = controls::NumberRow(*this, r1, "surfminval", "", "", 0, 5, 1e-05, true, "0.000");
  auto* r2 = controls::Row(*this, g2);
  pentemax = Add<vcl::TCheckBox>(r2, "pentemax", "Détecter les triangles dont la pente max est supérieure à :", 245);
  pentemaxval = controls::NumberRow(*this, r2, "pentemaxval", "", "", 0, 5, 0.001, true, "0.000");
  Label2 = Add<vcl::TLabel>(r2, "Label2", "%");
  auto* g3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Déplacer les triangles erronés dans le calque ", 244);
  calque = controls::LayerRow(*this, g3, "calque", "SpeedButton1", "Label3");
  // This check has no limit to enter, so its click only refreshes the button.
  superpose->OnClick = [this](vcl::TComponent&) { UpdateAppliquer(); };
  surfmin->OnClick = vcl::Bind(this, &TfrmCtrlMNT::surfminClick);
  pentemax->OnClick = vcl::Bind(this, &TfrmCtrlMNT::pentemaxClick);
  btAppliquer->SetEnabled(false);
  // These must stay equal to the names given to the controls above; step 121 looks up five of them
  // as settings.
  SetPersisted({"calque1", "selec", "superpose", "surfmin", "surfminval", "pentemax", "pentemaxval", "calque"});
}

void TfrmCtrlMNT::UpdateAppliquer() {
  btAppliquer->SetEnabled(superpose->Checked() || surfmin->Checked() || pentemax->Checked());
}

void TfrmCtrlMNT::surfminClick() {
  surfminval->SetEnabled(surfmin->Checked());
  UpdateAppliquer();
}

void TfrmCtrlMNT::pentemaxClick() {
  pentemaxval->SetEnabled(pentemax->Checked());
  Label2->SetEnabled(pentemax->Checked());
  UpdateAppliquer();
}

void TfrmCtrlMNT::FormShow() {
  surfminClick();
  pentemaxClick();
  TCommandForm::FormShow();
}

// The helpers answer in opposite senses: true from CheckLayerName refuses the input, true from
// CheckLayerWritable accepts it. Only the target layer has to be writable.
bool TfrmCtrlMNT::CheckInputs() {
  if (host::CheckLayerName(*calque1)) return false;
  if (host::CheckLayerName(*calque)) return false;
  return host::CheckLayerWritable(*calque);
}

void controlemnt_DLG(TfrmCtrlMNT& form) { form.Execute(); }

}  // namespace vx::tin
