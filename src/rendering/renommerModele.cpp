/*
 * Asks for a new name for a display model in a modal dialog and hands it back to the caller; the
 * list itself is never changed here. Both RenommerModele overloads go through Run, which fills the
 * form, shows it and reads the name after confirmation. The form closes with mrOk only once
 * btAppliquerClick has found the name free in the list chosen by Mode.
 */
#include "rendering/renommerModele.h"

#include "host/messages_err.h"
#include "platform/text.h"

namespace vx::rendering {

TfrmRenameMod::TfrmRenameMod() : vcl::TForm("frmRenameMod") {
  SetCaption("Renommer");
  SetBorderStyle(vcl::TBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poScreenCenter);
  // FormKeyDown has to see keys typed while a child control holds the focus.
  SetKeyPreview(true);
  GroupBox1 = Add<vcl::TGroupBox>(this, "GroupBox1", " Modèle ");
  auto* rowAnc = Add<vcl::TLayoutBox>(GroupBox1, "");
  rowAnc->SetLayout(vcl::TLayout::Row);
  Label1 = Add<vcl::TLabel>(rowAnc, "Label1", "Ancien nom : ");
  edAnc = Add<vcl::TEdit>(rowAnc, "edAnc");
  edAnc->SetReadOnly(true);
  edAnc->SetTabStop(false);
  auto* rowNouv = Add<vcl::TLayoutBox>(GroupBox1, "");
  rowNouv->SetLayout(vcl::TLayout::Row);
  Label2 = Add<vcl::TLabel>(rowNouv, "Label2", "Nouveau nom : ");
  edNouv = Add<vcl::TEdit>(rowNouv, "edNouv");
  edAnc->SetWidth(220);
  edNouv->SetWidth(220);
  ToolBar1 = Add<vcl::TToolBar>(this, "ToolBar1");
  btAppliquer = Add<vcl::TToolButton>(ToolBar1, "btAppliquer", "Appliquer", 992);
  btAppliquer->SetGlyph(vcl::Glyphs::Apply);
  btAnnule = Add<vcl::TToolButton>(ToolBar1, "btAnnule", "Annuler", 991);
  btAnnule->SetGlyph(vcl::Glyphs::Cancel);
  btAppliquer->OnClick = vcl::Bind(this, &TfrmRenameMod::btAppliquerClick);
  btAnnule->OnClick = vcl::Bind(this, &TfrmRenameMod::btAnnuleClick);
  OnShow = [this](vcl::TComponent&) { FormShow(); };
  OnKeyDown = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) { FormKeyDown(key); };
  SetConfirmControl(btAppliquer);
}

std::string TrimName(const std::string& s) { return std::string(platform::Trim(s)); }

std::string TfrmRenameMod::NouveauNom() const { return TrimName(edNouv->Text()); }

void TfrmRenameMod::FormShow() { edNouv->SetFocus(); }

// Zeroing key marks it as handled. Return and Space apply only when the toolbar is active, so a
// space typed in edNouv stays text.
void TfrmRenameMod::FormKeyDown(vcl::Word& key) {
  if (key == vcl::VK_ESCAPE) {
    key = 0;
    SetModalResult(vcl::mrCancel);
  } else if ((key == vcl::VK_RETURN || key == vcl::VK_SPACE) && ActiveControl() == ToolBar1) {
    key = 0;
    btAppliquerClick();
  }
}

// A taken name leaves the modal result unset, so the dialog stays open for another try. The old
// name counts too if listed: with "Route" there, " route " trims to "route" and is refused. A null
// list refuses nothing.
void TfrmRenameMod::btAppliquerClick() {
  const std::string name = NouveauNom();
  const bool taken = Mode == 0 ? (ModelesCN && ModelesCN->NameExist(name))
                               : (ModelesCouleur && ModelesCouleur->NameExist(name));
  if (taken) {
    host::ShowMessageId(103);
    return;
  }
  SetModalResult(vcl::mrOk);
}

void TfrmRenameMod::btAnnuleClick() { SetModalResult(vcl::mrCancel); }

namespace {

template <class Setup>
std::optional<std::string> Run(const std::string& ancien, Setup setup) {
  auto form = vcl::CreateForm<TfrmRenameMod>();
  form->edAnc->SetText(ancien);
  // Must precede ShowModal: the check on Apply reads Mode and the list pointer.
  setup(*form);
  if (form->ShowModal() != vcl::mrOk) return std::nullopt;
  return form->NouveauNom();
}

}  // namespace

std::optional<std::string> RenommerModele(const std::string& ancien, const TDesModelesCN& list) {
  return Run(ancien, [&](TfrmRenameMod& f) {
    f.Mode = 0;
    // Borrowed, not copied: the caller's list must stay alive while the dialog is shown.
    f.ModelesCN = &list;
  });
}

std::optional<std::string> RenommerModele(const std::string& ancien, const TDesModelesCouleur& list) {
  return Run(ancien, [&](TfrmRenameMod& f) {
    f.Mode = 1;
    f.ModelesCouleur = &list;
  });
}

}  // namespace vx::rendering
