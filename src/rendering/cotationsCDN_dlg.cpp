/*
 * Builds the form that gathers the contour labelling settings: how labels are placed along the
 * curves, where the text sits, and how it looks. The constructor creates three groups of controls
 * and sets the starting choices. Clicks on the choices lead to Regles, which enables just the
 * inputs that the current choices use. FormShow calls it as well, so the form opens in a
 * consistent state, and CheckInputs tests the label layer.
 */
#include "rendering/cotationsCDN_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/main_unit.h"
#include "platform/vcl/declarations.h"
#include "ui/selectcouleur.h"

namespace vx::rendering {

namespace {

// The doubled backslash is a single character in the string.
constexpr const char* kSection = "courbes\\cotations";

using host::controls::LayerField;
using host::controls::Row;

// Common setup for the form's numeric fields: a lower bound given by the caller and no upper one.
// No text is set, so a field has no default value from here.
ui::TCorvinEdit* Number(vcl::TForm& form, vcl::TComponent* parent, const char* name, double min) {
  auto* e = form.Add<ui::TCorvinEdit>(parent, name);
  e->SetNumDec(5);
  e->SetHasMinValue(true);
  e->SetMinValue(min);
  e->SetHasMaxValue(false);
  e->SetWidth(110);
  return e;
}

}  // namespace

TfrmCotaCDN::TfrmCotaCDN()
    : host::TCommandForm("frmCotaCDN", " Vexmont - Cotation des courbes de niveau", 260, kSection, "fcdncota") {
  // Radio buttons of one choice are children of one container, so that
  // checking one turns the others off; their fields follow them.
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Mode de cotation ", 261);
  modmanu = Add<vcl::TRadioButton>(GroupBox1, "modmanu", "Manuel", 262);
  modline = Add<vcl::TRadioButton>(GroupBox1, "modline", "Selon une ligne", 263);
  modinter = Add<vcl::TRadioButton>(GroupBox1, "modinter", "Intervalle :", 264);
  interval = Number(*this, GroupBox1, "interval", 0.001);
  // Checked before the click handlers are attached below, so Regles does not run yet; FormShow
  // makes the first call.
  modmanu->SetChecked(true);

  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Position du texte de cotation ", 265);
  surcourbe = Add<vcl::TRadioButton>(GroupBox2, "surcourbe", "Sur la courbe", 266);
  // A check box takes no part in the exclusion between the radio buttons, so it can share their
  // container.
  ajuster = Add<vcl::TCheckBox>(GroupBox2, "ajuster", "Ajuster la courbe sous le texte", 267);
  decalage = Add<vcl::TRadioButton>(GroupBox2, "decalage", "Décalé :", 268);
  decval = Number(*this, GroupBox2, "decval", 0.001);
  surcourbe->SetChecked(true);

  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Paramètres du texte de cotation ", 269);
  const auto layer = LayerField(*this, GroupBox3, "calque", "selcalq0", "labCalque", 180);
  labCalque = layer.label;
  calque = layer.edit;
  selcalq0 = layer.button;
  auto* rowCoul = Row(*this, GroupBox3);
  labCoul = Add<vcl::TLabel>(rowCoul, "labCoul", "Couleur :", 507);
  coul = Add<vcl::TPanel>(rowCoul, "coul");
  coul->SetBounds(0, 0, 40, 20);
  coul->SetBevelOuter(vcl::TBevelCut::bvLowered);
  coul->SetCursor(vcl::TCursor::crHandPoint);
  // The panel gets its colour from this index in FormShow, not here.
  coul->SetTag(0);
  cbSameCol = Add<vcl::TCheckBox>(GroupBox3, "cbSameCol", " Même couleur que la courbe.", 275);
  auto* rowHtr = Row(*this, GroupBox3);
  labHtr = Add<vcl::TLabel>(rowHtr, "labHtr", "Hauteur :", 270);
  htr = Number(*this, rowHtr, "htr", 0.00001);
  auto* rowMarge = Row(*this, GroupBox3);
  labMarge = Add<vcl::TLabel>(rowMarge, "labMarge", "Marge :", 271);
  marge = Number(*this, rowMarge, "marge", 0.00001);
  auto* rowDec = Row(*this, GroupBox3);
  labDec = Add<vcl::TLabel>(rowDec, "labDec", "Décimales :", 272);
  decimal = Add<vcl::TComboBox>(rowDec, "decimal");
  decimal->SetItems({"0", "1", "2", "3", "4", "5"});
  // Item i reads as the number i, so index 0 means no decimals.
  decimal->SetItemIndex(0);
  auto* rowSuff = Row(*this, GroupBox3);
  cbAddSuff = Add<vcl::TCheckBox>(rowSuff, "cbAddSuff", "Ajouter un suffixe au texte : ", 274);
  edSuff = Add<vcl::TEdit>(rowSuff, "edSuff");
  edSuff->SetWidth(80);
  orienter = Add<vcl::TCheckBox>(GroupBox3, "orienter", "Toujours orienter le texte dans le sens de lecture", 273);

  // Regles tests modinter and surcourbe, but choosing modmanu, modline or decalage is what turns
  // those off, so these need the handler too. The element type is spelled out because the pointers
  // have different classes and none could be deduced.
  for (vcl::TComponent* c : std::initializer_list<vcl::TComponent*>{modmanu, modline, modinter, surcourbe, decalage,
                                                                    cbAddSuff, cbSameCol}) {
    c->OnClick = [this](vcl::TComponent&) { Regles(); };
  }
  coul->OnClick = [this](vcl::TComponent&) { coulClick(); };
  SetPersisted({"modmanu", "modline", "modinter", "interval", "surcourbe", "ajuster", "decalage", "decval", "calque",
                "coul", "cbSameCol", "htr", "marge", "decimal", "cbAddSuff", "edSuff", "orienter"});
}

// Sets each enabled state from the checks alone, so it can be called at any time and in any order.
// With decalage chosen, surcourbe is off, so ajuster is disabled and decval enabled. Disabled
// inputs keep their values.
void TfrmCotaCDN::Regles() {
  interval->SetEnabled(modinter->Checked());
  ajuster->SetEnabled(surcourbe->Checked());
  // Tested on surcourbe rather than decalage, so exactly one of ajuster and decval is enabled,
  // even if neither radio button is checked.
  decval->SetEnabled(!surcourbe->Checked());
  edSuff->SetEnabled(cbAddSuff->Checked());
  coul->SetEnabled(!cbSameCol->Checked());
}

void TfrmCotaCDN::FormShow() {
  coul->SetColor(ui::AciColor(coul->Tag()));
  // Needed at each show because the checks may have been set without a click since the last call.
  Regles();
  host::TCommandForm::FormShow();
}

void TfrmCotaCDN::coulClick() {
  const ui::TResultatCouleur chosen = ui::GetAcadColor(coul->Tag());
  // A negative index means no choice was made, so both the Tag and the displayed colour stay as
  // they are.
  if (chosen.Index < 0) return;
  // The Tag is the value kept, and the panel colour only shows it, so the two must change
  // together.
  coul->SetTag(chosen.Index);
  coul->SetColor(ui::AciColor(chosen.Index));
}

bool TfrmCotaCDN::CheckInputs() {
  // True refuses the name, and the writable test then does not run.
  if (host::CheckLayerName(*calque)) return false;
  return host::CheckLayerWritable(*calque);
}

namespace {

class CotationsDialog : public host::DialogRun {
 public:
  CotationsDialog() : form_(vcl::CreateForm<TfrmCotaCDN>()) {}
  void Execute() override { form_->Execute(); }

 private:
  // The run owns the form, which therefore stays alive after Execute returns.
  std::unique_ptr<TfrmCotaCDN> form_;
};

}  // namespace

void RegisterCotationsCDN() {
  host::RegisterDialog(230, [](int) { return std::make_unique<CotationsDialog>(); });
  // This factory makes a form of its own, separate from the one a dialog run holds.
  vcl::DeclareForm({"TfrmCotaCDN", {kSection}, "40_rendering",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmCotaCDN>()); }, {}});
}

}  // namespace vx::rendering
