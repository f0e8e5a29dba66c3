#pragma once
// Components of the form model. A form owns every component it creates, in
// creation order; each component has a parent (the form or a container)
// and the toolkit's familiar properties. Property setters tell the form, so
// that a presenter showing the form keeps its widgets in step; events are
// plain std::function members that the declaring form binds to its own
// member functions.
//
// Behaviour that belongs to the control itself (a check box toggling on a
// click, a radio button turning its siblings off, an edit's key filter)
// lives here, so both presenters get it from the same code.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/types.h"

namespace vx::platform::vcl {

class TForm;

enum class TComponentKind {
  Form,
  Label,
  Edit,
  CheckBox,
  RadioButton,
  ComboBox,
  Panel,
  GroupBox,
  Button,
  SpeedButton,
  ToolBar,
  ToolButton,
  TreeGrid,
  Image,
  ScrollBar,
  UpDown,
  RichEdit,
  StatusBar,
  ImageList,
  ProgressBar,
  LayoutBox,
};

// What changed, for presenters that mirror the model.
enum class TProp {
  Caption,
  Text,
  Hint,
  Enabled,
  Visible,
  Checked,
  Items,
  ItemIndex,
  Tag,
  Color,
  Bounds,
  Selection,
  Picture,
  Position,
  Lines,
  Panels,
  Font,
  Tree,
  ReadOnly,
  Other,
};

class TComponent {
 public:
  explicit TComponent(TComponentKind kind);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponentKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  TForm* Owner() const { return owner_; }
  TComponent* Parent() const { return parent_; }
  const std::vector<TComponent*>& Children() const { return children_; }
  // True for kinds that hold other controls (forms, panels, group boxes,
  // tool bars, layout boxes).
  bool IsContainer() const;
  // True for kinds whose text is a caption (labels, buttons, check boxes,
  // group boxes, panels, forms): the ones a translation replaces.
  bool HasCaption() const;
  // True for kinds that take the keyboard focus.
  bool IsFocusable() const;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint);
  std::int32_t HelpContext() const { return helpContext_; }
  void SetHelpContext(std::int32_t id) { helpContext_ = id; }
  std::int32_t Tag() const { return tag_; }
  void SetTag(std::int32_t tag);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Enabled and visible, and so are all its containers: a user can reach it.
  bool EffectivelyEnabled() const;
  bool EffectivelyVisible() const;
  bool CanFocus() const;
  void SetFocus();
  bool Focused() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width);
  void SetHeight(int height);
  // In Column and Row layouts an explicit width or height is kept fixed;
  // otherwise the presenter sizes the control.
  bool HasExplicitWidth() const { return explicitWidth_; }
  bool HasExplicitHeight() const { return explicitHeight_; }
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  // Share of the free room a control takes in a Row or Column layout; -1
  // lets the presenter choose by kind (fields stretch, labels do not).
  int Stretch() const { return stretch_; }
  void SetStretch(int stretch) { stretch_ = stretch; }

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool FontBold() const { return fontBold_; }
  void SetFontBold(bool bold);
  const std::string& FontName() const { return fontName_; }
  void SetFontName(std::string name);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor) { cursor_ = cursor; }
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop) { tabStop_ = tabStop; }

  // Containers: how the children are placed and how far apart.
  TLayout Layout() const { return layout_; }
  void SetLayout(TLayout layout) { layout_ = layout; }
  int Spacing() const { return spacing_; }
  void SetSpacing(int spacing) { spacing_ = spacing; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseMoveEvent OnMouseMove;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  // The control's own reactions. Presenters do not call these directly but
  // go through the form's User... operations, which apply focus rules and
  // key preview first.
  virtual void Click();
  virtual void DblClick();
  virtual void DoEnter();
  virtual void DoExit();
  virtual void KeyDown(Word& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void KeyUp(Word& key, TShiftState shift);
  // A key the control acts on by itself once the handlers let it through
  // (a button clicks on Space); true when it did.
  virtual bool DefaultKeyAction(Word key, TShiftState shift);
  // Called on the focused control when the user clicks something that does
  // not take the focus (a tool button), so a half-typed value is settled
  // before the click reads it.
  virtual void CommitPending() {}

 protected:
  void Changed(TProp prop);

 private:
  friend class TForm;
  TComponentKind kind_;
  std::string name_;
  TForm* owner_ = nullptr;
  TComponent* parent_ = nullptr;
  std::vector<TComponent*> children_;
  std::string caption_;
  std::string hint_;
  std::int32_t helpContext_ = 0;
  std::int32_t tag_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool explicitWidth_ = false, explicitHeight_ = false;
  TAlign align_ = TAlign::alNone;
  int stretch_ = -1;
  TColor color_ = clDefault;
  bool fontBold_ = false;
  std::string fontName_;
  TCursor cursor_ = TCursor::crDefault;
  bool tabStop_ = true;
  TLayout layout_ = TLayout::Column;
  int spacing_ = 6;
};

class TLabel : public TComponent {
 public:
  TLabel() : TComponent(TComponentKind::Label) {}
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wrap);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

 private:
  bool wordWrap_ = false;
  TAlignment alignment_ = TAlignment::taLeftJustify;
};

