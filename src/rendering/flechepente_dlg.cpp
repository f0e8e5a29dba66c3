// Dialog 200: the distribution of the slope classes, their colours and how
// the host places the arrows. Choices go to section "fpentes" and to the
// "fpentes" model store.
#include <cmath>

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/vcl/declarations.h"
#include "rendering/flechepente_dlg.h"

namespace vx::rendering {

namespace {

// Lets the user choose how the model's slopes are cut into ten classes and hands the choice on to
// step 201. FlechePente_DLG sorts the slopes, lends them to the form and, on OK, copies the bounds
// and the colour model into the state that the step reads. Inside the form, each radio handler
// computes one distribution and passes it to Applique, which fills Debuts and Fins, the vectors
// the colour panel points at. The handlers do nothing until PrepareShow has set pret_; FormShow
// then runs the one for the restored choice.
vcl::TLayoutBox* Row(vcl::TForm& form, vcl::TComponent* parent) {
  auto* row = form.Add<vcl::TLayoutBox>(parent, "");
  row->SetLayout(vcl::TLayout::Row);
  return row;
}

std::string Percent(double v) { return FormatFixed3(v) + " %"; }

}  // namespace

TfrmFlechePente::TfrmFlechePente()
    : host::TCommandForm("frmFlechePente", " Vexmont - Flèches des pentes du MNT", 370, kSectionFPentes, "fpente") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Pentes du MNT ", 371);
  auto* rowMin = Row(*this, GroupBox1);
  labMin = Add<vcl::TLabel>(rowMin, "labMin", "Pente minimale : ", 117);
  amin = Add<vcl::TLabel>(rowMin, "amin", "0.000 %");
  auto* rowMax = Row(*this, GroupBox1);
  labMax = Add<vcl::TLabel>(rowMax, "labMax", "Pente maximale : ", 118);
  amax = Add<vcl::TLabel>(rowMax, "amax", "0.000 %");

  GroupBox2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Création des objets ", 372);
  auto* rowEch = Row(*this, GroupBox2);
  labEch = Add<vcl::TLabel>(rowEch, "labEch", "Echelle du bloc 'Flêche' :", 373);
  echfleche = Add<ui::TCorvinEdit>(rowEch, "echfleche");
  echfleche->SetNumDec(5);
  echfleche->SetHasMinValue(true);
  echfleche->SetMinValue(0.00001);
  echfleche->SetHasMaxValue(false);
  echfleche->SetWidth(110);
  echfleche->SetText("1.000");
  alignSurFace = Add<vcl::TCheckBox>(GroupBox2, "alignSurFace", "Aligner le bloc sur la Face 3D", 385);
  auto* rowLeg = Row(*this, GroupBox2);
  insleg = Add<vcl::TCheckBox>(rowLeg, "insleg", "Insérer la légende", 528);
  labDecleg = Add<vcl::TLabel>(rowLeg, "labDecleg", "Décimales :", 531);
  decleg = Add<vcl::TComboBox>(rowLeg, "decleg");
  decleg->SetItems({"0", "1", "2", "3", "4", "5", "6", "7", "8"});
  decleg->SetItemIndex(0);
  const host::controls::TLayerField layer =
      host::controls::LayerField(*this, GroupBox2, "calque", "SpeedButton1", "labCalque", 180);
  labCalque = layer.label;
  calque = layer.edit;
  SpeedButton1 = layer.button;
  effcalq = Add<vcl::TCheckBox>(GroupBox2, "effcalq", "Effacer le calque", 523);

  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Couleurs ", 508);
  Panneau = std::make_unique<TPanneauModelesCouleur>(*this, GroupBox3, "  Modèle des couleurs :", 530);
  // The panel gets the addresses of the form's own vectors, so Applique overwrites their elements
  // and never has to hand over new ones.
  Panneau->Debuts = &Debuts;
  Panneau->Fins = &Fins;
  // The class bounds' titles are longer than the panel's default width.
  Panneau->TVModeles->SetColumnWidth(3, 120);
  Panneau->TVModeles->SetColumnWidth(4, 120);

  GroupBox4 = Add<vcl::TGroupBox>(Body, "GroupBox4", " Répartition ", 376);
  // The three choices are children of the group, so that checking one
  // turns the others off.
  rbInterv = Add<vcl::TRadioButton>(GroupBox4, "rbInterv", " Par intervalles : ", 377);
  auto* rowInterv = Row(*this, GroupBox4);
  labPcent = Add<vcl::TLabel>(rowInterv, "labPcent", "% de pente pour la 10ème plage de valeurs :", 374);
  pcent = Add<ui::TCorvinEdit>(rowInterv, "pcent");
  pcent->SetTypeValeur(ui::TTypeValeur::tvInteger);
  pcent->SetHasMinValue(true);
  pcent->SetMinValue(1);
  pcent->SetHasMaxValue(true);
  pcent->SetMaxValue(99);
  pcent->SetWidth(50);
  pcent->SetText("10");
  UpDown1 = Add<vcl::TUpDown>(rowInterv, "UpDown1");
  UpDown1->SetAssociate(pcent);
  UpDown1->SetRange(0, 99);
  rbQuant = Add<vcl::TRadioButton>(GroupBox4, "rbQuant", " Quantile", 378);
  rbLibre = Add<vcl::TRadioButton>(GroupBox4, "rbLibre", " Libre", 379);
  rbLibre->SetChecked(true);
  auto* rowUtile = Row(*this, GroupBox4);
  labPntutile = Add<vcl::TLabel>(rowUtile, "labPntutile", "Pente max utile :", 375);
  pntutile = Add<vcl::TLabel>(rowUtile, "pntutile", "0.000 %");

