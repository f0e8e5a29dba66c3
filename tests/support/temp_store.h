/*
 * Construction points VEXMONT_HKCU at a path in the new folder, then resets the current store;
 * destruction resets it again, puts the variable back and deletes the folder.
 */
#pragma once
// Gives a test its own settings store in a fresh temporary folder, so tests
// never touch the user's hive nor each other's.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace vx::test {

class TempStore {
 public:
  TempStore() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vxstore-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, hence the writable buffer.
    char* dir = mkdtemp(tmpl.data());
    if (!dir) throw std::runtime_error("mkdtemp failed");
    dir_ = dir;
    path_ = (dir_ / "registry.db").string();
    const char* old = std::getenv("VEXMONT_HKCU");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    if (old) previous_ = old;
    hadPrevious_ = old != nullptr;
    setenv("VEXMONT_HKCU", path_.c_str(), 1);
    platform::registry::Store::ResetCurrent();
  }
  ~TempStore() {
    platform::registry::Store::ResetCurrent();
    if (hadPrevious_) {
      setenv("VEXMONT_HKCU", previous_.c_str(), 1);
    } else {
      unsetenv("VEXMONT_HKCU");
    }
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  const std::string& Path() const { return path_; }
  const std::filesystem::path& Dir() const { return dir_; }
  platform::registry::Store& Store() { return platform::registry::Store::Current(); }

 private:
  std::filesystem::path dir_;
  std::string path_;
  std::string previous_;
  // Tells a variable set to empty from an unset one.
  bool hadPrevious_ = false;
};

}  // namespace vx::test
