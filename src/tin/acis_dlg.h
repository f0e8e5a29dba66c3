#pragma once
// Dialog 90: turning the model into solids; the host builds them from the
// settings this dialog stores. There is no step.
#include "host/utilitaires.h"

namespace vx::tin {

namespace vcl = platform::vcl;

class TfrmSolidACIS : public host::TCommandForm {
 public:
  TfrmSolidACIS();
  vcl::TEdit* calque1 = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TCheckBox* volunique = nullptr;

 protected:
  bool CheckInputs() override;
};

void acis_DLG(TfrmSolidACIS& form);
void RegisterAcis();

}  // namespace vx::tin
