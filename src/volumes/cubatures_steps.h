#pragma once
// Steps 171 to 179 of the cut and fill between two models, and the
// registration of the command (dialog 170 and its steps).
#include "volumes/cubatures.h"

namespace vx::volumes {

// The result of the last step 173 or 174; nullptr before one and after 179.
const TResultatCubatures* CubaturesEnCours();

void cubatures_LoadTriangles1();  // 171
void cubatures_LoadTriangles2();  // 172
void cubatures_CalculBrut();      // 173
void cubatures_Equilibre();       // 174
void cubatures_Dessous();         // 175
void cubatures_Dessus();          // 176
void cubatures_Egal();            // 177
void cubatures_Polyligne();       // 178
void cubatures_Libere();          // 179

// Registers dialog 170 and steps 171 to 179.
void RegisterCubatures();

}  // namespace vx::volumes
