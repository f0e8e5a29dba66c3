/*
 * Implements the state changes and built-in reactions of the form's controls. A typical setter
 * returns early when the value is the same, stores it, and reports the property through Changed to
 * the owning form; setters that also fire an event do so last, so handlers see the finished state.
 * Clicks and keys reach virtual methods that run the bound handlers or go through the same setters
 * as program code. Text selections are counted in characters and turned into byte offsets by the
 * UTF-8 helpers just before a string is cut.
 */
#include "platform/vcl/components.h"

#include <algorithm>

#include "platform/vcl/form.h"

namespace vx::platform::vcl {

// Each round steps over one lead byte and the continuation bytes (10xxxxxx) after it, so the
// result never splits a character. For the bytes 61 C3 A9 (two characters), chars = 1 gives 1 and
// chars = 2 gives 3. Zero or a negative count gives 0.
std::size_t Utf8Offset(const std::string& text, int chars) {
  std::size_t i = 0;
  int n = 0;
  while (i < text.size() && n < chars) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++n;
  }
  return i;
}

int Utf8Length(const std::string& text) {
  int n = 0;
  for (char c : text) {
    // Continuation bytes are skipped, so each character counts once, by its first byte.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// --- TComponent --------------------------------------------------------------

TComponent::TComponent(TComponentKind kind) : kind_(kind) {
  // These kinds start outside the tab order; speed buttons, tool buttons and up-down arrows clear
  // the flag in their own constructors instead.
  switch (kind) {
    case TComponentKind::Label:
    case TComponentKind::Panel:
    case TComponentKind::GroupBox:
    case TComponentKind::Image:
    case TComponentKind::StatusBar:
    case TComponentKind::ImageList:
    case TComponentKind::ProgressBar:
    case TComponentKind::LayoutBox:
    case TComponentKind::Form:
      tabStop_ = false;
      break;
    default:
      break;
  }
}

TComponent::~TComponent() = default;

bool TComponent::IsContainer() const {
  switch (kind_) {
    case TComponentKind::Form:
    case TComponentKind::Panel:
    case TComponentKind::GroupBox:
    case TComponentKind::ToolBar:
    case TComponentKind::LayoutBox:
    case TComponentKind::TreeGrid:  // in-place editors live in the grid
      return true;
    default:
      return false;
  }
}

bool TComponent::HasCaption() const {
  switch (kind_) {
    case TComponentKind::Form:
    case TComponentKind::Label:
    case TComponentKind::CheckBox:
    case TComponentKind::RadioButton:
    case TComponentKind::Panel:
    case TComponentKind::GroupBox:
    case TComponentKind::Button:
    case TComponentKind::SpeedButton:
    case TComponentKind::ToolButton:
      return true;
    default:
      return false;
  }
}

bool TComponent::IsFocusable() const {
  switch (kind_) {
    case TComponentKind::Edit:
    case TComponentKind::CheckBox:
    case TComponentKind::RadioButton:
    case TComponentKind::ComboBox:
    case TComponentKind::Button:
    case TComponentKind::ToolBar:
    case TComponentKind::TreeGrid:
    case TComponentKind::ScrollBar:
    case TComponentKind::RichEdit:
      return true;
    default:
      return false;
  }
}

void TComponent::Changed(TProp prop) {
  // There is no owner while a constructor runs, so setters called there, such as SetAlign in
  // TStatusBar, store the value without notifying.
  if (owner_) owner_->NotifyChanged(*this, prop);
}

void TComponent::SetCaption(std::string caption) {
  if (caption_ == caption) return;
  caption_ = std::move(caption);
  Changed(TProp::Caption);
}

void TComponent::SetHint(std::string hint) {
  if (hint_ == hint) return;
  hint_ = std::move(hint);
  Changed(TProp::Hint);
}

void TComponent::SetTag(std::int32_t tag) {
  if (tag_ == tag) return;
  tag_ = tag;
  Changed(TProp::Tag);
}

void TComponent::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed(TProp::Enabled);
}

void TComponent::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed(TProp::Visible);
}

