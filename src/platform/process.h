#pragma once
// Starting another program (the help viewer) the safe way: the program and
// each argument are passed as they are, never through a shell, so a path
// holding blanks, quotes or ";" is one argument and nothing else.
#include <string>
#include <vector>

namespace vx::platform {

// Starts `program` (looked up in PATH when it holds no "/") with `args` and
// does not wait for it. The program is detached from this process (its
// parent is the system's), so no one has to collect it when it ends.
// Returns false when it could not be started (not found, not executable).
bool StartDetached(const std::string& program, const std::vector<std::string>& args);

// The full path StartDetached would run, or empty when there is none.
std::string FindProgram(const std::string& program);

}  // namespace vx::platform
