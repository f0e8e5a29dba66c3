#include "host/command_wiring.h"

#include "host/calques.h"
#include "host/main_unit.h"
#include "host/options.h"
#include "host/pickers.h"
#include "host/selection_mnt.h"
#include "host/utilitaires.h"
#include "rendering/cotationsCDN_dlg.h"
#include "rendering/courbesniveau_dlg.h"
#include "rendering/courbesniveau_steps.h"
#include "tin/triangulation.h"
#include "tin/triangulation_dialog.h"

namespace vx::host {

void WireCommands() {
  // Each command unit adds its registration call here.
  DeclareFrameworkForms();
  RegisterColourPickerFactory();
  RegisterCalques();
  RegisterOptions();
  RegisterSelectionMNT();
  tin::RegisterTriangulation();
  tin::RegisterTriangulationDialog();
  rendering::RegisterCourbesNiveau();
  rendering::RegisterCourbesNiveauDialog();
  rendering::RegisterCotationsCDN();
}

}  // namespace vx::host
