#pragma once

namespace vx::host {

// Registers the dialogs, steps and pickers of every command unit in this
// build. Called once, before the first command runs.
void WireCommands();

}  // namespace vx::host
