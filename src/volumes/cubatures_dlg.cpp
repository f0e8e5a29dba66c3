/*
 * Builds the form that gathers the options of a cut and fill between two terrain models, checks
 * them, and registers it as dialog 170. The constructor creates the controls, binds the clicks and
 * lists the controls whose values are persisted. FormShow then brings the paired radio buttons,
 * the colour swatches and the enabled state of the groups into line with the current values, and
 * CheckInputs refuses unusable layer names. Nothing is computed here: the steps read their options
 * back from the settings section.
 */
#include "volumes/cubatures_dlg.h"

#include <cctype>
#include <memory>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"

namespace vx::volumes {

namespace {

// Brings a layer name to a form that can be compared: blanks are cut at both ends, then letters
// are lowered, so " Mnt1 " and "MNT1" both give "mnt1". A text made of blanks alone gives an empty
// string, because b then reaches e.
std::string TrimLower(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  std::string out = s.substr(b, e - b);
  // The cast is needed because tolower is undefined for negative char values, which accented bytes
  // can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

TfrmCubat::TfrmCubat()
    : TCommandForm("frmCubat", " Vexmont - Calcul de cubatures entre 2 MNT", 340, kSectionCubatures, "fcubatures") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calques des MNT ", 348);
  Calque1 = AjouteChampCalque(*this, GroupBox1, "Label1", "Calque du MNT 1 :", 349, "calque1", "SpeedButton1");
  Calque2 = AjouteChampCalque(*this, GroupBox1, "Label2", "Calque du MNT 2 :", 350, "calque2", "SpeedButton2");
  // The lower-case pointers are shortcuts to the edit inside each composite field, not second
  // controls; the handlers and checks go through them.
  calque1 = Calque1.edit;
  calque2 = Calque2.edit;
  selec = Add<vcl::TCheckBox>(GroupBox1, "selec", "Sélectionner les Faces 3D", 518);

  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Type d'opération ", 351);
  rbCalBrut = Add<vcl::TRadioButton>(GroupBox2, "rbCalBrut", "Calcul brut", 352);
  rbEquil = Add<vcl::TRadioButton>(GroupBox2, "rbEquil",
                                   "Equilibrer les déblais / remblais en déplacant en Z le 2ème MNT", 353);
  rbCalBrut->SetChecked(true);
  panEquil = Add<vcl::TPanel>(GroupBox2, "panEquil");
  panEquil->SetLayout(vcl::TLayout::Row);
  panEquil->SetBevelOuter(vcl::TBevelCut::bvNone);
  Label3 = Add<vcl::TLabel>(panEquil, "Label3", "Equilibrer à : ", 354);
  edDiff = Add<ui::TCorvinEdit>(panEquil, "edDiff");
  edDiff->SetNumDec(3);
  edDiff->SetHasMinValue(true);
  edDiff->SetMinValue(0.01);
  edDiff->SetHasMaxValue(false);
  edDiff->SetWidth(90);
  edDiff->SetText("0.01");
  cbType = Add<vcl::TComboBox>(panEquil, "cbType");
  // The order of the items counts: the balancing step takes a stored "1" as percent, so "Pourcent"
  // must stay second.
  cbType->SetItems({"Unités", "Pourcent"});
  cbType->SetItemIndex(0);
  Label4 = Add<vcl::TLabel>(panEquil, "Label4", "près", 355);

  // Placed in Body and not in GroupBox3, which crecolClick disables: inside the group, the box
  // could no longer be ticked to bring the group back.
  crecol = Add<vcl::TCheckBox>(Body, "crecol", "Utiliser la coloration des zones de déblais / remblais  ", 342);
  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Coloration des zones ", 346);
  Coul0 = AjouteChampCouleur(*this, GroupBox3, "Label5", "Couleur pour les déblais :", 343, "ncoul0", "p0");
  Coul1 = AjouteChampCouleur(*this, GroupBox3, "Label6", "Couleur pour les remblais :", 344, "ncoul1", "p1");
  Coul2 = AjouteChampCouleur(*this, GroupBox3, "Label7", "Couleur pour les plats :", 345, "ncoul2", "p2");
  ncoul0 = Coul0.edit, ncoul1 = Coul1.edit, ncoul2 = Coul2.edit;
  p0 = Coul0.pastille, p1 = Coul1.pastille, p2 = Coul2.pastille;
  CalqueCol = AjouteChampCalque(*this, GroupBox3, "Label8", "Calque :", 506, "calquecol", "SpeedButton3");
  calquecol = CalqueCol.edit;
  effcalqcol = Add<vcl::TCheckBox>(GroupBox3, "effcalqcol", "Effacer le calque", 523);
  groupe = Add<vcl::TCheckBox>(GroupBox3, "groupe", "Grouper les éléments de même couleur", 524);

  crelig = Add<vcl::TCheckBox>(Body, "crelig", "Créer les lignes d'intersection", 525);
  GroupBox4 = Add<vcl::TGroupBox>(Body, "GroupBox4", " Lignes d'intersection ", 347);
  CalqueLig = AjouteChampCalque(*this, GroupBox4, "Label9", "Calque :", 506, "calquelig", "SpeedButton4");
  calquelig = CalqueLig.edit;
  auto* kinds = host::controls::Row(*this, GroupBox4);
  lig3d = Add<vcl::TRadioButton>(kinds, "lig3d", "Créer en 3D", 527);
  lig2d = Add<vcl::TRadioButton>(kinds, "lig2d", "Créer en 2D", 526);
  lig3d->SetChecked(true);
  effcalqlig = Add<vcl::TCheckBox>(GroupBox4, "effcalqlig", "Effacer le calque", 523);

  // Bound after every group and panel the handlers touch has been created.
  crecol->OnClick = vcl::Bind(this, &TfrmCubat::crecolClick);
  crelig->OnClick = vcl::Bind(this, &TfrmCubat::creligClick);
  rbCalBrut->OnClick = vcl::Bind(this, &TfrmCubat::rbClick);
  rbEquil->OnClick = vcl::Bind(this, &TfrmCubat::rbClick);

  // These are the control names given to Add above. The steps read "crelig", "crecol", "edDiff"
  // and "cbType" by the same names, so a rename has to be made on both sides.
  SetPersisted({"calque1", "calque2", "selec", "rbCalBrut", "rbEquil", "edDiff", "cbType", "crecol", "ncoul0",
                "ncoul1", "ncoul2", "calquecol", "effcalqcol", "groupe", "crelig", "calquelig", "lig3d", "lig2d",
                "effcalqlig"});
}

void TfrmCubat::PrepareShow() {
  if (host::Session().Langue != "fr") {
    // The items are created in French without text ids, so they are replaced here for other
    // languages; the selected index is read first and put back so that the choice survives.
    const int index = cbType->ItemIndex();
    cbType->SetItems({host::GetText(356), host::GetText(357)});
    cbType->SetItemIndex(index);
  }
}

void TfrmCubat::crecolClick() {
  const bool on = crecol->Checked();
  GroupBox3->SetEnabled(on);
  host::EnableChildren(*GroupBox3, on);
}

void TfrmCubat::creligClick() {
  const bool on = crelig->Checked();
  GroupBox4->SetEnabled(on);
  host::EnableChildren(*GroupBox4, on);
}

void TfrmCubat::rbClick() {
  const bool on = rbEquil->Checked();
  panEquil->SetEnabled(on);
  host::EnableChildren(*panEquil, on);
}

void TfrmCubat::FormShow() {
  // Each pair is settled from one button, so exactly one of the two ends up checked even if the
  // stored values have both or neither.
  lig3d->SetChecked(!lig2d->Checked());
  for (const TChampCouleur* c : {&Coul0, &Coul1, &Coul2}) PeintPastille(*c);
  crecolClick();
  creligClick();
  // Must come before rbClick, which reads rbEquil to enable or disable the tolerance panel.
  rbEquil->SetChecked(!rbCalBrut->Checked());
  rbClick();
  host::TCommandForm::FormShow();
}

bool TfrmCubat::CheckInputs() {
  // CheckLayerName returns true when the name is refused, the opposite sense of CheckLayerWritable
  // below. The layers for lines and colours are checked only when their option is ticked.
  if (host::CheckLayerName(*calque1)) return false;
  if (host::CheckLayerName(*calque2)) return false;
  if (crelig->Checked() && host::CheckLayerName(*calquelig)) return false;
  if (crecol->Checked() && host::CheckLayerName(*calquecol)) return false;
  if (crecol->Checked() && !host::CheckLayerWritable(*calquecol)) return false;
  if (crelig->Checked() && !host::CheckLayerWritable(*calquelig)) return false;
  // The two models must come from different layers; names that differ only in case or outer blanks
  // count as the same one.
  if (TrimLower(calque1->Text()) == TrimLower(calque2->Text())) {
    host::ShowMessageId(709);
    return false;
  }
  return true;
}

namespace {

// Owns the form for one run of the dialog; the form is destroyed with this object.
class CubatDialog : public host::DialogRun {
 public:
  CubatDialog() : form_(vcl::CreateForm<TfrmCubat>()) {}
  void Execute() override { form_->Execute(); }

 private:
  std::unique_ptr<TfrmCubat> form_;
};

}  // namespace

void RegisterCubaturesDialog() {
  host::RegisterDialog(170, [](int) { return std::make_unique<CubatDialog>(); });
  // The ids at the end are the texts used by number in the code: 356 and 357 for the combo items,
  // 709 for identical layers and 5170 for a balance that was not reached.
  vcl::DeclareForm({"TfrmCubat", {kSectionCubatures}, "50_volumes",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmCubat>()); }, {356, 357, 709, 5170}});
}

}  // namespace vx::volumes
