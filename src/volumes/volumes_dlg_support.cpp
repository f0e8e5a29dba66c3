/*
 * Builds a colour index field and keeps its swatch in step with the text. Typing repaints the
 * swatch through OnChange, while a click on the swatch tidies the index, opens the colour picker
 * on it and writes the choice back to both. The edit's text is the only record of the index, so
 * each handler parses it afresh.
 */
#include "volumes/volumes_dlg_support.h"

#include <algorithm>
#include <cctype>

namespace vx::volumes {

namespace {

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The index the edit holds; false when it holds no number.
bool IndexOf(const ui::TCorvinEdit& edit, double& v) { return ui::TryTextToFloat(Trim(edit.Text()), v); }

}  // namespace


TChampCouleur AjouteChampCouleur(vcl::TForm& form, vcl::TComponent* parent, const std::string& labelName,
                                 const std::string& caption, int captionId, const std::string& editName,
                                 const std::string& panelName) {
  TChampCouleur c;
  auto* row = host::controls::Row(form, parent);
  c.label = form.Add<vcl::TLabel>(row, labelName, caption, captionId);
  c.edit = form.Add<ui::TCorvinEdit>(row, editName);
  c.edit->SetTypeValeur(ui::TTypeValeur::tvInteger);
  c.edit->SetHasMinValue(true);
  c.edit->SetMinValue(-1000);
  c.edit->SetHasMaxValue(true);
  c.edit->SetMaxValue(255);
  c.edit->SetWidth(60);
  // Set before OnChange is attached, so this does not paint the swatch, which does not exist yet.
  c.edit->SetText("1");
  c.pastille = form.Add<vcl::TPanel>(row, panelName);
  c.pastille->SetWidth(24);
  c.pastille->SetHeight(20);
  // The handlers outlive this call, so they capture the component pointers by value rather than
  // refer to the local c.
  const TChampCouleur copy = c;
  c.edit->OnChange = [copy](vcl::TComponent&) { PeintPastille(copy); };
  c.pastille->OnClick = [copy](vcl::TComponent&) { ChoisitCouleur(copy); };
  return c;
}

void PeintPastille(const TChampCouleur& c) {
  double v = 0;
  // The range is checked before the cast, which drops any fraction: 12.7 paints colour 12.
  if (IndexOf(*c.edit, v) && v >= 0 && v <= 255) {
    c.pastille->SetColor(ui::AciColor(static_cast<int>(v)));
  } else {
    c.pastille->SetColor(vcl::clDefault);
  }
}

// "300" becomes "255", but "-5" and text that is no number are left as they are.
void NormaliseIndex(ui::TCorvinEdit& edit) {
  double v = 0;
  const std::string t = Trim(edit.Text());
  if (t.empty() || (IndexOf(edit, v) && v >= 256)) edit.SetText("255");
}

void ChoisitCouleur(const TChampCouleur& c) {
  NormaliseIndex(*c.edit);
  double v = 255;
  if (!IndexOf(*c.edit, v)) v = 255;
  // The clamp bounds the low side too: -2000 opens the picker on -1000.
  const ui::TResultatCouleur chosen = ui::GetAcadColor(static_cast<std::int32_t>(std::clamp(v, -1000.0, 255.0)));
  // A negative result leaves the swatch and the tidied text unchanged.
  if (chosen.Index < 0) return;
  c.edit->SetText(std::to_string(chosen.Index));
  c.pastille->SetColor(ui::AciColor(chosen.Index));
}

}  // namespace vx::volumes
