#pragma once
// The model-selection dialog (code 9999): which layer holds the model's
// 3D faces, and whether the user picks the faces himself. The host reads
// both from section "selectionmnt" before it passes the model on.
#include "host/utilitaires.h"

namespace vx::host {

class TfrmSelectMNT : public TCommandForm {
 public:
  TfrmSelectMNT();

  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TEdit* calque1 = nullptr;
  vcl::TSpeedButton* SpeedButton2 = nullptr;
  vcl::TCheckBox* selec = nullptr;

 protected:
  bool CheckInputs() override;

 private:
  void SpeedButton2Click();
};

// Registers dialog 9999 and declares its form.
void RegisterSelectionMNT();

}  // namespace vx::host
