#pragma once
// Dialog 80: the model's layer, the numbering of the faces and the report
// file; step 81.
#include <string>

#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::tin {

namespace vcl = platform::vcl;

class TfrmStats : public host::TCommandForm {
 public:
  TfrmStats();
  vcl::TEdit* calque1 = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TCheckBox* numeroter = nullptr;
  vcl::TPanel* Panel1 = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TCheckBox* cbDelCalq = nullptr;
  ui::TCorvinEdit* httxt = nullptr;
  vcl::TCheckBox* ecritfic = nullptr;
  vcl::TEdit* fic = nullptr;
  vcl::TSpeedButton* SpeedButton2 = nullptr;

  void numeroterClick();
  void ecritficClick();
  void SpeedButton2Click();

 protected:
  bool CheckInputs() override;
  void HandOn() override;
  void FormShow() override;
};

void statsDuMNT_DLG(TfrmStats& form);
void statsDuMNT_calcul();  // 81
// The drawing and report names the last dialog 80 left.
void StatsLibere();
void RegisterStatsMNT();

// Shared by the dialog and the step.
struct StatsNames {
  std::string drawing;
  std::string report;
};
StatsNames& StatsState();

}  // namespace vx::tin
