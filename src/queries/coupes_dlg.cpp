/*
 * Shows a terrain section at an adjustable vertical exaggeration and, from there, collects the
 * scales, layer and options with which it is drawn. Prepare gives the preview its profile and the
 * drawing dialog, and must run before the preview is used; slider, field and check box then all
 * end in Redraw. Dessiner passes the figures and proposed scales to the drawing dialog and, once
 * that is confirmed, leaves the drawing data in donnees_ and 1 in the session's resultat. moving_
 * keeps the slider's handler quiet while code moves the slider.
 */
#include "queries/coupes_dlg.h"

#include <algorithm>

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/session.h"
#include "platform/vcl/presenter.h"

namespace vx::queries {

using namespace host::controls;

namespace {

std::string Fixed3(double v) { return ui::FloatToStrFixed(v, 14, 3); }

// A figure of the "Coupe" group: its label and the value beside it.
vcl::TLabel* Figure(vcl::TForm& form, vcl::TComponent* parent, const std::string& name, const std::string& label,
                    std::int32_t id) {
  auto* row = Row(form, parent);
  form.Add<vcl::TLabel>(row, "lab" + name, label, id);
  return form.Add<vcl::TLabel>(row, name, "0.000");
}

}  // namespace

// --- Drawing dialog ----------------------------------------------------------------

TfrmInsereCoupe::TfrmInsereCoupe()
    : TCommandForm("frmInsereCoupe", " Vexmont - Dessin d'une coupe du terrain", 290, "insercoupe", "fcoupe") {
  btAppliquer->SetCaption("Dessiner");
  btAppliquer->SetHelpContext(303);
  btAnnule->SetCaption("Terminer");
  btAnnule->SetHelpContext(305);
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", "  Coupe ", 291);
  amin2 = Figure(*this, g1, "amin2", "Altitude minimale : ", 509);
  amax2 = Figure(*this, g1, "amax2", "Altitude maximale : ", 510);
  l2d2 = Figure(*this, g1, "l2d2", "Longueur 2D de la ligne de coupe : ", 513);
  l3d2 = Figure(*this, g1, "l3d2", "Longueur 3D de la ligne de coupe : ", 514);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Paramètres de création ", 292);
  pc0 = NumberRow(*this, g2, "pc0", "Label1", "Echelle des distances : ", 293, 3, 0.001, true, "1.000");
  // pc1 and pc2 ship empty: until the user has drawn a section, the
  // preview's exaggeration and the section's lowest altitude less 1 stay.
  pc1 = NumberRow(*this, g2, "pc1", "Label2", "Echelle des altitudes :  ", 294, 3, 0.001, true, "");
  auto* row = Row(*this, g2);
  Add<vcl::TLabel>(row, "Label3", "Plan de comparaison : ", 295);
  pc2 = Number(*this, row, "pc2", 3, 0, false, "");
  BitBtn1 = Add<vcl::TButton>(row, "BitBtn1", "<");
  BitBtn1->SetHint("Plan de comparaison d'origine");
  // Zero or a negative distance makes DonneesDessin retain each point.
  DistMini = NumberRow(*this, g2, "DistMini", "Label4", "Distance mini entre points :", 287, 3, -1000, true, "0.000");
  auto* g3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Nom / Calque ", 301);
  auto* rowNom = Row(*this, g3);
  Add<vcl::TLabel>(rowNom, "Label5", "Nom de la coupe :", 302);
  nomcoupe = Add<vcl::TEdit>(rowNom, "nomcoupe");
  nomcoupe->SetText("nomcoupe");
  calque = LayerRow(*this, g3, "calque", "SpeedButton1", "Label6");
  httxt = NumberRow(*this, g3, "httxt", "Label7", "Taille du texte :", 304, 3, 0.001, true, "1.0");
  auto* g4 = Add<vcl::TGroupBox>(Body, "GroupBox4", " Type de coupe ", 306);
  rbSimple = Add<vcl::TRadioButton>(g4, "rbSimple", "Coupe simple", 307);
  rbCart = Add<vcl::TRadioButton>(g4, "rbCart", "Coupe avec catouche", 308);
  rbSimple->SetChecked(true);
  gbSimple = Add<vcl::TGroupBox>(Body, "gbSimple", " Eléments de la coupe ", 296);
  crealt = Add<vcl::TCheckBox>(gbSimple, "crealt", "Texte des Altitudes", 297);
  ligrapAlt = Add<vcl::TCheckBox>(gbSimple, "ligrapAlt", "Ligne de rappel des Altitudes", 298);
  credis = Add<vcl::TCheckBox>(gbSimple, "credis", "Texte des Distances", 299);
  ligrapDis = Add<vcl::TCheckBox>(gbSimple, "ligrapDis", "Ligne de rappel des Distances", 300);
  edHtTxtSimp = NumberRow(*this, gbSimple, "edHtTxtSimp", "Label8", "Taille des textes :", 304, 3, 0.001, true, "0.000");
  edLongTiret = NumberRow(*this, gbSimple, "edLongTiret", "Label9", "Longueur des tirets :", 309, 3, 0.001, true,
                          "0.000");
  gbCart = Add<vcl::TGroupBox>(Body, "gbCart", " Eléments de la coupe ", 296);
  credpSimp = Add<vcl::TCheckBox>(gbCart, "credpSimp", "Distances partielles", 288);
  crealtsimp = Add<vcl::TCheckBox>(gbCart, "crealtsimp", "Altitudes");
  credcumSimp = Add<vcl::TCheckBox>(gbCart, "credcumSimp", "Distances cumulées", 289);
  edHtTxtCart = NumberRow(*this, gbCart, "edHtTxtCart", "Label10", "Taille des textes :", 304, 3, 0.001, true, "0.000");

  rbSimple->OnClick = [this](vcl::TComponent&) { Groupes(); };
  rbCart->OnClick = [this](vcl::TComponent&) { Groupes(); };
  for (ui::TCorvinEdit* e : {pc0, pc1}) {
    // e is captured by value, as the loop variable is gone when the handlers run. A key typed is
    // judged leniently, leaving the field strictly.
    e->OnKeyUp = [this, e](vcl::TComponent&, vcl::Word&, vcl::TShiftState) { EchelleMini(*e, true); };
    e->OnExit = [this, e](vcl::TComponent&) { EchelleMini(*e, false); };
  }
  // pc2Initial_ is read at the click, since PrepareShow sets it after this handler is installed.
  BitBtn1->OnClick = [this](vcl::TComponent&) { pc2->SetText(pc2Initial_); };
  SetPersisted({"pc0", "pc1", "pc2", "DistMini", "nomcoupe", "calque", "httxt", "rbSimple", "rbCart", "crealt",
                "ligrapAlt", "credis", "ligrapDis", "edHtTxtSimp", "edLongTiret", "credpSimp", "crealtsimp",
                "credcumSimp", "edHtTxtCart"});
}

// Sets a scale under 0.1, negatives included, back to 1.000; text that is no number is left as it
// is. Typing 0.05 passes "0.0" untouched and is replaced at the 5, while a lone 0 stays until the
// field is left.
void TfrmInsereCoupe::EchelleMini(ui::TCorvinEdit& e, bool typing) {
  double v = 0;
  if (!ui::TryTextToFloat(e.Text(), v) || !(v < 0.1)) return;
  // While typing, a value that is still all zeros ("0", "0.", "0.0") may be
  // the start of a valid scale such as 0.5; it is judged when the field is
  // left.
  if (typing && v == 0) return;
  e.SetText("1.000");
  e.SelectAll();
}

// PrepareShow calls this as well as the clicks, so the enabled group matches the checked button
// from the opening on.
void TfrmInsereCoupe::Groupes() {
  gbSimple->SetEnabled(rbSimple->Checked());
  host::EnableChildren(*gbSimple, rbSimple->Checked());
  gbCart->SetEnabled(rbCart->Checked());
  host::EnableChildren(*gbCart, rbCart->Checked());
}

// Must come before Execute. The texts are kept as well as written, so PrepareShow can put them
// back into a field that is empty by then; a field that holds text by then keeps it.
void TfrmInsereCoupe::Propose(const std::string& echelle, const std::string& plan) {
  proposedPc1_ = echelle;
  proposedPc2_ = plan;
  pc1->SetText(echelle);
  pc2->SetText(plan);
}

void TfrmInsereCoupe::PrepareShow() {
  // Filling comes first, so a proposed exaggeration under 0.1 also turns into 1.000 below.
  if (pc1->Text().empty()) pc1->SetText(proposedPc1_);
  if (pc2->Text().empty()) pc2->SetText(proposedPc2_);
  // A scale under the field's rule may come from the store (the shipped
  // "0.000" among them); drawing at it would flatten the section.
  EchelleMini(*pc0, false);
  EchelleMini(*pc1, false);
  Groupes();
  // Taken last, so BitBtn1 brings back the level the dialog opened with.
  pc2Initial_ = pc2->Text();
}

bool TfrmInsereCoupe::CheckInputs() {
  // A true here means the name was refused, and the layer is then not tested for writing.
  if (host::CheckLayerName(*calque)) return false;
  return host::CheckLayerWritable(*calque);
}

// --- Preview -----------------------------------------------------------------------------

TfrmCoupe::TfrmCoupe() : TCommandForm("frmCoupe", " Vexmont - Visualisation d'une coupe du terrain", 280, "", "fcoupe") {
  btAppliquer->SetCaption("Dessiner");
  btAppliquer->SetHelpContext(284);
  btAnnule->SetCaption("Terminer");
  btAnnule->SetHelpContext(285);
  auto* top = Row(*this, Body);
  Image1 = Add<vcl::TImage>(top, "Image1");
  Image1->SetBounds(0, 0, kApercuLargeur, kApercuHauteur);
  // Handed over once: Redraw paints into this same bitmap and then only has to invalidate Image1.
  Image1->SetPicture(picture_);
  ScrollBar1 = Add<vcl::TScrollBar>(top, "ScrollBar1");
  ScrollBar1->SetScrollKind(vcl::TScrollBarKind::sbVertical);
  ScrollBar1->SetBounds(0, 0, 17, kApercuHauteur);
  auto* row = Row(*this, Body);
  Add<vcl::TLabel>(row, "Label1", "Facteur de déformation en Z :", 281);
  fecz = Number(*this, row, "fecz", 5, 1e-05, true, "1.000");
  centrer = Add<vcl::TCheckBox>(row, "centrer", "Centrer l'image", 283);
  centrer->SetChecked(true);
  auto* g = Add<vcl::TGroupBox>(Body, "GroupBox1", " Coupe ", 282);
  amin2 = Figure(*this, g, "amin2", "Altitude minimale : ", 509);
  amax2 = Figure(*this, g, "amax2", "Altitude maximale : ", 510);
  l2d2 = Figure(*this, g, "l2d2", "Longueur 2D de la ligne de coupe : ", 513);
  l3d2 = Figure(*this, g, "l3d2", "Longueur 3D de la ligne de coupe : ", 514);

  btAppliquer->OnClick = [this](vcl::TComponent&) { Dessiner(); };
  ScrollBar1->OnChange = [this](vcl::TComponent&) { ScrollBar1Change(); };
  // Repaints at the factor last drawn, so centring leaves the exaggeration alone.
  centrer->OnClick = [this](vcl::TComponent&) { Redraw(drawn_); };
  fecz->OnExit = [this](vcl::TComponent&) { feczApply(); };
  fecz->OnKeyDown = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) {
    if (key != vcl::VK_RETURN) return;
    // Return is consumed by zeroing the key. Validate must precede feczApply, which reads the
    // field as a number.
    key = 0;
    fecz->Validate();
    feczApply();
    fecz->SelectAll();
    fecz->SetFocus();
  };
}

