/*
 * Builds the dialog that chooses which checks to run on points and 3D polylines, and keeps each
 * panel enabled in step with its check box. The constructor creates the controls, binds the click
 * handlers and names the values to persist. FormShow runs the handlers once so that the first
 * display matches the boxes, and CheckInputs refuses inconsistent input. Step 71 later reads the
 * radius and the choice of Z back from the settings, not from this form.
 */
#include "tin/verifdessin_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/messages_err.h"

namespace vx::tin {

namespace controls = host::controls;

namespace {

// Gives a container without a visible edge, so that a group of controls can be switched together.
vcl::TPanel* Plain(vcl::TForm& form, vcl::TComponent* parent, const std::string& name) {
  auto* p = form.Add<vcl::TPanel>(parent, name);
  // Its rows flow down the panel: they carry no positions of their own.
  p->SetLayout(vcl::TLayout::Column);
  p->SetBevelOuter(vcl::TBevelCut::bvNone);
  return p;
}

}  // namespace

TfrmVerif::TfrmVerif() : TCommandForm("frmVerif", "Vexmont - Vérification du dessin", 600, "verifdessin", "fverifdon") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Points ");
  Add<vcl::TLabel>(g1, "Label1", "Choisissez les entités à utiliser comme points :", 209);
  auto* kinds = controls::Row(*this, g1);
  points = Add<vcl::TRadioButton>(kinds, "points", "Points");
  blocs = Add<vcl::TRadioButton>(kinds, "blocs", "Blocs", 210);
  pointsblocs = Add<vcl::TRadioButton>(kinds, "pointsblocs", "Points et Blocs", 211);
  Panel3 = Plain(*this, g1, "Panel3");
  checkpdoub = Add<vcl::TCheckBox>(Panel3, "checkpdoub", "Chercher les points superposés", 604);
  rayrech = controls::NumberRow(*this, Panel3, "rayrech", "Label5", "Distance de recherche :", 605, 5, 0.0001, true,
                                "0.0001");
  // keepbas and keephaut get a row of their own, apart from the three entity buttons, because VCL
  // radio buttons exclude one another within one parent.
  auto* keep = controls::Row(*this, Panel3);
  Add<vcl::TLabel>(keep, "Label6", "Conserver le point ayant le Z :", 606);
  keepbas = Add<vcl::TRadioButton>(keep, "keepbas", "Le plus Bas", 607);
  keephaut = Add<vcl::TRadioButton>(keep, "keephaut", "Le plus Haut", 608);
  Panel4 = Plain(*this, g1, "Panel4");
  checkzp = Add<vcl::TCheckBox>(Panel4, "checkzp", "Chercher les points dont le Z est compris", 601);
  auto* zr = controls::Row(*this, Panel4);
  Add<vcl::TLabel>(zr, "Label7", "Entre", 602);
  minipt = controls::NumberRow(*this, zr, "minipt", "", "", 0, 5, 0, false, "0.000");
  Add<vcl::TLabel>(zr, "Label8", "et", 603);
  maxipt = controls::NumberRow(*this, zr, "maxipt", "", "", 0, 5, 0, false, "0.000");
  Panel2 = Plain(*this, g1, "Panel2");
  markpoint = Add<vcl::TCheckBox>(Panel2, "markpoint", "Marquer les points trouvés", 609);
  changerlay = Add<vcl::TCheckBox>(Panel2, "changerlay", "Changer de calque les points superposés", 610);
  Panel7 = Plain(*this, Panel2, "Panel7");
  calque = controls::LayerRow(*this, Panel7, "calque", "SpeedButton1", "Label9");
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Polylignes 3D ", 611);
  Panel5 = Plain(*this, g2, "Panel5");
  checkinterpol = Add<vcl::TCheckBox>(Panel5, "checkinterpol", "Vérifier les intersections entre polylignes 3D ", 612);
  markint = Add<vcl::TCheckBox>(Panel5, "markint", "Marquer l'intersection", 613);
  Panel6 = Plain(*this, g2, "Panel6");
  checkzpol = Add<vcl::TCheckBox>(Panel6, "checkzpol", "Chercher les sommets de polylignes dont le Z est compris", 614);
  auto* zp = controls::Row(*this, Panel6);
  Add<vcl::TLabel>(zp, "Label10", "Entre", 602);
  minipol = controls::NumberRow(*this, zp, "minipol", "", "", 0, 5, 0, false, "0.000");
  Add<vcl::TLabel>(zp, "Label11", "et", 603);
  maxipol = controls::NumberRow(*this, zp, "maxipol", "", "", 0, 5, 0, false, "0.000");
  taillemark = controls::NumberRow(*this, Body, "taillemark", "Label12", "Taille du bloc 'MARQUE' :", 615, 5, 1e-05,
                                   true, "0.000");
  checkpdoub->OnClick = vcl::Bind(this, &TfrmVerif::checkpdoubClick);
  checkzp->OnClick = vcl::Bind(this, &TfrmVerif::checkzpClick);
  checkinterpol->OnClick = vcl::Bind(this, &TfrmVerif::checkinterpolClick);
  checkzpol->OnClick = vcl::Bind(this, &TfrmVerif::checkzpolClick);
  changerlay->OnClick = vcl::Bind(this, &TfrmVerif::changerlayClick);
  // These names must match the ones given to the controls above. Step 71 reads rayrech and keepbas
  // under the same names, so renaming one here means changing it there too.
  SetPersisted({"points", "blocs", "pointsblocs", "checkpdoub", "rayrech", "keepbas", "keephaut", "checkzp", "minipt",
                "maxipt", "markpoint", "changerlay", "calque", "checkinterpol", "markint", "checkzpol", "minipol",
                "maxipol", "taillemark"});
}