// One disabled ancestor is enough to disable the control; its own flag is not touched, so it comes
// back when the ancestor is enabled again.
bool TComponent::EffectivelyEnabled() const {
  for (const TComponent* c = this; c; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

bool TComponent::EffectivelyVisible() const {
  for (const TComponent* c = this; c; c = c->parent_) {
    // A form's own flag is left out, so controls can count as visible while their form is hidden.
    if (!c->visible_ && c->kind_ != TComponentKind::Form) return false;
  }
  return true;
}

bool TComponent::CanFocus() const { return IsFocusable() && EffectivelyEnabled() && EffectivelyVisible(); }

void TComponent::SetFocus() {
  // A control that cannot take the focus keeps the focus where it is; the
  // toolkit would raise an error here, and no dialog is better off for it.
  if (owner_ && CanFocus()) owner_->FocusControl(this);
}

bool TComponent::Focused() const { return owner_ && owner_->ActiveControl() == this; }

void TComponent::SetBounds(int left, int top, int width, int height) {
  // The flags are set before the early return and only for a size that differs. SetLeft and SetTop
  // pass the current size, so moving a control does not fix its width or height.
  if (width != width_) explicitWidth_ = true;
  if (height != height_) explicitHeight_ = true;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left, top_ = top, width_ = width, height_ = height;
  Changed(TProp::Bounds);
}

void TComponent::SetWidth(int width) {
  // Marked even when the value is unchanged: setting the current width still pins it against the
  // presenter's sizing.
  explicitWidth_ = true;
  if (width == width_) return;
  width_ = width;
  Changed(TProp::Bounds);
}

void TComponent::SetHeight(int height) {
  explicitHeight_ = true;
  if (height == height_) return;
  height_ = height;
  Changed(TProp::Bounds);
}

void TComponent::SetAlign(TAlign align) {
  if (align_ == align) return;
  align_ = align;
  Changed(TProp::Bounds);
}

void TComponent::SetColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  Changed(TProp::Color);
}

void TComponent::SetFontBold(bool bold) {
  if (fontBold_ == bold) return;
  fontBold_ = bold;
  Changed(TProp::Font);
}

void TComponent::SetFontName(std::string name) {
  if (fontName_ == name) return;
  fontName_ = std::move(name);
  Changed(TProp::Font);
}

void TComponent::Click() {
  if (OnClick) OnClick(*this);
}

void TComponent::DblClick() {
  if (OnDblClick) OnDblClick(*this);
}

void TComponent::DoEnter() {
  if (OnEnter) OnEnter(*this);
}

void TComponent::DoExit() {
  if (OnExit) OnExit(*this);
}

// The key is passed by reference, so a handler's change to it reaches the caller.
void TComponent::KeyDown(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(*this, key, shift);
}

void TComponent::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(*this, key);
}

void TComponent::KeyUp(Word& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(*this, key, shift);
}

bool TComponent::DefaultKeyAction(Word, TShiftState) { return false; }

// --- Kinds -------------------------------------------------------------------

void TLabel::SetWordWrap(bool wrap) {
  if (wordWrap_ == wrap) return;
  wordWrap_ = wrap;
  Changed(TProp::Other);
}

void TLabel::SetAlignment(TAlignment a) {
  if (alignment_ == a) return;
  alignment_ = a;
  Changed(TProp::Other);
}

void TEdit::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  const int len = Utf8Length(text_);
  // The selection must stay inside the new text, and the start is clamped first because the length
  // depends on it. With start 3 and length 2, a new text of four characters leaves start 3 and
  // length 1.
  selStart_ = std::min(selStart_, len);
  selLength_ = std::min(selLength_, len - selStart_);
  Changed(TProp::Text);
  if (OnChange) OnChange(*this);
}

void TEdit::SetReadOnly(bool readOnly) {
  if (readOnly_ == readOnly) return;
  readOnly_ = readOnly;
  Changed(TProp::ReadOnly);
}

void TEdit::SetAlignment(TAlignment a) {
  if (alignment_ == a) return;
  alignment_ = a;
  Changed(TProp::Other);
}

void TEdit::SetSel(int start, int length) {
  const int len = Utf8Length(text_);
  // The length is limited by the clamped start, so start + length never exceeds the text, which
  // SelText and InsertTypedChar rely on.
  start = std::clamp(start, 0, len);
  length = std::clamp(length, 0, len - start);
  if (start == selStart_ && length == selLength_) return;
  selStart_ = start;
  selLength_ = length;
  Changed(TProp::Selection);
}

void TEdit::SelectAll() { SetSel(0, Utf8Length(text_)); }

std::string TEdit::SelText() const {
  const std::size_t b = Utf8Offset(text_, selStart_);
  const std::size_t e = Utf8Offset(text_, selStart_ + selLength_);
  return text_.substr(b, e - b);
}

