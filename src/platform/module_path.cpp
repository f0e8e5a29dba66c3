#include "platform/module_path.h"

#include <dlfcn.h>

#include <filesystem>

namespace vx::platform {

std::string EngineModulePath() {
  Dl_info info{};
  // Any function of this file answers for the whole module.
  if (dladdr(reinterpret_cast<void*>(&EngineModulePath), &info) == 0 || !info.dli_fname || !*info.dli_fname) {
    return {};
  }
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : path.lexically_normal().string();
}

}  // namespace vx::platform
