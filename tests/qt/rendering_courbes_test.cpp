// The contour-line dialog with its model grid, the rename dialog and the
// contour-labelling dialog in real (offscreen) Qt windows, driven as a user
// would, with a screenshot of each under <build>/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/qt/qt_presenter.h"
#include "platform/variant/variant.h"
#include "rendering/cotationsCDN_dlg.h"
#include "rendering/courbesniveau_dlg.h"
#include "rendering/courbesniveau_steps.h"
#include "rendering/renommerModele.h"
#include "render_support.h"
#include "ui/selectcouleur.h"

using namespace vx;
using namespace vx::platform::vcl;
using namespace vx::test;

namespace {

// A click in a grid cell, as the tree widget reports it.
void ClickCell(QTreeWidget* t, int row, int column) {
  QTreeWidgetItem* item = t->topLevelItem(row);
  ASSERT_NE(item, nullptr);
  const QRect rowRect = t->visualItemRect(item);
  // The x position comes from the header because the item's rectangle spans the whole row: a
  // column starting at 120 and 80 wide is clicked at 160.
  const int x = t->header()->sectionViewportPosition(column) + t->header()->sectionSize(column) / 2;
  ClickAt(t->viewport(), QPointF(x, rowRect.center().y()));
}

// Drives the contour, rename and labelling dialogs through handlers that run while each window is
// open. SetUp gives the session three layers and a small slope. The contour and labelling tests go
// through host::lance and read resultat afterwards, while the rename test calls RenommerModele
// directly with its own list. Contour state is released before and after each test.
class RenderingRenderTest : public InstalledQtTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    rendering::LibereCourbes();
    Install();
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "cdn", 7, 0, "Cotes", 7, 0});
    std::vector<double> flat;
    for (double x : {0.0, 10.0}) {
      // Two triangles side by side, rising only with x: z is 12.3 at x = 0, 37.9 at x = 10 and
      // 63.5 at x = 20. The lowest value is what the dialog test expects in minalt as "12.300".
      flat.insert(flat.end(), {x, 0, 12.3 + 2.56 * x, x + 10, 0, 12.3 + 2.56 * (x + 10), x + 10, 10,
                               12.3 + 2.56 * (x + 10)});
    }
    host::Session().AXPoints = platform::MakeDoubleArray(flat);
    UseQt();
  }
  void TearDown() override {
    // The scoped presenter is dropped before the contour state is released; the base class resets
    // use_ again, which does nothing on an empty pointer.
    use_.reset();
    rendering::LibereCourbes();
    InstalledQtTest::TearDown();
  }
};

