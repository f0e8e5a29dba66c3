// The polyline tools' dialogs (40, 50, 60, 300) in real (offscreen) Qt
// windows, confirmed as a user would, with a screenshot of each under
// <build>/screenshots/.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/qt/qt_presenter.h"
#include "platform/variant/variant.h"
#include "polylines/epurerpol_dlg.h"
#include "polylines/epurerpol_steps.h"
#include "polylines/jointpol3d_dlg.h"
#include "polylines/pol2d3d_dlg.h"
#include "polylines/repositionne_dlg.h"
#include "render_support.h"

using namespace vx;
using namespace vx::platform::vcl;
using namespace vx::test;

namespace {

class PolylinesRenderTest : public InstalledQtTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    // The tolerance is kept outside the session, so ResetSession does not clear it. It is set to 0
    // here and again in TearDown, so that the 0.002 confirmed below cannot reach another test.
    polylines::FixeToleranceEpure(0);
    Install();
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "POL3D", 7, 0});
    UseQt();
  }
  void TearDown() override {
    polylines::FixeToleranceEpure(0);
    InstalledQtTest::TearDown();
  }
};

TEST_F(PolylinesRenderTest, TheThinningDialogTakesItsTolerance) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    // A cast to a reference throws if another form shows up, where a static cast would go on with
    // the wrong type.
    auto& d = dynamic_cast<polylines::TfrmEpurePol&>(f);
    auto* edit = static_cast<QLineEdit*>(W(d.precisepu));
    // The test has saved nothing yet, so this is the value the dialog proposes by itself.
    EXPECT_EQ(edit->text().toStdString(), "0.0001");
    edit->setText("0.002");
    Shot(window, "polylines_epurer_dialog");
    Click(W(d.btAppliquer));
  });
  host::lance("40");
  EXPECT_EQ(host::Session().resultat, 1);
  // Confirming puts the tolerance into the process state, where the thinning steps can read it.
  // Exact equality holds because the text and the literal convert to the same double.
  EXPECT_EQ(polylines::ToleranceEpure(), 0.002);
}

TEST_F(PolylinesRenderTest, TheJoiningDialogOffersTheThreeModes) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<polylines::TfrmJoint3d&>(f);
    auto* combo = static_cast<QComboBox*>(W(d.modejonction));
    // Checked with an assertion because the lines below use index 2, the last of the three.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2).toStdString(), "Ajouter un segment");
    combo->setCurrentIndex(2);
    Shot(window, "polylines_joint3d_dialog");
    Click(W(d.btAppliquer));
  });
  host::lance("50");
  EXPECT_EQ(host::Session().resultat, 1);
}

TEST_F(PolylinesRenderTest, TheTwoDToThreeDAndRepositionDialogsShow) {
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<polylines::TfrmPol2D3D&>(f);
    // POL3D is one of the fixture's layers, switched on and not frozen.
    static_cast<QLineEdit*>(W(d.calque))->setText("POL3D");
    Shot(window, "polylines_pol2d3d_dialog");
    Click(W(d.btAppliquer));
  });
  host::lance("60");
  EXPECT_EQ(host::Session().resultat, 1);
  // Registered only after command 60 has returned, so each hook meets its own dialog.
  presenter_->WhenShown([&](TForm& f, QWidget& window) {
    auto& d = dynamic_cast<polylines::TfrmReposition&>(f);
    Shot(window, "polylines_reposition_dialog");
    // Cancelling gives 0, where the confirmed dialogs give 1.
    Click(W(d.btAnnule));
  });
  host::lance("300");
  EXPECT_EQ(host::Session().resultat, 0);
}

}  // namespace
