/*
 * Builds small groups of controls on a form the caller passes in, and turns field or settings text
 * into numbers. LayerRow and NumberRow each place their controls in a new Row and return just the
 * edit, which NumberOf can later read in the numeric case. Swatch keeps its colour index in the
 * panel's Tag, so the current choice is read back from there. Unreadable field text gets a second
 * reading after Validate, while an unreadable setting throws.
 */
#pragma once
// What the check dialogs and steps build alike: rows, a layer field
// with its label and picker button, a numeric field, a colour swatch, and a
// number read from a settings section.
#include <string>

#include "host/calques.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/vcl/form.h"
#include "ui/CorvinEdit.h"
#include "ui/selectcouleur.h"

namespace vx::tin::checks {

namespace vcl = platform::vcl;

inline vcl::TLayoutBox* Row(vcl::TForm& form, vcl::TComponent* parent) {
  auto* row = form.Add<vcl::TLayoutBox>(parent, "");
  row->SetLayout(vcl::TLayout::Row);
  return row;
}

inline vcl::TEdit* LayerRow(vcl::TForm& form, vcl::TComponent* parent, const std::string& edit,
                            const std::string& button, const std::string& label) {
  auto* row = Row(form, parent);
  form.Add<vcl::TLabel>(row, label, "Calque :", 506);
  auto* e = form.Add<vcl::TEdit>(row, edit);
  auto* b = form.Add<vcl::TSpeedButton>(row, button, "", 504);
  b->SetGlyph(vcl::Glyphs::Layers);
  b->SetHint("Sélectionner un calque existant");
  // The handler holds a plain pointer to the edit, so the edit must live as long as the button can
  // be clicked. An empty name leaves the field as it was.
  b->OnClick = [e](vcl::TComponent&) {
    const std::string name = host::PickLayer();
    if (!name.empty()) e->SetText(name);
  };
  return e;
}

inline ui::TCorvinEdit* NumberRow(vcl::TForm& form, vcl::TComponent* parent, const std::string& name,
                                  const std::string& labelName, const std::string& label, std::int32_t labelId,
                                  double minimum, bool hasMinimum, const std::string& text) {
  auto* row = Row(form, parent);
  // An empty labelName leaves the label out, even when label holds text.
  if (!labelName.empty()) form.Add<vcl::TLabel>(row, labelName, label, labelId);
  auto* e = form.Add<ui::TCorvinEdit>(row, name);
  e->SetNumDec(5);
  e->SetHasMinValue(hasMinimum);
  e->SetMinValue(minimum);
  e->SetHasMaxValue(false);
  e->SetText(text);
  e->SetWidth(110);
  return e;
}

inline vcl::TPanel* Swatch(vcl::TForm& form, vcl::TComponent* parent, const std::string& name) {
  auto* p = form.Add<vcl::TPanel>(parent, name);
  p->SetBounds(0, 0, 40, 20);
  p->SetBevelOuter(vcl::TBevelCut::bvLowered);
  p->SetCursor(vcl::TCursor::crHandPoint);
  p->OnClick = [p](vcl::TComponent&) {
    const ui::TResultatCouleur chosen = ui::GetAcadColor(p->Tag());
    // A negative index means no colour was chosen: Tag and colour both stay, so they keep
    // agreeing.
    if (chosen.Index < 0) return;
    p->SetTag(chosen.Index);
    p->SetColor(ui::AciColor(chosen.Index));
  };
  return p;
}

inline double NumberOf(ui::TCorvinEdit& edit) {
  // Starts at 0 because the result of the second reading is not checked.
  double value = 0;
  if (ui::TryTextToFloat(edit.Text(), value)) return value;
  edit.Validate();
  ui::TryTextToFloat(edit.Text(), value);
  return value;
}

// A setting that must hold a decimal number ("." as separator).
inline double SettingNumber(const std::string& section, const std::string& name) {
  const std::string text = host::ReadSetting(section, name);
  double value = 0;
  if (!ui::TryTextToFloat(text, value)) {
    throw EngineError("setting \"" + name + "\" of section \"" + section + "\" is not a decimal number: \"" + text +
                      "\"");
  }
  return value;
}

}  // namespace vx::tin::checks
