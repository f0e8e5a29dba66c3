// Dialogs 190 and 191: the colour model with the class bounds, and how the
// host draws the classes. The form opens on ten equal classes between the
// model's rounded extremes and leaves its choices in section "coloration"
// (by altitude) or "coloration2" (by slope) and in the mode's model store.
#include "host/calques.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/vcl/declarations.h"
#include "rendering/decoupage_dlg.h"

namespace vx::rendering {

namespace {

// The section goes to the base class constructor, which runs before Mode is set, so it is worked
// out from the argument by a free function.
const char* SectionOf(bool mode) { return mode ? kSectionColoration2 : kSectionColoration; }

vcl::TLayoutBox* Row(vcl::TForm& form, vcl::TComponent* parent) {
  auto* row = form.Add<vcl::TLayoutBox>(parent, "");
  row->SetLayout(vcl::TLayout::Row);
  return row;
}

}  // namespace

// The form is built in one of two variants. Only the titles, the text numbers and the section
// differ; the component names are the same in both, so SetPersisted can name them once.
TfrmColTri::TfrmColTri(bool mode)
    : host::TCommandForm("frmColTri",
                         mode ? " Vexmont - Coloration du MNT selon les pentes"
                              : " Vexmont - Coloration du MNT selon les altitudes",
                         mode ? 121 : 120, SectionOf(mode), mode ? "fcoltri2" : "fcoltri"),
      Mode(mode) {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", mode ? " Pentes du MNT " : " Altitudes du MNT ", mode ? 123 : 122);
  auto* rowMin = Row(*this, GroupBox1);
  labMin = Add<vcl::TLabel>(rowMin, "labMin", mode ? "Pente minimale : " : "Altitude minimale : ", mode ? 117 : 112);
  amin = Add<vcl::TLabel>(rowMin, "amin", "0.000");
  auto* rowMax = Row(*this, GroupBox1);
  labMax = Add<vcl::TLabel>(rowMax, "labMax", mode ? "Pente maximale : " : "Altitude maximale : ", mode ? 118 : 113);
  amax = Add<vcl::TLabel>(rowMax, "amax", "0.000");

  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Création des objets ", 372);
  auto* rowLeg = Row(*this, GroupBox2);
  insleg = Add<vcl::TCheckBox>(rowLeg, "insleg", "Insérer la légende", 528);
  labDecleg = Add<vcl::TLabel>(rowLeg, "labDecleg", "Nombre de décimales :", 529);
  decleg = Add<vcl::TComboBox>(rowLeg, "decleg");
  // Each item stands at the index equal to its value, so the selected index is the number of
  // decimals itself: index 3 is "3".
  decleg->SetItems({"0", "1", "2", "3", "4", "5", "6", "7", "8"});
  decleg->SetItemIndex(0);
  auto* rowCalque = Row(*this, GroupBox2);
  labCalque = Add<vcl::TLabel>(rowCalque, "labCalque", "Calque :", 506);
  calque = Add<vcl::TEdit>(rowCalque, "calque");
  calque->SetWidth(180);
  SpeedButton1 = Add<vcl::TSpeedButton>(rowCalque, "SpeedButton1", "", 504);
  SpeedButton1->SetGlyph(vcl::Glyphs::Layers);
  SpeedButton1->SetHint("Sélectionner un calque existant");
  auto* rowKind = Row(*this, GroupBox2);
  solide = Add<vcl::TRadioButton>(rowKind, "solide", "Solides 2D", 511);
  face3d = Add<vcl::TRadioButton>(rowKind, "face3d", "Faces 3D", 512);
  face3d->SetChecked(true);
  groupe = Add<vcl::TCheckBox>(GroupBox2, "groupe", "Grouper les éléments de même couleur", 524);
  effcalqcol = Add<vcl::TCheckBox>(GroupBox2, "effcalqcol", "Effacer le calque", 523);

  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Couleurs ", 508);
  Panneau = std::make_unique<TPanneauModelesCouleur>(*this, GroupBox3, "  Modèle des couleurs :", 530);
  // The panel gets the addresses of the form's own vectors, so these must live as long as the
  // panel. Filling them later with assign is fine, because the vector objects stay where they are.
  Panneau->Debuts = &Debuts;
  Panneau->Fins = &Fins;
  // The class bounds' titles are longer than the panel's default width.
  Panneau->TVModeles->SetColumnWidth(3, 120);
  Panneau->TVModeles->SetColumnWidth(4, 120);

  insleg->OnClick = [this](vcl::TComponent&) { Regles(); };
  SpeedButton1->OnClick = [this](vcl::TComponent&) { SpeedButton1Click(); };
  // These are the names given to Add above; a component renamed there must be renamed here too.
  // The class bounds are not listed: coloration_DLG fills them from the model at every opening.
  SetPersisted({"insleg", "decleg", "calque", "solide", "face3d", "groupe", "effcalqcol"});
}

TfrmColTri::~TfrmColTri() = default;

// Only keeps the values. PrepareShow turns them into captions, so this has to be called before
// Execute.
void TfrmColTri::SetExtremes(double bas, double haut) {
  bas_ = bas;
  haut_ = haut;
}

// Remplir comes last, when the models are loaded and the column titles are set, and receives the
// name of the model in use that HandOn wrote under the same section.
void TfrmColTri::PrepareShow() {
  const std::string saved = ReadModeleEnCours(Section());
  ChargeModelesCouleur(Section(), Panneau->Modeles);
  amin->SetCaption(FormatFixed3(bas_));
  amax->SetCaption(FormatFixed3(haut_));
  Panneau->TVModeles->SetColumnText(3, host::GetText(Mode ? 115 : 110));
  Panneau->TVModeles->SetColumnText(4, host::GetText(Mode ? 116 : 111));
  if (host::Session().Langue != "fr") {
    Panneau->TVModeles->SetColumnText(0, "Color");
    Panneau->TVModeles->SetColumnText(2, "Color");
  }
  Panneau->Remplir(saved);
}

// Called on a click and from FormShow, so the number of decimals is enabled according to the box
// both when it is toggled and when the form opens.
void TfrmColTri::Regles() {
  labDecleg->SetEnabled(insleg->Checked());
  decleg->SetEnabled(insleg->Checked());
}

void TfrmColTri::FormShow() {
  Regles();
  // The two buttons are stored separately, so solide decides and face3d takes the opposite: they
  // can never open both checked or both unchecked.
  face3d->SetChecked(!solide->Checked());
  host::TCommandForm::FormShow();
}

void TfrmColTri::FormKeyDown(vcl::Word& key, vcl::TShiftState shift) {
  // Enter and Esc belong to the grid's editor while one is open.
  if (Panneau->TVModeles->IsEditing()) return;
  host::TCommandForm::FormKeyDown(key, shift);
}

void TfrmColTri::SpeedButton1Click() {
  const std::string name = host::PickLayer();
  if (!name.empty()) calque->SetText(name);
}

// The two layer checks have opposite senses: the first stops the confirmation on true, the second
// on false.
bool TfrmColTri::CheckInputs() {
  // A bound still being typed in the grid counts.
  if (Panneau->TVModeles->IsEditing()) Panneau->TVModeles->EndEditNode();
  if (host::CheckLayerName(*calque)) return false;
  if (!host::CheckLayerWritable(*calque)) return false;
  for (int k = 0; k < kNbClasses; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // The bounds of an inactive class are not checked, since that class is never cut.
    if (!Panneau->Courant.LesCouleurs[i].Actif) continue;
    // Written as a negation so that equal bounds are refused as well: 120 to 120 stops here, 120
    // to 120.5 passes. Classes are not compared with each other, so gaps and overlaps are
    // accepted.
    if (!(Debuts[i] < Fins[i])) {
      host::ShowMessageId(702);
      // After the message the grid opens its editor on the start bound of the faulty row; the
      // class index serves as the row number.
      Panneau->TVModeles->EditNode(k, 3);
      return false;
    }
  }
  return true;
}

void TfrmColTri::HandOn() {
  WriteModeleEnCours(Section(), Panneau->NomCourant());
  SauveModelesCouleur(Section(), Panneau->Modeles);
}

// The former state is released first, so a cancelled dialog leaves none and steps 192 and 193 then
// refuse to run.
void coloration_DLG(bool mode) {
  LibereColoration();
  // The comparison must suit the mode, because the classes are later found as ranges of the sorted
  // list.
  geometry::TTriangleList triangles(mode ? geometry::CompareTrianglesPente : geometry::CompareTrianglesZ);
  triangles.LoadFromVar(host::Session().AXPoints, false);
  auto etat = std::make_unique<TEtatColoration>();
  // The constructor throws on a model it cannot colour; etat is still local here, so nothing stays
  // installed. The list is moved and must not be used afterwards.
  etat->Run = std::make_unique<TColoration>(std::move(triangles), mode);
  TColoration& run = *etat->Run;

  auto form = vcl::CreateForm<TfrmColTri>(mode);
  form->SetExtremes(run.Bas, run.Haut);
  form->Debuts.assign(run.Debuts.begin(), run.Debuts.end());
  form->Fins.assign(run.Fins.begin(), run.Fins.end());
  const vcl::TModalResult result = form->Execute();
  if (result == vcl::mrOk) {
    for (std::size_t k = 0; k < kNbClasses; ++k) {
      run.Debuts[k] = form->Debuts[k];
      run.Fins[k] = form->Fins[k];
    }
    etat->Modele = form->Panneau->Courant;
    // AXPoints held the model until now and is replaced by the ten start bounds, with the ends in
    // AXData. The steps take their triangles from Run.
    host::Session().AXPoints = platform::MakeDoubleArray(std::vector<double>(run.Debuts.begin(), run.Debuts.end()));
    host::Session().AXData = platform::MakeDoubleArray(std::vector<double>(run.Fins.begin(), run.Fins.end()));
    // Cutting relies on vertices in ascending z, so they are ordered before Classes. By slope a
    // triangle goes out whole and needs no ordering.
    if (!mode) run.OrdonneSommets();
    std::array<bool, kNbClasses> actives{};
    for (std::size_t k = 0; k < kNbClasses; ++k) actives[k] = etat->Modele.LesCouleurs[k].Actif;
    run.Classes(actives);
    // Installed last, once the candidates are ready, so an exception above cannot leave a
    // half-prepared state for the steps.
    InstalleColoration(std::move(etat));
  }
}

}  // namespace vx::rendering
