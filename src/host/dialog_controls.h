#pragma once
// The controls the command dialogs build alike: rows, a layer field with
// its label and picker button, a numeric field, a colour swatch, and the
// strict number readers of a field and of a settings section.
#include <cstdint>
#include <string>

#include "host/calques.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/vcl/form.h"
#include "ui/CorvinEdit.h"
#include "ui/selectcouleur.h"

namespace vx::host::controls {

namespace vcl = platform::vcl;

inline vcl::TLayoutBox* Row(vcl::TForm& form, vcl::TComponent* parent) {
  auto* row = form.Add<vcl::TLayoutBox>(parent, "");
  row->SetLayout(vcl::TLayout::Row);
  return row;
}

struct TLayerField {
  vcl::TLabel* label;
  vcl::TEdit* edit;
  vcl::TSpeedButton* button;
};

// The label ("Calque :" unless told), the edit and the button that fills
// it from the layer picker, on one row; an edit width of 0 keeps the
// toolkit's own.
inline TLayerField LayerField(vcl::TForm& form, vcl::TComponent* parent, const std::string& edit,
                              const std::string& button, const std::string& label, int editWidth = 0,
                              const std::string& caption = "Calque :", std::int32_t captionId = 506) {
  auto* row = Row(form, parent);
  auto* l = form.Add<vcl::TLabel>(row, label, caption, captionId);
  auto* e = form.Add<vcl::TEdit>(row, edit);
  if (editWidth > 0) e->SetWidth(editWidth);
  auto* b = form.Add<vcl::TSpeedButton>(row, button, "", 504);
  b->SetGlyph(vcl::Glyphs::Layers);
  b->SetHint("Sélectionner un calque existant");
  b->OnClick = [e](vcl::TComponent&) {
    const std::string name = host::PickLayer();
    if (!name.empty()) e->SetText(name);
  };
  return {l, e, b};
}

inline vcl::TEdit* LayerRow(vcl::TForm& form, vcl::TComponent* parent, const std::string& edit,
                            const std::string& button, const std::string& label) {
  return LayerField(form, parent, edit, button, label).edit;
}

inline ui::TCorvinEdit* Number(vcl::TForm& form, vcl::TComponent* parent, const std::string& name, int decimals,
                               double minimum, bool hasMinimum, const std::string& text) {
  auto* e = form.Add<ui::TCorvinEdit>(parent, name);
  e->SetNumDec(decimals);
  e->SetHasMinValue(hasMinimum);
  e->SetMinValue(minimum);
  e->SetHasMaxValue(false);
  e->SetText(text);
  e->SetWidth(110);
  return e;
}

// A label and a numeric field on one row; no label when labelName is empty.
inline ui::TCorvinEdit* NumberRow(vcl::TForm& form, vcl::TComponent* parent, const std::string& name,
                                  const std::string& labelName, const std::string& label, std::int32_t labelId,
                                  int decimals, double minimum, bool hasMinimum, const std::string& text) {
  auto* row = Row(form, parent);
  if (!labelName.empty()) form.Add<vcl::TLabel>(row, labelName, label, labelId);
  return Number(form, row, name, decimals, minimum, hasMinimum, text);
}

// A colour swatch: its Tag holds the colour index; a click opens the
// colour picker on it.
inline vcl::TPanel* Swatch(vcl::TForm& form, vcl::TComponent* parent, const std::string& name) {
  auto* p = form.Add<vcl::TPanel>(parent, name);
  p->SetBounds(0, 0, 40, 20);
  p->SetBevelOuter(vcl::TBevelCut::bvLowered);
  p->SetCursor(vcl::TCursor::crHandPoint);
  p->OnClick = [p](vcl::TComponent&) {
    const ui::TResultatCouleur chosen = ui::GetAcadColor(p->Tag());
    if (chosen.Index < 0) return;
    p->SetTag(chosen.Index);
    p->SetColor(ui::AciColor(chosen.Index));
  };
  return p;
}

// The number a field shows ("." as decimal separator); what the field
// itself makes of a text that is not one.
inline double NumberOf(ui::TCorvinEdit& edit) {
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

}  // namespace vx::host::controls
