// Render tests: real Qt windows (offscreen), clicked through with synthetic
// input, and a screenshot of each under <build>/screenshots/ for a person to
// look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/qt/qt_presenter.h"
#include "platform/vcl/canvas.h"
#include "render_support.h"
#include "support/temp_store.h"
#include "ui/CorvinEdit.h"
#include "ui/progress_bar.h"
#include "ui/selectcouleur.h"

using namespace vx;
using namespace vx::platform::vcl;
using namespace vx::test;

namespace {

// Sends a press and a release to whatever has the focus at that moment, so a test must set the
// focus first. Handlers look at the key code, while a line edit inserts the text, so both are
// passed. The events are then processed, and callers can check the outcome at once.
void Key(int key, const QString& text = {}) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  platform::qt::ProcessEvents();
}

void Type(const QString& text) {
  for (QChar c : text) {
    // For Latin letters and digits Qt's key codes equal the upper-case character codes: a is sent
    // as 0x41, which is Key_A, while the text stays in lower case.
    int key = c.toUpper().unicode();
    if (c == ',') key = Qt::Key_Comma;
    if (c == '.') key = Qt::Key_Period;
    Key(key, QString(c));
  }
}

class QtRenderTest : public QtPresenterTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    host::Session().Langue = "fr";
    UseQt();
  }
};

TEST_F(QtRenderTest, MessageDialogCentresItsButtonsAndAnswers) {
  presenter_->WhenShown([&](TForm& form, QWidget& window) {
    Shot(window, "message_box");
    auto& f = static_cast<host::TfrmErrMsg&>(form);
    QWidget* b1 = presenter_->WidgetOf(*f.Button1);
    QWidget* b2 = presenter_->WidgetOf(*f.Button2);
    EXPECT_TRUE(b1->isVisible());
    EXPECT_FALSE(presenter_->WidgetOf(*f.Button3)->isVisible());
    // The row is centred on the form.
    const int left = b1->geometry().left();
    // QRect::right() is the last pixel inside the rectangle, hence the 1 added to get the edge.
    const int right = b2->geometry().right() + 1;
    // Compares the margin left of the first button with the margin right of the second in a width
    // of 557. With edges at 200 and 357 both would be 200; 3 pixels are allowed for rounding.
    EXPECT_LE(std::abs((left - 0) - (557 - right)), 3);
    EXPECT_EQ(static_cast<QPushButton*>(b2)->text(), "Annuler");
    EXPECT_FALSE(static_cast<QLabel*>(presenter_->WidgetOf(*f.Image1))->pixmap().isNull());
    Click(b2);
  });
  const int r = host::MessageBox(
      "Le calque \"MNT\" est gelé ou inactif : les entités créées n'y seront pas visibles. Continuer quand même ?",
      {"Ok", "Annuler"}, host::IDI_EXCLAMATION);
  // The answer is the number of the button counted from 1, so the second gives 2.
  EXPECT_EQ(r, 2);

  presenter_->WhenShown([&](TForm&, QWidget&) { Key(Qt::Key_Escape); });
  // Escape gives 2 even though this box has a single button, so the value does not stand for a
  // button that exists.
  EXPECT_EQ(host::MessageBox("Esc", {"Ok"}, host::IDI_HAND), 2);
}

