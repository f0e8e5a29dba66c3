/*
 * Carries out what a form does with its components: owning them, moving the focus between them,
 * and turning user operations into handler calls. A presenter calls BeginModal, feeds in User...
 * calls, asks ModalEnded whether a result has been accepted, and finishes with EndShowing. Most
 * user operations first check that the control is reachable and then go through FocusControl,
 * which runs the exit handler of the control being left. Since handlers can disable controls, move
 * the focus or set the modal result, state is often checked again after a call that may run one.
 * The observer hears of added, removed, changed and focused components.
 */
#include "platform/vcl/form.h"

#include <algorithm>
#include <cctype>

#include "platform/engine_error.h"
#include "platform/vcl/presenter.h"

namespace vx::platform::vcl {

namespace {

// The unsigned char casts matter: std::tolower is undefined for negative values, which the bytes
// of accented UTF-8 characters can be where char is signed.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool Reachable(const TComponent& c) { return c.EffectivelyEnabled() && c.EffectivelyVisible(); }

// The virtual key a character is typed with, for handlers that look at
// key-down codes.
Word KeyOfChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Letter key codes are the capitals, so 'a' and 'A' both give 'A'.
  if (u >= 'a' && u <= 'z') return static_cast<Word>(u - 'a' + 'A');
  if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ') return u;
  switch (c) {
    case '\b':
      return VK_BACK;
    case '\r':
      return VK_RETURN;
    case ',':
      return 188;
    case '-':
      return 189;
    case '.':
      return 190;
    case '+':
      return 187;
    default:
      // Zero means no known key: UserType then skips key down and key up and sends the character
      // through key press alone.
      return 0;
  }
}

// Gives UserKey the character for a key that types one; 0 makes it skip the key press stage.
char CharOfKey(Word key) {
  switch (key) {
    case VK_RETURN:
      return '\r';
    case VK_ESCAPE:
      return '\x1b';
    case VK_SPACE:
      return ' ';
    case VK_BACK:
      return '\b';
    default:
      return 0;
  }
}

std::vector<TComponent*> AncestorsOf(TComponent* c) {
  std::vector<TComponent*> chain;
  for (; c; c = c->Parent()) chain.push_back(c);
  return chain;  // innermost first
}

}  // namespace

TForm::TForm(std::string name) : TComponent(TComponentKind::Form) {
  TComponent::name_ = std::move(name);
  // The form owns itself, so Adopt's parent check also accepts the form as a parent.
  owner_ = this;
  SetLayout(TLayout::Column);
}

TForm::~TForm() {
  // Cleared first so that nothing during teardown reports to an observer through this form.
  observer_ = nullptr;
  if (showing_) {
    try {
      CurrentPresenter().HideModeless(*this);
    } catch (...) {
      // the presenter is gone with the process; nothing left to hide
    }
  }
  while (!owned_.empty()) owned_.pop_back();
}

// Both checks come before any change, so a throw leaves the form as it was and the unique_ptr
// frees the component. The observer is told last, once the component is linked into the tree; a
// caption passed to Add is set after that.
void TForm::Adopt(std::unique_ptr<TComponent> component, TComponent* parent, std::string name) {
  if (!parent) parent = this;
  if (parent->owner_ != this) throw EngineError("Form \"" + Name() + "\": the parent of \"" + name + "\" is not one of its components");
  if (!name.empty() && (FindComponent(name) || SameText(name, Name()))) {
    throw EngineError("Form \"" + Name() + "\" already has a component named \"" + name + "\"");
  }
  TComponent* raw = component.get();
  raw->name_ = std::move(name);
  raw->owner_ = this;
  raw->parent_ = parent;
  parent->children_.push_back(raw);
  order_.push_back(raw);
  owned_.push_back(std::move(component));
  if (observer_) observer_->ComponentAdded(*raw);
}

// Removes children before their parent. Each recursive call erases its component from the parent's
// children_, which is what ends the loop. The owned_ entry goes last because erasing it destroys
// the component, and the observer and the other lists still need the pointer until then.
void TForm::RemoveFromTree(TComponent* component) {
  while (!component->children_.empty()) RemoveFromTree(component->children_.back());
  if (active_ == component) {
    // The focus is dropped directly, not through FocusControl, so no exit handler runs for a
    // component about to be destroyed.
    active_ = nullptr;
    if (observer_) observer_->FocusChanged(nullptr);
  }
  if (hovered_ == component) hovered_ = nullptr;
  if (confirm_ == component) confirm_ = nullptr;
  if (observer_) observer_->ComponentRemoved(*component);
  auto& siblings = component->parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), component), siblings.end());
  order_.erase(std::remove(order_.begin(), order_.end(), component), order_.end());
  owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == component; }),
               owned_.end());
}

