// Dialog 180: the contour model, the altitude range and how the lines are
// drawn. The form opens on the model's own extent and leaves its choices in
// section "courbes" and in the contour model store.
#include "rendering/courbesniveau_dlg.h"

#include <algorithm>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/vcl/declarations.h"
#include "rendering/courbesniveau_steps.h"
#include "rendering/renommerModele.h"

namespace vx::rendering {

namespace {

// The form's settings, the current model's name and, with the suffix "\modeles", the model store
// all hang on this section name.
constexpr const char* kSection = "courbes";

// Gives a horizontal box in `parent`, so that a label and the field added after it sit side by
// side.
vcl::TLayoutBox* Row(vcl::TForm& form, vcl::TComponent* parent) {
  auto* row = form.Add<vcl::TLayoutBox>(parent, "");
  row->SetLayout(vcl::TLayout::Row);
  return row;
}

// Parses the text as it stands, 0 being the starting value, and turns to the field's own
// validation only when that fails.
double NumberOf(ui::TCorvinEdit& edit) {
  double value = 0;
  if (ui::TryTextToFloat(edit.Text(), value)) return value;
  // What the field itself makes of a text that is not a number.
  edit.Validate();
  // The outcome is not tested: after Validate, whatever this second parse leaves in `value` is the
  // answer.
  ui::TryTextToFloat(edit.Text(), value);
  return value;
}

}  // namespace

// Builds the groups from top to bottom, then wires the clicks and lists what is kept between
// sessions. SetPersisted refers to the controls by the names given to Add, so a renamed control
// must be renamed there too.
TfrmCourbesNiv::TfrmCourbesNiv()
    : host::TCommandForm("frmCourbesNiv", " Vexmont - Courbes de niveau", 310, kSection, "fcdn") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Courbes ", 311);
  Panneau = std::make_unique<TPanneauModelesCN>(*this, GroupBox1, "  Modèle des courbes :", 312);
  Panneau->Appliquer = btAppliquer;

  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2");
  filtalt = Add<vcl::TCheckBox>(GroupBox2, "filtalt", "Filtrer les altitudes ", 313);
  auto* rowMin = Row(*this, GroupBox2);
  labMin = Add<vcl::TLabel>(rowMin, "labMin", "Altitude minimale :", 509);
  minalt = Add<ui::TCorvinEdit>(rowMin, "minalt");
  auto* rowMax = Row(*this, GroupBox2);
  labMax = Add<vcl::TLabel>(rowMax, "labMax", "Altitude maximale :", 510);
  maxalt = Add<ui::TCorvinEdit>(rowMax, "maxalt");
  // Altitudes may be negative or of any size, so neither field has a bound.
  for (ui::TCorvinEdit* e : {minalt, maxalt}) {
    e->SetNumDec(4);
    e->SetHasMinValue(false);
    e->SetHasMaxValue(false);
    e->SetWidth(110);
  }

  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Type d'entité ", 314);
  entpol = Add<vcl::TRadioButton>(GroupBox3, "entpol", "Polylignes simples", 315);
  entpollis = Add<vcl::TRadioButton>(GroupBox3, "entpollis", "Polylignes lissées", 316);
  entspl = Add<vcl::TRadioButton>(GroupBox3, "entspl", "Splines", 317);
  entpol->SetChecked(true);