class TfrmEssaiQt : public host::TCommandForm {
 public:
  // Builds a small command form with a numeric edit, a text edit, a check box and a grid with
  // check boxes and colour swatches. The section essaiqt is where its persisted fields are read
  // and saved.
  TfrmEssaiQt() : TCommandForm("frmEssaiQt", " Vexmont - Essai de saisie", 0, "essaiqt", "fessai") {
    auto* g = Add<TGroupBox>(Body, "GroupBox1", " Maillage ");
    auto* row1 = Add<TLayoutBox>(g, "");
    row1->SetLayout(TLayout::Row);
    Add<TLabel>(row1, "Label1", "Espacement du maillage en X :");
    pas = Add<ui::TCorvinEdit>(row1, "pas");
    // Three decimals are applied when the field is validated, not while typing: 1.5 stays as typed
    // until Enter turns it into 1.500.
    pas->SetNumDec(3);
    pas->SetMinValue(0.001);
    pas->SetWidth(90);
    auto* row2 = Add<TLayoutBox>(g, "");
    row2->SetLayout(TLayout::Row);
    Add<TLabel>(row2, "Label2", "Calque :");
    calque = Add<TEdit>(row2, "calque");
    auto* pick = Add<TSpeedButton>(row2, "SpeedButton1");
    pick->SetGlyph(Glyphs::Layers);
    pick->SetHint("Sélectionner un calque existant");
    cb = Add<TCheckBox>(Body, "cbBase", " Créer une base au maillage");
    auto* grid = Add<TGroupBox>(Body, "GroupBox2", " Modèle ");
    tree = Add<TVirtualStringTree>(grid, "TVModeles");
    tree->SetColumns({{"Couleur", 90}, {"Num.", 50, TAlignment::taRightJustify}, {"Couleur", 60}});
    tree->SetCheckSupport(true);
    tree->SetHeight(140);
    // The handlers are set before SetRootNodeCount creates the rows, so that each row can get its
    // box, its texts and its swatch from them.
    tree->OnInitNode = [](TVirtualStringTree& t, PVirtualNode n) { t.SetHasCheckBox(n, true); };
    tree->OnGetText = [](TVirtualStringTree&, PVirtualNode n, int col, std::string& text) {
      // Nodes count from 0 and the display from 1: node 0 reads Couleur 1 with number 10, and node
      // 4 reads Couleur 5 with number 50. The swatch uses the same number as its colour index.
      if (col == 0) text = "Couleur " + std::to_string(n + 1);
      if (col == 1) text = std::to_string(10 * (n + 1));
    };
    tree->OnGetSwatch = [](TVirtualStringTree&, PVirtualNode n, int col, TColor& c) {
      if (col == 2) c = ui::AciColor(10 * (n + 1));
    };
    tree->SetRootNodeCount(5);
    // Has to follow SetRootNodeCount, since node 1 does not exist before it.
    tree->SetCheckState(1, TCheckState::csCheckedNormal);
    // These names serve both as component names and as value names in the registry, so renaming a
    // field means changing it here too. The grid's checks are not saved.
    SetPersisted({"pas", "calque", "cbBase"});
  }
  ui::TCorvinEdit* pas;
  TEdit* calque;
  TCheckBox* cb;
  TVirtualStringTree* tree;
};

