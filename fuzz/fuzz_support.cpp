/*
 * Gives a fuzzing process a temporary folder with a settings store of its own, and puts that
 * folder back to its first state on request. SetUpProcess must run first: it makes the folder,
 * fills the store if asked and keeps a copy, from which RestoreProcess later rebuilds. Both close
 * the current store before they touch its file. The rest reports a broken check by aborting, which
 * the fuzzer sees as a crash, and tests text for valid UTF-8.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/server_entry.h"
#include "platform/registry/registry.h"

namespace vx::fuzz {

namespace {

// The store as set up, beside the one in use.
constexpr const char* kStoreCopy = "registry.setup";

std::string& Folder() {
  static std::string folder;
  return folder;
}

void JoinLanguage(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::vector<std::filesystem::path> fragments;
  for (const auto& e : std::filesystem::directory_iterator(from)) fragments.push_back(e.path());
  // A directory is listed in no fixed order; sorting makes the joined file the same on every run.
  std::sort(fragments.begin(), fragments.end());
  std::filesystem::create_directories(to.parent_path());
  std::ofstream out(to, std::ios::binary);
  // The added line feed keeps a fragment's last line from running into the next one's first.
  for (const auto& f : fragments) out << std::ifstream(f, std::ios::binary).rdbuf() << "\n";
}

}  // namespace

void SetUpProcess(bool install) {
  // Only the first call counts: a later one returns at once, even with another value of install.
  static bool done = false;
  if (done) return;
  done = true;
  // A memory-backed folder when there is one: the store syncs every write.
  std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  std::string tmpl = base + "/vxfuzz-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so tmpl holds the real path afterwards.
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  Folder() = tmpl;
  setenv("VEXMONT_HKCU", (tmpl + "/registry.db").c_str(), 1);
  setenv("VEXMONT_UI", "batch", 1);
  std::filesystem::current_path(tmpl);
  platform::registry::Store::ResetCurrent();
  if (install) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(VX_SOURCE_DIR) / "data";
    const fs::path target = fs::path(tmpl) / "install";
    JoinLanguage(data / "lang" / "fr", target / "language.lng");
    fs::create_directories(target / "defaults");
    for (const auto& e : fs::directory_iterator(data / "defaults")) {
      fs::copy_file(e.path(), target / "defaults" / e.path().filename());
    }
    host::InstallDefaults(target.string());
    auto& store = platform::registry::Store::Current();
    store.WriteString("Software\\Brenlow\\vexmont6", "installpath", target.string());
    store.WriteString("Software\\Brenlow\\vexmont6", "langue", "fr");
  }
  // Closing the store folds its journal into the file: the copy is whole.
  platform::registry::Store::ResetCurrent();
  // There may be no store file, for instance when nothing was installed; then there is no copy
  // either.
  if (std::filesystem::exists(tmpl + "/registry.db")) {
    std::filesystem::copy_file(tmpl + "/registry.db", tmpl + "/" + kStoreCopy);
  }
}

void RestoreProcess() {
  namespace fs = std::filesystem;
  platform::registry::Store::ResetCurrent();
  const fs::path folder = Folder();
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // The installation and the copy stay; everything else goes, including the store in use and
    // files left beside it.
    if (name != "install" && name != kStoreCopy) fs::remove_all(e.path());
  }
  if (fs::exists(folder / kStoreCopy)) fs::copy_file(folder / kStoreCopy, folder / "registry.db");
}

const std::string& WorkFolder() { return Folder(); }

void Violated(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0;
    std::size_t len = 0;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1Fu, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0Fu, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07u, len = 4;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = cp << 6 | (b & 0x3Fu);
    }
    // Indexed by sequence length, this refuses longer forms than needed: C0 AF decodes to 0x2F,
    // below the 0x80 that two bytes must reach. Surrogates and values above 0x10FFFF fail as well.
    const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    i += len;
  }
  return true;
}

}  // namespace vx::fuzz
