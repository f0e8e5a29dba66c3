#pragma once
// Dialog 120: which faults to look for and the layer of the faulty faces;
// step 121.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::tin {

namespace vcl = platform::vcl;

class TfrmCtrlMNT : public host::TCommandForm {
 public:
  TfrmCtrlMNT();
  vcl::TEdit* calque1 = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TCheckBox* superpose = nullptr;
  vcl::TCheckBox* surfmin = nullptr;
  ui::TCorvinEdit* surfminval = nullptr;
  vcl::TCheckBox* pentemax = nullptr;
  ui::TCorvinEdit* pentemaxval = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TEdit* calque = nullptr;

  void surfminClick();
  void pentemaxClick();

 protected:
  bool CheckInputs() override;
  void FormShow() override;

 private:
  void UpdateAppliquer();
};

void controlemnt_DLG(TfrmCtrlMNT& form);
void controlemnt_Calc();  // 121
void RegisterControleMNT();

}  // namespace vx::tin