// Only pointers to both arguments are kept, and Dessiner uses them later, so the two must outlive
// the preview's use.
void TfrmCoupe::Prepare(const TProfil& profil, TfrmInsereCoupe& insere) {
  profil_ = &profil;
  insere_ = &insere;
  chiffres_ = ChiffresCoupe(profil.Points);
  amin2->SetCaption(Fixed3(chiffres_.AltMin));
  amax2->SetCaption(Fixed3(chiffres_.AltMax));
  l2d2->SetCaption(Fixed3(chiffres_.L2D));
  l3d2->SetCaption(Fixed3(chiffres_.L3D));
  apercu_ = PrepareApercu(profil, chiffres_);
  // Without moving_, a change reported by these calls would run ScrollBar1Change and overwrite the
  // field and the picture.
  moving_ = true;
  ScrollBar1->SetRange(0, apercu_.Maximum);
  ScrollBar1->SetPosition(apercu_.Position);
  moving_ = false;
  fecz->SetText(Fixed3(apercu_.Exageration));
  Redraw(apercu_.Exageration + 0.001);
}

void TfrmCoupe::Redraw(double f) {
  drawn_ = f;
  traits_ = DessineApercu(apercu_, f, centrer->Checked(), *picture_);
  Image1->Invalidate();
}