void TForm::RemoveComponent(TComponent* component) {
  if (!component || component == this || component->owner_ != this) return;
  RemoveFromTree(component);
}

TComponent* TForm::FindComponent(const std::string& name) const {
  // Components may be unnamed, and an empty search would otherwise match the first of them.
  if (name.empty()) return nullptr;
  for (TComponent* c : order_) {
    if (SameText(c->Name(), name)) return c;
  }
  return nullptr;
}

void TForm::SetPlacement(int left, int top, int width, int height) {
  placementSet_ = true;
  SetBounds(left, top, width, height);
}

TModalResult TForm::ShowModal() { return CurrentPresenter().ShowModal(*this); }

void TForm::Show() { CurrentPresenter().ShowModeless(*this); }

void TForm::Hide() {
  if (showing_) CurrentPresenter().HideModeless(*this);
}

void TForm::Repaint() {
  if (showing_) CurrentPresenter().Repaint(*this);
}

void TForm::BeginModal() {
  showing_ = true;
  // Reset before OnShow, so a result set by that handler survives and ModalEnded sees it.
  modalResult_ = mrNone;
  if (OnShow) OnShow(*this);
  // OnShow may already have chosen the focus; otherwise the first focusable tab stop in creation
  // order gets it.
  if (!active_) {
    for (TComponent* c : order_) {
      if (c->TabStop() && c->CanFocus()) {
        FocusControl(c);
        break;
      }
    }
  }
}

bool TForm::ModalEnded() {
  if (modalResult_ == mrNone) return false;
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(*this, canClose);
  if (!canClose) {
    // A refused close clears the result, so the run goes on and the query is asked again only
    // after a new result is set.
    modalResult_ = mrNone;
    return false;
  }
  if (OnClose) OnClose(*this);
  return true;
}

void TForm::EndShowing() {
  showing_ = false;
  // Forgetting the hovered control lets the next showing fire its enter handlers afresh.
  hovered_ = nullptr;
}

void TForm::Describe(ShownRecord& record) const {
  record.form = Name();
  record.caption = Caption();
}

void TForm::NotifyChanged(TComponent& component, TProp prop) {
  if (observer_) observer_->ComponentChanged(component, prop);
}

// Leaves the old control, then enters the new one; null just clears the focus. While DoExit runs,
// active_ is still the old control and a nested request is merely remembered. Going from A to B,
// if A's exit handler asks for C, the focus ends on C and B is never entered. If it asks for A,
// the focus stays there without an enter call or an observer notice.
void TForm::FocusControl(TComponent* control) {
  if (exitDepth_ > 0) {
    // An exit handler moved the focus: that wins over where it was going.
    pendingFocus_ = control;
    pendingFocusSet_ = true;
    return;
  }
  if (control == active_) return;
  TComponent* old = active_;
  if (old) {
    ++exitDepth_;
    try {
      old->DoExit();
    } catch (...) {
      // When an exit handler throws, active_ has not changed yet, so the focus stays on the old
      // control. The depth must be restored, or later requests would only be remembered.
      --exitDepth_;
      pendingFocusSet_ = false;
      throw;
    }
    --exitDepth_;
    if (pendingFocusSet_) {
      pendingFocusSet_ = false;
      control = pendingFocus_;
      if (control == old) return;
    }
  }
  active_ = control;
  if (observer_) observer_->FocusChanged(control);
  if (control) control->DoEnter();
}

// --- User operations ---------------------------------------------------------

void TForm::UserClick(TComponent& control) {
  if (!Reachable(control)) return;
  if (control.IsFocusable()) {
    FocusControl(&control);
    // Leaving the previous field may have disabled or hidden this control; the click is then
    // dropped.
    if (!Reachable(control)) return;
  } else if (active_) {
    active_->CommitPending();
    if (!Reachable(control)) return;
  }
  control.Click();
}

void TForm::UserDblClick(TComponent& control) {
  if (!Reachable(control)) return;
  if (control.IsFocusable()) FocusControl(&control);
  control.DblClick();
}

