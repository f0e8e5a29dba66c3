// Dialog 270: spacings, exaggeration and base of the mesh, and how the host
// draws it (section "mailles"). Confirming computes the grid.
#include <cmath>

#include "host/calques.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "rendering/mailles_dlg.h"
#include "rendering/modeles.h"

namespace vx::rendering {

namespace {

// The dialog turns the session's terrain triangles and three frame corners into a draped grid.
// dessineMaille_DLG builds a TMaille from them, passes its altitudes and side lengths to the form,
// then runs Calcul on the confirmed parameters. The quadrilaterals and their counts per band
// replace the inputs in the same two session fields, AXPoints and AXData. SetModele has to come
// before Execute, because the labels, the face count and the base altitude check all work from
// what it stores.
constexpr const char* kSection = "mailles";

vcl::TLayoutBox* Row(vcl::TForm& form, vcl::TComponent* parent) {
  auto* row = form.Add<vcl::TLayoutBox>(parent, "");
  row->SetLayout(vcl::TLayout::Row);
  return row;
}

// The lower bound is stored whatever the flag says, but is switched on only when minimum is true.
// The base altitude passes false because terrain can lie at or below zero.
ui::TCorvinEdit* Number(vcl::TForm& form, vcl::TComponent* parent, const char* name, bool minimum, const char* text) {
  auto* e = form.Add<ui::TCorvinEdit>(parent, name);
  e->SetNumDec(5);
  e->SetHasMinValue(minimum);
  e->SetMinValue(0.00001);
  e->SetHasMaxValue(false);
  e->SetWidth(110);
  e->SetText(text);
  return e;
}

// Text that does not parse counts as 0. For a spacing, NbFaces then shows 0 faces and Calcul
// refuses to run.
double ValueOf(const ui::TCorvinEdit& edit) {
  double v = 0;
  if (!ui::TryTextToFloat(edit.Text(), v)) return 0;
  return v;
}

// Keeps the last model after the dialog has closed, until the next call resets it.
struct UnitState {
  std::unique_ptr<TMaille> run;
};

UnitState& State() {
  static UnitState state;
  return state;
}

}  // namespace

TfrmMaille::TfrmMaille()
    : host::TCommandForm("frmMaille", " Vexmont - Création d'un maillage", 415, kSection, "fmaille") {
  auto* rowCalque = Row(*this, Body);
  labCalque = Add<vcl::TLabel>(rowCalque, "labCalque", "Calque :", 506);
  calque = Add<vcl::TEdit>(rowCalque, "calque");
  calque->SetWidth(180);
  SpeedButton1 = Add<vcl::TSpeedButton>(rowCalque, "SpeedButton1", "", 504);
  SpeedButton1->SetGlyph(vcl::Glyphs::Layers);
  SpeedButton1->SetHint("Sélectionner un calque existant");

  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Type d'objets à créer ", 422);
  auto* rowKind = Row(*this, GroupBox1);
  maille2 = Add<vcl::TRadioButton>(rowKind, "maille2", "Faces 3D", 512);
  maille1 = Add<vcl::TRadioButton>(rowKind, "maille1", "Surfaces maillées", 423);
  maille2->SetChecked(true);
  groupe = Add<vcl::TCheckBox>(GroupBox1, "groupe", "Grouper les éléments de la maille", 424);

  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Caractéristiques de la maille ", 416);
  auto* rowX = Row(*this, GroupBox2);
  labM2x = Add<vcl::TLabel>(rowX, "labM2x", "Espacement du maillage en X :", 417);
  m2x = Number(*this, rowX, "m2x", true, "10.000");
  m2xupd = Add<vcl::TUpDown>(rowX, "m2xupd");
  m2xupd->SetAssociate(m2x);
  auto* rowY = Row(*this, GroupBox2);
  labM2y = Add<vcl::TLabel>(rowY, "labM2y", "Espacement du maillage en Y :", 418);
  m2y = Number(*this, rowY, "m2y", true, "10.000");
  m2yupd = Add<vcl::TUpDown>(rowY, "m2yupd");
  m2yupd->SetAssociate(m2y);
  auto* rowZ = Row(*this, GroupBox2);
  labM2z = Add<vcl::TLabel>(rowZ, "labM2z", "Facteur de déformation en Z :", 419);
  m2z = Number(*this, rowZ, "m2z", true, "1.000");
  m2zupd = Add<vcl::TUpDown>(rowZ, "m2zupd");
  m2zupd->SetAssociate(m2z);
  auto* rowTaille = Row(*this, GroupBox2);
  labTaille = Add<vcl::TLabel>(rowTaille, "labTaille", "Nombre de faces de la maille : ", 420);
  taille2 = Add<vcl::TLabel>(rowTaille, "taille2", "0");
  auto* rowSocle = Row(*this, GroupBox2);
  socle = Add<vcl::TCheckBox>(rowSocle, "socle", "Créer un socle à l'altitude de :", 421);
  altsoc = Number(*this, rowSocle, "altsoc", false, "0.000");
  BitBtn2 = Add<vcl::TButton>(rowSocle, "BitBtn2", "<");
  BitBtn2->SetHint("Altitude minimale du MNT moins 1");

  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Données terrain ", 425);
  auto* rowMin = Row(*this, GroupBox3);
  labMin = Add<vcl::TLabel>(rowMin, "labMin", "Altitude minimale : ", 509);
  amin2 = Add<vcl::TLabel>(rowMin, "amin2", "0.000");
  auto* rowMax = Row(*this, GroupBox3);
  labMax = Add<vcl::TLabel>(rowMax, "labMax", "Altitude maximale : ", 510);
  amax2 = Add<vcl::TLabel>(rowMax, "amax2", "0.000");

  SpeedButton1->OnClick = [this](vcl::TComponent&) {
    const std::string name = host::PickLayer();
    if (!name.empty()) calque->SetText(name);
  };
  socle->OnClick = [this](vcl::TComponent&) { Regles(); };
  BitBtn2->OnClick = [this](vcl::TComponent&) { altsoc->SetText(FormatFixed3(bas_ - 1)); };
  // The count follows a finished entry, on leaving the field or pressing Enter, so a half-typed
  // spacing is not counted.
  for (ui::TCorvinEdit* e : {m2x, m2y}) {
    e->OnExit = [this](vcl::TComponent&) { showTaille(); };
    e->OnKeyUp = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) {
      if (key == vcl::VK_RETURN) showTaille();
    };
  }
  m2xupd->OnClickButton = [this](vcl::TComponent&, vcl::TUDBtnType b) {
    Pas(*m2x, b, true);
    showTaille();
  };
  m2yupd->OnClickButton = [this](vcl::TComponent&, vcl::TUDBtnType b) {
    Pas(*m2y, b, true);
    showTaille();
  };
  m2zupd->OnClickButton = [this](vcl::TComponent&, vcl::TUDBtnType b) { Pas(*m2z, b, false); };
  // These strings repeat the names given to Add above, so a control renamed there must be renamed
  // here too. The labels are left out since they are derived from the model.
  SetPersisted({"calque", "maille2", "maille1", "groupe", "m2x", "m2y", "m2z", "socle", "altsoc"});
}

