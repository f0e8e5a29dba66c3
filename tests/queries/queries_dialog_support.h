/*
 * Gives the query tests an installed engine, a scripted user and a session reset around each test.
 * SetUp clears what earlier steps left before it installs, then fills the layer list the dialogs
 * check names against. Tests call steps through the dispatcher and read the outcome with Messages,
 * Stored and Doubles. A derived fixture with more state to free does so after this SetUp and
 * before this TearDown.
 */
#pragma once
// The installed engine with a scripted user, for the query dialogs and
// steps, and the host's side of their conversations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/registry/registry.h"
#include "platform/variant/variant.h"
#include "queries/coupes_dlg.h"
#include "queries/idptmnt_dlg.h"
#include "queries/projection_dlg.h"
#include "support/dialog_env.h"

namespace vx::queries::fixtures {

class QueriesEngine : public test::ScriptedDialogTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    Release();
    Install(test::Languages::French);
    // Three values per layer. The last one is 1 for "Gelé", the frozen layer that makes a dialog
    // ask before accepting it.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", 7, 0, "Gelé", 7, 1});
  }
  void TearDown() override {
    use_.reset();
    Release();
    host::ResetSession();
  }
  static void Release() {
    Coupe_Libere();
    IdPtMNT_Libere();
    projeter_Termine();
  }
  platform::registry::Store& Reg() { return store_.Store(); }
  std::string Stored(const std::string& section, const std::string& name) {
    return Reg().ReadString(std::string("Software\\Brenlow\\vexmont6\\") + section, name).value_or("<none>");
  }
  void Write(const std::string& section, const std::string& name, const std::string& value) {
    Reg().WriteString(std::string("Software\\Brenlow\\vexmont6\\") + section, name, value);
  }
  std::vector<std::string> Messages() const { return presenter_->Messages(); }
  static std::vector<double> Doubles(const platform::Variant& v) {
    std::vector<double> out;
    const platform::SafeArray* a = v.Array();
    if (!a) return out;
    for (std::size_t i = 0; i < a->Count(); ++i) out.push_back(a->GetDouble(i));
    return out;
  }
};

}  // namespace vx::queries::fixtures
