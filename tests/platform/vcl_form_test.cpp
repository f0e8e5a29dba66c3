/*
 * Exercises forms, controls and the tree grid without a window, by calling the methods that stand
 * for user input and the setters that a program uses. LogForm attaches handlers that write to one
 * shared log, so most form tests compare the exact order of events, not only the final state.
 * Tests that first move the focus often clear the log afterwards, to leave out the events of the
 * setup. The grid tests do the same with an edit link that logs its calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine_error.h"
#include "platform/vcl/form.h"

using namespace vx::platform::vcl;

namespace {

// A form that logs its handlers, declared the way dialogs are.
class LogForm : public TForm {
 public:
  LogForm() : TForm("frmLog") {
    group = Add<TGroupBox>(this, "GroupBox1", "Groupe");
    // The row has no name on purpose: it must still be listed among the components, but a search
    // must not find it.
    row = Add<TLayoutBox>(group, "");
    row->SetLayout(TLayout::Row);
    edit = Add<TEdit>(row, "edNom");
    check = Add<TCheckBox>(row, "cbOption", "Option");
    inner = Add<TPanel>(group, "panInner");
    deep = Add<TEdit>(inner, "edDeep");
    radioA = Add<TRadioButton>(this, "rbA", "A");
    radioB = Add<TRadioButton>(this, "rbB", "B");
    combo = Add<TComboBox>(this, "cbListe");
    combo->SetItems({"un", "deux", "trois"});
    toolButton = Add<TToolButton>(this, "btOutil", "Outil");
    button = Add<TButton>(this, "btOk", "Ok");
    // Runs after the controls are created, so that each of them gets handlers. The name is copied
    // into the lambdas because n is gone after its turn of the loop.
    for (TComponent* c : Components()) {
      const std::string n = c->Name();
      c->OnEnter = [this, n](TComponent&) { log.push_back("enter " + n); };
      c->OnExit = [this, n](TComponent&) { log.push_back("exit " + n); };
      c->OnClick = [this, n](TComponent&) { log.push_back("click " + n); };
    }
    edit->OnChange = [this](TComponent&) { log.push_back("change edNom"); };
    combo->OnChange = [this](TComponent&) { log.push_back("change cbListe"); };
    edit->OnKeyDown = [this](TComponent&, Word& key, TShiftState) { log.push_back("edit down " + std::to_string(key)); };
    OnKeyDown = [this](TComponent&, Word& key, TShiftState) {
      log.push_back("form down " + std::to_string(key));
      // The key is passed by reference, and setting it to 0 keeps it from the focused control.
      if (key == swallow) key = 0;
    };
  }
  TGroupBox* group;
  TLayoutBox* row;
  TEdit* edit;
  TCheckBox* check;
  TPanel* inner;
  TEdit* deep;
  TRadioButton* radioA;
  TRadioButton* radioB;
  TComboBox* combo;
  TToolButton* toolButton;
  TButton* button;
  // The key code that the form's handler swallows; 0 lets the tested keys through.
  Word swallow = 0;
  std::vector<std::string> log;
};

TEST(VclFormTest, ComponentsKeepCreationOrderAndAreFoundWithoutCase) {
  LogForm f;
  std::vector<std::string> names;
  for (TComponent* c : f.Components()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"GroupBox1", "", "edNom", "cbOption", "panInner", "edDeep", "rbA", "rbB",
                                             "cbListe", "btOutil", "btOk"}));
  EXPECT_EQ(f.FindComponent("EDNOM"), f.edit);
  EXPECT_EQ(f.Find<TCheckBox>("cboption"), f.check);
  // A component found under the right name but with another type gives null, not an error.
  EXPECT_EQ(f.Find<TCheckBox>("edNom"), nullptr);
  EXPECT_EQ(f.FindComponent(""), nullptr);
  // Names must be unique regardless of case, so EdNom clashes with edNom.
  EXPECT_THROW(f.Add<TEdit>(&f, "EdNom"), vx::EngineError);
}

TEST(VclFormTest, ProgramChangesFireTheHandlersOfAnInteractiveChangeOnlyWhenTheValueChanges) {
  LogForm f;
  f.check->SetChecked(false);  // already unchecked
  f.check->SetChecked(true);
  // The text is already empty, so no change is logged.
  f.edit->SetText("");
  f.edit->SetText("abc");
  f.combo->SetItemIndex(1);  // an index set by the program fires nothing
  EXPECT_EQ(f.log, (std::vector<std::string>{"click cbOption", "change edNom"}));
  EXPECT_EQ(f.combo->Text(), "deux");
  // The list has three items, so index 7 clears the selection instead of failing.
  f.combo->SetItemIndex(7);
  EXPECT_EQ(f.combo->ItemIndex(), -1);
}

// In a sorted list the selection stays on the chosen item while items are
// added or the list becomes sorted, whatever place the item moves to.
TEST(VclFormTest, ASortedComboKeepsTheChosenItemWhenItemsMove) {
  LogForm f;
  f.combo->SetItemIndex(2);  // "trois"
  f.combo->SetSorted(true);  // deux, trois, un
  EXPECT_EQ(f.combo->Text(), "trois");
  EXPECT_EQ(f.combo->ItemIndex(), 1);
  for (const char* item : {"aa", "zz", "deux"}) {
    f.combo->AddItem(item);
    EXPECT_EQ(f.combo->Text(), "trois") << item;
  }
  // Sorting put trois at 1. Adding aa moves it to 2, zz goes behind it, and the second deux moves
  // it to 3.
  EXPECT_EQ(f.combo->ItemIndex(), 3);  // aa, deux, deux, trois, un, zz
  f.combo->SetItemIndex(-1);
  f.combo->AddItem("a");
  EXPECT_EQ(f.combo->ItemIndex(), -1);
  EXPECT_EQ(f.combo->Items().front(), "a");
  EXPECT_TRUE(f.log.empty());  // moving the selection is no choice of the user
}

TEST(VclFormTest, RadioButtonsOfOneParentExcludeEachOtherAndClickOnlyWhenChecked) {
  LogForm f;
  f.radioA->SetChecked(true);
  f.radioB->SetChecked(true);
  EXPECT_FALSE(f.radioA->Checked());
  // Unchecking logs no click, and neither did the automatic unchecking of rbA when rbB was
  // checked.
  f.radioB->SetChecked(false);
  EXPECT_EQ(f.log, (std::vector<std::string>{"click rbA", "click rbB"}));
}

TEST(VclFormTest, EnableChildrenReachesNestedContainersButNotTheControlItself) {
  LogForm f;
  EnableChildren(*f.group, false);
  EXPECT_TRUE(f.group->Enabled());
  // The casts give the list one element type, which the loop needs to deduce it.
  for (TComponent* c : {static_cast<TComponent*>(f.row), static_cast<TComponent*>(f.edit),
                        static_cast<TComponent*>(f.check), static_cast<TComponent*>(f.inner),
                        static_cast<TComponent*>(f.deep)}) {
    EXPECT_FALSE(c->Enabled()) << c->Name();
  }
  // This button is a sibling of the group, not a child, so it is not touched.
  EXPECT_TRUE(f.radioA->Enabled());
  EnableChildren(*f.group, true);
  EXPECT_TRUE(f.deep->Enabled());
}

TEST(VclFormTest, ClicksMoveTheFocusFirstExceptOnControlsThatTakeNone) {
  LogForm f;
  f.UserFocus(f.edit);
  f.log.clear();
  // A tool button takes no focus, so the log shows its click without an exit from the edit.
  f.UserClick(*f.toolButton);  // the edit keeps the focus
  f.UserClick(*f.button);
  EXPECT_EQ(f.log, (std::vector<std::string>{"click btOutil", "exit edNom", "enter btOk", "click btOk"}));
  EXPECT_EQ(f.ActiveControl(), f.button);

  // Nothing happens on a control the user cannot reach.
  f.log.clear();
  // The box and the edit are still enabled themselves; the disabled group around them is what
  // blocks the user.
  f.group->SetEnabled(false);
  f.UserClick(*f.check);
  f.UserSetText(*f.edit, "x");
  EXPECT_TRUE(f.log.empty());
  EXPECT_FALSE(f.check->Checked());
}

TEST(VclFormTest, AnExitHandlerThatKeepsTheFocusWins) {
  LogForm f;
  f.UserFocus(f.edit);
  // Replaces the handler from the constructor, so it has to write the exit entry itself.
  f.edit->OnExit = [&](TComponent&) {
    f.log.push_back("exit edNom");
    f.edit->SetFocus();
  };
  f.log.clear();
  f.UserClick(*f.button);
  EXPECT_EQ(f.ActiveControl(), f.edit);
  // The button never gets an enter event because the focus went back to the edit, yet its click
  // still runs.
  EXPECT_EQ(f.log, (std::vector<std::string>{"exit edNom", "click btOk"}));
}

TEST(VclFormTest, KeyPreviewSeesKeysFirstAndCanSwallowThem) {
  LogForm f;
  f.UserFocus(f.edit);
  f.log.clear();
  f.UserKey(VK_DOWN);
  f.swallow = VK_UP;
  f.UserKey(VK_UP);
  // Down is 40 and up is 38. The missing "edit down 38" shows that the swallowed key did not reach
  // the edit.
  EXPECT_EQ(f.log, (std::vector<std::string>{"form down 40", "edit down 40", "form down 38"}));
}

TEST(VclFormTest, TypingGoesThroughTheKeyHandlersIntoTheSelection) {
  LogForm f;
  f.edit->SetText("12345");
  f.UserFocus(f.edit);
  // The arguments are a start and a length, so this selects 234 and typing x gives 1x5. The caret
  // is then behind the x, which is what Back removes.
  f.edit->SetSel(1, 3);
  f.UserType(*f.edit, "x");
  EXPECT_EQ(f.edit->Text(), "1x5");
  f.UserKey(VK_BACK);
  EXPECT_EQ(f.edit->Text(), "15");
  f.edit->SetText("\xC3\xA9t\xC3\xA9");  // "été": the selection counts characters
  // The start skips one character, though it takes two bytes, and the length of 10 is cut to the
  // two characters left.
  f.edit->SetSel(1, 10);
  EXPECT_EQ(f.edit->SelText(), "t\xC3\xA9");
}

TEST(VclFormTest, ASpaceOnAFocusedCheckBoxTogglesItAndTabFollowsCreationOrder) {
  LogForm f;
  f.UserFocus(f.edit);
  f.UserTab();
  EXPECT_EQ(f.ActiveControl(), f.check);
  f.UserKey(VK_SPACE);
  EXPECT_TRUE(f.check->Checked());
  f.UserTab();
  // The panel between them is passed over because Tab stops only at controls that take the focus.
  EXPECT_EQ(f.ActiveControl(), f.deep);
  f.UserTab(false);
  EXPECT_EQ(f.ActiveControl(), f.check);
}

TEST(VclFormTest, ModalEndRunsTheCloseQueryAndMayBeRefused) {
  LogForm f;
  bool allow = false;
  int closes = 0;
  f.OnCloseQuery = [&](TComponent&, bool& can) { can = allow; };
  f.OnClose = [&](TComponent&) { ++closes; };
  // Starts the modal state without waiting for it to end, so the test can act as the user itself.
  f.BeginModal();
  EXPECT_EQ(f.ActiveControl(), f.edit);  // the first control that takes the focus
  f.UserClose();
  EXPECT_FALSE(f.ModalEnded());
  // A refused close also resets the result, so the form does not keep a stale cancel.
  EXPECT_EQ(f.ModalResult(), mrNone);
  allow = true;
  // Clicking a button that has a modal result ends the form without a handler setting it, but the
  // close query is still asked.
  f.button->SetModalResult(mrOk);
  f.UserClick(*f.button);
  EXPECT_TRUE(f.ModalEnded());
  EXPECT_EQ(f.ModalResult(), mrOk);
  // The refused attempt did not reach OnClose, so it ran just once.
  EXPECT_EQ(closes, 1);
}

TEST(VclFormTest, HoveringEntersAndLeavesContainersOnTheWay) {
  LogForm f;
  std::vector<std::string> hover;
  for (TComponent* c : {static_cast<TComponent*>(f.group), static_cast<TComponent*>(f.inner),
                        static_cast<TComponent*>(f.deep), static_cast<TComponent*>(f.radioA)}) {
    const std::string n = c->Name();
    c->OnMouseEnter = [&hover, n](TComponent&) { hover.push_back("+" + n); };
    c->OnMouseLeave = [&hover, n](TComponent&) { hover.push_back("-" + n); };
  }
  f.UserHover(f.deep);
  f.UserHover(f.inner);
  f.UserHover(f.radioA);
  f.UserHover(nullptr);
  // Entering goes from the outer container inwards and leaving goes back outwards. Moving from
  // edDeep to its own panel leaves only edDeep, since the pointer is still inside the panel and
  // the group.
  EXPECT_EQ(hover, (std::vector<std::string>{"+GroupBox1", "+panInner", "+edDeep", "-edDeep", "-panInner",
                                             "-GroupBox1", "+rbA", "-rbA"}));
}

// --- The grid ------------------------------------------------------------------

class CountingLink : public IVTEditLink {
 public:
  // Both arguments are kept as references, so they must outlive the link. That also lets a test
  // change the answer while an edit is open.
  CountingLink(std::vector<std::string>& log, const bool& accept) : log_(log), accept_(accept) {}
  bool BeginEdit() override {
    log_.push_back("begin");
    return true;
  }
  bool CancelEdit() override {
    log_.push_back("cancel");
    return true;
  }
  bool EndEdit() override {
    // The attempt is logged even when it is refused, so a refusal shows up as an end without a
    // close.
    log_.push_back("end");
    return accept_;
  }
  TRect GetBounds() override { return {}; }
  bool PrepareEdit(TVirtualStringTree&, PVirtualNode node, int column) override {
    log_.push_back("prepare " + std::to_string(node) + "," + std::to_string(column));
    return true;
  }
  void SetBounds(TRect) override {}

 private:
  std::vector<std::string>& log_;
  const bool& accept_;
};

TEST(VclTreeTest, HeaderLayoutRoundTripsAndDamagedBytesAreRefused) {
  TForm f("frmGrid");
  auto* tree = f.Add<TVirtualStringTree>(&f, "TVCalques");
  tree->SetColumns({{"Nom", 280}, {"Etat", 40}, {"Gel", 40}});
  // Changes the width from 280 to 123, so that the loaded layout can be told from the original
  // columns.
  tree->SetColumnWidth(0, 123);
  const auto bytes = tree->SaveHeader();
  auto* other = f.Add<TVirtualStringTree>(&f, "TVOther");
  // The layout fits because the number of columns is the same, though names and widths differ. The
  // tree with two columns below refuses the same bytes.
  other->SetColumns({{"a", 1}, {"b", 2}, {"c", 3}});
  other->LoadHeader(bytes);
  EXPECT_EQ(other->Columns()[0].Width, 123);
  EXPECT_EQ(other->Columns()[2].Width, 40);

  auto damaged = bytes;
  damaged[9] = 7;  // column 0 moved to a position that does not exist
  EXPECT_THROW(other->LoadHeader(damaged), vx::EngineError);
  EXPECT_THROW(other->LoadHeader({1, 2, 3}), vx::EngineError);
  auto* two = f.Add<TVirtualStringTree>(&f, "TVTwo");
  two->SetColumns({{"a", 1}, {"b", 2}});
  EXPECT_THROW(two->LoadHeader(bytes), vx::EngineError);
  EXPECT_EQ(other->Columns()[0].Width, 123);  // a refused layout changes nothing
}

TEST(VclTreeTest, RowsCheckBoxesFocusAndEditLinksFollowTheirLifeCycle) {
  TForm f("frmGrid");
  auto* tree = f.Add<TVirtualStringTree>(&f, "TVModeles");
  tree->SetColumns({{"Actif", 40}, {"Pas", 60}});
  tree->SetCheckSupport(true);
  std::vector<std::string> log;
  // Row 1 gets no check box, which the test uses to show that ticking it has no effect.
  tree->OnInitNode = [&](TVirtualStringTree& t, PVirtualNode n) { t.SetHasCheckBox(n, n != 1); };
  tree->OnChecked = [&](TVirtualStringTree&, PVirtualNode n) { log.push_back("checked " + std::to_string(n)); };
  tree->OnFocusChanged = [&](TVirtualStringTree&, PVirtualNode n, int) { log.push_back("focus " + std::to_string(n)); };
  bool accept = true;
  tree->OnCreateEditor = [&](TVirtualStringTree&, PVirtualNode, int) {
    return std::make_shared<CountingLink>(log, accept);
  };
  tree->SetRootNodeCount(3);
  f.UserSetChecked(*tree, 1, true);  // no check box on that row
  f.UserSetChecked(*tree, 2, true);
  f.UserFocus(tree);
  // No row has the focus yet, so the first press of Down lands on row 0.
  f.UserKey(VK_DOWN);
  f.UserKey(VK_SPACE);  // toggles the focused row's box
  EXPECT_TRUE(tree->Checked(0));
  EXPECT_FALSE(tree->Checked(1));

  ASSERT_TRUE(tree->EditNode(2, 1));
  accept = false;
  // Starting an edit first asks the open one to end. The link now answers false, so the call fails
  // before a new link is prepared.
  ASSERT_TRUE(tree->EditNode(2, 1) == false);  // the open edit refuses to end
  // Cancelling does not ask whether the value is acceptable, so it gets out of an edit that
  // refuses to end.
  tree->CancelEditNode();
  EXPECT_FALSE(tree->IsEditing());
  // There is no entry for row 1, and only one prepare, since the second edit never got that far.
  EXPECT_EQ(log, (std::vector<std::string>{"checked 2", "focus 0", "checked 0", "prepare 2,1", "begin", "end",
                                           "cancel"}));
}

}  // namespace