TEST_F(QtRenderTest, NumericEditFiltersKeysAndTheToolBarConfirms) {
  test::TempStore store;
  // Seeds the fields before the form is run. The box starts at 0, so a single click is enough to
  // show that a changed value is saved.
  store.Store().WriteValues(host::SectionKey("essaiqt"), {{"pas", platform::registry::Value::Str("2")},
                                                          {"calque", platform::registry::Value::Str("MAILLE")},
                                                          {"cbBase", platform::registry::Value::Str("0")}});
  presenter_->WhenShown([&](TForm& form, QWidget& window) {
    auto& f = static_cast<TfrmEssaiQt&>(form);
    auto* pas = static_cast<QLineEdit*>(presenter_->WidgetOf(*f.pas));
    EXPECT_EQ(QApplication::focusWidget(), presenter_->WidgetOf(*f.ToolBar1));  // focus on the tool bar
    pas->setFocus();
    platform::qt::ProcessEvents();
    // Moving the focus in Qt must also be seen on the form's side, since the two keep separate
    // records of it.
    EXPECT_EQ(f.ActiveControl(), f.pas);
    pas->selectAll();
    // The selection makes the typing replace the stored value. The comma becomes a point and the
    // letter is refused, which leaves 1.5 in both the widget and the component.
    Type("1,5a");
    EXPECT_EQ(pas->text(), "1.5");
    EXPECT_EQ(f.pas->Text(), "1.5");
    Key(Qt::Key_Return, "\r");  // validates, does not confirm
    EXPECT_EQ(pas->text(), "1.500");
    EXPECT_EQ(f.ModalResult(), mrNone);
    Click(presenter_->WidgetOf(*f.cb));
    EXPECT_TRUE(f.cb->Checked());
    EXPECT_TRUE(static_cast<QCheckBox*>(presenter_->WidgetOf(*f.cb))->isChecked());
    auto* tree = static_cast<QTreeWidget*>(presenter_->WidgetOf(*f.tree));
    EXPECT_EQ(tree->topLevelItemCount(), 5);
    EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Checked);
    tree->topLevelItem(3)->setCheckState(0, Qt::Checked);  // as a click on the box does
    // The check made in the Qt tree has to arrive in the form's own tree.
    EXPECT_TRUE(f.tree->Checked(3));
    Shot(window, "numeric_edit_form");
    // Space acts on the focused control. With the focus on the tool bar it presses the confirm
    // button, and this ends Execute with mrOk.
    presenter_->WidgetOf(*f.ToolBar1)->setFocus();
    platform::qt::ProcessEvents();
    Key(Qt::Key_Space, " ");
  });
  auto f = CreateForm<TfrmEssaiQt>();
  EXPECT_EQ(f->Execute(), mrOk);
  EXPECT_EQ(store.Store().ReadString(host::SectionKey("essaiqt"), "pas"), "1.500");
  EXPECT_EQ(store.Store().ReadString(host::SectionKey("essaiqt"), "cbBase"), "1");

  // The window's close button cancels.
  presenter_->WhenShown([&](TForm&, QWidget& window) { window.close(); });
  // The same form is run a second time, so the earlier mrOk must not carry over into this result.
  EXPECT_EQ(f->Execute(), mrCancel);
}

TEST_F(QtRenderTest, ColourPickerPicksFromThePaletteAndTheLogicalButtons) {
  auto picker = CreateForm<ui::TFormGetACCol>();
  picker->InitLanguage("fr");
  presenter_->WhenShown([&](TForm& form, QWidget& window) {
    auto& f = static_cast<ui::TFormGetACCol&>(form);
    auto* edit = static_cast<QLineEdit*>(presenter_->WidgetOf(*f.Edit1));
    // The picker opens on colour 3, passed to GetAcadColor below, and shows it by its French name.
    EXPECT_EQ(edit->text(), "Vert");
    // The pointer over a palette swatch shows its read-out.
    TComponent* swatch = nullptr;
    for (TComponent* c : f.coulset1->Children()) {
      // Each swatch carries its colour index in Tag, which allows it to be found without knowing
      // its place in the palette.
      if (c->Tag() == 30) swatch = c;
    }
    ASSERT_NE(swatch, nullptr);
    QWidget* sw = presenter_->WidgetOf(*swatch);
    // No real pointer moves offscreen, so the enter event that brings up the read-out is sent by
    // hand.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(sw, &enter);
    platform::qt::ProcessEvents();
    EXPECT_TRUE(presenter_->WidgetOf(*f.rvbcol)->isVisible());
    // Red, green and blue of colour 30. The same green value, 127, is checked again in the
    // returned result.
    EXPECT_EQ(static_cast<QLabel*>(presenter_->WidgetOf(*f.rvbcol))->text(), "255,127,0");
    Click(sw);
    EXPECT_EQ(edit->text(), "30");
    Shot(window, "colour_picker");
    Click(presenter_->WidgetOf(*f.Button4));
  });
  const auto r = picker->GetAcadColor(3);
  EXPECT_EQ(r.Index, 30);
  EXPECT_EQ(r.Green, 127);

  picker->InitLanguage("en");
  presenter_->WhenShown([&](TForm& form, QWidget& window) {
    auto& f = static_cast<ui::TFormGetACCol&>(form);
    // Replaces the starting colour 1 with a logical colour, which comes back as index 256, above
    // the palette's range of 1 to 255.
    Click(presenter_->WidgetOf(*f.Button3));
    Shot(window, "colour_picker_en");
    Click(presenter_->WidgetOf(*f.Button4));
  });
  EXPECT_EQ(picker->GetAcadColor(1).Index, 256);
}

