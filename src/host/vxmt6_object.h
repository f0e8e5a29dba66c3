#pragma once
// The automation object. It has no state of its own: everything it shows
// lives in the process-wide session, so two objects see the same arrays.
#include "host/vexmont6_tlb.h"

namespace vx::host {

// Creates a new object with one reference, as the class factory hands it out.
Ivxmt6* CreateTvxmt6();

// Class factory for CLASS_vxmt6 (multiple instances; apartment model).
platform::automation::IClassFactory* Tvxmt6Factory();

}  // namespace vx::host
