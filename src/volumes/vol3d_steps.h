#pragma once
// Steps 151 to 157 of the volume against a plane, and the registration of
// the command (dialog 150 and its steps).
#include "volumes/vol3d.h"

namespace vx::volumes {

// The result of the last step 151 or 152; nullptr before one and after
// step 157.
const TResultatVolume* VolumeEnCours();

void volume3d_CalculHorizontal();  // 151
void volume3d_CalculPlan();        // 152
void volume3d_Polyligne();         // 153
void volume3d_Dessous();           // 154
void volume3d_Dessus();            // 155
void volume3d_Plats();             // 156
void volume3d_Libere();            // 157

// Registers dialog 150 and steps 151 to 157.
void RegisterVol3d();

}  // namespace vx::volumes
