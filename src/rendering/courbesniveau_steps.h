#pragma once
// The contour run of this process, from dialog 180 to step 183, and the
// steps that drive it from the exchange arrays.
#include <memory>

#include "platform/variant/variant.h"
#include "rendering/courbesniveau.h"

namespace vx::rendering {

// nullptr outside dialog 180 ... step 183.
TCourbesNiveau* CourbesEnCours();
// What dialog 180 does around its form: load the triangles of AXPoints
// (the previous run is dropped first), then install the run with the
// options the form held when it closed.
std::unique_ptr<TCourbesNiveau> ChargeCourbes(const platform::Variant& AXPoints);
void DemarreCourbes(std::unique_ptr<TCourbesNiveau> run);
void LibereCourbes();

// Steps.
void courbes_Calcul();    // 181
void courbes_Suivante();  // 182
void courbes_Libere();    // 183

// Registers steps 181 to 183.
void RegisterCourbesNiveau();

}  // namespace vx::rendering
