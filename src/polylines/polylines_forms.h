#pragma once
// What the polyline tools' dialogs share: rows, the distance fields and
// reading them.
#include <string>

#include "platform/vcl/declarations.h"
#include "platform/vcl/form.h"
#include "ui/CorvinEdit.h"

namespace vx::polylines {

namespace vcl = platform::vcl;

// The texts and installation defaults of these dialogs.
inline constexpr const char* kPolylinesFragment = "70_polylines";

inline vcl::TLayoutBox* Row(vcl::TForm& form, vcl::TComponent* parent) {
  auto* row = form.Add<vcl::TLayoutBox>(parent, "");
  row->SetLayout(vcl::TLayout::Row);
  return row;
}

// A distance in drawing units: 5 decimals, a minimum, no maximum.
inline void SetupDistance(ui::TCorvinEdit& edit, double minimum, const std::string& text) {
  edit.SetNumDec(5);
  edit.SetHasMinValue(true);
  edit.SetMinValue(minimum);
  edit.SetHasMaxValue(false);
  edit.SetWidth(110);
  edit.SetText(text);
}

// The field's number; a text that is not one is first made one by the
// field itself, as when it is left.
inline double ValueOf(ui::TCorvinEdit& edit) {
  double value = 0;
  if (ui::TryTextToFloat(edit.Text(), value)) return value;
  edit.Validate();
  ui::TryTextToFloat(edit.Text(), value);
  return value;
}

}  // namespace vx::polylines
