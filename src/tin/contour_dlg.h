#pragma once
// Dialog 30: which entities count as points and the layer of the outline;
// steps 31 (hull) and 32 (dug outline).
#include "host/utilitaires.h"

namespace vx::tin {

namespace vcl = platform::vcl;

class TfrmContour : public host::TCommandForm {
 public:
  TfrmContour();
  vcl::TRadioButton* points = nullptr;
  vcl::TRadioButton* blocs = nullptr;
  vcl::TRadioButton* pointsblocs = nullptr;
  vcl::TEdit* calquecont = nullptr;

 protected:
  bool CheckInputs() override;
};

void Contour_DLG(TfrmContour& form);
void ContourConvexe();  // 31
void ContourCreuse();   // 32
// Forgets the hull of the last step 31.
void ContourLibere();
void RegisterContour();

}  // namespace vx::tin
