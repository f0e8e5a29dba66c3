/*
 * Asks for the layer of the model and whether to select its 3D faces, and registers the dialog
 * under code 9999. Restoring, showing and saving come from TCommandForm; this form adds its
 * controls and the check of the layer name.
 */
#include "host/selection_mnt.h"

#include <memory>

#include "host/calques.h"
#include "host/main_unit.h"

namespace vx::host {

namespace {

class SelectionMNTRun : public DialogRun {
 public:
  void Execute() override { form_->Execute(); }

 private:
  std::unique_ptr<TfrmSelectMNT> form_ = vcl::CreateForm<TfrmSelectMNT>();
};

}  // namespace

TfrmSelectMNT::TfrmSelectMNT() : TCommandForm("frmSelectMNT", "Sélection du MNT", 470, "selectionmnt", "") {
  GroupBox1 = Add<vcl::TGroupBox>(Body, "GroupBox1", " Calque du MNT ", 515);
  auto* row = Add<vcl::TLayoutBox>(GroupBox1, "");
  row->SetLayout(vcl::TLayout::Row);
  calque1 = Add<vcl::TEdit>(row, "calque1");
  // The text set here is the layer's first value in the installed defaults.
  calque1->SetText("MNT");
  calque1->SetWidth(220);
  SpeedButton2 = Add<vcl::TSpeedButton>(row, "SpeedButton2", "", 504);
  SpeedButton2->SetGlyph(vcl::Glyphs::Layers);
  SpeedButton2->SetHint("Sélectionner un calque existant");
  SpeedButton2->OnClick = vcl::Bind(this, &TfrmSelectMNT::SpeedButton2Click);
  selec = Add<vcl::TCheckBox>(Body, "selec", "Sélectionner les Faces 3D", 518);
  SetPersisted({"calque1", "selec"});
}

// A true result from CheckLayerName refuses the input: the apply button then returns before
// anything is saved, and the dialog stays open.
bool TfrmSelectMNT::CheckInputs() { return !CheckLayerName(*calque1); }

void TfrmSelectMNT::SpeedButton2Click() {
  const std::string name = PickLayer();
  // An empty name leaves the typed layer as it was.
  if (!name.empty()) calque1->SetText(name);
}

void RegisterSelectionMNT() {
  RegisterDialog(9999, [](int) -> std::unique_ptr<DialogRun> { return std::make_unique<SelectionMNTRun>(); });
  vcl::DeclareForm(
      {"TfrmSelectMNT", {"selectionmnt"}, "05_host", [] { return std::make_unique<TfrmSelectMNT>(); }, {}});
}

}  // namespace vx::host
