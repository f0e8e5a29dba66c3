#include "host/command_wiring.h"

#include "host/calques.h"
#include "host/main_unit.h"
#include "host/options.h"
#include "host/selection_mnt.h"
#include "host/utilitaires.h"
#include "rendering/courbesniveau.h"
#include "tin/triangulation.h"
#include "tin/triangulation_dialog.h"
#include "ui/selectcouleur.h"
#include "volumes/cubatures_steps.h"
#include "volumes/vol3d_steps.h"

namespace vx::host {

void WireCommands() {
  // Each command unit adds its registration call here.
  DeclareFrameworkForms();
  ui::RegisterColourPickerFactory();
  RegisterCalques();
  RegisterOptions();
  RegisterSelectionMNT();
  tin::RegisterTriangulation();
  tin::RegisterTriangulationDialog();
  rendering::RegisterCourbesNiveau();
  volumes::RegisterVol3d();
  volumes::RegisterCubatures();
}

}  // namespace vx::host