void TfrmMaille::SetModele(double bas, double haut, double Lx, double Ly) {
  bas_ = bas;
  haut_ = haut;
  Lx_ = Lx;
  Ly_ = Ly;
}

// Steps from the value now in the field, so 10 becomes 10.5 or 9.5, and unreadable text steps from
// 0.
void TfrmMaille::Pas(ui::TCorvinEdit& edit, vcl::TUDBtnType button, bool minimum) {
  double v = ValueOf(edit) + (button == vcl::TUDBtnType::btNext ? 0.5 : -0.5);
  if (minimum && v < edit.MinValue()) v = edit.MinValue();
  edit.SetText(FormatFixed3(v));
}

// Counts the whole rectangle: sides of 100 and 50 with spacings of 10 show 10 x 5 = 50. Calcul may
// return fewer, as it drops quadrilaterals that have a corner without altitude.
void TfrmMaille::showTaille() {
  taille2->SetCaption(std::to_string(NbFaces(Lx_, Ly_, ValueOf(*m2x), ValueOf(*m2y))));
}

// The proposed base lies 1 below the lowest point, so it meets the rule in CheckInputs: a model
// starting at 120 proposes 119.
void TfrmMaille::PrepareShow() {
  amin2->SetCaption(FormatFixed3(bas_));
  amax2->SetCaption(FormatFixed3(haut_));
  altsoc->SetText(FormatFixed3(bas_ - 1));
}