void TForm::UserCheck(TComponent& control, bool checked) {
  if (control.Kind() == TComponentKind::CheckBox) {
    if (static_cast<TCheckBox&>(control).Checked() != checked) UserClick(control);
  } else if (control.Kind() == TComponentKind::RadioButton) {
    // A radio button cannot be unchecked by a click, so a request with checked false is ignored.
    if (checked && !static_cast<TRadioButton&>(control).Checked()) UserClick(control);
  }
}

void TForm::UserSetText(TEdit& edit, const std::string& text) {
  if (!Reachable(edit)) return;
  FocusControl(&edit);
  // A read-only edit still takes the focus but keeps its text.
  if (edit.ReadOnly() || !Reachable(edit)) return;
  edit.SetText(text);
  // Measured from the edit's text after the set, in characters rather than bytes, with nothing
  // selected.
  edit.SetSel(Utf8Length(edit.Text()), 0);
}

void TForm::UserType(TEdit& edit, const std::string& text) {
  if (!Reachable(edit)) return;
  // Coming into a field from elsewhere selects its text, so typing replaces it.
  const bool wasFocused = active_ == &edit;
  FocusControl(&edit);
  if (!wasFocused && active_ == &edit) edit.SelectAll();
  for (char c : text) {
    // A handler that moves the focus or ends the dialog stops the typing, and the remaining
    // characters are dropped.
    if (active_ != &edit || modalResult_ != mrNone) break;
    Word key = KeyOfChar(c);
    // A zeroed key was consumed, so its key press and key up are skipped. UserKeyDown can also
    // return true with the key intact, when a modal result is set; that character still goes
    // through.
    if (key != 0 && UserKeyDown(key, 0) && key == 0) continue;
    const char typed = UserKeyPress(c);
    if (typed != 0 && active_ == &edit) edit.InsertTypedChar(typed);
    if (key != 0) UserKeyUp(key, 0);
  }
}

void TForm::UserSelect(TComboBox& combo, int index) {
  if (!Reachable(combo)) return;
  FocusControl(&combo);
  if (!Reachable(combo)) return;
  combo.UserSelect(index);
}

void TForm::UserFocus(TComponent* control) {
  // Null passes this test and clears the focus.
  if (control && !control->CanFocus()) return;
  FocusControl(control);
}

void TForm::UserTab(bool forward) {
  std::vector<TComponent*> stops;
  for (TComponent* c : order_) {
    // The active control is listed even when it is no tab stop, so Tab can move on from its
    // position.
    if ((c->TabStop() || c == active_) && c->CanFocus()) stops.push_back(c);
  }
  if (stops.empty()) return;
  auto it = std::find(stops.begin(), stops.end(), active_);
  std::size_t next = 0;
  if (it != stops.end()) {
    const std::size_t i = static_cast<std::size_t>(it - stops.begin());
    // Adding the size before subtracting avoids unsigned wraparound: with three stops, going back
    // from index 0 gives (0 + 3 - 1) % 3 = 2.
    next = forward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
  }
  FocusControl(stops[next]);
}

// Offers the key to the form's preview handler, the active control's handler, the control's
// default action and finally Tab navigation. A handler consumes it by setting key to 0, which ends
// the chain. A modal result set by the form's handler ends it too, but leaves key nonzero.
bool TForm::UserKeyDown(Word& key, TShiftState shift) {
  if (keyPreview_ && OnKeyDown) OnKeyDown(*this, key, shift);
  if (key == 0) return true;
  if (modalResult_ != mrNone) return true;
  if (TComponent* c = active_; c && Reachable(*c)) {
    c->KeyDown(key, shift);
    if (key == 0) return true;
    if (c->DefaultKeyAction(key, shift)) {
      key = 0;
      return true;
    }
  }
  if (key == VK_TAB) {
    UserTab((shift & ssShift) == 0);
    key = 0;
    return true;
  }
  return false;
}

// Handlers may replace the character as well as discard it, so callers must insert the returned
// one, not the one they passed.
char TForm::UserKeyPress(char ch) {
  char c = ch;
  if (keyPreview_ && OnKeyPress) OnKeyPress(*this, c);
  if (c == 0) return 0;
  if (TComponent* a = active_; a && Reachable(*a)) a->KeyPress(c);
  return c;
}

