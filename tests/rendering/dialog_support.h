#pragma once
// An installation in a temporary folder (the shipped language files and
// defaults), a fresh settings store, and a scripted user for the contour
// dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/server_entry.h"
#include "host/session.h"
#include "platform/registry/registry.h"
#include "platform/script/scripted_presenter.h"
#include "platform/variant/variant.h"
#include "rendering/courbesniveau.h"
#include "support/temp_store.h"

namespace vx::rendering::fixtures {

namespace fs = std::filesystem;

inline void JoinLanguage(const fs::path& from, const fs::path& to) {
  std::vector<fs::path> fragments;
  for (const auto& e : fs::directory_iterator(from)) fragments.push_back(e.path());
  std::sort(fragments.begin(), fragments.end());
  fs::create_directories(to.parent_path());
  std::ofstream out(to, std::ios::binary);
  for (const auto& f : fragments) out << std::ifstream(f, std::ios::binary).rdbuf() << "\n";
}

class InstalledEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetSession();
    LibereCourbes();
    install_ = store_.Dir() / "install";
    const fs::path data = fs::path(VX_SOURCE_DIR) / "data";
    JoinLanguage(data / "lang" / "fr", install_ / "language.lng");
    JoinLanguage(data / "lang" / "en", install_ / "lang" / "en" / "language.lng");
    fs::create_directories(install_ / "defaults");
    for (const auto& e : fs::directory_iterator(data / "defaults")) {
      fs::copy_file(e.path(), install_ / "defaults" / e.path().filename());
    }
    host::InstallDefaults(install_.string());
    // "0" on, "MNT" switched off, "Gelé" frozen.
    host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0, "MNT", -7, 0, "Gelé", 7, 1});
  }
  void TearDown() override {
    use_.reset();
    LibereCourbes();
    host::ResetSession();
  }
  std::shared_ptr<platform::script::ScriptedPresenter> Use(platform::script::Script s) {
    use_.reset();
    presenter_ = std::make_shared<platform::script::ScriptedPresenter>(std::move(s));
    presenter_->SetReportStream(nullptr);
    use_ = std::make_unique<platform::vcl::ScopedPresenter>(presenter_);
    return presenter_;
  }
  // Every dialog confirmed, every message answered with its first button.
  void UseBatch() {
    use_.reset();
    presenter_ = std::make_shared<platform::script::ScriptedPresenter>();
    presenter_->SetReportStream(nullptr);
    use_ = std::make_unique<platform::vcl::ScopedPresenter>(presenter_);
  }
  platform::registry::Store& Reg() { return store_.Store(); }
  // The whole product key as text, to see that nothing changed.
  std::string Snapshot() { return platform::registry::ExportText(Reg(), "Software\\Brenlow\\vexmont6"); }
  void SetLanguage(const std::string& langue) {
    Reg().WriteString("Software\\Brenlow\\vexmont6", "langue", langue);
  }

  test::TempStore store_;
  fs::path install_;
  std::shared_ptr<platform::script::ScriptedPresenter> presenter_;
  std::unique_ptr<platform::vcl::ScopedPresenter> use_;
};

}  // namespace vx::rendering::fixtures
