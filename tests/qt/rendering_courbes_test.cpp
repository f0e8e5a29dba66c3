// The contour-line dialog with its model grid, the rename dialog and the
// contour-labelling dialog in real (offscreen) Qt windows, driven as a user
// would, with a screenshot of each under <build>/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/server_entry.h"
#include "host/session.h"
#include "platform/qt/qt_presenter.h"
#include "platform/variant/variant.h"
#include "rendering/cotationsCDN.h"
#include "rendering/courbesniveau.h"
#include "rendering/renommerModele.h"
#include "support/temp_store.h"
#include "ui/selectcouleur.h"

using namespace vx;
using namespace vx::platform::vcl;
using vx::platform::qt::QtPresenter;
namespace fs = std::filesystem;

namespace {

void Shot(QWidget& w, const std::string& name) {
  const fs::path dir = fs::path(VX_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  const std::string path = (dir / (name + ".png")).string();
  platform::qt::ProcessEvents();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(path))) << path;
}

void Click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
  platform::qt::ProcessEvents();
}

// Check boxes and radio buttons take clicks on their box and caption only,
// not on the rest of the row they stretch over.
void ClickBox(QWidget* w) {
  ASSERT_NE(w, nullptr);
  const QPointF at(8, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
  platform::qt::ProcessEvents();
}

// A click in a grid cell, as the tree widget reports it.
void ClickCell(QTreeWidget* t, int row, int column) {
  QTreeWidgetItem* item = t->topLevelItem(row);
  ASSERT_NE(item, nullptr);
  const QRect rowRect = t->visualItemRect(item);
  const int x = t->header()->sectionViewportPosition(column) + t->header()->sectionSize(column) / 2;
  const QPoint at(x, rowRect.center().y());
  const QPoint global = t->viewport()->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(t->viewport(), &press);
  QApplication::sendEvent(t->viewport(), &release);
  platform::qt::ProcessEvents();
}

class RenderingRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetSession();
    rendering::LibereCourbes();
    const fs::path install = store_.Dir() / "install";
    const fs::path data = fs::path(VX_SOURCE_DIR) / "data";
    std::vector<fs::path> fragments;
    for (const auto& e : fs::directory_iterator(data / "lang" / "fr")) fragments.push_back(e.path());
    std::sort(fragments.begin(), fragments.end());
    fs::create_directories(install / "defaults");
    std::ofstream out(install / "language.lng", std::ios::binary);
    for (const auto& f : fragments) out << std::ifstream(f, std::ios::binary).rdbuf() << "\n";
    out.close();
    for (const auto& e : fs::directory_iterator(data / "defaults")) {
      fs::copy_file(e.path(), install / "defaults" / e.path().filename());
    }
    host::InstallDefaults(install.string());
    host::PrepareDialogContext();
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "cdn", 7, 0, "Cotes", 7, 0});
    std::vector<double> flat;
    for (double x : {0.0, 10.0}) {
      flat.insert(flat.end(), {x, 0, 12.3 + 2.56 * x, x + 10, 0, 12.3 + 2.56 * (x + 10), x + 10, 10,
                               12.3 + 2.56 * (x + 10)});
    }
    host::Session().AXPoints = platform::MakeDoubleArray(flat);
    presenter_ = std::make_shared<QtPresenter>();
    use_ = std::make_unique<ScopedPresenter>(presenter_);
  }
  void TearDown() override {
    use_.reset();
    rendering::LibereCourbes();
    host::ResetSession();
  }
  QWidget* W(const TComponent* c) const {
    EXPECT_NE(c, nullptr);
    return c ? presenter_->WidgetOf(*c) : nullptr;
  }

  test::TempStore store_;
  std::shared_ptr<QtPresenter> presenter_;
  std::unique_ptr<ScopedPresenter> use_;
};

TEST_F(RenderingRenderTest, TheContourDialogShowsTheModelGridAndEditsInPlace) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<rendering::TfrmCourbesNiv&>(f);
    auto* t = static_cast<QTreeWidget*>(W(d.Panneau->TVModeles));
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
    auto* link = dynamic_cast<rendering::TPropsEditLink*>(d.Panneau->TVModeles->EditLink());
    ASSERT_NE(link, nullptr);
    QWidget* editor = W(link->FEdit);
    QWidget* ellipse = W(link->FEllipse);
    ASSERT_TRUE(editor && ellipse);
    platform::qt::ProcessEvents();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(ellipse->isVisible());
    EXPECT_LE(editor->geometry().right(), ellipse->geometry().left());
    Shot(window, "rendering_courbes_layer_editor");
    static_cast<QLineEdit*>(editor)->setText("courbes fines");
    platform::qt::ProcessEvents();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    platform::qt::ProcessEvents();
    EXPECT_FALSE(d.Panneau->TVModeles->IsEditing());
    EXPECT_EQ(t->topLevelItem(1)->text(3).toStdString(), "courbes fines");

    // Order 3 on with 5: the rule fails and Appliquer is disabled.
    t->topLevelItem(2)->setCheckState(0, Qt::Checked);
    platform::qt::ProcessEvents();
    d.Panneau->SetPas(2, 5);
    d.Panneau->EditionTerminee();
    platform::qt::ProcessEvents();
    EXPECT_FALSE(W(d.btAppliquer)->isEnabled());
    EXPECT_EQ(status->text().toStdString(), host::GetText(101));
    Shot(window, "rendering_courbes_invalid_orders");
    t->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    platform::qt::ProcessEvents();
    EXPECT_TRUE(W(d.btAppliquer)->isEnabled());
    Click(W(d.btAppliquer));
  });
  host::lance("180");
  EXPECT_EQ(host::Session().resultat, 1);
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
    nouv->setText("relief");
    platform::qt::ProcessEvents();
    Shot(window, "rendering_rename_dialog");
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
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "Relief Nord");
}

TEST_F(RenderingRenderTest, TheLabellingDialogFollowsItsChoices) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<rendering::TfrmCotaCDN&>(f);
    EXPECT_TRUE(W(d.ajuster)->isEnabled());
    EXPECT_FALSE(W(d.decval)->isEnabled());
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
