// The colouring, slope-arrow, slope-label and mesh dialogs in real
// (offscreen) Qt windows, driven as a user would, with a screenshot of each
// under <build>/screenshots/.
#include <gtest/gtest.h>

#include <cmath>

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/qt/qt_presenter.h"
#include "platform/variant/variant.h"
#include "rendering/cotapentes_dlg.h"
#include "rendering/decoupage_dlg.h"
#include "rendering/flechepente_dlg.h"
#include "rendering/mailles_dlg.h"
#include "render_support.h"

using namespace vx;
using namespace vx::platform::vcl;
using namespace vx::test;

namespace {

// Opens the colouring, arrow, slope-label and mesh dialogs on one shared terrain, each through a
// WhenShown handler followed by host::lance. The handlers compare what the Qt widgets show with
// the dialog's own data, then confirm or cancel, and resultat is checked after the command
// returns: 1 for confirmed, 0 for cancelled. Colouring and arrow state is released around each
// test.
class DisplayRenderTest : public InstalledQtTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    rendering::LibereColoration();
    rendering::LibereFleches();
    Install();
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", 7, 0, "COULEURS", 7, 0});
    // A bumpy 8 x 8 grid, z from 100 to about 160, slopes of all sorts.
    std::vector<double> flat;
    // The sine is 0 at x = 0, so that whole edge lies at 100; elsewhere the waves make slopes and
    // directions vary from cell to cell.
    const auto z = [](double x, double y) { return 100 + 0.4 * x + 0.002 * x * y + 10 * std::sin(x / 9) * std::cos(y / 7); };
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) {
        const double x0 = 10.0 * i, x1 = x0 + 10, y0 = 10.0 * j, y1 = y0 + 10;
        // Two triangles per cell, sharing the diagonal from (x0, y0) to (x1, y1): 64 cells give
        // 128 triangles and 1152 numbers.
        flat.insert(flat.end(), {x0, y0, z(x0, y0), x1, y0, z(x1, y0), x1, y1, z(x1, y1)});
        flat.insert(flat.end(), {x0, y0, z(x0, y0), x1, y1, z(x1, y1), x0, y1, z(x0, y1)});
      }
    }
    host::Session().AXPoints = platform::MakeDoubleArray(flat);
    UseQt();
  }
  void TearDown() override {
    // The scoped presenter is put away before the state behind the dialogs is released.
    use_.reset();
    rendering::LibereColoration();
    rendering::LibereFleches();
    InstalledQtTest::TearDown();
  }
};

TEST_F(DisplayRenderTest, TheColouringDialogShowsTheClassesBesideTheColours) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<rendering::TfrmColTri&>(f);
    auto* t = static_cast<QTreeWidget*>(W(d.Panneau->TVModeles));
    ASSERT_EQ(t->topLevelItemCount(), 10);
    // Compares the text in the Qt item with the text the grid itself returns for that cell, so a
    // mismatch points at the step between them.
    EXPECT_EQ(t->topLevelItem(0)->text(3).toStdString(), d.Panneau->TVModeles->GetText(0, 3));
    // The end of the last of the ten classes must read the same as the maximum shown in amax.
    EXPECT_EQ(t->topLevelItem(9)->text(4).toStdString(), d.amax->Caption());
    static_cast<QLineEdit*>(W(d.calque))->setText("COULEURS");
    platform::qt::ProcessEvents();
    Shot(window, "rendering_coloration_altitudes");
    Click(W(d.btAppliquer));
  });
  host::lance("190");
  EXPECT_EQ(host::Session().resultat, 1);
}

TEST_F(DisplayRenderTest, TheSlopeColouringDialogHasItsOwnTexts) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    // Command 191 opens the same form class as 190; the heading of column 3 tells the two apart.
    auto& d = dynamic_cast<rendering::TfrmColTri&>(f);
    auto* t = static_cast<QTreeWidget*>(W(d.Panneau->TVModeles));
    EXPECT_EQ(t->headerItem()->text(3).toStdString(), host::GetText(115));
    Shot(window, "rendering_coloration_pentes");
    Click(W(d.btAnnule));
  });
  host::lance("191");
  EXPECT_EQ(host::Session().resultat, 0);
}

