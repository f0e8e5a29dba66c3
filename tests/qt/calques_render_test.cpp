// The layer picker, the triangulation dialog and the model-selection
// dialog in real (offscreen) Qt windows, driven as a user would, with a
// screenshot of each under <build>/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

#include "host/calques.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/selection_mnt.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/qt/qt_presenter.h"
#include "platform/variant/variant.h"
#include "render_support.h"
#include "tin/triangulation_dialog.h"

using namespace vx;
using namespace vx::platform::vcl;
using namespace vx::test;

namespace {

class CalquesRenderTest : public InstalledQtTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    Install();
    // Each layer is a name, a colour and a frozen flag, and a negative colour means switched off.
    // So MNT is off, Gelé is frozen, Ruptures is both, and the other two are plain. The icon
    // comparisons below rely on these rows.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", -7, 0, "Gelé", 7, 1, "TOPO_Points", 3, 0,
                                                        "Ruptures", -1, 1});
    UseQt();
  }
};

TEST_F(CalquesRenderTest, ThePickerShowsStateIconsAndCheckBoxesInMultipleChoice) {
  auto picker = CreateForm<host::TfrmCalques>();
  // The hook is registered before PickLayers, because that call shows the dialog and returns only
  // once it has closed.
  presenter_->WhenShown([&](TForm&, QWidget& window) {
    auto* t = static_cast<QTreeWidget*>(W(picker->TVCalques));
    ASSERT_EQ(t->topLevelItemCount(), 5);
    EXPECT_EQ(t->headerItem()->text(0).toStdString(), host::GetText(6));
    EXPECT_EQ(t->headerItem()->text(2).toStdString(), host::GetText(8));
    EXPECT_EQ(t->header()->sectionSize(0), 280);
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(t->topLevelItem(row)->checkState(0), Qt::Unchecked) << row;
      EXPECT_FALSE(t->topLevelItem(row)->icon(1).isNull()) << row;
      EXPECT_FALSE(t->topLevelItem(row)->icon(2).isNull()) << row;
    }
    // Switched off and on differ, frozen and not frozen differ.
    EXPECT_NE(t->topLevelItem(0)->icon(1).pixmap(16).toImage(), t->topLevelItem(1)->icon(1).pixmap(16).toImage());
    EXPECT_NE(t->topLevelItem(0)->icon(2).pixmap(16).toImage(), t->topLevelItem(2)->icon(2).pixmap(16).toImage());
    t->topLevelItem(3)->setCheckState(0, Qt::Checked);  // as a click on the box does
    t->topLevelItem(1)->setCheckState(0, Qt::Checked);
    platform::qt::ProcessEvents();
    // Row 4 becomes current without being checked. The status bar follows the current row, while
    // the result takes only the checked ones, so Ruptures must not appear in it.
    t->setCurrentItem(t->topLevelItem(4));
    platform::qt::ProcessEvents();
    EXPECT_NE(picker->StatusBar1->Panels()[0].Text.find("Ruptures"), std::string::npos);
    Shot(window, "layer_picker_multi");
    Click(W(picker->btAppliquer));
  });
  // The names come back in row order, although row 3 was checked before row 1.
  EXPECT_EQ(picker->PickLayers(), "MNT,TOPO_Points");

  // One layer: no check boxes; a double click confirms.
  presenter_->WhenShown([&](TForm&, QWidget& window) {
    auto* t = static_cast<QTreeWidget*>(W(picker->TVCalques));
    // An invalid value means there is no box at all, which differs from an unchecked one. The same
    // form was shown with boxes just before, so this also proves that they are taken away again.
    EXPECT_FALSE(t->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
    EXPECT_EQ(t->currentItem(), t->topLevelItem(0));
    Shot(window, "layer_picker_single");
    // Row 2 is Gelé: the double click both chooses it and closes the picker, with no button
    // pressed.
    DoubleClickRow(t, 2);
  });
  EXPECT_EQ(picker->PickLayer(), "Gelé");
}