  insleg->OnClick = [this](vcl::TComponent&) { Regles(); };
  rbLibre->OnClick = [this](vcl::TComponent&) { rbLibreClick(); };
  rbInterv->OnClick = [this](vcl::TComponent&) { rbIntervClick(); };
  rbQuant->OnClick = [this](vcl::TComponent&) { rbQuantClick(); };
  UpDown1->OnClickButton = [this](vcl::TComponent&, vcl::TUDBtnType b) { UpDown1Click(b); };
  // A typed percentage is applied on leaving the field or on Enter, not at each key, and only
  // while the interval choice is the active one.
  pcent->OnExit = [this](vcl::TComponent&) {
    if (rbInterv->Checked()) rbIntervClick();
  };
  pcent->OnKeyUp = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) {
    if (key == vcl::VK_RETURN && rbInterv->Checked()) rbIntervClick();
  };
  // The class bounds are not among the stored settings: FormShow computes them afresh from the
  // current model's slopes.
  SetPersisted({"echfleche", "alignSurFace", "insleg", "decleg", "calque", "effcalq", "rbInterv", "rbQuant", "rbLibre",
                "pcent"});
}

TfrmFlechePente::~TfrmFlechePente() = default;

// Keeps the pointer only, so the vector must outlive the form's use of it and stay sorted, as the
// handlers take front and back for the extremes.
void TfrmFlechePente::SetPentes(const std::vector<double>* pentes) { pentes_ = pentes; }

// Fractions are cut, not rounded: 12.7 gives 12, and 150 gives 99. Staying below 100 keeps the
// share left for the first nine classes above zero. A result of 0 makes RepartitionIntervalles cut
// the whole slope range into ten equal classes.
std::int32_t TfrmFlechePente::Pourcentage() const {
  double v = 0;
  if (!ui::TryTextToFloat(pcent->Text(), v) || !std::isfinite(v)) return 0;
  v = std::trunc(v);
  if (v < 0) return 0;
  if (v > 99) return 99;
  return static_cast<std::int32_t>(v);
}

// The panel is shown again last, once the bounds and the editable flag hold their new values. Only
// the free distribution lets the user type bounds.
void TfrmFlechePente::Applique(const TRepartition& r, bool libre) {
  for (std::size_t k = 0; k < kNbClasses; ++k) {
    Debuts[k] = r.Debuts[k];
    Fins[k] = r.Fins[k];
  }
  pntutile->SetCaption(Percent(r.PenteUtile));
  Panneau->BornesEditables = libre;
  const bool interv = rbInterv->Checked();
  labPcent->SetEnabled(interv);
  pcent->SetEnabled(interv);
  UpDown1->SetEnabled(interv);
  Panneau->AfficheModele(Panneau->NomCourant());
}

// Slopes from 0.02 to 0.52 give a step of 0.05, so the classes run 2 to 7 %, 7 to 12 % and so on
// up to 52 %. Running this again replaces bounds typed in the grid.
void TfrmFlechePente::rbLibreClick() {
  if (!pret_ || !pentes_ || pentes_->empty()) return;
  Applique(RepartitionLibre(pentes_->front(), pentes_->back()), true);
}

// With 200 slopes and 10 %, classes 1 to 9 share the range from the lowest slope to the 180th
// equally, and class 10 goes from there to the steepest.
void TfrmFlechePente::rbIntervClick() {
  if (!pret_ || !pentes_ || pentes_->empty()) return;
  Applique(RepartitionIntervalles(*pentes_, Pourcentage()), false);
}

// Classes are cut by rank, not by value: with 100 slopes, class 1 goes from P[0] to P[10], class 2
// from P[11] to P[21], and class 10 starts and ends on P[99].
void TfrmFlechePente::rbQuantClick() {
  if (!pret_ || !pentes_ || pentes_->empty()) return;
  Applique(RepartitionQuantile(*pentes_), false);
}

