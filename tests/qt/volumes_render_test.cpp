// The volume and cut-and-fill dialogs in real (offscreen) Qt windows: the
// swatches painted from the indices, the groups following their check
// boxes and radio buttons when clicked, with a screenshot of each under
// <build>/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/qt/qt_presenter.h"
#include "platform/variant/variant.h"
#include "render_support.h"
#include "ui/selectcouleur.h"
#include "volumes/cubatures_dlg.h"
#include "volumes/vol3d_dlg.h"

using namespace vx;
using namespace vx::platform::vcl;
using namespace vx::test;

namespace {

// Checks that the two volume dialogs open in the state their saved settings describe and that
// groups follow clicks. Each test writes settings first, registers a handler and then calls
// host::lance, so the order matters: the dialog has to find the values when it opens. SetUp
// supplies layers only, with no terrain points.
class VolumesRenderTest : public InstalledQtTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    Install();
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "TERRAIN", 7, 0, "PROJET", 7, 0});
    UseQt();
  }
  void TearDown() override {
    use_.reset();
    InstalledQtTest::TearDown();
  }
};

TEST_F(VolumesRenderTest, TheVolumeDialogPaintsItsSwatchesAndEnablesItsGroups) {
  // Every value is fixed here so that nothing depends on the installed defaults: crecol starts on,
  // crelig starts off.
  host::WriteSetting("volumes", "crecol", "1");
  host::WriteSetting("volumes", "crelig", "0");
  host::WriteSetting("volumes", "ncoul0", "1");
  host::WriteSetting("volumes", "ncoul1", "5");
  host::WriteSetting("volumes", "ncoul2", "3");
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& v = dynamic_cast<volumes::TfrmVol&>(f);
    // As painted: the middle of each swatch.
    const auto painted = [&](const TPanel* p) {
      // Grabs the widget as rendered and samples its centre, away from any border.
      QWidget* w = W(p);
      return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
    };
    // Index 1 in ncoul0 must come out as pure red, and index 5 in ncoul1 as pure blue.
    EXPECT_EQ(painted(v.p0), QColor(255, 0, 0));
    EXPECT_EQ(painted(v.p1), QColor(0, 0, 255));
    EXPECT_TRUE(W(v.ncoul0)->isEnabled());
    EXPECT_FALSE(W(v.calquelig)->isEnabled());
    ClickBox(W(v.crelig));
    EXPECT_TRUE(W(v.calquelig)->isEnabled());
    // The check box sits with the group it controls, so it must remain clickable itself.
    EXPECT_TRUE(W(v.crelig)->isEnabled());
    Shot(window, "volumes_vol_dialog");
    Click(W(v.btAnnule));
  });
  host::lance("150");
  EXPECT_EQ(host::Session().resultat, 0);
}

TEST_F(VolumesRenderTest, TheCutAndFillDialogEnablesItsToleranceWithBalancing) {
  host::WriteSetting("cubatures", "calque1", "TERRAIN");
  host::WriteSetting("cubatures", "calque2", "PROJET");
  // Starts with balancing off, so that the click on rbEquil is a real change and edDiff can be
  // seen going from disabled to enabled.
  host::WriteSetting("cubatures", "rbCalBrut", "1");
  host::WriteSetting("cubatures", "rbEquil", "0");
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& c = dynamic_cast<volumes::TfrmCubat&>(f);
    EXPECT_FALSE(W(c.edDiff)->isEnabled());
    ClickBox(W(c.rbEquil));
    EXPECT_TRUE(W(c.edDiff)->isEnabled());
    Shot(window, "volumes_cubat_dialog");
    Click(W(c.btAppliquer));
  });
  host::lance("170");
  EXPECT_EQ(host::Session().resultat, 1);
  // The setting was written as "0" before the dialog opened, so reading "1" shows that confirming
  // saved the new choice.
  EXPECT_EQ(host::ReadSetting("cubatures", "rbEquil"), "1");
}

}  // namespace
