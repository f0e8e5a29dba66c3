/*
 * Builds and runs the dialog that chooses the export file, the fields, the separator and the first
 * number. FormCreate puts the separator names in the user's language, Regles keeps the start
 * number in step with expN, and CheckInputs decides whether the dialog may be confirmed.
 */
#include "queries/export_mnt_dlg.h"

#include <filesystem>

#include "host/dialog_controls.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/vcl/presenter.h"

namespace vx::queries {

using namespace host::controls;

namespace {

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

TfrmExportMNT::TfrmExportMNT()
    : TCommandForm("frmExportMNT", " Vexmont - Exporter les points du MNT", 660, "exportmnt", "fexport") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Fichier de points ", 661);
  auto* row = Row(*this, g1);
  Add<vcl::TLabel>(row, "Label1", "Fichier : ", 662);
  NomFic = Add<vcl::TEdit>(row, "NomFic");
  NomFic->SetWidth(260);
  SpeedButton1 = Add<vcl::TSpeedButton>(row, "SpeedButton1", "", 672);
  SpeedButton1->SetGlyph(vcl::Glyphs::Open);
  SpeedButton1->SetHint("Choisir un fichier");
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Exporter ", 668);
  expN = Add<vcl::TCheckBox>(g2, "expN", "Numéro du point", 663);
  expX = Add<vcl::TCheckBox>(g2, "expX", "Coordonnée X", 664);
  expY = Add<vcl::TCheckBox>(g2, "expY", "Coordonnée Y", 665);
  expZ = Add<vcl::TCheckBox>(g2, "expZ", "Coordonnée Z", 666);
  auto* rowSep = Row(*this, g2);
  Add<vcl::TLabel>(rowSep, "Label2", "Séparateur :", 667);
  separe = Add<vcl::TComboBox>(rowSep, "separe");
  // Only the position counts when a separator is looked up, so a translated list must keep this
  // order.
  separe->SetItems({"Espace", "Virgule", "Point-virgule", "Dièse (#)", "Tube (|)"});
  separe->SetItemIndex(0);
  auto* rowStart = Row(*this, g2);
  labStart = Add<vcl::TLabel>(rowStart, "labStart", "Commencer à :", 671);
  startAt = Number(*this, rowStart, "startAt", 0, -1000, false, "1");
  startAt->SetTypeValeur(ui::TTypeValeur::tvInteger);
  expN->OnClick = [this](vcl::TComponent&) { Regles(); };
  SpeedButton1->OnClick = [this](vcl::TComponent&) { SpeedButton1Click(); };
  SetPersisted({"NomFic", "expN", "expX", "expY", "expZ", "separe", "startAt"});
}

void TfrmExportMNT::FormCreate() {
  // The separators' names in the user's language: text 670, a comma list.
  const int index = separe->ItemIndex();
  std::vector<std::string> items;
  // Without a text table (a form built for its declaration) the design
  // names stay.
  const std::string list = host::Session().Labels ? host::GetText(670) : "";
  std::size_t start = 0;
  // "Espace,Virgule" gives "Espace" from 0 to the comma at 6, then "Virgule" from 7 to the end. An
  // empty list still yields one empty item, which is why the items are replaced only when the list
  // holds text.
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!list.empty()) separe->SetItems(items);
  // The index was read before the items were replaced, so the same separator stays selected under
  // its new name.
  separe->SetItemIndex(index);
  TCommandForm::FormCreate();
}

void TfrmExportMNT::Regles() {
  labStart->SetEnabled(expN->Checked());
  startAt->SetEnabled(expN->Checked());
}

void TfrmExportMNT::FormShow() {
  // OnClick covers changes while the form is open; this call sets the state it opens with.
  Regles();
  TCommandForm::FormShow();
}

void TfrmExportMNT::SpeedButton1Click() {
  vcl::FileDialogRequest request;
  request.save = true;
  request.filter = "*.Txt|*.txt";
  request.defaultExt = "txt";
  request.fileName = NomFic->Text();
  // The overwrite question is asked once, by "Appliquer".
  request.overwritePrompt = false;
  // A cancelled file dialog returns no value and leaves NomFic as it was.
  if (const auto chosen = vcl::CurrentPresenter().FileDialog(request)) NomFic->SetText(*chosen);
}

// The trimmed name serves the tests only; the text in NomFic is not changed. An empty name is
// refused without a message from here.
bool TfrmExportMNT::CheckInputs() {
  const std::string name = Trimmed(NomFic->Text());
  if (name.empty()) return false;
  std::error_code ec;
  // With ec, exists reports a failure by returning false instead of throwing, so a path that
  // cannot be examined is accepted without the question.
  if (std::filesystem::exists(name, ec)) {
    return host::MessageBox(host::GetText(5300), {"Oui", "Non"}, host::IDI_EXCLAMATION) == vcl::mrOk;
  }
  return true;
}

void ExportMNT_DLG(TfrmExportMNT& form) { form.Execute(); }

}  // namespace vx::queries
