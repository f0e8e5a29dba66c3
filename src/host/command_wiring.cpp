/*
 * Fills the dispatcher's registry by running the command units' registration calls as one flat
 * list. The list is started by Commands() in main_unit.cpp on the first access to the registry,
 * and the tables of dialogs, steps and pickers it fills are what lance and RunDialog later search
 * by command code.
 */
#include "host/command_wiring.h"

#include "host/calques.h"
#include "host/main_unit.h"
#include "host/options.h"
#include "host/pickers.h"
#include "host/selection_mnt.h"
#include "host/utilitaires.h"
#include "polylines/epurerpol_dlg.h"
#include "polylines/epurerpol_steps.h"
#include "polylines/jointpol3d_dlg.h"
#include "polylines/jointpol3d_steps.h"
#include "polylines/pol2d3d_dlg.h"
#include "polylines/repositionne_dlg.h"
#include "polylines/repositionne_steps.h"
#include "queries/coupes_dlg.h"
#include "queries/ecoulement_dlg.h"
#include "queries/export_mnt_dlg.h"
#include "queries/idptmnt_dlg.h"
#include "queries/inonde_dlg.h"
#include "queries/intersectmnt_dlg.h"
#include "queries/projection_dlg.h"
#include "queries/zminmax_dlg.h"
#include "rendering/cotapentes_dlg.h"
#include "rendering/cotationsCDN_dlg.h"
#include "rendering/courbesniveau_dlg.h"
#include "rendering/courbesniveau_steps.h"
#include "rendering/decoupage_dlg.h"
#include "rendering/flechepente_dlg.h"
#include "rendering/mailles_dlg.h"
#include "tin/acis_dlg.h"
#include "tin/contour_dlg.h"
#include "tin/controlemnt_dlg.h"
#include "tin/pointshautbas_dlg.h"
#include "tin/statsmnt_dlg.h"
#include "tin/triangulation.h"
#include "tin/triangulation_dialog.h"
#include "tin/verifdessin_dlg.h"
#include "volumes/cubatures_dlg.h"
#include "volumes/cubatures_steps.h"
#include "volumes/vol3d_dlg.h"
#include "volumes/vol3d_steps.h"

namespace vx::host {

// Commands() sets its wired flag before calling this, so registrations that go back through
// Commands() reach the registry without starting the list again. RegisterDialog and RegisterStep
// assign by code: if two units register the same code, the later call in this list wins. A code
// that has a row in kCommands but no registration is still recognised, and ends in a
// NotImplementedError when it is sent.
void WireCommands() {
  // Each command unit adds its registration call here.
  DeclareFrameworkForms();
  // The registry has one slot for each kind of picker, not one per command. With a slot empty,
  // RunDialog opens the dialog without that picker, even if the command's row asks for it.
  RegisterColourPickerFactory();
  RegisterCalques();
  RegisterOptions();
  RegisterSelectionMNT();
  tin::RegisterTriangulation();
  tin::RegisterTriangulationDialog();
  rendering::RegisterCourbesNiveau();
  rendering::RegisterCourbesNiveauDialog();
  rendering::RegisterCotationsCDN();
  polylines::RegisterEpurerPol();
  polylines::RegisterJointPol3D();
  polylines::RegisterPol2D3D();
  polylines::RegisterRepositionne();
  rendering::RegisterColoration();
  rendering::RegisterFlechePente();
  rendering::RegisterCotaPentes();
  rendering::RegisterMailles();
  volumes::RegisterVol3d();
  volumes::RegisterCubatures();
  volumes::RegisterVol3dDialog();
  volumes::RegisterCubaturesDialog();
  polylines::RegisterEpurerPolDialog();
  polylines::RegisterJointPol3DDialog();
  polylines::RegisterRepositionneDialog();
  rendering::RegisterCotaPentesDialog();
  queries::RegisterZMinMax();
  queries::RegisterProjection();
  queries::RegisterIdPtMNT();
  queries::RegisterExportMNT();
  queries::RegisterCoupes();
  queries::RegisterEcoulement();
  queries::RegisterInonde();
  queries::RegisterIntersectMNT();
  tin::RegisterContour();
  tin::RegisterControleMNT();
  tin::RegisterStatsMNT();
  tin::RegisterVerifDessin();
  tin::RegisterAcis();
  tin::RegisterPointsHB();
}

}  // namespace vx::host
