/*
 * Joins the French text fragments into one file in a temporary folder, then records that folder
 * and the language in the settings store before preparing the dialog context.
 */
#pragma once
// A settings store and the texts of an installation, as a host has them,
// made once per benchmark process in a folder of its own.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/main_unit.h"
#include "platform/registry/registry.h"

namespace vx::bench {

inline void PrepareInstallation(const std::string& folderPrefix) {
  static bool done = false;
  if (done) return;
  done = true;
  // With prefix "b_" and process id 4321 the folder is "b_4321", so concurrent runs stay apart.
  const auto dir = std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  setenv("VEXMONT_HKCU", (dir / "registry.db").c_str(), 1);
  // The final 0 keeps a value already in the environment; the 1 above replaces it.
  setenv("VEXMONT_UI", "batch", 0);
  std::vector<std::filesystem::path> fragments;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(VX_SOURCE_DIR) / "data/lang/fr")) {
    if (e.path().extension() == ".lng") fragments.push_back(e.path());
  }
  // Directory iteration has no specified order; sorting makes the joined file repeatable.
  std::sort(fragments.begin(), fragments.end());
  std::ofstream out(dir / "language.lng", std::ios::binary);
  for (const auto& f : fragments) out << std::ifstream(f, std::ios::binary).rdbuf() << "\n";
  // Closing flushes buffered text, so the file is written out before the calls below.
  out.close();
  auto& store = vx::platform::registry::Store::Current();
  store.WriteString("Software\\Brenlow\\vexmont6", "installpath", dir.string());
  store.WriteString("Software\\Brenlow\\vexmont6", "langue", "fr");
  store.WriteString("Software\\Brenlow\\vexmont6\\triangulation", "cbRapport", "0");
  vx::host::PrepareDialogContext();
}

}  // namespace vx::bench