  GroupBox4 = Add<vcl::TGroupBox>(Body, "GroupBox4", " Type de Lissage ", 318);
  lisimp = Add<vcl::TRadioButton>(GroupBox4, "lisimp", "Simple", 319);
  lispl = Add<vcl::TRadioButton>(GroupBox4, "lispl", "Spline", 320);
  liint = Add<vcl::TRadioButton>(GroupBox4, "liint", "Interne", 321);
  lisimp->SetChecked(true);
  auto* rowDens = Row(*this, GroupBox4);
  labDens = Add<vcl::TLabel>(rowDens, "labDens", "Densité :", 322);
  lidens = Add<vcl::TComboBox>(rowDens, "lidens");
  std::vector<std::string> densities;
  // Item i reads "i", so the item index that Options() takes is the density itself; index 8 agrees
  // with the default of TOptionsCourbes.
  for (int i = 0; i <= 16; ++i) densities.push_back(std::to_string(i));
  lidens->SetItems(densities);
  lidens->SetItemIndex(8);
  simplify = Add<vcl::TCheckBox>(GroupBox4, "simplify", "Simplifier", 324);
  auto* rowTol = Row(*this, GroupBox4);
  labTol = Add<vcl::TLabel>(rowTol, "labTol", "Tolérance :", 325);
  lgmini = Add<ui::TCorvinEdit>(rowTol, "lgmini");
  // The minimum of 0.0001 keeps the tolerance above zero, and five decimals are enough to show it.
  lgmini->SetNumDec(5);
  lgmini->SetHasMinValue(true);
  lgmini->SetMinValue(0.0001);
  lgmini->SetHasMaxValue(false);
  lgmini->SetWidth(110);
  // The layers are the host's whatever the kind of line, so this option
  // stays outside the smoothing group.
  effcalq = Add<vcl::TCheckBox>(Body, "effcalq", "Effacer les calques des courbes", 326);

  // Each of these choices decides whether other controls make sense, so a click on one of them
  // works out all the enabled states again.
  for (vcl::TComponent* c : std::initializer_list<vcl::TComponent*>{filtalt, entpol, entpollis, entspl, lisimp, lispl,
                                                                    liint, simplify}) {
    c->OnClick = [this](vcl::TComponent&) { Regles(); };
  }
  SetPersisted({"filtalt", "minalt", "maxalt", "entpol", "entpollis", "entspl", "lisimp", "lispl", "liint", "lidens",
                "simplify", "lgmini", "effcalq"});
}

TfrmCourbesNiv::~TfrmCourbesNiv() = default;

// Only keeps the bounds; PrepareShow writes them into the fields, so the call has to come before
// Execute.
void TfrmCourbesNiv::SetEtendue(double bas, double haut) {
  bas_ = bas;
  haut_ = haut;
}

// Refills the panel from the store and gives it the model name that HandOn wrote last; the
// altitude fields restart from the current model's extent.
void TfrmCourbesNiv::PrepareShow() {
  const std::string saved = ReadModeleEnCours(kSection);
  ChargeModelesCN(Panneau->Modeles);
  minalt->SetText(FormatFixed3(bas_));
  maxalt->SetText(FormatFixed3(haut_));
  Panneau->Remplir(saved);
}

// Goes from the outer choices to the inner ones. With smoothed lines and "Interne", the density
// and "Simplifier" are enabled, and the tolerance follows once "Simplifier" is checked; with
// "Spline" only the density is.
void TfrmCourbesNiv::Regles() {
  const bool filtre = filtalt->Checked();
  for (vcl::TComponent* c : std::initializer_list<vcl::TComponent*>{labMin, minalt, labMax, maxalt}) {
    c->SetEnabled(filtre);
  }
  const bool lisse = entpollis->Checked();
  GroupBox4->SetEnabled(lisse);
  // This sets all the children alike, so the finer rules must come after it; without smoothing
  // they are skipped, or they would enable some children again.
  host::EnableChildren(*GroupBox4, lisse);
  if (!lisse) return;
  const bool densite = !lisimp->Checked();
  labDens->SetEnabled(densite);
  lidens->SetEnabled(densite);
  simplify->SetEnabled(liint->Checked());
  const bool tolerance = liint->Checked() && simplify->Checked();
  labTol->SetEnabled(tolerance);
  lgmini->SetEnabled(tolerance);
}

// The enabled states are brought in line with the current values before the base class shows the
// form.
void TfrmCourbesNiv::FormShow() {
  Regles();
  Panneau->TraduireColonnes();
  host::TCommandForm::FormShow();
}

void TfrmCourbesNiv::FormKeyDown(vcl::Word& key, vcl::TShiftState shift) {
  // Enter and Esc belong to the grid's editor while one is open.
  if (Panneau->TVModeles->IsEditing()) return;
  host::TCommandForm::FormKeyDown(key, shift);
}

bool TfrmCourbesNiv::CheckInputs() {
  // A value still being typed in the grid counts, and may break the rule.
  if (Panneau->TVModeles->IsEditing()) Panneau->TVModeles->EndEditNode();
  // Only the current model is tested, whereas HandOn saves the whole list.
  return OrdresValides(Panneau->Courant);
}

