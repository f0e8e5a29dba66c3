/*
 * Declares the form that gathers the file name, fields, separator and first number, with the
 * functions that show it and export the points.
 */
#pragma once
// Dialog 310 and step 311: export of the model's points to a text file.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::queries {

namespace vcl = platform::vcl;

class TfrmExportMNT : public host::TCommandForm {
 public:
  TfrmExportMNT();
  vcl::TEdit* NomFic = nullptr;
  vcl::TSpeedButton* SpeedButton1 = nullptr;
  vcl::TCheckBox* expN = nullptr;
  vcl::TCheckBox* expX = nullptr;
  vcl::TCheckBox* expY = nullptr;
  vcl::TCheckBox* expZ = nullptr;
  vcl::TComboBox* separe = nullptr;
  vcl::TLabel* labStart = nullptr;
  ui::TCorvinEdit* startAt = nullptr;

  void FormCreate() override;

 protected:
  bool CheckInputs() override;
  void FormShow() override;

 private:
  // Enables labStart and startAt only while expN is checked; runs at each showing and each click
  // on expN.
  void Regles();
  void SpeedButton1Click();
};

void ExportMNT_DLG(TfrmExportMNT& form);
void ExportMNT_Export();  // 311
void RegisterExportMNT();

}  // namespace vx::queries
