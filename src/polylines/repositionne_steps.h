#pragma once
// Steps 301 to 303 of the repositioning of polylines on points.
#include "polylines/repositionne.h"

namespace vx::polylines {

// nullptr outside step 301 ... step 303.
TRepositionne* RepositionEnCours();

// Step 301: the reference points from AXPoints, the radius "rayrech" of
// section "reposition".
void repos_Charge();
// Step 302: the polyline of AXPoints, repositioned; resultat = vertices moved.
void repos_Polyligne();
// Step 303: frees the reference points.
void repos_Libere();

// Registers dialog 300 and steps 301 to 303.
void RegisterRepositionne();

}  // namespace vx::polylines
