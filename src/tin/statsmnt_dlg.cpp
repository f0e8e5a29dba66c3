/*
 * Asks for the model's layer, whether to number its faces and where to write the report, then
 * leaves the drawing and report names in one shared state for step 81. FormShow takes the
 * drawing's name from AXData and proposes a report name, CheckInputs refuses unusable layers or
 * paths, and HandOn stores the final name. Step 81 reads the report tick from the settings section
 * "stats", not from this form.
 */
#include "tin/statsmnt_dlg.h"

#include <filesystem>

#include "host/calques.h"
#include "host/dialog_controls.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/text.h"
#include "platform/vcl/presenter.h"

namespace vx::tin {

namespace controls = host::controls;

namespace {

// Blanks inside the text stay: "  a b.txt " has b = 2 and e = 8, so 7 characters are kept, "a
// b.txt". A text of blanks alone gives an empty one.
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

// One object for the whole process, built at the first call. The names stay until the next dialog
// overwrites them or StatsLibere empties them.
StatsNames& StatsState() {
  static StatsNames names;
  return names;
}

// Assigns into the same object, so references already taken stay valid and now read empty names.
void StatsLibere() { StatsState() = {}; }

TfrmStats::TfrmStats() : TCommandForm("frmStats", " Vexmont - Statistiques du MNT", 472, "stats", "fstats") {
  auto* g1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  calque1 = controls::LayerRow(*this, g1, "calque1", "SpeedButton3", "Label1");
  selec = Add<vcl::TCheckBox>(g1, "selec", "Sélectionner les Faces 3D", 518);
  auto* g2 = Add<vcl::TGroupBox>(Body, "GroupBox2", " Numérotation des Faces  ", 473);
  numeroter = Add<vcl::TCheckBox>(g2, "numeroter", "Numéroter les Faces 3D", 474);
  Panel1 = Add<vcl::TPanel>(g2, "Panel1");
  Panel1->SetLayout(vcl::TLayout::Column);
  Panel1->SetBevelOuter(vcl::TBevelCut::bvNone);
  calque = controls::LayerRow(*this, Panel1, "calque", "SpeedButton1", "Label2");
  cbDelCalq = Add<vcl::TCheckBox>(Panel1, "cbDelCalq", " Effacer le contenu du calque", 523);
  Panel3 = Add<vcl::TPanel>(g2, "Panel3");
  Panel3->SetLayout(vcl::TLayout::Column);
  Panel3->SetBevelOuter(vcl::TBevelCut::bvNone);
  httxt = controls::NumberRow(*this, Panel3, "httxt", "Label3", "Taille du texte :", 252, 5, 1e-05, true, "0.00001");
  auto* g3 = Add<vcl::TGroupBox>(Body, "GroupBox3", " Fichier ", 475);
  ecritfic = Add<vcl::TCheckBox>(g3, "ecritfic", " Ecrire les statistiques détaillées par face dans le fichier :", 476);
  auto* row = controls::Row(*this, g3);
  fic = Add<vcl::TEdit>(row, "fic");
  SpeedButton2 = Add<vcl::TSpeedButton>(row, "SpeedButton2", "", 477);
  SpeedButton2->SetHint("Choisir un fichier");
  numeroter->OnClick = vcl::Bind(this, &TfrmStats::numeroterClick);
  ecritfic->OnClick = vcl::Bind(this, &TfrmStats::ecritficClick);
  SpeedButton2->OnClick = vcl::Bind(this, &TfrmStats::SpeedButton2Click);
  // These are the names given to Add above. Step 81 looks up "ecritfic" under that name, so
  // renaming a control means changing its readers too.
  SetPersisted({"calque1", "selec", "numeroter", "calque", "cbDelCalq", "httxt", "ecritfic", "fic"});
}

// Also called by FormShow, so it relies on the box's state and not on a click having happened.
void TfrmStats::numeroterClick() {
  const bool on = numeroter->Checked();
  for (vcl::TPanel* p : {Panel1, Panel3}) {
    p->SetEnabled(on);
    host::EnableChildren(*p, on);
  }
}

void TfrmStats::ecritficClick() {
  const bool on = ecritfic->Checked();
  fic->SetEnabled(on);
  SpeedButton2->SetEnabled(on);
}

void TfrmStats::SpeedButton2Click() {
  vcl::FileDialogRequest r;
  r.save = true;
  r.title = host::GetText(718);
  r.filter = host::GetText(719);
  r.defaultExt = "txt";
  r.fileName = Trimmed(fic->Text());
  r.overwritePrompt = true;
  // Without a chosen file the field keeps its text.
  if (const auto chosen = vcl::CurrentPresenter().FileDialog(r)) fic->SetText(*chosen);
}

void TfrmStats::FormShow() {
  numeroterClick();
  ecritficClick();
  const platform::SafeArray* a = host::Session().AXData.Array();
  std::string drawing;
  // Must be read before HandOn, which replaces AXData. The suffix is added to the whole name:
  // "plan.dwg" proposes "plan.dwg_faces.txt".
  if (a && a->Count() > 0) drawing = a->GetString(0);
  StatsState().drawing = drawing;
  fic->SetText(drawing + "_faces.txt");
  TCommandForm::FormShow();
}

bool TfrmStats::CheckInputs() {
  // The two layer checks answer in opposite senses: true from CheckLayerName refuses the input,
  // true from CheckLayerWritable accepts it.
  if (host::CheckLayerName(*calque1)) return false;
  if (numeroter->Checked()) {
    if (host::CheckLayerName(*calque)) return false;
    if (!host::CheckLayerWritable(*calque)) return false;
  }
  const std::filesystem::path file(Trimmed(fic->Text()));
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  // A bare file name has no folder and passes. With the error code, a folder that cannot be
  // queried counts as missing and does not throw.
  const bool missingFolder = !folder.empty() && !std::filesystem::is_directory(folder, ec);
  // The folder matters only when the report is ticked, but a file name is required in both cases:
  // "plans/" has none and is refused.
  if ((ecritfic->Checked() && missingFolder) || Trimmed(file.filename().string()).empty()) {
    host::ShowMessageId(711);
    fic->SetFocus();
    return false;
  }
  return true;
}

void TfrmStats::HandOn() {
  StatsState().report = Trimmed(fic->Text());
  host::Session().AXData = platform::MakeVarArray({StatsState().report});
}

void statsDuMNT_DLG(TfrmStats& form) { form.Execute(); }

}  // namespace vx::tin
