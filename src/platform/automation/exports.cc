// The five standard entry points of the in-process server; the only symbols
// the library exports.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

#include "host/server_entry.h"

using vx::platform::automation::CLSID;
using vx::platform::automation::E_POINTER;
using vx::platform::automation::HRESULT;
using vx::platform::automation::IID;

namespace {

// Asks the loader which file contains this very function, which gives the library's path rather
// than the host program's. Symbolic links are resolved if possible, otherwise the loader's own
// name is used; an empty result means the lookup failed.
std::string LibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LibraryPath), &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** ppv) {
  // Both pointers are dereferenced below to form references, so null has to be turned away first.
  if (!clsid || !iid) return E_POINTER;
  return vx::host::ServerGetClassObject(*clsid, *iid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return vx::host::ServerCanUnloadNow(); }

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return vx::host::ServerRegister(LibraryPath());
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return vx::host::ServerUnregister(); }

__attribute__((visibility("default"))) HRESULT DllInstall(int install, const char* commandLine) {
  // Any nonzero install value means install, and a null command line is passed on as an empty one.
  return vx::host::ServerInstall(install != 0, commandLine ? commandLine : "", LibraryPath());
}

}  // extern "C"
