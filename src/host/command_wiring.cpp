#include "host/command_wiring.h"

#include "host/calques.h"
#include "host/main_unit.h"
#include "host/options.h"
#include "host/selection_mnt.h"
#include "host/utilitaires.h"
#include "queries/coupes_dlg.h"
#include "queries/export_mnt_dlg.h"
#include "queries/idptmnt_dlg.h"
#include "queries/projection_dlg.h"
#include "queries/zminmax_dlg.h"
#include "rendering/courbesniveau.h"
#include "tin/triangulation.h"
#include "tin/triangulation_dialog.h"
#include "ui/selectcouleur.h"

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
  queries::RegisterZMinMax();
  queries::RegisterProjection();
  queries::RegisterIdPtMNT();
  queries::RegisterExportMNT();
  queries::RegisterCoupes();
}

}  // namespace vx::host
