#pragma once
// What the library's exported entry points do: hand out the class factory,
// answer the unload query, register and unregister the server in the
// settings store, and import the installation defaults.
#include <string>

#include "platform/automation/com.h"

namespace vx::host {

platform::automation::HRESULT ServerGetClassObject(const platform::automation::CLSID& clsid,
                                                   const platform::automation::IID& iid, void** ppv);
platform::automation::HRESULT ServerCanUnloadNow();
platform::automation::HRESULT ServerRegister(const std::string& libraryPath);
platform::automation::HRESULT ServerUnregister();
// install: imports every defaults/*.reg of the installation folder without
// overwriting the user's values, then records the folder as "installpath".
// The folder is `commandLine` when given, else <library>/../share/vexmont6.
platform::automation::HRESULT ServerInstall(bool install, const std::string& commandLine,
                                            const std::string& libraryPath);

// The same operations throwing instead of returning codes (tools, tests).
void RegisterServer(const std::string& libraryPath);
void UnregisterServer();
std::string InstallDefaults(const std::string& installPath);  // returns the folder used

// Resolves a ProgID to the library path registered for it (the client side
// of registration). Throws with advice when it is not registered.
std::string ResolveProgId(const std::string& progId, platform::automation::CLSID* clsid = nullptr);

}  // namespace vx::host
