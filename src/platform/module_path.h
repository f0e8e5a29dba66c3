#pragma once
// Where the code of this engine was loaded from: the installation folder and
// the plug-ins are found beside it, whatever the prefix.
#include <string>

namespace vx::platform {

// The absolute path of the file (shared library, or the program when the
// engine is linked in) that holds the engine's code; empty when the loader
// cannot tell.
std::string EngineModulePath();

}  // namespace vx::platform