TEST_F(DisplayRenderTest, TheSlopeArrowDialogSwitchesDistributions) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<rendering::TfrmFlechePente&>(f);
    auto* t = static_cast<QTreeWidget*>(W(d.Panneau->TVModeles));
    // The bound columns are white while they can be typed and grey while a
    // distribution computes them; the colour column keeps the grid's own.
    const auto fill = [t](int row, int col) { return t->topLevelItem(row)->background(col).color(); };
    const QColor white(Qt::white), face(0xF0, 0xF0, 0xF0);
    Shot(window, "rendering_fleches_libre");
    EXPECT_EQ(fill(0, 3), white);
    EXPECT_EQ(fill(9, 4), white);
    // An item without a background returns a default brush, whose colour is still black, so the
    // style is tested here and not the colour.
    EXPECT_EQ(t->topLevelItem(0)->background(2).style(), Qt::NoBrush);
    // Copied before the click, because the same cell is read again once the quantile distribution
    // has recomputed the bounds.
    const std::string libreEnd = t->topLevelItem(0)->text(4).toStdString();
    ClickBox(W(d.rbQuant));
    platform::qt::ProcessEvents();
    EXPECT_TRUE(d.rbQuant->Checked());
    EXPECT_NE(t->topLevelItem(0)->text(4).toStdString(), libreEnd);
    // The percentage field is off for quantiles and comes back on for intervals below, so both
    // directions are checked.
    EXPECT_FALSE(W(d.pcent)->isEnabled());
    EXPECT_EQ(fill(0, 3), face);
    EXPECT_EQ(fill(9, 4), face);
    Shot(window, "rendering_fleches_quantile");
    ClickBox(W(d.rbInterv));
    platform::qt::ProcessEvents();
    EXPECT_TRUE(W(d.pcent)->isEnabled());
    EXPECT_EQ(fill(4, 4), face);
    Shot(window, "rendering_fleches_intervalles");
    // This layer is not in the list SetUp gave the session, and the command is still expected to
    // end with 1.
    static_cast<QLineEdit*>(W(d.calque))->setText("FLECHES");
    platform::qt::ProcessEvents();
    Click(W(d.btAppliquer));
  });
  host::lance("200");
  EXPECT_EQ(host::Session().resultat, 1);
}

TEST_F(DisplayRenderTest, TheSlopeLabelAndMeshDialogs) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    Shot(window, "rendering_cotapentes");
    Click(W(dynamic_cast<rendering::TfrmCotaPentes&>(f).btAnnule));
  });
  host::lance("210");
  // Replaces the shared grid with one right triangle, legs 80 long and heights 100, 132 and 160.
  // AXData holds the same three corners at height 0. Both must be set before command 270 opens the
  // mesh dialog, whose taille2 is expected to read 64.
  host::Session().AXPoints = platform::MakeDoubleArray({0, 0, 100, 80, 0, 132, 80, 80, 160});
  host::Session().AXData = platform::MakeDoubleArray({0, 0, 0, 80, 0, 0, 80, 80, 0});
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<rendering::TfrmMaille&>(f);
    EXPECT_EQ(static_cast<QLabel*>(W(d.taille2))->text().toStdString(), "64");
    // Ticking the base box is what makes its altitude field editable.
    ClickBox(W(d.socle));
    platform::qt::ProcessEvents();
    EXPECT_TRUE(W(d.altsoc)->isEnabled());
    Shot(window, "rendering_maillage");
    Click(W(d.btAnnule));
  });
  host::lance("270");
  EXPECT_EQ(host::Session().resultat, 0);
}

}  // namespace
