// Dialogs 140, 240 and 250 shown by the Qt presenter offscreen: each opens,
// takes its layers and confirms, and leaves a screenshot to look at.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "host/main_unit.h"
#include "host/session.h"
#include "platform/qt/qt_presenter.h"
#include "platform/variant/variant.h"
#include "render_support.h"

using namespace vx;
using namespace vx::platform::vcl;
using namespace vx::test;

namespace {

class HydrologyRenderTest : public InstalledQtTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    Install();
    // Every layer listed is switched on and not frozen. Each command below registers one hook, for
    // its own dialog.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", 7, 0, "PROJET", 7, 0});
    UseQt();
  }
};

TEST_F(HydrologyRenderTest, TheWaterAndIntersectionDialogsOpenAndConfirm) {
  struct Case {
    const char* code;
    const char* shot;
    std::vector<std::pair<const char*, const char*>> layers;
  };
  // ECOULEMENT, EAU and LIGNES are not in the session's layer list. The dialogs are still expected
  // to confirm with them, so a typed layer need not exist yet.
  for (const Case& c : std::vector<Case>{
           {"240", "queries_ecoulement_dialog", {{"calque1", "MNT"}, {"calquelig", "ECOULEMENT"}}},
           {"250", "queries_inonde_dialog", {{"calque1", "MNT"}, {"calquelig", "EAU"}}},
           {"140", "queries_intermnt_dialog", {{"calque1", "MNT"}, {"calque2", "PROJET"}, {"calquelig", "LIGNES"}}}}) {
    SCOPED_TRACE(c.code);
    presenter_->WhenShown([&](TForm& f, QWidget& window) {
      // Fields are found by component name, which lets one hook serve three different forms. The
      // cast is unchecked, so each name in the table has to belong to a line edit.
      for (const auto& [name, value] : c.layers) static_cast<QLineEdit*>(W(f.FindComponent(name)))->setText(value);
      platform::qt::ProcessEvents();
      Shot(window, c.shot);
      Click(W(f.FindComponent("btAppliquer")));
    });
    // Returns after the dialog has closed, so the hook's reference to c stays valid while it runs.
    host::lance(c.code);
    EXPECT_EQ(host::Session().resultat, 1);
  }
}

}  // namespace
