#pragma once
// Steps 51 to 53 of the 3D polyline joining, over the run of this process.
#include "polylines/jointpol3d.h"

namespace vx::polylines {

// nullptr outside step 51 ... the step 53 that answers 2.
TJonctionPol3D* JonctionEnCours();

// Step 51: a new run with the stored "precis" and "modejonction" of
// section "joint3d" (a mode outside 0..2, or none stored, joins with a
// segment).
void joint_Demarre();
// Step 52: AXPoints the vertices, AXData[0] the entity handle.
void joint_Ajoute();
// Step 53: the next polyline's answer in resultat (0 absorbed, 1 extended,
// 2 no more, 3 unchanged); AXData[0] its handle and AXPoints its new
// vertices as the answer gives them.
void joint_Suivante();

// Registers dialog 50 and steps 51 to 53.
void RegisterJointPol3D();

}  // namespace vx::polylines
