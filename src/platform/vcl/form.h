#pragma once
// A form: the owner of its components (in creation order, the order in
// which settings are saved), a modal result, key preview and the focused
// control. Presenters show a form and turn what the user does into the
// User... operations below, so a real window and a script run the same
// handlers in the same order.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/vcl/components.h"
#include "platform/vcl/tree_grid.h"

namespace vx::platform::vcl {

struct ShownRecord;

// What a presenter wants to hear from a form it shows.
class FormObserver {
 public:
  virtual ~FormObserver() = default;
  virtual void ComponentChanged(TComponent& component, TProp prop) = 0;
  virtual void ComponentAdded(TComponent& component) = 0;
  virtual void ComponentRemoved(TComponent& component) = 0;
  virtual void FocusChanged(TComponent* focused) = 0;
};

class TForm : public TComponent {
 public:
  explicit TForm(std::string name);
  ~TForm() override;

  // Creates a component owned by this form, child of `parent` (the form
  // itself when null). A non-empty name must be unique in the form.
  template <class T>
  T* Add(TComponent* parent, std::string name) {
    static_assert(std::is_base_of_v<TComponent, T>);
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    Adopt(std::move(owned), parent, std::move(name));
    return raw;
  }
  // The same with a caption and a text id, the usual declaration of a
  // captioned control.
  template <class T>
  T* Add(TComponent* parent, std::string name, std::string caption, std::int32_t textId = 0) {
    T* c = Add<T>(parent, std::move(name));
    c->SetCaption(std::move(caption));
    c->SetHelpContext(textId);
    return c;
  }
  // Destroys a component created at run time (and its children).
  void RemoveComponent(TComponent* component);