TEST_F(QtRenderTest, ProgressWindowIsModelessOnTopAndCounts) {
  // The window is modeless, so OpenProgress returns at once and the test can step and inspect it
  // directly, without a hook. Three steps out of five must show as 3/5.
  ui::OpenProgress(5);
  for (int i = 0; i < 3; ++i) ui::StepProgress();
  QWidget* window = presenter_->WindowOf(*ui::ProgressWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  auto* bar = static_cast<QProgressBar*>(presenter_->WidgetOf(*ui::ProgressWindow()->ProgressBar1));
  EXPECT_EQ(bar->value(), 3);
  EXPECT_EQ(bar->maximum(), 5);
  EXPECT_EQ(static_cast<QLabel*>(presenter_->WidgetOf(*ui::ProgressWindow()->Label1))->text(), "3/5");
  Shot(*window, "progress_window");
  // The progress window is shared rather than owned by the test, so it is closed here and checked
  // as gone.
  ui::CloseProgress();
  EXPECT_FALSE(ui::ProgressIsOpen());
}

// An in-place editor as the model grids build theirs: a numeric edit over
// the cell, Enter ends the edit and stores the value.
class StepLink : public IVTEditLink {
 public:
  // Keeps a reference, not a copy: the vector has to outlive the link, and an accepted edit
  // changes the caller's data directly.
  explicit StepLink(std::vector<double>& values) : values_(values) {}
  // Creates the edit under the tree and fills it with the cell's present text, but leaves it
  // hidden until BeginEdit shows it and gives it the focus. The text is read from column 1
  // whatever column is asked for, so this link suits only a grid whose editable values are there.
  bool PrepareEdit(TVirtualStringTree& tree, PVirtualNode node, int column) override {
    tree_ = &tree;
    node_ = node;
    (void)column;
    edit_ = tree.Owner()->Add<ui::TCorvinEdit>(&tree, "");
    edit_->SetVisible(false);
    edit_->SetText(tree.GetText(node, 1));
    edit_->OnKeyDown = [this](TComponent&, Word& key, TShiftState) {
      if (key == VK_RETURN) {
        // Clearing the key marks it as handled, so Enter ends the cell edit and does not go on to
        // confirm the dialog.
        key = 0;
        // Validation comes first so that the text is in its final form when the edit ends.
        // EndEditNode leads to EndEdit, which clears edit_, so nothing after it may use that
        // pointer.
        edit_->Validate();
        tree_->EndEditNode();
      }
    };
    return true;
  }
  bool BeginEdit() override {
    edit_->SetVisible(true);
    edit_->SetFocus();
    return true;
  }
  bool EndEdit() override {
    double v = 0;
    // Only text that parses to a number above 0 is stored; otherwise the old value stays and the
    // edit still closes. The text has to be read before Drop, which removes the editor.
    if (ui::TryTextToFloat(edit_->Text(), v) && v > 0) values_[static_cast<std::size_t>(node_)] = v;
    Drop();
    // The grid asks OnGetText for its cells, so a repaint is what brings the new value onto the
    // screen.
    tree_->Invalidate();
    return true;
  }
  // Removes the editor without reading it, so the stored value is untouched.
  bool CancelEdit() override {
    Drop();
    return true;
  }
  TRect GetBounds() override { return bounds_; }
  void SetBounds(TRect r) override {
    bounds_ = r;
    // The rectangle is kept for GetBounds even when there is no editor to move.
    if (edit_) edit_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }

 private:
  // Shared by EndEdit and CancelEdit. The member is cleared before the focus moves and the
  // component is removed, so a second call, even one made during those steps, finds null and
  // returns. The focus goes to the tree first so that it is not left on a control that is about to
  // disappear.
  void Drop() {
    if (!edit_) return;
    TComponent* e = edit_;
    edit_ = nullptr;
    tree_->SetFocus();
    tree_->Owner()->RemoveComponent(e);
  }
  std::vector<double>& values_;
  TVirtualStringTree* tree_ = nullptr;
  PVirtualNode node_ = NoNode;
  ui::TCorvinEdit* edit_ = nullptr;
  TRect bounds_;
};

TEST_F(QtRenderTest, GridCellsEditInPlace) {
  // Declared before the form, so it is destroyed after the form and the editor links that refer to
  // it.
  std::vector<double> pas = {5, 4, 3};
  TForm f("frmGrille");
  f.SetCaption("Ordres");
  f.SetClientSize(260, 150);
  auto* tree = f.Add<TVirtualStringTree>(&f, "TVModeles");
  tree->SetColumns({{"Ordre", 80}, {"Pas", 100, TAlignment::taRightJustify}});
  tree->OnGetText = [&](TVirtualStringTree&, PVirtualNode n, int col, std::string& text) {
    text = col == 0 ? "Ordre " + std::to_string(n + 1) : ui::FloatToStrFixed(pas[static_cast<std::size_t>(n)], 14, 3);
  };
  tree->OnNodeClick = [](TVirtualStringTree& t, PVirtualNode n, int col) {
    // Only a click in the second column starts an edit; the order names in the first are
    // read-only.
    if (col == 1) t.EditNode(n, col);
  };
  // Each edit gets a new link, and all of them write to the same vector.
  tree->OnCreateEditor = [&](TVirtualStringTree&, PVirtualNode, int) { return std::make_shared<StepLink>(pas); };
  tree->SetRootNodeCount(3);
  auto* ok = f.Add<TButton>(&f, "btOk", "Ok");
  ok->SetModalResult(mrOk);
  presenter_->WhenShown([&](TForm&, QWidget& window) {
    auto* t = static_cast<QTreeWidget*>(presenter_->WidgetOf(*tree));
    const QRect cell = t->visualItemRect(t->topLevelItem(1));
    // The row gives the height and the header gives the column's left edge; 20 pixels further
    // right lands inside the cell. Both are in viewport coordinates, which is why the click goes
    // to the viewport and not to the tree widget.
    const QPoint at(t->header()->sectionViewportPosition(1) + 20, cell.center().y());
    ClickAt(t->viewport(), at);
    ASSERT_TRUE(tree->IsEditing());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // As a child of the viewport, the editor shares the coordinates of the cells it covers.
    EXPECT_EQ(editor->parentWidget(), t->viewport());
    EXPECT_GE(editor->geometry().left(), t->header()->sectionViewportPosition(1));
    editor->selectAll();
    Type("2,5");
    Shot(window, "grid_in_place_edit");
    Key(Qt::Key_Return, "\r");
    EXPECT_FALSE(tree->IsEditing());
    // The typed 2,5 is stored as 2.5 and comes back through OnGetText with three decimals. The
    // dialog is still open at this point, so Enter has ended only the edit.
    EXPECT_EQ(t->topLevelItem(1)->text(1), "2.500");
    Click(presenter_->WidgetOf(*ok));
  });
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_EQ(pas[1], 2.5);
}

TEST_F(QtRenderTest, AFailureInAHandlerEndsTheDialogAndReachesTheCaller) {
  TForm f("frmFail");
  f.SetCaption("Echec");
  auto* b = f.Add<TButton>(&f, "btGo", "Go");
  // Thrown from inside a click, while Qt is delivering an event. Qt does not support exceptions
  // passing through its event loop, so the failure has to be held and raised again from ShowModal,
  // where the caller can catch it.
  b->OnClick = [](TComponent&) { throw EngineError("disque plein"); };
  presenter_->WhenShown([&](TForm&, QWidget&) { Click(presenter_->WidgetOf(*b)); });
  EXPECT_THROW(f.ShowModal(), EngineError);
  // The window must be gone after the failure too, not only after a normal close.
  EXPECT_EQ(presenter_->WindowOf(f), nullptr);
}

}  // namespace
