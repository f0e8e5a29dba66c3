/*
 * Builds the flooded areas form, with one layer for the model and one for the resulting polylines,
 * and checks both before accepting the entries.
 */
#include "queries/inonde_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"

namespace vx::queries {

using namespace host::controls;

TfrmInonde::TfrmInonde() : TCommandForm("frmInonde", " Vexmont - Zones inondées", 395, "inonde", "finonde") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  calque1 = LayerRow(*this, g1, "calque1", "SpeedButton1", "Label1");
  selec = Add<vcl::TCheckBox>(g1, "selec", "Sélectionner les Faces 3D", 518);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Création des polylignes ", 396);
  calquelig = LayerRow(*this, g2, "calquelig", "SpeedButton2", "Label2");
  effcalqlig = Add<vcl::TCheckBox>(g2, "effcalqlig", "Effacer le calque", 523);
  // These names must match the ones given to the controls above.
  SetPersisted({"calque1", "selec", "calquelig", "effcalqlig"});
}

// CheckLayerName returns true for a name to refuse. Only the polyline layer must also be writable.
bool TfrmInonde::CheckInputs() {
  if (host::CheckLayerName(*calque1)) return false;
  if (host::CheckLayerName(*calquelig)) return false;
  return host::CheckLayerWritable(*calquelig);
}

void Inonde_DLG(TfrmInonde& form) { form.Execute(); }

}  // namespace vx::queries
