#pragma once
// Dialog 280: the model's layer and the circles that mark its lowest and
// highest corners.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::queries {

namespace vcl = platform::vcl;

class TfrmZMinMax : public host::TCommandForm {
 public:
  TfrmZMinMax();
  vcl::TEdit* calque1 = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TEdit* calquemin = nullptr;
  vcl::TPanel* coulmin = nullptr;
  vcl::TEdit* calquemax = nullptr;
  vcl::TPanel* coulmax = nullptr;
  ui::TCorvinEdit* rayon = nullptr;
  vcl::TCheckBox* effcalq = nullptr;

 protected:
  bool CheckInputs() override;
  void FormShow() override;
};

void Zminmax_DLG(TfrmZMinMax& form);
void Zminmax_Calcul();  // 281
void RegisterZMinMax();

}  // namespace vx::queries
