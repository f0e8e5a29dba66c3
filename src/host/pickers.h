#pragma once
// The pickers of ui/ as the dispatcher hands them to dialog commands.

namespace vx::host {

// The colour picker: one per dialog command that uses colours, in the
// session's language, with the host's plain message.
void RegisterColourPickerFactory();

}  // namespace vx::host
