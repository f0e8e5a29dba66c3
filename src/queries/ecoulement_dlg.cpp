/*
 * Builds the dialog that asks for the model's layer and the layer for the polylines, and checks
 * both names before the dialog may be confirmed.
 */
#include "queries/ecoulement_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"

namespace vx::queries {

using namespace host::controls;

TfrmEcoule::TfrmEcoule()
    : TCommandForm("frmEcoule", " Vexmont - Ecoulement d'une goutte d'eau", 360, "ecoulement", "fecoule") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  calque1 = LayerRow(*this, g1, "calque1", "SpeedButton1", "Label1");
  selec = Add<vcl::TCheckBox>(g1, "selec", "Sélectionner les Faces 3D", 518);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Création des polylignes ", 361);
  calquelig = LayerRow(*this, g2, "calquelig", "SpeedButton2", "Label2");
  effcalqlig = Add<vcl::TCheckBox>(g2, "effcalqlig", "Effacer le calque", 523);
  // These are the component names given above; a control renamed there must be renamed here too.
  SetPersisted({"calque1", "selec", "calquelig", "effcalqlig"});
}

bool TfrmEcoule::CheckInputs() {
  // A true result from CheckLayerName refuses the input, while CheckLayerWritable's result is
  // passed on as it is.
  if (host::CheckLayerName(*calque1)) return false;
  if (host::CheckLayerName(*calquelig)) return false;
  return host::CheckLayerWritable(*calquelig);
}

void Ecoulement_DLG(TfrmEcoule& form) { form.Execute(); }

}  // namespace vx::queries