// Disabling the field does not clear it: CheckInputs and Parametres still read its value.
void TfrmMaille::Regles() {
  altsoc->SetEnabled(socle->Checked());
  BitBtn2->SetEnabled(socle->Checked());
}

// maille1 is derived from maille2 so that exactly one kind is chosen. Regles and showTaille
// otherwise run only from user events, so the opening state needs them here.
void TfrmMaille::FormShow() {
  maille1->SetChecked(!maille2->Checked());
  Regles();
  showTaille();
  host::TCommandForm::FormShow();
}

// The two layer helpers answer in opposite senses: true from CheckLayerName refuses, false from
// CheckLayerWritable refuses. A base equal to the lowest altitude is refused as well.
bool TfrmMaille::CheckInputs() {
  if (host::CheckLayerName(*calque)) return false;
  if (!host::CheckLayerWritable(*calque)) return false;
  // Made whether or not the base is asked for, as the field always shows
  // the altitude a base would take.
  if (ValueOf(*altsoc) >= bas_) {
    host::ShowMessageId(708);
    altsoc->SetFocus();
    return false;
  }
  return true;
}

// Spacings are not checked here; Calcul throws on those not above 0.
TParamMaille TfrmMaille::Parametres() const {
  TParamMaille p;
  p.a = ValueOf(*m2x);
  p.b = ValueOf(*m2y);
  p.f = ValueOf(*m2z);
  p.zb = ValueOf(*altsoc);
  p.Socle = socle->Checked();
  return p;
}

void dessineMaille_DLG() {
  // Dropped before anything is read, so a failure below leaves no earlier model behind.
  State().run.reset();
  // Using this ordering lets the TMaille constructor move the list instead of copying each
  // triangle.
  geometry::TTriangleList triangles(geometry::CompareTrianglesXY);
  triangles.LoadFromVar(host::Session().AXPoints, false);
  const std::vector<double> frame = platform::ReadFlatPoints(host::Session().AXData, "AXData");
  // Three corners of three coordinates each; values after the ninth are ignored.
  if (frame.size() < 9) {
    throw EngineError("The mesh needs three corners of its rectangle in AXData (P0, P1 along X, P2 along Y): there are " +
                      std::to_string(frame.size() / 3));
  }
  const auto corner = [&](std::size_t k) {
    geometry::TUnPoint3D p;
    p.x = frame[3 * k];
    p.y = frame[3 * k + 1];
    p.z = frame[3 * k + 2];
    return p;
  };
  // The locator inside TMaille refers to its Triangles member, so the object must stay at one
  // address; the pointer can move without moving it.
  State().run = std::make_unique<TMaille>(std::move(triangles), corner(0), corner(1), corner(2));
  const TMaille& run = *State().run;

  auto form = vcl::CreateForm<TfrmMaille>();
  form->SetModele(run.ModeleBas, run.ModeleHaut, run.Lx, run.Ly);
  // Cancelling leaves AXPoints and AXData as they were.
  if (form->Execute() != vcl::mrOk) return;
  TResultatMaille r = run.Calcul(form->Parametres());
  // Bandes has ny - 1 counts, so the array ends with two zeros: 4 rows give 3 counts, then 0, 0.
  std::vector<std::int32_t> bandes(static_cast<std::size_t>(r.ny) + 1, 0);
  for (std::size_t j = 0; j < r.Bandes.size(); ++j) bandes[j] = r.Bandes[j];
  // Quads is emptied by the move, so NbQuads no longer holds after this line.
  host::Session().AXPoints = platform::MakeDoubleArray(std::move(r.Quads));
  host::Session().AXData = platform::Variant(platform::SafeArray::FromInts(std::move(bandes)));
}

namespace {

class MailleDialog : public host::DialogRun {
 public:
  void Execute() override { dessineMaille_DLG(); }
};

}  // namespace

void RegisterMailles() {
  host::RegisterDialog(270, [](int) { return std::make_unique<MailleDialog>(); });
  vcl::DeclareForm({"TfrmMaille", {kSection}, "40_rendering",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmMaille>()); }, {708}});
}

}  // namespace vx::rendering