class TEdit : public TComponent {
 public:
  TEdit() : TComponent(TComponentKind::Edit) {}

  const std::string& Text() const { return text_; }
  // Fires OnChange when the text differs, as an interactive change would.
  void SetText(std::string text);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  TAlignment Alignment() const { return alignment_; }
  virtual void SetAlignment(TAlignment a);

  // Selection in characters (not bytes) of the text.
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSel(int start, int length);
  void SelectAll();
  std::string SelText() const;

  // One typed character reaching the control after the handlers: replaces
  // the selection (backspace deletes it or the character before the caret).
  void InsertTypedChar(char c);

  TNotifyEvent OnChange;

 protected:
  explicit TEdit(TComponentKind kind) : TComponent(kind) {}

 private:
  std::string text_;
  bool readOnly_ = false;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  int selStart_ = 0;
  int selLength_ = 0;
};

class TCheckBox : public TComponent {
 public:
  TCheckBox() : TComponent(TComponentKind::CheckBox) {}
  bool Checked() const { return checked_; }
  // A change of state fires OnClick, whoever makes it.
  void SetChecked(bool checked);
  void Click() override;  // toggles
  bool DefaultKeyAction(Word key, TShiftState shift) override;

 private:
  bool checked_ = false;
};

class TRadioButton : public TComponent {
 public:
  TRadioButton() : TComponent(TComponentKind::RadioButton) {}
  bool Checked() const { return checked_; }
  // Checking turns the other radio buttons of the same parent off and fires
  // OnClick; unchecking fires nothing.
  void SetChecked(bool checked);
  void Click() override;  // checks
  bool DefaultKeyAction(Word key, TShiftState shift) override;

 private:
  bool checked_ = false;
};

enum class TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TComponent {
 public:
  TComboBox() : TComponent(TComponentKind::ComboBox) {}
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  void AddItem(std::string item);
  void ClearItems();
  int ItemIndex() const { return itemIndex_; }
  // An index with no item leaves nothing selected (-1). Fires nothing.
  void SetItemIndex(int index);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style) { style_ = style; }
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  // The selected item's text (or, for a drop-down, what was typed).
  std::string Text() const;
  void SetText(std::string text);
  // What a user's choice of an item does: select it, then OnClick, then
  // OnSelect (or OnChange when there is no OnSelect).
  void UserSelect(int index);

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;

 private:
  void SortKeepingSelection();

  std::vector<std::string> items_;
  int itemIndex_ = -1;
  std::string text_;
  TComboBoxStyle style_ = TComboBoxStyle::csDropDownList;
  bool sorted_ = false;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TComponent {
 public:
  TPanel() : TComponent(TComponentKind::Panel) { SetLayout(TLayout::Absolute); }
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut b);

 private:
  TBevelCut bevelOuter_ = TBevelCut::bvRaised;
};

class TGroupBox : public TComponent {
 public:
  TGroupBox() : TComponent(TComponentKind::GroupBox) {}
};

// A row or column of controls with no frame of its own; it only places its
// children (a label, its field and the field's button).
class TLayoutBox : public TComponent {
 public:
  TLayoutBox() : TComponent(TComponentKind::LayoutBox) { SetSpacing(4); }
};

class TButton : public TComponent {
 public:
  TButton() : TComponent(TComponentKind::Button) {}
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  void Click() override;  // sets the form's ModalResult, then OnClick
  bool DefaultKeyAction(Word key, TShiftState shift) override;

 private:
  TModalResult modalResult_ = mrNone;
};

// Pictures on buttons, named; presenters draw the ones they know.
struct Glyphs {
  static constexpr const char* Apply = "apply";
  static constexpr const char* Cancel = "cancel";
  static constexpr const char* Help = "help";
  static constexpr const char* Layers = "layers";
  static constexpr const char* Open = "open";
  static constexpr const char* New = "new";
  static constexpr const char* Delete = "delete";
  static constexpr const char* Rename = "rename";
};

class TSpeedButton : public TComponent {
 public:
  TSpeedButton() : TComponent(TComponentKind::SpeedButton) { SetTabStop(false); }
  const std::string& Glyph() const { return glyph_; }
  void SetGlyph(std::string glyph);
  bool Flat() const { return flat_; }
  void SetFlat(bool flat) { flat_ = flat; }