TEST_F(CalquesRenderTest, TriangulationDialogEnablesItsGroupsAndTakesLayersFromThePicker) {
  // Stored before the dialog opens, so that the break-line layer button starts enabled while the
  // one for points, whose filter is not stored, starts disabled.
  store_.Store().WriteString(host::SectionKey("triangulation"), "cbFiltCalqRup", "1");
  store_.Store().WriteString(host::SectionKey("triangulation"), "edCalqRup", "Ruptures");
  tin::TfrmTriangule* form = nullptr;
  // Three windows appear during this command, and the hooks serve them in the order they are
  // registered: the dialog, the picker it opens, then the warning. Changing the order of
  // registration would hand a form to the wrong cast.
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    form = static_cast<tin::TfrmTriangule*>(&f);
    EXPECT_EQ(QApplication::focusWidget(), W(form->ToolBar1));
    EXPECT_FALSE(W(form->SpeedButton1)->isEnabled());  // points not filtered by layer
    EXPECT_TRUE(W(form->SpeedButton6)->isEnabled());
    EXPECT_TRUE(W(form->points)->isEnabled());
    Shot(window, "triangulation_dialog");
    ClickBox(W(form->cbFiltCalqPoints));
    EXPECT_TRUE(W(form->SpeedButton1)->isEnabled());
    Click(W(form->SpeedButton1));  // the picker's turn, below
    // The click above returns only after the picker has closed, so the edit already holds the
    // chosen layers.
    EXPECT_EQ(static_cast<QLineEdit*>(W(form->edCalqPoints))->text().toStdString(), "0,TOPO_Points");
    // Unselecting the break lines disables their layer button and the holes box, even though their
    // layer filter is still on.
    ClickBox(W(form->cbSelRup));
    EXPECT_FALSE(W(form->SpeedButton6)->isEnabled());
    EXPECT_FALSE(W(form->cbUseTrous)->isEnabled());
    // With neither points nor break lines selected there is nothing to triangulate, so the confirm
    // button goes grey until the points are selected again.
    ClickBox(W(form->cbSelPoints));
    EXPECT_FALSE(W(form->btAppliquer)->isEnabled());
    EXPECT_FALSE(W(form->points)->isEnabled());
    Shot(window, "triangulation_dialog_nothing_selected");
    ClickBox(W(form->cbSelPoints));
    EXPECT_TRUE(W(form->btAppliquer)->isEnabled());
    Shot(window, "triangulation_dialog_points_only");
    Click(W(form->btAppliquer));  // "MNT" is switched off: the warning, below
  });
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& p = static_cast<host::TfrmCalques&>(f);
    auto* t = static_cast<QTreeWidget*>(W(p.TVCalques));
    // Checked in the order 3, 0, yet the edit receives 0,TOPO_Points: the list follows the rows.
    t->topLevelItem(3)->setCheckState(0, Qt::Checked);
    t->topLevelItem(0)->setCheckState(0, Qt::Checked);
    platform::qt::ProcessEvents();
    Shot(window, "triangulation_layer_picker");
    Click(W(p.btAppliquer));
  });
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& m = static_cast<host::TfrmErrMsg&>(f);
    EXPECT_NE(m.LabMsg->Caption().find("MNT"), std::string::npos);
    Shot(window, "triangulation_layer_warning");
    // The first button accepts the warning, so the command still ends with 1 and the settings are
    // saved.
    Click(W(m.Button1));
  });
  host::lance("100");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(store_.Store().ReadString(host::SectionKey("triangulation"), "edCalqPoints"), "0,TOPO_Points");
  EXPECT_EQ(store_.Store().ReadString(host::SectionKey("triangulation"), "cbSelRup"), "0");
}

TEST_F(CalquesRenderTest, ModelSelectionTakesItsLayerFromThePicker) {
  // This hook is for the selection dialog and the next one for the picker that SpeedButton2 opens
  // from inside it. The edit is read after that click, when the picker has already closed.
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = static_cast<host::TfrmSelectMNT&>(f);
    EXPECT_FALSE(W(d.btAide)->isVisible());
    Shot(window, "model_selection");
    Click(W(d.SpeedButton2));
    EXPECT_EQ(static_cast<QLineEdit*>(W(d.calque1))->text().toStdString(), "TOPO_Points");
    Click(W(d.btAppliquer));
  });
  presenter_->WhenShown([&](TForm& f, QWidget&) {
    auto& p = static_cast<host::TfrmCalques&>(f);
    auto* t = static_cast<QTreeWidget*>(W(p.TVCalques));
    // In single choice the current row is the answer, so making row 3 current and confirming does
    // the same as a double click on it.
    t->setCurrentItem(t->topLevelItem(3));
    platform::qt::ProcessEvents();
    Click(W(p.btAppliquer));
  });
  host::lance("9999");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(store_.Store().ReadString(host::SectionKey("selectionmnt"), "calque1"), "TOPO_Points");
}

}  // namespace