// Reports the drawn segments as text, such as "red 5,248 120,200; white 120,200 445,105", which
// replaces whatever the base call put in text.
void TfrmCoupe::Describe(vcl::ShownRecord& record) const {
  TCommandForm::Describe(record);
  std::string text;
  for (const TTraitApercu& t : traits_) {
    if (!text.empty()) text += "; ";
    text += std::string(t.Rouge ? "red " : "white ") + std::to_string(t.X0) + "," + std::to_string(t.Y0) + " " +
            std::to_string(t.X1) + "," + std::to_string(t.Y1);
  }
  record.text = text;
}

void TfrmCoupe::ScrollBar1Change() {
  if (moving_) return;
  // The top of the slider is the strongest exaggeration. With Maximum 250 and resolution 100,
  // position 150 gives 1.000, and the bottom is held at 10 steps, 0.100, rather than 0.
  const int a = std::max(apercu_.Maximum - ScrollBar1->Position(), 10);
  const double res = apercu_.Resolution;
  fecz->SetText(Fixed3(a / res));
  Redraw(a / res + 0.001);
}

// Moves the slider to the typed factor, capped at its maximum, and draws at the step reached. With
// Maximum 250 and resolution 100, 3 becomes 2.5, while 1.234 gives position 127 and a drawing at
// 1.23 + 0.001. The cap also keeps large factors within the range of the cast to int.
void TfrmCoupe::feczApply() {
  const double res = apercu_.Resolution;
  double v = NumberOf(*fecz);
  if (v * res > apercu_.Maximum) {
    v = apercu_.Maximum / res;
    fecz->SetText(Fixed3(v));
  }
  moving_ = true;
  ScrollBar1->SetPosition(apercu_.Maximum - static_cast<int>(Rnd(v * res)));
  moving_ = false;
  Redraw((apercu_.Maximum - ScrollBar1->Position()) / res + 0.001);
}

void TfrmCoupe::Dessiner() {
  TfrmInsereCoupe& d = *insere_;
  d.amin2->SetCaption(amin2->Caption());
  d.amax2->SetCaption(amax2->Caption());
  d.l2d2->SetCaption(l2d2->Caption());
  d.l3d2->SetCaption(l3d2->Caption());
  // A lowest altitude of 100.25 proposes a plan of 99.250, which leaves the lowest point 1 unit
  // above it before scaling.
  d.Propose(fecz->Text(), Fixed3(chiffres_.AltMin - 1));
  // Anything but mrOk leaves the preview open, with donnees_ and resultat as they were.
  if (d.Execute() != vcl::mrOk) return;
  donnees_ = DonneesDessin(*profil_, NumberOf(*d.DistMini), NumberOf(*d.pc0), NumberOf(*d.pc1), NumberOf(*d.pc2));
  host::Session().resultat = 1;
  SetModalResult(vcl::mrOk);
}

}  // namespace vx::queries