// Works on the selection as a byte range b..e; with nothing selected the two are equal and the
// character goes in at the caret.
void TEdit::InsertTypedChar(char c) {
  if (readOnly_) return;
  std::size_t b = Utf8Offset(text_, selStart_);
  std::size_t e = Utf8Offset(text_, selStart_ + selLength_);
  int caret = selStart_;
  if (c == '\b') {
    if (b == e) {
      if (selStart_ == 0) return;
      // With no selection, backspace widens the range to the whole character before the caret,
      // however many bytes it has.
      b = Utf8Offset(text_, selStart_ - 1);
      caret = selStart_ - 1;
    }
    std::string t = text_.substr(0, b) + text_.substr(e);
    // The caret is placed before SetText, so OnChange handlers already see the new position.
    selStart_ = caret, selLength_ = 0;
    SetText(std::move(t));
    return;
  }
  // Other control characters, such as Tab and Enter, insert nothing.
  if (static_cast<unsigned char>(c) < 32) return;
  std::string t = text_.substr(0, b) + c + text_.substr(e);
  selStart_ = caret + 1, selLength_ = 0;
  SetText(std::move(t));
  // Reported separately because SetText returns early when the text stays equal, as when "a" is
  // typed over a selected "a", although the selection has collapsed.
  Changed(TProp::Selection);
}

void TCheckBox::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Changed(TProp::Checked);
  // Click comes through here too, so a toggle fires OnClick once, from this line.
  if (OnClick) OnClick(*this);
}

void TCheckBox::Click() { SetChecked(!checked_); }

bool TCheckBox::DefaultKeyAction(Word key, TShiftState) {
  if (key != VK_SPACE) return false;
  Click();
  return true;
}

void TRadioButton::SetChecked(bool checked) {
  if (checked_ == checked) return;
  // The state is stored before the siblings are visited. Each sibling switched off returns before
  // its own loop, so the calls do not spread further, and OnClick runs only once the group is
  // settled.
  checked_ = checked;
  Changed(TProp::Checked);
  if (!checked) return;
  if (TComponent* parent = Parent()) {
    for (TComponent* sibling : parent->Children()) {
      if (sibling != this && sibling->Kind() == TComponentKind::RadioButton) {
        static_cast<TRadioButton*>(sibling)->SetChecked(false);
      }
    }
  }
  if (OnClick) OnClick(*this);
}

// Clicking a button that is already checked changes nothing and fires no OnClick.
void TRadioButton::Click() { SetChecked(true); }

bool TRadioButton::DefaultKeyAction(Word key, TShiftState) {
  if (key != VK_SPACE) return false;
  Click();
  return true;
}

void TComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  if (sorted_) std::sort(items_.begin(), items_.end());
  // An index beyond the new list is dropped, since Text() reads items_ at any index that is not
  // negative.
  if (itemIndex_ >= static_cast<int>(items_.size())) itemIndex_ = -1;
  Changed(TProp::Items);
}

// Sorting moves items under the selection: the selection follows its item.
void TComboBox::SortKeepingSelection() {
  if (itemIndex_ < 0) {
    std::sort(items_.begin(), items_.end());
    return;
  }
  // Equal texts are the same choice, so the first of them is as good.
  const std::string selected = items_[static_cast<std::size_t>(itemIndex_)];
  std::sort(items_.begin(), items_.end());
  // The binary search needs the sort just done. With "b" selected in {"b", "a"}, the list becomes
  // {"a", "b"} and the index moves from 0 to 1.
  itemIndex_ = static_cast<int>(std::lower_bound(items_.begin(), items_.end(), selected) - items_.begin());
}

void TComboBox::AddItem(std::string item) {
  const int before = itemIndex_;
  items_.push_back(std::move(item));
  if (sorted_) SortKeepingSelection();
  Changed(TProp::Items);
  // In a sorted list, an item landing before the selected one shifts its index, so presenters are
  // told about that as well.
  if (itemIndex_ != before) Changed(TProp::ItemIndex);
}

void TComboBox::ClearItems() {
  items_.clear();
  itemIndex_ = -1;
  Changed(TProp::Items);
}

void TComboBox::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  // The copy is what Text() falls back to in a csDropDown box once the index returns to -1, for
  // example after ClearItems.
  if (index >= 0) text_ = items_[static_cast<std::size_t>(index)];
  Changed(TProp::ItemIndex);
}

void TComboBox::SetSorted(bool sorted) {
  // Turning sorting off keeps the present order; turning it on sorts at once, even if it was
  // already on.
  sorted_ = sorted;
  if (!sorted_) return;
  const int before = itemIndex_;
  SortKeepingSelection();
  Changed(TProp::Items);
  if (itemIndex_ != before) Changed(TProp::ItemIndex);
}