 protected:
  explicit TSpeedButton(TComponentKind kind) : TComponent(kind) { SetTabStop(false); }

 private:
  std::string glyph_;
  bool flat_ = true;
};

class TToolBar : public TComponent {
 public:
  TToolBar() : TComponent(TComponentKind::ToolBar) { SetLayout(TLayout::Row); }
};

class TToolButton : public TSpeedButton {
 public:
  TToolButton() : TSpeedButton(TComponentKind::ToolButton) {}
};

class TBitmap;

class TImage : public TComponent {
 public:
  TImage() : TComponent(TComponentKind::Image) {}
  // One of the system's stock icons (32513 error, 32514 question, 32515
  // warning, 32516 information), 0 for none.
  int StockIcon() const { return stockIcon_; }
  void SetStockIcon(int id);
  // A picture drawn by the program (shared with whoever drew it).
  const std::shared_ptr<TBitmap>& Picture() const { return picture_; }
  void SetPicture(std::shared_ptr<TBitmap> picture);
  // Tells presenters that the picture's pixels changed.
  void Invalidate() { Changed(TProp::Picture); }
  // A named image of the presenter's own set (see TImageList).
  const std::string& ImageName() const { return imageName_; }
  void SetImageName(std::string name);
  bool Center() const { return center_; }
  void SetCenter(bool center) { center_ = center; }

 private:
  int stockIcon_ = 0;
  std::shared_ptr<TBitmap> picture_;
  std::string imageName_;
  bool center_ = false;
};

// A list of named pictures (state icons of a grid, images of a status
// line); presenters draw the names they know.
class TImageList : public TComponent {
 public:
  TImageList() : TComponent(TComponentKind::ImageList) { SetVisible(false); }
  const std::vector<std::string>& Images() const { return images_; }
  void SetImages(std::vector<std::string> names) { images_ = std::move(names); }
  std::string ImageName(int index) const;

 private:
  std::vector<std::string> images_;
};

enum class TScrollBarKind { sbHorizontal, sbVertical };

class TScrollBar : public TComponent {
 public:
  TScrollBar() : TComponent(TComponentKind::ScrollBar) {}
  TScrollBarKind ScrollKind() const { return scrollKind_; }
  void SetScrollKind(TScrollBarKind k) { scrollKind_ = k; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max);
  int Position() const { return position_; }
  // Kept within Min..Max; a change fires OnChange.
  void SetPosition(int position);
  int LargeChange() const { return largeChange_; }
  void SetLargeChange(int c) { largeChange_ = c; }
  TNotifyEvent OnChange;

 private:
  TScrollBarKind scrollKind_ = TScrollBarKind::sbHorizontal;
  int min_ = 0, max_ = 100, position_ = 0, largeChange_ = 1;
};

enum class TUDBtnType { btNext, btPrev };

class TUpDown : public TComponent {
 public:
  TUpDown() : TComponent(TComponentKind::UpDown) { SetTabStop(false); }
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max) { min_ = min, max_ = max; }
  int Position() const { return position_; }
  void SetPosition(int p) { position_ = p; }
  TComponent* Associate() const { return associate_; }
  void SetAssociate(TComponent* c) { associate_ = c; }
  // An arrow pressed by the user.
  void ClickButton(TUDBtnType button);
  std::function<void(TComponent& Sender, TUDBtnType Button)> OnClickButton;

 private:
  int min_ = 0, max_ = 100, position_ = 0;
  TComponent* associate_ = nullptr;
};

class TRichEdit : public TComponent {
 public:
  TRichEdit() : TComponent(TComponentKind::RichEdit) {}
  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(std::vector<std::string> lines);
  void AddLine(std::string line);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool r) { readOnly_ = r; }

 private:
  std::vector<std::string> lines_;
  bool readOnly_ = true;
};

struct TStatusPanel {
  std::string Text;
  int Width = 0;  // 0: takes the rest
};

class TStatusBar : public TComponent {
 public:
  TStatusBar() : TComponent(TComponentKind::StatusBar) { SetAlign(TAlign::alBottom); }
  const std::vector<TStatusPanel>& Panels() const { return panels_; }
  void SetPanels(std::vector<TStatusPanel> panels);
  void SetPanelText(std::size_t index, std::string text);

 private:
  std::vector<TStatusPanel> panels_;
};

class TProgressBar : public TComponent {
 public:
  TProgressBar() : TComponent(TComponentKind::ProgressBar) {}
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max);
  int Position() const { return position_; }
  // The bar holds its position within Min..Max.
  void SetPosition(int position);

 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

// Turns a text position counted in characters into a byte offset of the
// UTF-8 text (clamped to its end), and counts characters.
std::size_t Utf8Offset(const std::string& text, int chars);
int Utf8Length(const std::string& text);

}  // namespace vx::platform::vcl
