/*
 * Carries out what the library's entry points ask for. Registration writes the class, ProgID,
 * interface and type library keys to the settings store, and ResolveProgId follows them back from
 * a ProgID to the library path. Installation imports the default settings and records the
 * installation folder. The working functions throw; the Server functions for registration and
 * installation wrap them in Guard, which turns an exception into a result code.
 */
#include "host/server_entry.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "host/vexmont6_tlb.h"
#include "host/vxmt6_object.h"
#include "platform/engine_error.h"
#include "platform/registry/registry.h"
#include "platform/textfile.h"

namespace vx::host {

namespace fs = std::filesystem;
using namespace platform::automation;
using platform::registry::Store;

namespace {

constexpr const char* kProductKey = "Software\\Brenlow\\vexmont6";

std::string ClsidKey() { return "Software\\Classes\\CLSID\\" + GuidToString(CLASS_vxmt6); }
std::string ProgIdKey() { return std::string("Software\\Classes\\") + kProgId; }
std::string InterfaceKey() { return "Software\\Classes\\Interface\\" + GuidToString(IID_Ivxmt6); }
std::string TypeLibKey() { return "Software\\Classes\\TypeLib\\" + GuidToString(LIBID_vexmont6); }

// Runs the action and returns S_OK, or the caller's failure code when a std::exception comes out,
// so that it does not cross the library boundary.
HRESULT Guard(HRESULT failure, const auto& action) {
  try {
    action();
    return S_OK;
  } catch (const std::exception& e) {
    // Registration runs from tools that cannot reach this library's error
    // information; the message goes to standard error as well.
    SetErrorInfo(kProgId, e.what());
    std::cerr << "vxmt60: " << e.what() << '\n';
    return failure;
  }
}

}  // namespace

HRESULT ServerGetClassObject(const CLSID& clsid, const IID& iid, void** ppv) {
  // The pointer must be tested before it is cleared, and it is cleared before the class test so
  // that a refused class leaves null behind.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(clsid == CLASS_vxmt6)) return CLASS_E_CLASSNOTAVAILABLE;
  return Tvxmt6Factory()->QueryInterface(iid, ppv);
}

// S_FALSE is a success code in COM; here it means that the library must stay loaded.
HRESULT ServerCanUnloadNow() { return ModuleCanUnload() ? S_OK : S_FALSE; }

void RegisterServer(const std::string& libraryPath) {
  Store& store = Store::Current();
  const std::string clsid = GuidToString(CLASS_vxmt6);
  const std::string libid = GuidToString(LIBID_vexmont6);
  // An empty value name addresses the key's default value, as in the Windows registry.
  // ResolveProgId depends on two of these entries: the ProgID's CLSID and the class's
  // InprocServer32.
  store.WriteString(ClsidKey(), "", kCoclassDoc);
  store.WriteValues(ClsidKey() + "\\InprocServer32",
                    {{"", platform::registry::Value::Str(libraryPath)},
                     {"ThreadingModel", platform::registry::Value::Str("Apartment")}});
  store.WriteString(ClsidKey() + "\\ProgID", "", kProgId);
  store.WriteString(ClsidKey() + "\\TypeLib", "", libid);
  store.WriteString(ClsidKey() + "\\Version", "", "1.0");
  store.WriteString(ProgIdKey(), "", kCoclassDoc);
  store.WriteString(ProgIdKey() + "\\CLSID", "", clsid);
  store.WriteString(InterfaceKey(), "", "Ivxmt6");
  store.WriteValues(InterfaceKey() + "\\TypeLib", {{"", platform::registry::Value::Str(libid)},
                                                   {"Version", platform::registry::Value::Str("1.0")}});
  store.WriteString(TypeLibKey() + "\\1.0", "", "vexmont6");
  store.WriteString(TypeLibKey() + "\\1.0\\0\\linux", "", libraryPath);
}

void UnregisterServer() {
  Store& store = Store::Current();
  // The key functions are those used to register, so both sides name the same keys. The product
  // settings are not in the list and stay.
  for (const std::string& key : {ClsidKey(), ProgIdKey(), InterfaceKey(), TypeLibKey()}) store.DeleteKey(key);
}

// Imports the fragments first and records the folder last, so "installpath" is written only when
// no fragment has failed. A folder without "defaults" is accepted and is just recorded.
std::string InstallDefaults(const std::string& installPath) {
  std::error_code ec;
  // Resolves ".." and links, so /opt/v/lib/../share/vexmont6 is recorded as /opt/v/share/vexmont6
  // when no links are involved. The function accepts a path that does not exist, hence the
  // separate folder test.
  const fs::path folder = fs::weakly_canonical(fs::path(installPath), ec);
  if (ec || !fs::is_directory(folder)) {
    throw EngineError("The installation folder \"" + installPath + "\" does not exist");
  }
  std::vector<fs::path> fragments;
  const fs::path defaults = folder / "defaults";
  if (fs::is_directory(defaults)) {
    for (const auto& entry : fs::directory_iterator(defaults)) {
      if (entry.is_regular_file() && entry.path().extension() == ".reg") fragments.push_back(entry.path());
    }
  }
  // Directory order is unspecified. Sorting fixes the import order, which counts because existing
  // values are kept: for a value in two fragments, the first file sets it.
  std::sort(fragments.begin(), fragments.end());
  Store& store = Store::Current();
  for (const fs::path& f : fragments) {
    std::string text;
    for (const std::string& line : platform::ReadTextLines(f.string())) text += line + "\n";
    try {
      platform::registry::ImportBlocks(store, platform::registry::ParseRegText(text), false);
    } catch (const std::exception& e) {
      // Thrown again with the file's name, which the parser was not given.
      throw EngineError("Installation defaults \"" + f.string() + "\": " + e.what());
    }
  }
  // The folder is a fact of this installation, not a user's choice: it is
  // always recorded, so that a reinstallation elsewhere is found.
  store.WriteString(kProductKey, "installpath", folder.string());
  return folder.string();
}

HRESULT ServerRegister(const std::string& libraryPath) {
  return Guard(SELFREG_E_CLASS, [&] { RegisterServer(libraryPath); });
}

HRESULT ServerUnregister() {
  return Guard(SELFREG_E_CLASS, [] { UnregisterServer(); });
}

HRESULT ServerInstall(bool install, const std::string& commandLine, const std::string& libraryPath) {
  if (!install) return S_OK;  // the user's settings are never deleted
  return Guard(E_FAIL, [&] {
    std::string folder = commandLine;
    // For /opt/v/lib/libvxmt60.so this gives /opt/v/lib/../share/vexmont6, which InstallDefaults
    // then normalises.
    if (folder.empty()) folder = (fs::path(libraryPath).parent_path() / ".." / "share" / "vexmont6").string();
    InstallDefaults(folder);
  });
}

std::string ResolveProgId(const std::string& progId, CLSID* clsidOut) {
  Store& store = Store::Current();
  const std::string advice = " Register the engine first: vxregsvr /i <prefix>/lib/libvxmt60.so";
  const auto clsidText = store.ReadString("Software\\Classes\\" + progId + "\\CLSID", "");
  CLSID clsid{};
  // A CLSID that is absent and one that cannot be parsed are reported alike, as not registered.
  if (!clsidText || !GuidFromString(*clsidText, clsid)) {
    throw EngineError("The class \"" + progId + "\" is not registered in " + store.Path() + "." + advice);
  }
  const auto lib = store.ReadString("Software\\Classes\\CLSID\\" + *clsidText + "\\InprocServer32", "");
  if (!lib || lib->empty()) {
    throw EngineError("The class \"" + progId + "\" has no server library registered in " + store.Path() + "." +
                      advice);
  }
  // Written after both lookups have succeeded, so an exception leaves the caller's variable
  // untouched.
  if (clsidOut) *clsidOut = clsid;
  return *lib;
}

}  // namespace vx::host
