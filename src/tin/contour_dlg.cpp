/*
 * Builds the dialog that picks the entities used as points and the layer for the contour. The
 * constructor fills Body and registers the controls to persist, Contour_DLG runs the form, and
 * CheckInputs accepts or refuses the layer field.
 */
#include "tin/contour_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"

namespace vx::tin {

namespace controls = host::controls;

TfrmContour::TfrmContour()
    : TCommandForm("frmContour", " Vexmont - Contour d'un ensemble de points", 206, "contourmnt", "fcontourmnt") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Type d'entités ", 208);
  Add<vcl::TLabel>(g1, "Label1", "Choisissez les entités à utiliser comme points :", 209);
  auto* kinds = controls::Row(*this, g1);
  points = Add<vcl::TRadioButton>(kinds, "points", "Points");
  blocs = Add<vcl::TRadioButton>(kinds, "blocs", "Blocs", 210);
  pointsblocs = Add<vcl::TRadioButton>(kinds, "pointsblocs", "Points et Blocs", 211);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Création du contour ", 207);
  calquecont = controls::LayerRow(*this, g2, "calquecont", "SpeedButton1", "Label2");
  // These strings must match the control names given above.
  SetPersisted({"points", "blocs", "pointsblocs", "calquecont"});
}

bool TfrmContour::CheckInputs() {
  // True from CheckLayerName means refusal here, the opposite sense to CheckLayerWritable.
  if (host::CheckLayerName(*calquecont)) return false;
  return host::CheckLayerWritable(*calquecont);
}

void Contour_DLG(TfrmContour& form) { form.Execute(); }

}  // namespace vx::tin