// The check box sits inside the panel it controls: it stays enabled.
void TfrmVerif::PanelFollows(vcl::TPanel* panel, vcl::TCheckBox* box) {
  const bool on = box->Checked();
  panel->SetEnabled(on);
  host::EnableChildren(*panel, on);
  // Without these two lines, unticking the box would disable it along with its siblings, and the
  // user could not turn the check on again.
  panel->SetEnabled(true);
  box->SetEnabled(true);
}

void TfrmVerif::UpdateMarks() {
  const bool on = checkpdoub->Checked() || checkzp->Checked();
  Panel2->SetEnabled(on);
  host::EnableChildren(*Panel2, on);
  // EnableChildren has just enabled Panel7 with the rest of Panel2; this disables it again when
  // changerlay is not ticked.
  if (on) changerlayClick();
}

void TfrmVerif::changerlayClick() {
  // Panel2 is tested as well, because changerlay keeps its tick while both point checks are off.
  const bool on = changerlay->Checked() && Panel2->Enabled();
  Panel7->SetEnabled(on);
  host::EnableChildren(*Panel7, on);
}

void TfrmVerif::checkpdoubClick() {
  PanelFollows(Panel3, checkpdoub);
  UpdateMarks();
}
void TfrmVerif::checkzpClick() {
  PanelFollows(Panel4, checkzp);
  UpdateMarks();
}
void TfrmVerif::checkinterpolClick() { PanelFollows(Panel5, checkinterpol); }
void TfrmVerif::checkzpolClick() { PanelFollows(Panel6, checkzpol); }

void TfrmVerif::FormShow() {
  // keephaut is derived from keepbas so that one of the two is on whatever was stored; the
  // installed settings give a value for keepbas only.
  keephaut->SetChecked(!keepbas->Checked());
  checkpdoubClick();
  checkzpClick();
  checkinterpolClick();
  checkzpolClick();
  TCommandForm::FormShow();
}

// Only inputs behind a ticked box are tested, so an inverted range left in a disabled panel does
// not block the dialog. Equal bounds pass: 5 to 5 is accepted, while 5 to 4 shows message 713 and
// moves the focus to the lower bound. The first failure ends the checks.
bool TfrmVerif::CheckInputs() {
  if (checkzp->Checked() && controls::NumberOf(*maxipt) < controls::NumberOf(*minipt)) {
    host::ShowMessageId(713);
    minipt->SelectAll();
    minipt->SetFocus();
    return false;
  }
  if ((checkpdoub->Checked() || checkzp->Checked()) && changerlay->Checked()) {
    // The two helpers answer in opposite senses: CheckLayerName refuses the input with true,
    // CheckLayerWritable with false.
    if (host::CheckLayerName(*calque)) return false;
    if (!host::CheckLayerWritable(*calque)) return false;
  }
  if (checkzpol->Checked() && controls::NumberOf(*maxipol) < controls::NumberOf(*minipol)) {
    host::ShowMessageId(713);
    minipol->SelectAll();
    minipol->SetFocus();
    return false;
  }
  return true;
}

void verifierdessin_DLG(TfrmVerif& form) { form.Execute(); }

}  // namespace vx::tin
