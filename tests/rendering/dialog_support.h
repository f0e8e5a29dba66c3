#pragma once
// The dialog environment of every dialog test, with both shipped languages
// and a clean contour-model cache for the contour dialogs.
#include <gtest/gtest.h>

#include <string>

#include "host/session.h"
#include "platform/registry/registry.h"
#include "platform/variant/variant.h"
#include "rendering/courbesniveau_dlg.h"
#include "rendering/courbesniveau_steps.h"
#include "support/dialog_env.h"

namespace vx::rendering::fixtures {

class InstalledEngine : public test::ScriptedDialogTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    LibereCourbes();
    Install(test::Languages::FrenchAndEnglish);
    // "0" on, "MNT" switched off, "Gelé" frozen.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", -7, 0, "Gelé", 7, 1});
  }
  void TearDown() override {
    use_.reset();
    LibereCourbes();
    host::ResetSession();
  }
  platform::registry::Store& Reg() { return store_.Store(); }
  // The whole product key as text, to see that nothing changed.
  std::string Snapshot() { return platform::registry::ExportText(Reg(), "Software\\Brenlow\\vexmont6"); }
  void SetLanguage(const std::string& langue) {
    Reg().WriteString("Software\\Brenlow\\vexmont6", "langue", langue);
  }
};

}  // namespace vx::rendering::fixtures