// Counts from the text in the field, so an unreadable entry steps up from 0 to 1. SetText comes
// before the handler, which reads the field again.
void TfrmFlechePente::UpDown1Click(vcl::TUDBtnType button) {
  std::int32_t p = Pourcentage();
  if (button == vcl::TUDBtnType::btNext) {
    if (p < 99) ++p;
  } else if (p > 0) {
    --p;
  }
  pcent->SetText(std::to_string(p));
  if (rbInterv->Checked()) rbIntervClick();
}

void TfrmFlechePente::PrepareShow() {
  const std::string saved = ReadModeleEnCours(Section());
  ChargeModelesCouleur(Section(), Panneau->Modeles);
  if (pentes_ && !pentes_->empty()) {
    amin->SetCaption(Percent(pentes_->front() * 100));
    amax->SetCaption(Percent(pentes_->back() * 100));
  }
  const bool french = host::Session().Langue == "fr";
  // In French, columns 0 to 2 keep the titles they have; the bound columns 3 and 4 take texts 383
  // and 384 in every language.
  for (int c = 0; c < 5; ++c) {
    if (!french || c >= 3) Panneau->TVModeles->SetColumnText(c, host::GetText(380 + c));
  }
  Panneau->Remplir(saved);
  // Set last, so that no radio handler redraws the panel before its models are loaded.
  pret_ = true;
}

void TfrmFlechePente::Regles() {
  labDecleg->SetEnabled(insleg->Checked());
  decleg->SetEnabled(insleg->Checked());
}

void TfrmFlechePente::FormShow() {
  Regles();
  if (rbQuant->Checked()) {
    rbQuantClick();
  } else if (rbInterv->Checked()) {
    rbIntervClick();
  } else {
    // Also reached when no choice is checked, so the bounds get computed in that case too.
    rbLibreClick();
  }
  host::TCommandForm::FormShow();
}

// While a cell is edited, Enter and Esc belong to its editor; the form's own key handling must not
// act on the same press.
void TfrmFlechePente::FormKeyDown(vcl::Word& key, vcl::TShiftState shift) {
  if (Panneau->TVModeles->IsEditing()) return;
  host::TCommandForm::FormKeyDown(key, shift);
}

bool TfrmFlechePente::CheckInputs() {
  // Ends an open edit first, so that the checks below see the bound just typed.
  if (Panneau->TVModeles->IsEditing()) Panneau->TVModeles->EndEditNode();
  // The two layer checks answer in opposite senses: true from this one stops the dialog, while the
  // next one stops it with false.
  if (host::CheckLayerName(*calque)) return false;
  if (!host::CheckLayerWritable(*calque)) return false;
  // Only bounds typed by the user are checked: the interval and quantile
  // distributions make classes collapsed to one slope on purpose (the
  // quantile's class 10 always is), and they take their triangles.
  if (!rbLibre->Checked()) return true;
  for (int k = 0; k < kNbClasses; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (!Panneau->Courant.LesCouleurs[i].Actif) continue;
    // Equal bounds are refused, and so is a NaN, which a plain >= test would let through. The
    // first faulty active class is reported and its start bound opened for editing.
    if (!(Debuts[i] < Fins[i])) {
      // The colouring's message: the same check on the same grid.
      host::ShowMessageId(702);
      Panneau->TVModeles->EditNode(k, 3);
      return false;
    }
  }
  return true;
}

// Stores what PrepareShow reads at the next opening: the current model's name and the models.
void TfrmFlechePente::HandOn() {
  WriteModeleEnCours(Section(), Panneau->NomCourant());
  SauveModelesCouleur(Section(), Panneau->Modeles);
}

void FlechePente_DLG() {
  // A new dialog replaces the state of the previous one, confirmed or not.
  LibereFleches();
  geometry::TTriangleList triangles(geometry::CompareTrianglesPente);
  // AXPoints carries the triangles in and, after OK, the class starts out, so the model has to be
  // read before it is overwritten below.
  triangles.LoadFromVar(host::Session().AXPoints, false);
  // Stays local until OK: on equal slopes or a cancelled dialog it is freed here, and step 201
  // finds no state.
  auto etat = std::make_unique<TEtatFleches>();
  etat->Run = std::make_unique<TFlechesPente>(std::move(triangles));
  if (etat->Run->PentesEgales()) {
    host::ShowMessageId(104);
    return;
  }
  auto form = vcl::CreateForm<TfrmFlechePente>();
  form->SetPentes(&etat->Run->Pentes);
  if (form->Execute() != vcl::mrOk) return;
  for (std::size_t k = 0; k < kNbClasses; ++k) {
    etat->Debuts[k] = form->Debuts[k];
    etat->Fins[k] = form->Fins[k];
  }
  etat->Modele = form->Panneau->Courant;
  host::Session().AXPoints = platform::MakeDoubleArray(std::vector<double>(etat->Debuts.begin(), etat->Debuts.end()));
  host::Session().AXData = platform::MakeDoubleArray(std::vector<double>(etat->Fins.begin(), etat->Fins.end()));
  InstalleFleches(std::move(etat));
}

}  // namespace vx::rendering
