#pragma once
// Command 40 and step 42 of the polyline thinning: the tolerance the last
// confirmed dialog left, and the step that thins one polyline.
namespace vx::polylines {

// 0 until a dialog 40 has been confirmed in this process.
double ToleranceEpure();
void FixeToleranceEpure(double tolerance);

// Step 42: AXPoints in, the kept vertices out; resultat = the number kept
// when vertices went, else 0. Advances the progress window by one.
void epurer_Optimise();

// Registers dialog 40 and step 42.
void RegisterEpurerPol();

}  // namespace vx::polylines
