#pragma once
// Dialog 170: the layers of the two models, raw or balanced computation
// with its tolerance, and how the host draws the pieces and the lines.
// Everything is left in section "cubatures"; the steps read "crelig",
// "crecol", "edDiff" and "cbType" from it.
#include "volumes/volumes_dlg_support.h"

namespace vx::volumes {

inline constexpr const char* kSectionCubatures = "cubatures";

class TfrmCubat : public host::TCommandForm {
 public:
  TfrmCubat();

  vcl::TGroupBox* GroupBox1 = nullptr;  // " Calques des MNT "
  TChampCalque Calque1, Calque2;
  vcl::TEdit* calque1 = nullptr;
  vcl::TEdit* calque2 = nullptr;
  vcl::TCheckBox* selec = nullptr;

  vcl::TGroupBox* GroupBox2 = nullptr;  // " Type d'opération "
  vcl::TRadioButton* rbCalBrut = nullptr;
  vcl::TRadioButton* rbEquil = nullptr;
  vcl::TPanel* panEquil = nullptr;
  vcl::TLabel* Label3 = nullptr;
  ui::TCorvinEdit* edDiff = nullptr;
  vcl::TComboBox* cbType = nullptr;
  vcl::TLabel* Label4 = nullptr;

  vcl::TCheckBox* crecol = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;  // colours
  TChampCouleur Coul0, Coul1, Coul2;
  ui::TCorvinEdit* ncoul0 = nullptr;
  ui::TCorvinEdit* ncoul1 = nullptr;
  ui::TCorvinEdit* ncoul2 = nullptr;
  vcl::TPanel* p0 = nullptr;
  vcl::TPanel* p1 = nullptr;
  vcl::TPanel* p2 = nullptr;
  TChampCalque CalqueCol;
  vcl::TEdit* calquecol = nullptr;
  vcl::TCheckBox* effcalqcol = nullptr;
  vcl::TCheckBox* groupe = nullptr;

  vcl::TCheckBox* crelig = nullptr;
  vcl::TGroupBox* GroupBox4 = nullptr;  // lines
  TChampCalque CalqueLig;
  vcl::TEdit* calquelig = nullptr;
  vcl::TRadioButton* lig3d = nullptr;
  vcl::TRadioButton* lig2d = nullptr;
  vcl::TCheckBox* effcalqlig = nullptr;

 protected:
  void PrepareShow() override;
  void FormShow() override;
  bool CheckInputs() override;

 private:
  void crecolClick();
  void creligClick();
  void rbClick();
};

// Registers dialog 170 and declares its form.
void RegisterCubaturesDialog();

}  // namespace vx::volumes