TEST_F(RenderingRenderTest, TheContourDialogShowsTheModelGridAndEditsInPlace) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<rendering::TfrmCourbesNiv&>(f);
    auto* t = static_cast<QTreeWidget*>(W(d.Panneau->TVModeles));
    // Fatal, because the rows are dereferenced below. Row indices start at 0 and orders at 1, so
    // row 2 is "Ordre 3".
    ASSERT_EQ(t->topLevelItemCount(), 5);
    EXPECT_EQ(t->headerItem()->text(2).toStdString(), "Pas");
    EXPECT_EQ(t->topLevelItem(0)->text(1).toStdString(), "Ordre 1");
    EXPECT_EQ(t->topLevelItem(0)->text(2).toStdString(), "5.000");
    EXPECT_EQ(t->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(t->topLevelItem(2)->checkState(0), Qt::Unchecked);
    // Inactive rows in the grey-text colour.
    EXPECT_EQ(t->topLevelItem(2)->foreground(1).color(), QColor(0x80, 0x80, 0x80));
    auto* status = static_cast<QLabel*>(W(d.Panneau->labAvert));
    EXPECT_EQ(status->text().toStdString(), host::GetText(100));
    auto* minalt = static_cast<QLineEdit*>(W(d.minalt));
    EXPECT_EQ(minalt->text().toStdString(), "12.300");
    EXPECT_FALSE(minalt->isEnabled());
    Shot(window, "rendering_courbes_dialog");

    // A click on the layer of order 2 opens its editor with "..." beside it.
    ClickCell(t, 1, 3);
    ASSERT_TRUE(d.Panneau->TVModeles->IsEditing());
    // The edit link belongs to the edit in progress, so it is fetched only after IsEditing has
    // been confirmed.
    auto* link = dynamic_cast<rendering::TPropsEditLink*>(d.Panneau->TVModeles->EditLink());
    ASSERT_NE(link, nullptr);
    QWidget* editor = W(link->FEdit);
    QWidget* ellipse = W(link->FEllipse);
    ASSERT_TRUE(editor && ellipse);
    platform::qt::ProcessEvents();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(ellipse->isVisible());
    // QRect::right() is left() + width() - 1, so an editor at 100 and 80 wide ends at 179. The
    // check keeps the editor from running under the "..." button.
    EXPECT_LE(editor->geometry().right(), ellipse->geometry().left());
    Shot(window, "rendering_courbes_layer_editor");
    static_cast<QLineEdit*>(editor)->setText("courbes fines");
    platform::qt::ProcessEvents();
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    platform::qt::ProcessEvents();
    EXPECT_FALSE(d.Panneau->TVModeles->IsEditing());
    EXPECT_EQ(t->topLevelItem(1)->text(3).toStdString(), "courbes fines");

    // Order 3 on with 5: the rule fails and Appliquer is disabled.
    t->topLevelItem(2)->setCheckState(0, Qt::Checked);
    platform::qt::ProcessEvents();
    // Row 2 is order 3. The interval is set through the panel instead of an in-place editor, so
    // EditionTerminee is called by hand before the button and status are checked. The active
    // intervals are then 5, 1 and 5.
    d.Panneau->SetPas(2, 5);
    d.Panneau->EditionTerminee();
    platform::qt::ProcessEvents();
    EXPECT_FALSE(W(d.btAppliquer)->isEnabled());
    EXPECT_EQ(status->text().toStdString(), host::GetText(101));
    Shot(window, "rendering_courbes_invalid_orders");
    // With order 3 off, the active intervals are 5 and 1 again and the dialog can be confirmed,
    // although order 3 keeps its 5.
    t->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    platform::qt::ProcessEvents();
    EXPECT_TRUE(W(d.btAppliquer)->isEnabled());
    Click(W(d.btAppliquer));
  });
  host::lance("180");
  EXPECT_EQ(host::Session().resultat, 1);
  // Five fields for each of the five orders, beginning with the active flag, the interval and the
  // layer. Order 2 carries the edited "courbes fines", and order 3 reads 0 and 5.000: switched
  // off, but with the interval typed during the test.
  EXPECT_EQ(*store_.Store().ReadString(rendering::StoreKey("courbes"), "Standard"),
            "1|5.000|cdn|1|0.350|1|1.000|courbes fines|8|0.000|0|5.000|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|");
}

TEST_F(RenderingRenderTest, TheRenameDialogRefusesATakenName) {
  rendering::TDesModelesCN list;
  list.Add(rendering::NouveauModeleCN("Standard"));
  list.Add(rendering::NouveauModeleCN("Relief"));
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& r = dynamic_cast<rendering::TfrmRenameMod&>(f);
    auto* anc = static_cast<QLineEdit*>(W(r.edAnc));
    auto* nouv = static_cast<QLineEdit*>(W(r.edNouv));
    EXPECT_EQ(anc->text().toStdString(), "Standard");
    EXPECT_TRUE(anc->isReadOnly());
    EXPECT_TRUE(nouv->hasFocus());
    // Differs from the existing "Relief" only in case, so the refusal shows that names are
    // compared without regard to case.
    nouv->setText("relief");
    platform::qt::ProcessEvents();
    Shot(window, "rendering_rename_dialog");
    // The message box opens during the click on btAppliquer, so its handler must be in place
    // first. Pressing Button1 there lets that click return to this handler.
    presenter_->WhenShown([&](TForm& message, QWidget& box) {
      Shot(box, "rendering_rename_taken");
      Click(presenter_->WidgetOf(*message.FindComponent("Button1")));
    });
    Click(W(r.btAppliquer));  // message 103; the dialog stays open
    EXPECT_TRUE(window.isVisible());
    nouv->setText("Relief Nord");
    platform::qt::ProcessEvents();
    Click(W(r.btAppliquer));
  });
  const auto name = rendering::RenommerModele("Standard", list);
  // A fatal check, since the optional is dereferenced on the next line.
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "Relief Nord");
}

TEST_F(RenderingRenderTest, TheLabellingDialogFollowsItsChoices) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<rendering::TfrmCotaCDN&>(f);
    EXPECT_TRUE(W(d.ajuster)->isEnabled());
    EXPECT_FALSE(W(d.decval)->isEnabled());
    // Choosing the offset swaps the two fields: ajuster is disabled and decval becomes editable.
    ClickBox(W(d.decalage));
    EXPECT_FALSE(W(d.ajuster)->isEnabled());
    EXPECT_TRUE(W(d.decval)->isEnabled());
    static_cast<QLineEdit*>(W(d.calque))->setText("Cotes");
    platform::qt::ProcessEvents();
    Shot(window, "rendering_cotations_dialog");
    Click(W(d.btAppliquer));
  });
  host::lance("230");
  EXPECT_EQ(host::Session().resultat, 1);
}

}  // namespace
