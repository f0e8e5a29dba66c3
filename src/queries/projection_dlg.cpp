/*
 * Builds the dialog that sets how objects are draped on a model and which layers are used, and
 * checks those layers before the entries are accepted.
 */
#include "queries/projection_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"

namespace vx::queries {

using namespace host::controls;

TfrmProjete::TfrmProjete()
    : TCommandForm("frmProjete", " Vexmont - Projection d'objets sur un MNT", 455, "projection", "fproj3d") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Options ");
  extonly = Add<vcl::TCheckBox>(g1, "extonly", "Ne projeter que les sommets", 457);
  fleche = NumberRow(*this, g1, "fleche", "Label1", "Flêche maximale pour les courbes :", 456, 5, 1e-05, true,
                     "0.0001");
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Calque de création des objets 3D ", 458);
  calque = LayerRow(*this, g2, "calque", "SpeedButton1", "Label2");
  auto* g3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Calque du MNT ", 515);
  calque1 = LayerRow(*this, g3, "calque1", "SpeedButton2", "Label3");
  selec = Add<vcl::TCheckBox>(g3, "selec", "Sélectionner les Faces 3D", 518);
  // These strings repeat the control names given above. projeter_Init reads "extonly" back from
  // the settings by that name, so both must change together.
  SetPersisted({"extonly", "fleche", "calque", "calque1", "selec"});
}

bool TfrmProjete::CheckInputs() {
  // CheckLayerName returns true to refuse. Only calque, which receives the new objects, must also
  // be writable.
  if (host::CheckLayerName(*calque1) || host::CheckLayerName(*calque)) return false;
  return host::CheckLayerWritable(*calque);
}

void Projete_DLG(TfrmProjete& form) { form.Execute(); }

}  // namespace vx::queries
