// The query dialogs in real (offscreen) Qt windows, with a screenshot of
// each under <build>/screenshots/: the cross-section preview with its
// picture and slider, the drawing dialog, and dialogs 160, 220, 280, 310.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/qt/qt_presenter.h"
#include "platform/variant/variant.h"
#include "queries/coupes_dlg.h"
#include "render_support.h"

using namespace vx;
using namespace vx::platform::vcl;
using namespace vx::test;

namespace {

// Runs each query command from start to finish. The data goes into the session, WhenShown takes a
// handler, and host::lance opens the dialog, so the handler checks and clicks while the window is
// up. SetUp builds the terrain both tests share, and resultat is read once lance has returned,
// where 1 marks a confirmed dialog.
class QueriesRenderTest : public InstalledQtTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    queries::Coupe_Libere();
    Install();
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", 7, 0});
    // A valley across a 40 x 40 grid of 4 x 4 cells.
    std::vector<double> flat;
    // The valley floor runs along x = 20: z(20, 0) is 100, z(0, 0) is 108 and the far corner z(40,
    // 40) is 112.
    const auto z = [](double x, double y) { return 100 + 0.02 * (x - 20) * (x - 20) + 0.1 * y; };
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j) {
        const double x0 = 4.0 * i, y0 = 4.0 * j, x1 = x0 + 4, y1 = y0 + 4;
        // The cell is cut along its diagonal from (x0, y0) to (x1, y1) into two triangles of three
        // x, y, z corners, so 100 cells give 200 triangles and 1800 numbers.
        flat.insert(flat.end(), {x0, y0, z(x0, y0), x1, y0, z(x1, y0), x1, y1, z(x1, y1)});
        flat.insert(flat.end(), {x0, y0, z(x0, y0), x1, y1, z(x1, y1), x0, y1, z(x0, y1)});
      }
    }
    host::Session().AXPoints = platform::MakeDoubleArray(flat);
    UseQt();
  }
  void TearDown() override {
    use_.reset();
    queries::Coupe_Libere();
    InstalledQtTest::TearDown();
  }
  static long CountColour(const QImage& img, QRgb colour) {
    long n = 0;
    for (int y = 0; y < img.height(); ++y) {
      // The mask drops the alpha byte, so only red, green and blue must match; the comparison adds
      // 0 or 1.
      for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
  }
};

TEST_F(QueriesRenderTest, ThePreviewShowsTheSectionAndFollowsItsSlider) {
  // The line runs to x = 50 while the grid stops at x = 40, so the last 10 of its 48 units in x
  // have no terrain.
  host::Session().AXData = platform::MakeDoubleArray({2, 20, 0, 50, 22, 0});  // off the model at its end
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& p = dynamic_cast<queries::TfrmCoupe&>(f);
    auto* label = dynamic_cast<QLabel*>(W(p.Image1));
    ASSERT_NE(label, nullptr);
    const QImage before = label->pixmap(Qt::ReturnByValue).toImage();
    ASSERT_EQ(before.width(), 450);
    EXPECT_GT(CountColour(before, qRgb(255, 255, 255)), 300);
    EXPECT_GT(CountColour(before, qRgb(255, 0, 0)), 20);
    Shot(window, "queries_coupe_preview");
    auto* bar = dynamic_cast<QScrollBar*>(W(p.ScrollBar1));
    ASSERT_NE(bar, nullptr);
    // QScrollBar signals only a real change of value, so the picture can follow only if the bar
    // did not already stand at half its maximum.
    bar->setValue(bar->maximum() / 2);
    platform::qt::ProcessEvents();
    const QImage after = label->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_NE(before, after);
    Shot(window, "queries_coupe_preview_flatter");
    // Registered from inside the first handler and before the click below, because that click
    // opens the drawing dialog.
    presenter_->WhenShown([&](TForm& d, QWidget& drawing) {
      auto& insere = dynamic_cast<queries::TfrmInsereCoupe&>(d);
      static_cast<QLineEdit*>(W(insere.calque))->setText("COUPE");
      platform::qt::ProcessEvents();
      Shot(drawing, "queries_coupe_drawing_dialog");
      Click(W(insere.btAppliquer));
    });
    Click(W(p.btAppliquer));
  });
  host::lance("260");
  EXPECT_EQ(host::Session().resultat, 1);
}

TEST_F(QueriesRenderTest, TheOtherQueryDialogsOpenAndConfirm) {
  struct Case {
    const char* code;
    const char* shot;
    // Names of the components that receive the layer "MNT", which SetUp put in AXCalques; empty
    // where the dialog needs no layer.
    std::vector<const char*> layers;
  };
  for (const Case& c : std::vector<Case>{{"160", "queries_projection_dialog", {"calque1", "calque"}},
                                         {"220", "queries_idpoint_dialog", {"calqueMNT"}},
                                         {"280", "queries_zminmax_dialog", {"calque1", "calquemin", "calquemax"}},
                                         {"310", "queries_export_dialog", {}}}) {
    // The four commands share the same checks, so a failure needs the code to tell which one it
    // came from.
    SCOPED_TRACE(c.code);
    presenter_->WhenShown([&](TForm& f, QWidget& window) {
      for (const char* name : c.layers) static_cast<QLineEdit*>(W(f.FindComponent(name)))->setText("MNT");
      if (std::string(c.code) == "310") {
        // The export path lies in the suite's own store directory, not the working directory.
        static_cast<QLineEdit*>(W(f.FindComponent("NomFic")))->setText(QString::fromStdString((store_.Dir() / "p.txt").string()));
      }
      platform::qt::ProcessEvents();
      Shot(window, c.shot);
      Click(W(f.FindComponent("btAppliquer")));
    });
    host::lance(c.code);
    EXPECT_EQ(host::Session().resultat, 1);
  }
}

}  // namespace
