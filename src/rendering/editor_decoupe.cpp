/*
 * Edits a colour index or a class bound directly in the grid. PrepareEdit lays a numeric field
 * over the cell, and EndEdit reads the text back and passes a changed, valid number to the target.
 * The target is told that editing has finished even when nothing was accepted.
 */
#include "rendering/editor_decoupe.h"

#include <charconv>

namespace vx::rendering {

namespace {

// Outer spaces and a leading plus, which from_chars refuses, are skipped, and the whole rest must
// be a number: " +12 " gives 12, "12a" fails. On failure value may already have been written.
bool TextToInt(const std::string& text, std::int64_t& value) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  const char* first = text.data() + b;
  const char* last = text.data() + e;
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return first != last && ec == std::errc() && ptr == last;
}

}  // namespace

TDecoupeEditLink::TDecoupeEditLink(TDecoupeTarget& target, std::vector<vcl::TComponent*>& retired)
    : TEditLinkBase(retired), target_(target) {}

bool TDecoupeEditLink::PrepareEdit(vcl::TVirtualStringTree& Tree, vcl::PVirtualNode Node, int Column) {
  StartPrepare(Tree, Node, Column);
  switch (Column) {
    case 1:
      MakeNumber(ui::TTypeValeur::tvInteger, true, 0, true, 256);
      return true;
    case 3:
    case 4:
      MakeNumber(ui::TTypeValeur::tvFloat, false, 0, false, 0);
      return true;
    default:
      return false;
  }
}

bool TDecoupeEditLink::EndEdit() {
  const std::string text = FEdit ? FEdit->Text() : std::string();
  HideEditors();
  if (FColumn == 1) {
    std::int64_t typed = 0, initial = 0;
    const bool hadInitial = TextToInt(FTxtIni, initial);
    // When the old text was no number, any index from 0 to 256 counts as a change.
    if (TextToInt(text, typed) && (!hadInitial || typed != initial) && typed > -1 && typed < 257) {
      target_.SetCouleur(FNode, static_cast<std::int32_t>(typed));
    }
  } else {
    double typed = 0, initial = 0;
    const bool hadInitial = ui::TryTextToFloat(FTxtIni, initial);
    if (ui::TryTextToFloat(text, typed) && (!hadInitial || typed != initial)) {
      if (FColumn == 3) target_.SetDebut(FNode, typed);
      if (FColumn == 4) target_.SetFin(FNode, typed);
    }
  }
  FTree->Invalidate();
  target_.EditionTerminee();
  return true;
}

}  // namespace vx::rendering
