/*
 * Builds the form for the options of a volume computation against a plane, and registers it as
 * dialog 150. The constructor creates the controls, binds the two check boxes that switch a group
 * on or off, and lists the controls to persist. FormShow puts the radio buttons, swatches and
 * groups in a consistent state before the base class goes on, and CheckInputs normalises the
 * colours and checks the layers of the options in use.
 */
#include "volumes/vol3d_dlg.h"

#include <memory>

#include "host/main_unit.h"

namespace vx::volumes {

TfrmVol::TfrmVol() : TCommandForm("frmVol", " Vexmont - Calcul de volumes", 620, kSectionVolumes, "fvol3d") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  Calque1 = AjouteChampCalque(*this, GroupBox1, "Label1", "Calque :", 506, "calque1", "SpeedButton1");
  // The lower-case pointers give direct access to the edit held by each composite field; they are
  // not separate controls.
  calque1 = Calque1.edit;
  selec = Add<vcl::TCheckBox>(GroupBox1, "selec", "Sélectionner les Faces 3D", 518);

  // The check boxes sit outside their groups so that they stay enabled
  // when the group is not.
  crecol = Add<vcl::TCheckBox>(Body, "crecol", "Utiliser la coloration des volumes", 625);
  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Coloriage des volumes ", 621);
  Coul0 = AjouteChampCouleur(*this, GroupBox2, "Label2", "Couleur pour le volume au-dessus du plan :", 622, "ncoul0",
                             "p0");
  Coul1 = AjouteChampCouleur(*this, GroupBox2, "Label3", "Couleur pour le volume au-dessous du plan :", 623, "ncoul1",
                             "p1");
  Coul2 = AjouteChampCouleur(*this, GroupBox2, "Label4", "Couleur pour les plats :", 624, "ncoul2", "p2");
  ncoul0 = Coul0.edit, ncoul1 = Coul1.edit, ncoul2 = Coul2.edit;
  p0 = Coul0.pastille, p1 = Coul1.pastille, p2 = Coul2.pastille;
  CalqueCol = AjouteChampCalque(*this, GroupBox2, "Label5", "Calque :", 506, "calquecol", "SpeedButton2");
  calquecol = CalqueCol.edit;
  effcalqcol = Add<vcl::TCheckBox>(GroupBox2, "effcalqcol", "Effacer le calque", 523);
  groupe = Add<vcl::TCheckBox>(GroupBox2, "groupe", "Grouper les éléments de même couleur", 524);

  crelig = Add<vcl::TCheckBox>(Body, "crelig", " Créer les lignes d'intersection", 627);
  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Lignes d'intersection ", 626);
  CalqueLig = AjouteChampCalque(*this, GroupBox3, "Label6", "Calque :", 506, "calquelig", "SpeedButton3");
  calquelig = CalqueLig.edit;
  auto* kinds = host::controls::Row(*this, GroupBox3);
  lig2d = Add<vcl::TRadioButton>(kinds, "lig2d", "Créer en 2D", 526);
  lig3d = Add<vcl::TRadioButton>(kinds, "lig3d", "Créer en 3D", 527);
  lig3d->SetChecked(true);
  effcalqlig = Add<vcl::TCheckBox>(GroupBox3, "effcalqlig", "Effacer le calque", 523);

  // Bound once the groups exist, since the handlers use them directly.
  crecol->OnClick = vcl::Bind(this, &TfrmVol::crecolClick);
  crelig->OnClick = vcl::Bind(this, &TfrmVol::creligClick);

  // The names must match those passed to Add and the field helpers above; a control missing from
  // this list is not persisted.
  SetPersisted({"calque1", "selec", "crecol", "ncoul0", "ncoul1", "ncoul2", "calquecol", "effcalqcol", "groupe",
                "crelig", "calquelig", "lig2d", "lig3d", "effcalqlig"});
}

void TfrmVol::crecolClick() {
  const bool on = crecol->Checked();
  GroupBox2->SetEnabled(on);
  host::EnableChildren(*GroupBox2, on);
}

void TfrmVol::creligClick() {
  const bool on = crelig->Checked();
  GroupBox3->SetEnabled(on);
  host::EnableChildren(*GroupBox3, on);
}

void TfrmVol::FormShow() {
  // lig2d decides for both buttons, so exactly one is checked even if the stored values disagree.
  lig3d->SetChecked(!lig2d->Checked());
  for (const TChampCouleur* c : {&Coul0, &Coul1, &Coul2}) PeintPastille(*c);
  // The click handlers are called directly so that each group matches its check box without
  // waiting for a click.
  crecolClick();
  creligClick();
  host::TCommandForm::FormShow();
}

bool TfrmVol::CheckInputs() {
  // Done before any test that can return, so the three colour fields are normalised even when
  // colouring is off or a layer is refused.
  for (ui::TCorvinEdit* e : {ncoul0, ncoul1, ncoul2}) NormaliseIndex(*e);
  // True from CheckLayerName means the name is refused, whereas CheckLayerWritable returns true
  // when the layer can be used. Both names are tested before either layer is tested for writing.
  if (crecol->Checked() && host::CheckLayerName(*calquecol)) return false;
  if (crelig->Checked() && host::CheckLayerName(*calquelig)) return false;
  if (crecol->Checked() && !host::CheckLayerWritable(*calquecol)) return false;
  if (crelig->Checked() && !host::CheckLayerWritable(*calquelig)) return false;
  return true;
}

namespace {

// Holds the form for a single run and destroys it when the run object goes.
class VolDialog : public host::DialogRun {
 public:
  VolDialog() : form_(vcl::CreateForm<TfrmVol>()) {}
  void Execute() override { form_->Execute(); }

 private:
  std::unique_ptr<TfrmVol> form_;
};

}  // namespace

void RegisterVol3dDialog() {
  // Each request builds a new form; the integer passed by the host is not used.
  host::RegisterDialog(150, [](int) { return std::make_unique<VolDialog>(); });
  vcl::DeclareForm({"TfrmVol", {kSectionVolumes}, "50_volumes",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmVol>()); }, {}});
}

}  // namespace vx::volumes
