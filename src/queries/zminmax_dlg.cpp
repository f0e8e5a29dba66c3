/*
 * Builds the form where the user names the model's layer, the two circle layers with their
 * colours, the radius and two options. The constructor creates the controls and lists the names to
 * persist, FormShow paints the swatches, and CheckInputs decides whether the layer entries are
 * acceptable. Zminmax_DLG runs a form that its caller owns.
 */
#include "queries/zminmax_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"

namespace vx::queries {

using namespace host::controls;

TfrmZMinMax::TfrmZMinMax()
    : TCommandForm("frmZMinMax", " Vexmont - Recherche des altitudes mini et maxi", 630, "zminmax", "fzminmax") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  calque1 = LayerRow(*this, g1, "calque1", "SpeedButton2", "Label1");
  selec = Add<vcl::TCheckBox>(g1, "selec", "Sélectionner les Faces 3D", 518);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Cercle pour les Points d'altitude minimale ", 631);
  calquemin = LayerRow(*this, g2, "calquemin", "selcalq0", "Label2");
  coulmin = Swatch(*this, g2, "coulmin");
  auto* g3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Cercle pour les Points d'altitude maximale ", 632);
  calquemax = LayerRow(*this, g3, "calquemax", "SpeedButton1", "Label3");
  coulmax = Swatch(*this, g3, "coulmax");
  auto* g4 = Add<vcl::TGroupBox>(Body, "GroupBox4", " Options ");
  rayon = NumberRow(*this, g4, "rayon", "Label4", "Rayon du cercle :", 633, 5, 1e-05, true, "0.000");
  effcalq = Add<vcl::TCheckBox>(g4, "effcalq", "Effacer les calques des cercles", 634);
  // The strings repeat the control names given above, so a control renamed there must be renamed
  // here too.
  SetPersisted({"calque1", "selec", "calquemin", "coulmin", "calquemax", "coulmax", "rayon", "effcalq"});
}

void TfrmZMinMax::FormShow() {
  // The Tag carries the colour index, and the panel colour is derived from it.
  coulmin->SetColor(ui::AciColor(coulmin->Tag()));
  coulmax->SetColor(ui::AciColor(coulmax->Tag()));
  TCommandForm::FormShow();
}

bool TfrmZMinMax::CheckInputs() {
  for (vcl::TEdit* e : {calque1, calquemin, calquemax}) {
    // True means the name is refused, the opposite sense of CheckLayerWritable below.
    if (host::CheckLayerName(*e)) return false;
  }
  return host::CheckLayerWritable(*calquemin) && host::CheckLayerWritable(*calquemax);
}

void Zminmax_DLG(TfrmZMinMax& form) { form.Execute(); }

}  // namespace vx::queries
