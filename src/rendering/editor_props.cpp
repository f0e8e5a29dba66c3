/*
 * Runs the life of an editor laid over a grid cell. PrepareEdit creates the controls hidden,
 * BeginEdit shows them and takes over their loss of focus, and Enter, Esc or leaving the field
 * goes through the tree, which ends or cancels the edit. Finished controls are only hidden and put
 * on a shared list; the next StartPrepare removes them from the form, because an edit is often
 * ended from inside an event of the control itself.
 */
#include "rendering/editor_props.h"

#include <algorithm>

#include "platform/vcl/tree_grid.h"
#include "rendering/renommerModele.h"

namespace vx::rendering {

namespace {

constexpr int kEditorHeight = 18;
constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 18;

// An editor whose focus loss can be taken over: while FocusLost is set,
// leaving the control runs it instead of the control's own handling (a
// numeric field would otherwise clamp and reformat the typed text first).
template <class Base>
class THookedEdit : public Base {
 public:
  std::function<void()> FocusLost;
  void DoExit() override {
    if (FocusLost) {
      // The hook ends the edit, which leads to HideEditors clearing FocusLost. Running a copy
      // keeps the function alive until it returns.
      const std::function<void()> hook = FocusLost;
      hook();
    } else {
      Base::DoExit();
    }
  }
};

using THookedText = THookedEdit<vcl::TEdit>;
using THookedNumber = THookedEdit<ui::TCorvinEdit>;

// The edit is known only by its base type, so both hooked types are tried. A null hook gives the
// control its own exit handling back.
void SetHook(vcl::TEdit* edit, std::function<void()> hook) {
  if (auto* t = dynamic_cast<THookedText*>(edit)) t->FocusLost = std::move(hook);
  if (auto* n = dynamic_cast<THookedNumber*>(edit)) n->FocusLost = std::move(hook);
}

// The column's left edge and width, columns taken in display order.
std::pair<int, int> ColumnExtent(const vcl::TVirtualStringTree& tree, int column) {
  const auto& cols = tree.Columns();
  if (column < 0 || column >= static_cast<int>(cols.size())) return {0, 0};
  int left = 0;
  for (const auto& c : cols) {
    // Adds up the widths of the columns displayed before this one. With widths 50, 80, 30 at
    // positions 0, 2, 1, the second column starts at 50 + 30 = 80.
    if (c.Position < cols[static_cast<std::size_t>(column)].Position) left += c.Width;
  }
  return {left, cols[static_cast<std::size_t>(column)].Width};
}

}  // namespace

TEditLinkBase::TEditLinkBase(std::vector<vcl::TComponent*>& retired) : retired_(retired) {}

TEditLinkBase::~TEditLinkBase() { Retire(); }

vcl::TForm& TEditLinkBase::Form() const { return *FTree->Owner(); }

// Puts the controls aside without destroying them; the list belongs to the link's creator and must
// outlive the link, whose destructor also comes through here.
void TEditLinkBase::Retire() {
  if (FEdit) {
    SetHook(FEdit, nullptr);
    FEdit->SetVisible(false);
    retired_.push_back(FEdit);
    FEdit = nullptr;
  }
  if (FEllipse) {
    FEllipse->SetVisible(false);
    retired_.push_back(FEllipse);
    FEllipse = nullptr;
  }
}

// FTree is set first because Form() goes through it. Retire precedes the removal, so the link's
// own previous controls are removed in the same pass.
void TEditLinkBase::StartPrepare(vcl::TVirtualStringTree& Tree, vcl::PVirtualNode Node, int Column) {
  FTree = &Tree;
  FNode = Node;
  FColumn = Column;
  Retire();
  for (vcl::TComponent* c : retired_) Form().RemoveComponent(c);
  retired_.clear();
  // The text at the start is kept so that EndEdit can tell a changed number from an untouched one.
  FTxtIni = Tree.GetText(Node, Column);
  hooked_ = false;
  mouseInEllipse_ = false;
}

void TEditLinkBase::SetUpEditor(vcl::TEdit* edit, vcl::TAlignment alignment) {
  FEdit = edit;
  edit->SetVisible(false);
  edit->SetAlignment(alignment);
  edit->SetHeight(kEditorHeight);
  edit->SetText(FTxtIni);
  FOldEditProc = edit->OnExit;
  // The control can outlive the link while it waits on the retired list, so its handlers hold a
  // weak reference. The link must therefore be owned by a shared_ptr.
  const std::weak_ptr<TEditLinkBase> self = weak_from_this();
  edit->OnKeyDown = [self](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) {
    if (auto link = self.lock()) link->EditKeyDown(key);
  };
  // The width of zero makes SetBounds take left and right from the column. Row 2 goes from 20 + 2
  // * 18 = 56 to 74.
  SetBounds({0, kHeaderHeight + FNode * kRowHeight, 0, kHeaderHeight + (FNode + 1) * kRowHeight});
}

// Type, decimals and limits are set before SetUpEditor puts the cell's text in. A limit counts
// only when its flag is true; callers pass 0 otherwise.
ui::TCorvinEdit* TEditLinkBase::MakeNumber(ui::TTypeValeur type, bool hasMin, double min, bool hasMax, double max) {
  auto* edit = Form().Add<THookedNumber>(FTree, "");
  edit->SetTypeValeur(type);
  // Five decimals: a value typed at the precision the grid keeps is never
  // changed by the field itself.
  edit->SetNumDec(type == ui::TTypeValeur::tvFloat ? 5 : 0);
  edit->SetHasMinValue(hasMin);
  edit->SetMinValue(min);
  edit->SetHasMaxValue(hasMax);
  edit->SetMaxValue(max);
  SetUpEditor(edit, vcl::TAlignment::taRightJustify);
  return edit;
}

vcl::TEdit* TEditLinkBase::MakeText() {
  auto* edit = Form().Add<THookedText>(FTree, "");
  SetUpEditor(edit, vcl::TAlignment::taLeftJustify);
  return edit;
}

bool TEditLinkBase::BeginEdit() {
  if (!FEdit) return false;
  FEdit->SetVisible(true);
  if (FEllipse) {
    FEllipse->SetVisible(true);
    // Placed again only once the button is visible, since Place narrows the edit on that
    // condition.
    Place();
  }
  hooked_ = true;
  const std::weak_ptr<TEditLinkBase> self = weak_from_this();
  SetHook(FEdit, [self] {
    if (auto link = self.lock()) link->EditExit(*link->FEdit);
  });
  FEdit->SetFocus();
  FEdit->SelectAll();
  // The button is shown and the edit narrowed now: presenters place the
  // editors over the cell again.
  FTree->Invalidate();
  return true;
}

// The hook is removed before the field is hidden, so a loss of focus caused by hiding cannot end
// the edit a second time.
void TEditLinkBase::HideEditors() {
  if (FEllipse) FEllipse->SetVisible(false);
  hooked_ = false;
  if (FEdit) {
    SetHook(FEdit, nullptr);
    FEdit->SetVisible(false);
  }
}

// The typed text is not read and the target is not told, so the cell keeps its value.
bool TEditLinkBase::CancelEdit() {
  HideEditors();
  return true;
}

vcl::TRect TEditLinkBase::GetBounds() {
  if (!FEdit) return {};
  return {FEdit->Left(), FEdit->Top(), FEdit->Left() + FEdit->Width(), FEdit->Top() + FEdit->Height()};
}

void TEditLinkBase::SetBounds(vcl::TRect R) {
  if (!FEdit || !FTree) return;
  cell_ = R;
  if (R.Width() <= 0) {
    const auto [left, width] = ColumnExtent(*FTree, FColumn);
    cell_.Left = left;
    cell_.Right = left + width;
  }
  Place();
}

// While the "..." button shows, the edit leaves it the cell's right end.
void TEditLinkBase::Place() {
  if (!FEdit) return;
  if (FEllipse && FEllipse->Visible()) {
    // The 19 are the button's 18 and a gap of 1: a cell 100 wide gives an edit of 81, then the
    // button from 82 to 100.
    const int width = cell_.Width() - 19;
    FEdit->SetBounds(cell_.Left, cell_.Top, width, cell_.Height());
    FEllipse->SetBounds(cell_.Left + width + 1, cell_.Top, kEditorHeight, kEditorHeight);
  } else {
    FEdit->SetBounds(cell_.Left, cell_.Top, cell_.Width(), cell_.Height());
  }
}

// Messages reach the editor directly in this toolkit; nothing to forward.
void TEditLinkBase::ProcessMessage() {}

// The key is set to zero once used, so the form does not take Enter or Esc as its own.
void TEditLinkBase::EditKeyDown(vcl::Word& key) {
  if (key == vcl::VK_RETURN) {
    key = 0;
    vcl::TVirtualStringTree* tree = FTree;
    // When EndEdit refuses to close, the focus stays in the field.
    if (tree->EndEditNode()) tree->SetFocus();
  } else if (key == vcl::VK_ESCAPE) {
    key = 0;
    vcl::TVirtualStringTree* tree = FTree;
    tree->CancelEditNode();
    tree->SetFocus();
  }
}

// While hooked, leaving the field ends the edit like Enter; otherwise the handler found when the
// editor was set up runs.
void TEditLinkBase::EditExit(vcl::TComponent& sender) {
  if (hooked_) {
    FTree->EndEditNode();
  } else if (FOldEditProc) {
    FOldEditProc(sender);
  }
}

// --- TPropsEditLink ----------------------------------------------------------------------

TPropsEditLink::TPropsEditLink(TPropsTarget& target, std::vector<vcl::TComponent*>& retired)
    : TEditLinkBase(retired), target_(target) {}

// Columns other than 2, 3 and 5 are refused, but StartPrepare has by then already removed the
// previous controls.
bool TPropsEditLink::PrepareEdit(vcl::TVirtualStringTree& Tree, vcl::PVirtualNode Node, int Column) {
  StartPrepare(Tree, Node, Column);
  switch (Column) {
    case 2:
      MakeNumber(ui::TTypeValeur::tvFloat, true, 0.00001, false, 0);
      break;
    case 3: {
      MakeText();
      FEllipse = Form().Add<vcl::TSpeedButton>(FTree, "", "...");
      FEllipse->SetVisible(false);
      FEllipse->SetFlat(false);
      const std::weak_ptr<TEditLinkBase> self = weak_from_this();
      FEllipse->OnClick = [self](vcl::TComponent&) {
        if (auto link = std::static_pointer_cast<TPropsEditLink>(self.lock())) link->EllipseClick();
      };
      FEllipse->OnMouseEnter = [self](vcl::TComponent&) {
        if (auto link = self.lock()) static_cast<TPropsEditLink*>(link.get())->SetMouseInEllipse(true);
      };
      FEllipse->OnMouseLeave = [self](vcl::TComponent&) {
        if (auto link = self.lock()) static_cast<TPropsEditLink*>(link.get())->SetMouseInEllipse(false);
      };
      break;
    }
    case 5:
      MakeNumber(ui::TTypeValeur::tvFloat, true, 0.0, false, 0);
      break;
    default:
      return false;
  }
  return true;
}

bool TPropsEditLink::EndEdit() {
  // A click on "..." leaves the edit first; it must stay open for the click.
  if (FEllipse && MouseInEllipse()) return false;
  const std::string text = FEdit ? FEdit->Text() : std::string();
  HideEditors();
  double typed = 0;
  double initial = 0;
  const bool isNumber = ui::TryTextToFloat(text, typed);
  const bool hadNumber = ui::TryTextToFloat(FTxtIni, initial);
  switch (FColumn) {
    case 2:
      if (isNumber && (!hadNumber || typed != initial) && typed > 0.00001) target_.SetPas(FNode, typed);
      break;
    case 3:
      // Unlike the numbers, a name is passed on even when unchanged. One the target rejects is
      // dropped and the edit still closes.
      if (target_.NomCalqueValide(text)) target_.SetCalque(FNode, TrimName(text));
      break;
    case 5:
      if (isNumber && (!hadNumber || typed != initial) && typed >= 0) target_.SetLargeur(FNode, typed);
      break;
    default:
      break;
  }
  FTree->Invalidate();
  target_.EditionTerminee();
  return true;
}

void TPropsEditLink::EllipseClick() {
  const std::string name = target_.ChoisirCalque();
  if (name.empty() || !FEdit) return;
  FEdit->SetText(name);
  // The pointer is still over the button here. Without this reset EndEdit would return false and
  // the chosen layer would stay in an open editor.
  SetMouseInEllipse(false);
  FTree->EndEditNode();
}

void TPropsEditLink::ListeSelect() { FTree->EndEditNode(); }

}  // namespace vx::rendering
