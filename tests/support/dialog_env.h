#pragma once
// What a dialog test needs before the first form opens: its own settings
// store, an installation in a temporary folder as the build ships it (the
// joined language texts and every defaults fragment, imported as the
// installer does), and a scripted user in place of a person.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "host/server_entry.h"
#include "host/session.h"
#include "platform/script/scripted_presenter.h"
#include "support/temp_store.h"

namespace vx::test {

// An installation carries one language file per language, made of that
// language's fragments in name order.
inline void JoinLanguage(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::vector<std::filesystem::path> fragments;
  // Only the text fragments: an edition's folder also holds its help pages.
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    if (e.path().extension() == ".lng") fragments.push_back(e.path());
  }
  std::sort(fragments.begin(), fragments.end());
  std::filesystem::create_directories(to.parent_path());
  std::ofstream out(to, std::ios::binary);
  for (const auto& f : fragments) out << std::ifstream(f, std::ios::binary).rdbuf() << "\n";
}

// French is the base text of every installation; the tests that switch the
// interface language also need the English one.
enum class Languages { French, FrenchAndEnglish };

// Lays out the shipped data under `install` and imports its defaults into
// the current settings store.
inline void InstallShipped(const std::filesystem::path& install, Languages languages) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path(VX_SOURCE_DIR) / "data";
  JoinLanguage(data / "lang" / "fr", install / "language.lng");
  if (languages == Languages::FrenchAndEnglish) {
    JoinLanguage(data / "lang" / "en", install / "lang" / "en" / "language.lng");
  }
  fs::create_directories(install / "defaults");
  for (const auto& e : fs::directory_iterator(data / "defaults")) {
    fs::copy_file(e.path(), install / "defaults" / e.path().filename());
  }
  host::InstallDefaults(install.string());
}

// The store is the first member so that it outlives the presenter.
class ScriptedDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    use_.reset();
    host::ResetSession();
  }
  // A fresh session is the caller's to start: some suites clear more state
  // between the reset and the installation.
  void Install(Languages languages) {
    install_ = store_.Dir() / "install";
    InstallShipped(install_, languages);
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

  TempStore store_;
  std::filesystem::path install_;
  std::shared_ptr<platform::script::ScriptedPresenter> presenter_;
  std::unique_ptr<platform::vcl::ScopedPresenter> use_;
};

}  // namespace vx::test
