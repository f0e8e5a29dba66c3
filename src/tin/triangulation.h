#pragma once
// The triangulation command: steps 111 to 116 build a terrain model from
// points, break lines, an outline and holes.
//
// A run lives from step 111 to step 116 in one process-wide state. Steps
// 112 to 115 feed it; step 116 hands it to BuildModel (tin/model_builder.h),
// shows the build's progress and messages, writes the log beside the
// drawing and hands the kept triangles back. Every way out of step 116, and
// every failure of steps 112 to 116, releases the run, so that nothing of
// it leaks into the next one.
#include <functional>
#include <string>

#include "tin/model_builder.h"

namespace vx::tin {

using geometry::TPointList;
using geometry::TSegmentList;
using geometry::TUnePolyligne;
using geometry::TUnPoint3D;
using geometry::TUnSegment;

// What steps 111 to 115 gather for one run.
struct TTriangulation : ModelInput {
  std::string NomDessin;  // drawing name; the log's path once written
};

// The run in progress; nullptr when none (before step 111, after step 116).
const TTriangulation* CurrentTriangulation();

// --- Steps ------------------------------------------------------------------
void Triangule_Init();     // 111
void AjouteRupture();      // 112
void ChargePoints();       // 113
void FaireContour();       // 114 (with the crossing check)
void ChargeTrous();        // 115
void Triangule_Calcul();   // 116
// Releases every part of the run; safe to call at any time.
void LibereTriangulation();

// Registers steps 111 to 116 (and the dialog 100 when it is built).
void RegisterTriangulation();

// Step 116 reports here after each stage of the build, with the stage's
// routine name and the build as it stands (tests follow the order of the
// stages, the progress window's position and the lists' validity).
using TriangulationObserver = std::function<void(const char* stage, const ModelState& build)>;
void SetTriangulationObserver(TriangulationObserver observer);

// What step 116 tells the user about a model it returns incomplete: points
// the engine could not place, break lines the forcing could not finish.
// Empty when nothing was left out.
std::string OmissionNotice(const ModelOmissions& omitted);

// Text of the plain message box shown when a constraint end cannot be found
// among the points.
inline constexpr const char* kErreurInterne1 = "Erreur interne 1 / Intrenal error 1";

}  // namespace vx::tin
