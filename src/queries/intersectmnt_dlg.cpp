/*
 * Builds and checks the dialog that asks for two model layers, a layer for the lines and a 2D or
 * 3D choice. The constructor creates the controls, FormShow settles the 2D/3D pair before the form
 * appears, and CheckInputs decides whether the entries are accepted.
 */
#include "queries/intersectmnt_dlg.h"

#include <algorithm>
#include <cctype>

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/messages_err.h"

namespace vx::queries {

using namespace host::controls;

namespace {

// Cuts blanks and tabs at both ends and lowers the case byte by byte. The lambda takes unsigned
// char because std::tolower is undefined for negative values.
std::string TrimLower(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::string t = s.substr(first, s.find_last_not_of(" \t") - first + 1);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

}  // namespace

TfrmInterMNT::TfrmInterMNT()
    : TCommandForm("frmInterMNT", " Vexmont - Lignes d'intersection de 2 MNT", 400, "intermnt", "fintermnt") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calques des MNT ", 348);
  calque1 = LayerField(*this, g1, "calque1", "SpeedButton1", "Label1", 0, "Calque du MNT 1 :", 349).edit;
  calque2 = LayerField(*this, g1, "calque2", "SpeedButton2", "Label2", 0, "Calque du MNT 2 :", 350).edit;
  selec = Add<vcl::TCheckBox>(g1, "selec", "Sélectionner les Faces 3D", 518);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Lignes d'intersection ", 401);
  calquelig = LayerField(*this, g2, "calquelig", "SpeedButton3", "Label3", 0, "Calque des lignes :", 402).edit;
  lig2d = Add<vcl::TRadioButton>(g2, "lig2d", "Créer en 2D", 526);
  lig3d = Add<vcl::TRadioButton>(g2, "lig3d", "Créer en 3D", 527);
  lig3d->SetChecked(true);
  SetPersisted({"calque1", "calque2", "selec", "calquelig", "lig2d", "lig3d"});
}

void TfrmInterMNT::FormShow() {
  // lig2d decides: lig3d is set to its opposite, so the two cannot disagree when the form opens.
  lig3d->SetChecked(!lig2d->Checked());
  TCommandForm::FormShow();
}

bool TfrmInterMNT::CheckInputs() {
  for (vcl::TEdit* e : {calque1, calque2, calquelig}) {
    // CheckLayerName returns true to refuse a name, the reverse of CheckLayerWritable below.
    if (host::CheckLayerName(*e)) return false;
  }
  // Compared without case or outer blanks, so "Sol " and "sol" count as one layer and are refused.
  if (TrimLower(calque1->Text()) == TrimLower(calque2->Text())) {
    host::ShowMessageId(709);
    return false;
  }
  return host::CheckLayerWritable(*calquelig);
}

void InterMNT_DLG(TfrmInterMNT& form) { form.Execute(); }

}  // namespace vx::queries
