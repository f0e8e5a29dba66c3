/*
 * Builds the point identification form and keeps its controls consistent with its two option
 * boxes. Regles enables or greys the dependent controls, once when the form is shown and again on
 * each click of either box. CheckInputs then decides whether the entries are acceptable, and
 * IdPoint_DLG runs the form and leaves the session ready for the query steps.
 */
#include "queries/idptmnt_dlg.h"

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/session.h"

namespace vx::queries {

using namespace host::controls;

TfrmIDPoint::TfrmIDPoint()
    : TCommandForm("frmIDPoint", " Vexmont - Identification d'un point dans le MNT", 390, "idpoint", "fidpntmnt") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  calqueMNT = LayerRow(*this, g1, "calqueMNT", "SpeedButton1", "Label1");
  selec = Add<vcl::TCheckBox>(g1, "selec", "Sélectionner les Faces 3D", 518);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Visualisation ", 393);
  affTxtDyn = Add<vcl::TCheckBox>(g2, "affTxtDyn", "Afficher le texte dynamique", 394);
  Panel4 = Add<vcl::TPanel>(g2, "Panel4");
  Panel4->SetLayout(vcl::TLayout::Row);
  Panel4->SetBevelOuter(vcl::TBevelCut::bvNone);
  Add<vcl::TLabel>(Panel4, "Label2", "Hauteur du texte : ", 252);
  httxtDyn = Number(*this, Panel4, "httxtDyn", 3, 1.0, true, "1.0");
  GroupBox3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Création d'un point ", 391);
  crepoints = Add<vcl::TCheckBox>(GroupBox3, "crepoints", " Créer un point au point cliqué", 392);
  panPoint = Add<vcl::TLayoutBox>(GroupBox3, "");
  calquepoints = LayerRow(*this, panPoint, "calquepoints", "SpeedButton2", "Label3");
  httxt = NumberRow(*this, panPoint, "httxt", "Label4", "Hauteur du texte : ", 252, 5, 1e-05, true, "1.0");
  auto* row = Row(*this, panPoint);
  Add<vcl::TLabel>(row, "Label5", "Décimales : ", 254);
  nbdec = Add<vcl::TComboBox>(row, "nbdec");
  nbdec->SetItems({"0", "1", "2", "3", "4", "5", "6"});
  nbdec->SetItemIndex(0);
  // Both boxes share one handler, which sets both groups again from the current state, so it does
  // not matter which was clicked.
  affTxtDyn->OnClick = [this](vcl::TComponent&) { Regles(); };
  crepoints->OnClick = [this](vcl::TComponent&) { Regles(); };
  // These names must match the ones given to the controls above.
  SetPersisted({"calqueMNT", "selec", "affTxtDyn", "httxtDyn", "crepoints", "calquepoints", "httxt", "nbdec"});
}

void TfrmIDPoint::Regles() {
  Panel4->SetEnabled(affTxtDyn->Checked());
  host::EnableChildren(*Panel4, affTxtDyn->Checked());
  panPoint->SetEnabled(crepoints->Checked());
  host::EnableChildren(*panPoint, crepoints->Checked());
}

void TfrmIDPoint::FormShow() {
  Regles();
  TCommandForm::FormShow();
}

// CheckLayerName returns true for a name to refuse, the opposite sense of CheckLayerWritable,
// hence the inverted returns. The point layer is examined only when points are to be created, so a
// bad name there does not block a plain query.
bool TfrmIDPoint::CheckInputs() {
  if (host::CheckLayerName(*calqueMNT)) return false;
  if (!crepoints->Checked()) return true;
  if (host::CheckLayerName(*calquepoints)) return false;
  return host::CheckLayerWritable(*calquepoints);
}

void IdPoint_DLG(TfrmIDPoint& form) {
  // The host's query steps answer in these three values, whichever way the
  // dialog closed.
  struct Reset {
    // Done in a destructor so that the three zeros are also set when Execute throws. Step 222
    // refuses an AXData without exactly three values.
    ~Reset() { host::Session().AXData = platform::MakeVarArray(std::vector<platform::Variant>(3, platform::Variant(0.0))); }
  } reset;
  form.Execute();
}

}  // namespace vx::queries