void TForm::UserKeyUp(Word key, TShiftState shift) {
  Word k = key;
  if (keyPreview_ && OnKeyUp) OnKeyUp(*this, k, shift);
  if (k == 0) return;
  if (TComponent* a = active_; a && Reachable(*a)) a->KeyUp(k, shift);
}

bool TForm::UserKey(Word key, TShiftState shift) {
  Word k = key;
  const bool consumed = UserKeyDown(k, shift);
  // Past this point the key down was not consumed, so the return value depends on the key press
  // stage alone.
  if (k == 0 || modalResult_ != mrNone) return consumed || k == 0;
  const char ch = CharOfKey(key);
  bool used = false;
  if (ch != 0) {
    const char typed = UserKeyPress(ch);
    used = typed == 0;
    // Return and Escape also produce characters, but these are not inserted into the edit.
    if (typed != 0 && active_ && active_->Kind() == TComponentKind::Edit && (typed == '\b' || typed == ' ')) {
      static_cast<TEdit*>(active_)->InsertTypedChar(typed);
      used = true;
    }
  }
  // Sends the original key, and nothing once a handler has ended the dialog.
  if (modalResult_ == mrNone) UserKeyUp(key, shift);
  return used;
}

void TForm::UserClose() { modalResult_ = mrCancel; }

void TForm::UserHover(TComponent* control) {
  if (control == hovered_) {
    if (control && control->OnMouseMove) control->OnMouseMove(*control, 0, control->Width() / 2, control->Height() / 2);
    return;
  }
  // Only controls on one of the two ancestor chains are notified, leaving from the innermost
  // outwards and entering from the outermost inwards. Moving between two buttons on one panel
  // fires leave on the first and enter on the second, and nothing on the panel.
  const std::vector<TComponent*> before = AncestorsOf(hovered_);
  const std::vector<TComponent*> after = AncestorsOf(control);
  hovered_ = control;
  for (TComponent* c : before) {
    if (std::find(after.begin(), after.end(), c) == after.end() && c->OnMouseLeave) c->OnMouseLeave(*c);
  }
  for (auto it = after.rbegin(); it != after.rend(); ++it) {
    TComponent* c = *it;
    if (std::find(before.begin(), before.end(), c) == before.end() && c->OnMouseEnter) c->OnMouseEnter(*c);
  }
  if (control && control->OnMouseMove) control->OnMouseMove(*control, 0, control->Width() / 2, control->Height() / 2);
}

void TForm::UserFocusNode(TVirtualStringTree& tree, PVirtualNode node, int column) {
  if (!Reachable(tree)) return;
  FocusControl(&tree);
  tree.SetFocusedColumn(column);
  tree.SetFocusedNode(node);
}

void TForm::UserClickCell(TVirtualStringTree& tree, PVirtualNode node, int column) {
  if (!Reachable(tree)) return;
  // If the cell editor refuses to close, the click is dropped and the focus stays put.
  if (tree.IsEditing() && !tree.EndEditNode()) return;
  FocusControl(&tree);
  tree.SetFocusedColumn(column);
  tree.SetFocusedNode(node);
  // A click outside the rows, such as node -1, still sets the focused node and raises Click, but
  // not OnNodeClick.
  if (tree.OnNodeClick && node >= 0 && node < tree.RootNodeCount()) tree.OnNodeClick(tree, node, column);
  tree.Click();
}

void TForm::UserSetChecked(TVirtualStringTree& tree, PVirtualNode node, bool checked) {
  if (!Reachable(tree) || !tree.HasCheckBox(node)) return;
  FocusControl(&tree);
  tree.SetCheckState(node, checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal);
}

void TForm::UserArrow(TUpDown& upDown, TUDBtnType button) {
  if (!Reachable(upDown)) return;
  // The focused field settles its typed text first, without losing the focus, so the arrow does
  // not act ahead of a pending entry.
  if (active_) active_->CommitPending();
  upDown.ClickButton(button);
}

void TForm::UserScroll(TScrollBar& bar, int position) {
  if (!Reachable(bar)) return;
  bar.SetPosition(position);
}

// Overwrites each child's own flag, so enabling again also enables children that were disabled
// individually before. The control itself is not changed.
void EnableChildren(TComponent& control, bool enabled) {
  for (TComponent* child : control.Children()) {
    child->SetEnabled(enabled);
    if (child->IsContainer()) EnableChildren(*child, enabled);
  }
}

}  // namespace vx::platform::vcl
