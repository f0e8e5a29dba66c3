// Dialog 210: the look of the slope labels and their layers, left in
// section "cotapentes" for the host.
#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/main_unit.h"
#include "host/session.h"
#include "platform/vcl/declarations.h"
#include "rendering/cotapentes_dlg.h"
#include "ui/selectcouleur.h"

namespace vx::rendering {

namespace {

// Shared by the constructor and the form declaration at the end, so that both name the same
// section.
constexpr const char* kSection = "cotapentes";

using host::controls::LayerField;
using host::controls::Row;

}  // namespace

TfrmCotaPentes::TfrmCotaPentes()
    : host::TCommandForm("frmCotaPentes", " Vexmont - Cotation des pentes du MNT", 250, kSection, "fcotpente") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  // LayerField makes the label, edit and button together; the form keeps a pointer to each.
  const auto mnt = LayerField(*this, GroupBox1, "calqueMNT", "SpeedButton1", "labCalqueMNT", 180);
  labCalqueMNT = mnt.label;
  calqueMNT = mnt.edit;
  SpeedButton1 = mnt.button;
  selec = Add<vcl::TCheckBox>(GroupBox1, "selec", "Sélectionner les Faces 3D", 518);

  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Paramètres ", 251);
  auto* rowHt = Row(*this, GroupBox2);
  labHttxt = Add<vcl::TLabel>(rowHt, "labHttxt", "Hauteur du texte :", 252);
  httxt = Add<ui::TCorvinEdit>(rowHt, "httxt");
  httxt->SetNumDec(5);
  httxt->SetHasMinValue(true);
  // The bound sits just above zero to keep the text height positive, while no upper limit is set.
  httxt->SetMinValue(0.00001);
  httxt->SetHasMaxValue(false);
  httxt->SetWidth(110);
  httxt->SetText("1.000");
  auto* rowPre = Row(*this, GroupBox2);
  labPrefix = Add<vcl::TLabel>(rowPre, "labPrefix", "Préfixe :", 253);
  prefix = Add<vcl::TEdit>(rowPre, "prefix");
  prefix->SetText("prefix");
  prefix->SetWidth(110);
  auto* rowDec = Row(*this, GroupBox2);
  labDecimals = Add<vcl::TLabel>(rowDec, "labDecimals", "Décimales :", 254);
  decimals = Add<vcl::TComboBox>(rowDec, "decimals");
  decimals->SetItems({"0", "1", "2", "3", "4", "5", "6", "7", "8"});
  // Item i is the text of the number i, so the index equals the number of decimals, here 1.
  // Inserting or reordering items would break that match.
  decimals->SetItemIndex(1);
  const auto layer = LayerField(*this, GroupBox2, "calque", "selcalq0", "labCalque", 180);
  labCalque = layer.label;
  calque = layer.edit;
  selcalq0 = layer.button;
  auto* rowCoul = Row(*this, GroupBox2);
  labCouleur = Add<vcl::TLabel>(rowCoul, "labCouleur", "Couleur :", 507);
  couleur = Add<vcl::TPanel>(rowCoul, "couleur");
  couleur->SetBounds(0, 0, 40, 20);
  couleur->SetBevelOuter(vcl::TBevelCut::bvLowered);
  couleur->SetCursor(vcl::TCursor::crHandPoint);
  // Index 0 is just the starting value. The panel is not painted here, because FormShow derives
  // its colour from the Tag.
  couleur->SetTag(0);

  couleur->OnClick = [this](vcl::TComponent&) { couleurClick(); };
  // Names must match those passed to Add and LayerField above. Labels and buttons are left out, as
  // they hold no setting.
  SetPersisted({"calqueMNT", "selec", "httxt", "prefix", "decimals", "calque", "couleur"});
}

void TfrmCotaPentes::FormShow() {
  // Painting at show time picks up a Tag changed since construction.
  couleur->SetColor(ui::AciColor(couleur->Tag()));
  host::TCommandForm::FormShow();
}

void TfrmCotaPentes::couleurClick() {
  const ui::TResultatCouleur chosen = ui::GetAcadColor(couleur->Tag());
  // A negative index means no colour was chosen: with Tag 3 and an answer of -1, the Tag stays 3
  // and the panel keeps its colour. Index 0 is accepted as a choice.
  if (chosen.Index < 0) return;
  // Tag and panel colour change together; the Tag is also what the next click passes to the colour
  // picker.
  couleur->SetTag(chosen.Index);
  couleur->SetColor(ui::AciColor(chosen.Index));
}

bool TfrmCotaPentes::CheckInputs() {
  // The two helpers answer in opposite senses: true from CheckLayerWritable accepts the layer,
  // true from CheckLayerName refuses it.
  if (!host::CheckLayerWritable(*calque)) return false;
  return !host::CheckLayerName(*calque);
}

namespace {

class CotaPentesDialog : public host::DialogRun {
 public:
  CotaPentesDialog() : form_(vcl::CreateForm<TfrmCotaPentes>()) {}
  // The array is replaced after the form returns. Its three slots are altitude, slope and
  // direction angle, in the order step 212 fills them.
  void Execute() override {
    form_->Execute();
    // Step 212 writes its answers into this array, whatever the button.
    host::Session().AXData = platform::MakeDoubleArray({0.0, 0.0, 0.0});
  }

 private:
  std::unique_ptr<TfrmCotaPentes> form_;
};

}  // namespace

void RegisterCotaPentesDialog() {
  // The factory ignores its argument and makes a new run, hence a new form, at each call.
  host::RegisterDialog(210, [](int) { return std::make_unique<CotaPentesDialog>(); });
  vcl::DeclareForm({"TfrmCotaPentes", {kSection}, "40_rendering",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmCotaPentes>()); }, {}});
}

}  // namespace vx::rendering