// Stores the edited models and the chosen name, which PrepareShow reads back at the next opening.
void TfrmCourbesNiv::HandOn() {
  SauveModelesCN(Panneau->Modeles);
  WriteModeleEnCours(kSection, Panneau->NomCourant());
}

// Reads the values of disabled fields too; the flags tell whether they count. "Splines" leaves
// PolyLissees false, and "Simple" and "Spline" both leave LissageInterne false.
TOptionsCourbes TfrmCourbesNiv::Options() const {
  TOptionsCourbes o;
  o.FiltreAlt = filtalt->Checked();
  o.AltMin = NumberOf(*minalt);
  o.AltMax = NumberOf(*maxalt);
  o.PolyLissees = entpollis->Checked();
  o.LissageInterne = liint->Checked();
  o.Simplifier = simplify->Checked();
  // No item selected (a damaged setting) is the first density.
  o.Densite = std::clamp(lidens->ItemIndex(), 0, 16);
  o.Tolerance = NumberOf(*lgmini);
  return o;
}

// The triangles are loaded first because the form opens on their extent. The run stays local until
// the options are in it, so an exception on the way leaves no run installed, the previous one
// being already dropped.
void courbes_DLG(TfrmCourbesNiv& form) {
  std::unique_ptr<TCourbesNiveau> run = ChargeCourbes(host::Session().AXPoints);
  form.SetEtendue(run->ModeleBas, run->ModeleHaut);
  form.Execute();
  run->Options = form.Options();
  DemarreCourbes(std::move(run));
}

namespace {

// Owns the form from construction on, so its controls can still be read once it has closed.
class CourbesDialog : public host::DialogRun {
 public:
  CourbesDialog() : form_(vcl::CreateForm<TfrmCourbesNiv>()) {}
  void Execute() override { courbes_DLG(*form_); }

 private:
  std::unique_ptr<TfrmCourbesNiv> form_;
};

// The installation's contour model store, declared like a form so that the
// shipped defaults are checked against the models the code describes.
constexpr const char* kModeleInstalle = "Standard";

// The second values fall from 5.0 to 0.1, coarse orders first, and only the first two orders begin
// with true.
TUnModeleCN ModeleInstalle() {
  TUnModeleCN m = NouveauModeleCN(kModeleInstalle);
  m.LesOrdres[0] = {true, 5.0, "cdn", 1, 0.35};
  m.LesOrdres[1] = {true, 1.0, "cdn", 8, 0.0};
  m.LesOrdres[2] = {false, 0.5, "cdn", 9, 0.0};
  m.LesOrdres[3] = {false, 0.25, "cdn", 9, 0.0};
  m.LesOrdres[4] = {false, 0.1, "cdn", 9, 0.0};
  return m;
}

// Describes the store as a form with one edit: the model's name is the edit's name and the encoded
// model its text, hence one persisted entry per model.
std::unique_ptr<vcl::TForm> StoreDeclaration() {
  auto form = std::make_unique<vcl::TForm>("ModelesCN");
  auto* value = form->Add<vcl::TEdit>(form.get(), kModeleInstalle);
  value->SetText(EncodeModeleCN(ModeleInstalle()));
  form->SetPersisted({kModeleInstalle});
  return form;
}

}  // namespace

void RegisterCourbesNiveauDialog() {
  host::RegisterDialog(180, [](int) { return std::make_unique<CourbesDialog>(); });
  // These ids are added by hand: the constructor above uses none of them.
  std::vector<std::int32_t> texts = {100, 101, 102, 103};
  for (std::int32_t id = 327; id <= 332; ++id) texts.push_back(id);
  vcl::DeclareForm({"TfrmCourbesNiv", {kSection}, "40_rendering",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmCourbesNiv>()); }, texts});
  vcl::DeclareForm({"TfrmRenameMod", {}, "40_rendering",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmRenameMod>()); }, {}});
  vcl::DeclareForm({"TDesModelesCN", {std::string(kSection) + "\\modeles"}, "40_rendering", StoreDeclaration, {}});
}

}  // namespace vx::rendering
