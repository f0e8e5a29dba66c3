// Registers or unregisters an in-process server library, as regsvr32 does:
//   vxregsvr [/u] [/s] [/i[:CMDLINE]] [/n] LIBRARY
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/automation/com.h"

using namespace vx::platform::automation;

namespace {

void Usage() {
  std::fputs(
      "usage: vxregsvr [/u] [/s] [/i[:CMDLINE]] [/n] LIBRARY\n"
      "  (no option)   call DllRegisterServer: register the server in the settings store\n"
      "  /u            call DllUnregisterServer (with /i, DllInstall(uninstall) first)\n"
      "  /i[:CMDLINE]  also call DllInstall with CMDLINE: imports the installation defaults\n"
      "                (CMDLINE may name the installation folder)\n"
      "  /n            with /i: do not call DllRegisterServer or DllUnregisterServer\n"
      "  /s            silent: print nothing on success\n"
      "The settings store is $VEXMONT_HKCU, else $XDG_CONFIG_HOME/vexmont6/registry.db.\n",
      stderr);
}

// Either prefix works and case is ignored, so "/u" and "-U" both match "u". An empty argument
// fails the prefix test before arg + 1 is read.
bool Option(const char* arg, const char* name) {
  return (arg[0] == '/' || arg[0] == '-') && strcasecmp(arg + 1, name) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false, install = false, noRegister = false;
  std::string cmdLine;
  const char* library = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (Option(a, "u")) {
      unregister = true;
    } else if (Option(a, "s")) {
      silent = true;
    } else if (Option(a, "n")) {
      noRegister = true;
    } else if ((a[0] == '/' || a[0] == '-') && (a[1] == 'i' || a[1] == 'I') && (a[2] == 0 || a[2] == ':')) {
      // The test on a[2] keeps a path such as "/install/x.so" from being taken for this option; it
      // falls through and becomes the library.
      install = true;
      // Skips the three characters "/i:", so "/i:/opt/app" yields "/opt/app". A plain "/i" leaves
      // the command line as it was, empty by default.
      if (a[2] == ':') cmdLine = a + 3;
    } else if (Option(a, "h") || Option(a, "-help") || Option(a, "?")) {
      Usage();
      return 0;
    } else if (a[0] == '-' && a[1] != 0) {
      // Absolute paths start with "/" here, so only "-" marks an unknown option.
      std::fprintf(stderr, "vxregsvr: unknown option %s\n", a);
      Usage();
      return 2;
    } else if (!library) {
      library = a;
    } else {
      Usage();
      return 2;
    }
  }
  // /n without /i would leave no entry point to call, so it counts as a usage error.
  if (!library || (noRegister && !install)) {
    Usage();
    return 2;
  }
  // A bare file name would make the loader search its paths; the user means
  // the file in the current folder.
  std::string path = library;
  if (path.find('/') == std::string::npos) path = "./" + path;
  // RTLD_NOW makes unresolved symbols fail here, with exit code 3, rather than in the middle of a
  // registration. The handle stays open because the function pointers below point into the
  // library.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "vxregsvr: cannot load %s: %s\n", library, dlerror());
    return 3;
  }
  // A missing export gives null, which is no error yet: only the entry points that the options
  // select are required, and each is checked just before its call.
  auto sym = [&](const char* name) { return dlsym(handle, name); };
  auto regFn = reinterpret_cast<DllRegisterServerFn>(sym("DllRegisterServer"));
  auto unregFn = reinterpret_cast<DllUnregisterServerFn>(sym("DllUnregisterServer"));
  auto installFn = reinterpret_cast<DllInstallFn>(sym("DllInstall"));

  // The entry point has already returned when this runs, since its result is the argument.
  // Failures are printed even with /s.
  auto run = [&](const char* what, HRESULT hr) {
    if (Failed(hr)) {
      std::fprintf(stderr, "vxregsvr: %s in %s failed with code 0x%08X\n", what, library,
                   static_cast<unsigned>(hr));
      return false;
    }
    if (!silent) std::printf("vxregsvr: %s in %s succeeded.\n", what, library);
    return true;
  };
  // Returns the exit code so that callers can report and leave main in one statement.
  auto missing = [&](const char* what) {
    std::fprintf(stderr, "vxregsvr: %s is not an in-process server: it has no %s\n", library, what);
    return 4;
  };

  bool ok = true;
  if (unregister) {
    if (install) {
      if (!installFn) return missing("DllInstall");
      // A failure here is remembered in ok but does not stop DllUnregisterServer below from
      // running.
      ok = run("DllInstall(uninstall)", installFn(0, cmdLine.c_str())) && ok;
    }
    if (!noRegister) {
      if (!unregFn) return missing("DllUnregisterServer");
      ok = run("DllUnregisterServer", unregFn()) && ok;
    }
  } else {
    if (!noRegister) {
      if (!regFn) return missing("DllRegisterServer");
      ok = run("DllRegisterServer", regFn()) && ok;
    }
    // Unlike removal, installation stops at the first failure. With /n, ok is still true here, so
    // DllInstall runs alone.
    if (ok && install) {
      if (!installFn) return missing("DllInstall");
      ok = run("DllInstall", installFn(1, cmdLine.c_str())) && ok;
    }
  }
  // 1 means that an entry point was called and returned a failure code; 2, 3 and 4 are usage, load
  // and missing export errors.
  return ok ? 0 : 1;
}