  // Every owned component, in creation order.
  const std::vector<TComponent*>& Components() const { return order_; }
  // By name, compared without regard to ASCII case; nullptr when absent.
  TComponent* FindComponent(const std::string& name) const;
  template <class T>
  T* Find(const std::string& name) const {
    return dynamic_cast<T*>(FindComponent(name));
  }

  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  void SetMinSize(int width, int height) { minWidth_ = width, minHeight_ = height; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s) { borderStyle_ = s; }
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p) { position_ = p; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle s) { formStyle_ = s; }
  TOwnerMode OwnerMode() const { return ownerMode_; }
  void SetOwnerMode(TOwnerMode m) { ownerMode_ = m; }
  // Whether the title bar offers the close button (a progress window has
  // none).
  bool CloseButton() const { return closeButton_; }
  void SetCloseButton(bool b) { closeButton_ = b; }
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool k) { keyPreview_ = k; }
  // Whether a placement was applied (a presenter then keeps it instead of
  // centring the window).
  bool PlacementSet() const { return placementSet_; }
  void SetPlacement(int left, int top, int width, int height);

  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  TComponent* ActiveControl() const { return active_; }
  // The control that confirms the dialog (batch runs press it).
  TComponent* ConfirmControl() const { return confirm_; }
  void SetConfirmControl(TComponent* c) { confirm_ = c; }
  // True while a presenter shows the form.
  bool Showing() const { return showing_; }
  // The controls whose values the form's settings section keeps (the
  // installation creates one value per name, with the design value).
  const std::vector<std::string>& Persisted() const { return persisted_; }
  void SetPersisted(std::vector<std::string> names) { persisted_ = std::move(names); }

  // The creation handler, run once after construction (forms translate
  // themselves there). CreateForm calls it.
  virtual void FormCreate() {}
  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Shows the form with the current presenter and returns its modal result.
  TModalResult ShowModal();
  // Shows it without waiting (progress window); Hide takes it away.
  void Show();
  void Hide();
  // Repaints at once (a modeless window during a long computation).
  void Repaint();

  // --- What presenters do ------------------------------------------------
  // Starting and ending a modal run: BeginModal clears the result and runs
  // OnShow; ModalEnded runs the close query once a result is set (clearing
  // it again when refused) and OnClose when it closes.
  void BeginModal();
  bool ModalEnded();
  void EndShowing();
  void SetObserver(FormObserver* observer) { observer_ = observer; }
  FormObserver* Observer() const { return observer_; }
  // A description for the record of what a presenter showed.
  virtual void Describe(ShownRecord& record) const;

  // --- What users do, as presenters report it ----------------------------
  // A click: controls that take the focus get it first (so the field that
  // had it is left and validated); others settle the focused field without
  // moving the focus. Nothing happens on a control the user cannot reach.
  void UserClick(TComponent& control);
  void UserDblClick(TComponent& control);
  // Check or uncheck a check box or radio button as a click would.
  void UserCheck(TComponent& control, bool checked);
  // Replace an edit's text (pasting): focus, then the new text.
  void UserSetText(TEdit& edit, const std::string& text);
  // Type characters into the focused edit, each through key handling.
  void UserType(TEdit& edit, const std::string& text);
  void UserSelect(TComboBox& combo, int index);
  // Moves the focus (the control that had it is left first).
  void UserFocus(TComponent* control);
  // Tab: to the next focusable control in creation order.
  void UserTab(bool forward = true);
  // A key stroke with the focus where it is: key down (the form first when
  // it previews keys), the character it types, key up. Returns true when a
  // handler or the control consumed the key.
  bool UserKey(Word key, TShiftState shift = 0);
  // The parts of a key stroke, for presenters whose toolkit splits them.
  bool UserKeyDown(Word& key, TShiftState shift);
  // The character after the handlers (0 when discarded).
  char UserKeyPress(char ch);
  void UserKeyUp(Word key, TShiftState shift);
  // The window's close button: a cancel.
  void UserClose();
  void UserHover(TComponent* control);
  // Grid rows.
  void UserFocusNode(TVirtualStringTree& tree, PVirtualNode node, int column = 0);
  void UserClickCell(TVirtualStringTree& tree, PVirtualNode node, int column);
  void UserSetChecked(TVirtualStringTree& tree, PVirtualNode node, bool checked);
  void UserArrow(TUpDown& upDown, TUDBtnType button);
  void UserScroll(TScrollBar& bar, int position);

  // --- Used by components -------------------------------------------------
  void FocusControl(TComponent* control);
  void NotifyChanged(TComponent& component, TProp prop);

 private:
  void Adopt(std::unique_ptr<TComponent> component, TComponent* parent, std::string name);
  void RemoveFromTree(TComponent* component);

  std::vector<std::unique_ptr<TComponent>> owned_;
  std::vector<TComponent*> order_;
  std::vector<std::string> persisted_;
  int minWidth_ = 0, minHeight_ = 0;
  TBorderStyle borderStyle_ = TBorderStyle::bsDialog;
  TPosition position_ = TPosition::poScreenCenter;
  TFormStyle formStyle_ = TFormStyle::fsNormal;
  TOwnerMode ownerMode_ = TOwnerMode::ActiveWindow;
  bool keyPreview_ = true;
  bool closeButton_ = true;
  bool placementSet_ = false;
  TModalResult modalResult_ = mrNone;
  TComponent* active_ = nullptr;
  TComponent* confirm_ = nullptr;
  TComponent* hovered_ = nullptr;
  FormObserver* observer_ = nullptr;
  bool showing_ = false;
  int exitDepth_ = 0;
  TComponent* pendingFocus_ = nullptr;
  bool pendingFocusSet_ = false;
};

// Constructs a form and runs its creation handler, as the toolkit does when
// a form is created from its design.
template <class T, class... A>
std::unique_ptr<T> CreateForm(A&&... args) {
  auto form = std::make_unique<T>(std::forward<A>(args)...);
  form->FormCreate();
  if (form->OnCreate) form->OnCreate(*form);
  return form;
}

// Sets the enabled state of every child of `control`, and of their
// children, recursively.
void EnableChildren(TComponent& control, bool enabled);

// Binds a member function as a handler: Bind(this, &TfrmX::btAppliquerClick)
// where the member takes (TComponent&) or nothing.
template <class F, class M>
TNotifyEvent Bind(F* form, M member) {
  if constexpr (std::is_invocable_v<M, F*, TComponent&>) {
    return [form, member](TComponent& sender) { (form->*member)(sender); };
  } else {
    return [form, member](TComponent&) { (form->*member)(); };
  }
}

}  // namespace vx::platform::vcl
