#include "host/command_wiring.h"

#include "host/main_unit.h"

namespace vx::host {

void WireCommands() {
  // Each command unit adds its registration call here.
}

}  // namespace vx::host
