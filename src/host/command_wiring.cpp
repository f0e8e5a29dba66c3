#include "host/command_wiring.h"

#include "host/main_unit.h"
#include "host/utilitaires.h"
#include "ui/selectcouleur.h"

namespace vx::host {

void WireCommands() {
  // Each command unit adds its registration call here.
  DeclareFrameworkForms();
  ui::RegisterColourPickerFactory();
}

}  // namespace vx::host
