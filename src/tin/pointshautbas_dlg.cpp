/*
 * Builds the dialog for the summit and pit search, with one group of controls per search, and
 * checks the layers it names. The constructor creates the controls and lists those whose values
 * persist; FormShow then brings swatch colours and enabled states in line with the values held at
 * that moment. Each click handler governs its own group, and both share the apply button.
 */
#include "tin/pointshautbas_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"

namespace vx::tin {

namespace controls = host::controls;

TfrmPointsHB::TfrmPointsHB()
    : TCommandForm("frmPointsHB", " Vexmont - Recherche des points Hauts et Bas", 440, "pthautbas", "fphautbas") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  calque1 = controls::LayerRow(*this, g1, "calque1", "SpeedButton2", "Label1");
  selec = Add<vcl::TCheckBox>(g1, "selec", "Sélectionner les Faces 3D", 518);
  chhaut = Add<vcl::TCheckBox>(Body, "chhaut", "Chercher les points Hauts ", 441);
  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2");
  Add<vcl::TLabel>(GroupBox2, "Label2", "Créer les cercles dans le calque :", 446);
  calquehaut = controls::LayerRow(*this, GroupBox2, "calquehaut", "selcalq0", "Label3");
  coulhaut = controls::Swatch(*this, GroupBox2, "coulhaut");
  chbas = Add<vcl::TCheckBox>(Body, "chbas", "Chercher les points Bas", 442);
  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3");
  Add<vcl::TLabel>(GroupBox3, "Label4", "Créer les cercles dans le calque :", 446);
  calquebas = controls::LayerRow(*this, GroupBox3, "calquebas", "SpeedButton1", "Label5");
  coulbas = controls::Swatch(*this, GroupBox3, "coulbas");
  auto* g4 = Add<vcl::TGroupBox>(Body, "GroupBox4", " Options ");
  rayon = controls::NumberRow(*this, g4, "rayon", "Label6", "Rayon du cercle :", 443, 5, 1e-05, true, "10");
  minmaxonly = Add<vcl::TCheckBox>(g4, "minmaxonly", "Chercher seulement les points d'altitude minimum et maximum ", 444);
  effcalq = Add<vcl::TCheckBox>(g4, "effcalq", "Effacer les calques des cercles", 445);
  chhaut->OnClick = vcl::Bind(this, &TfrmPointsHB::chhautClick);
  chbas->OnClick = vcl::Bind(this, &TfrmPointsHB::chbasClick);
  // These are the names given to the controls above. PointsHB_Calcul reads "minmaxonly" from the
  // settings by that name, so a rename has to be made in both places.
  SetPersisted({"calque1", "selec", "chhaut", "calquehaut", "coulhaut", "chbas", "calquebas", "coulbas", "rayon",
                "minmaxonly", "effcalq"});
}

void TfrmPointsHB::chhautClick() {
  GroupBox2->SetEnabled(chhaut->Checked());
  host::EnableChildren(*GroupBox2, chhaut->Checked());
  // Both handlers compute this from the two boxes, so unticking one search leaves the button
  // enabled while the other is still ticked.
  btAppliquer->SetEnabled(chhaut->Checked() || chbas->Checked());
}

void TfrmPointsHB::chbasClick() {
  GroupBox3->SetEnabled(chbas->Checked());
  host::EnableChildren(*GroupBox3, chbas->Checked());
  btAppliquer->SetEnabled(chhaut->Checked() || chbas->Checked());
}

void TfrmPointsHB::FormShow() {
  // The swatch's Tag holds the colour index; the displayed colour is derived from it here.
  coulhaut->SetColor(ui::AciColor(coulhaut->Tag()));
  coulbas->SetColor(ui::AciColor(coulbas->Tag()));
  // Called directly so that the groups and the apply button match the boxes before the first
  // click.
  chhautClick();
  chbasClick();
  TCommandForm::FormShow();
}

// The two helpers answer in opposite senses: a true CheckLayerName rejects the input, a true
// CheckLayerWritable accepts it. The circle layers are tested only when their search is ticked,
// while calque1 gets the name test in every case.
bool TfrmPointsHB::CheckInputs() {
  if (host::CheckLayerName(*calque1)) return false;
  if (chhaut->Checked() && host::CheckLayerName(*calquehaut)) return false;
  if (chbas->Checked() && host::CheckLayerName(*calquebas)) return false;
  if (chhaut->Checked() && !host::CheckLayerWritable(*calquehaut)) return false;
  if (chbas->Checked() && !host::CheckLayerWritable(*calquebas)) return false;
  return true;
}

void PointsHB_DLG(TfrmPointsHB& form) { form.Execute(); }

}  // namespace vx::tin