std::string TComboBox::Text() const {
  if (itemIndex_ >= 0) return items_[static_cast<std::size_t>(itemIndex_)];
  return style_ == TComboBoxStyle::csDropDown ? text_ : std::string();
}

// Text equal to an item selects that item without OnChange. Other text clears the selection, is
// stored as typed text and fires OnChange.
void TComboBox::SetText(std::string text) {
  const auto it = std::find(items_.begin(), items_.end(), text);
  if (it != items_.end()) {
    SetItemIndex(static_cast<int>(it - items_.begin()));
    return;
  }
  itemIndex_ = -1;
  text_ = std::move(text);
  Changed(TProp::ItemIndex);
  if (OnChange) OnChange(*this);
}

// The events fire even when the chosen item was already selected.
void TComboBox::UserSelect(int index) {
  SetItemIndex(index);
  if (OnClick) OnClick(*this);
  if (OnSelect) {
    OnSelect(*this);
  } else if (OnChange) {
    OnChange(*this);
  }
}

void TPanel::SetBevelOuter(TBevelCut b) {
  if (bevelOuter_ == b) return;
  bevelOuter_ = b;
  Changed(TProp::Other);
}

void TButton::Click() {
  // The form gets the result before OnClick runs; mrNone leaves the form's result alone.
  if (modalResult_ != mrNone && Owner()) Owner()->SetModalResult(modalResult_);
  if (OnClick) OnClick(*this);
}

bool TButton::DefaultKeyAction(Word key, TShiftState) {
  if (key != VK_SPACE && key != VK_RETURN) return false;
  Click();
  return true;
}

void TSpeedButton::SetGlyph(std::string glyph) {
  if (glyph_ == glyph) return;
  glyph_ = std::move(glyph);
  Changed(TProp::Picture);
}

void TImage::SetStockIcon(int id) {
  if (stockIcon_ == id) return;
  stockIcon_ = id;
  Changed(TProp::Picture);
}

void TImage::SetPicture(std::shared_ptr<TBitmap> picture) {
  // There is no equality test, so passing the same bitmap again still makes presenters redraw it.
  picture_ = std::move(picture);
  Changed(TProp::Picture);
}

void TImage::SetImageName(std::string name) {
  if (imageName_ == name) return;
  imageName_ = std::move(name);
  Changed(TProp::Picture);
}

std::string TImageList::ImageName(int index) const {
  // An index with no image gives an empty name.
  if (index < 0 || index >= static_cast<int>(images_.size())) return {};
  return images_[static_cast<std::size_t>(index)];
}

void TScrollBar::SetRange(int min, int max) {
  min_ = min;
  // A maximum below the minimum is raised to it, because std::clamp needs ordered bounds:
  // SetRange(10, 5) gives 10..10. The position may move here without OnChange.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  Changed(TProp::Position);
}

void TScrollBar::SetPosition(int position) {
  // Clamping comes before the comparison, so asking for 150 while already at a maximum of 100
  // fires nothing.
  position = std::clamp(position, min_, max_);
  if (position == position_) return;
  position_ = position;
  Changed(TProp::Position);
  if (OnChange) OnChange(*this);
}

// The stored position is not changed here; the handler receives the direction and decides what it
// means.
void TUpDown::ClickButton(TUDBtnType button) {
  if (OnClickButton) OnClickButton(*this, button);
  if (OnClick) OnClick(*this);
}

void TRichEdit::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  Changed(TProp::Lines);
}

void TRichEdit::AddLine(std::string line) {
  lines_.push_back(std::move(line));
  Changed(TProp::Lines);
}

void TStatusBar::SetPanels(std::vector<TStatusPanel> panels) {
  panels_ = std::move(panels);
  Changed(TProp::Panels);
}

void TStatusBar::SetPanelText(std::size_t index, std::string text) {
  // Missing panels are created up to the index: index 2 on an empty bar makes three, each with the
  // default width 0.
  if (index >= panels_.size()) panels_.resize(index + 1);
  if (panels_[index].Text == text) return;
  panels_[index].Text = std::move(text);
  Changed(TProp::Panels);
}

void TProgressBar::SetRange(int min, int max) {
  min_ = min;
  // Keeps the bounds ordered for the clamps here and in SetPosition.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  Changed(TProp::Position);
}

void TProgressBar::SetPosition(int position) {
  position = std::clamp(position, min_, max_);
  if (position == position_) return;
  position_ = position;
  Changed(TProp::Position);
}

}  // namespace vx::platform::vcl
