#pragma once
// Dialog 150: the layer of the model and how the host draws the result
// (coloured classes, intersection lines). Everything is left in section
// "volumes"; the steps read "crelig" from it.
#include "volumes/volumes_dlg_support.h"

namespace vx::volumes {

inline constexpr const char* kSectionVolumes = "volumes";

class TfrmVol : public host::TCommandForm {
 public:
  TfrmVol();

  vcl::TGroupBox* GroupBox1 = nullptr;  // " Calque du MNT "
  TChampCalque Calque1;
  vcl::TEdit* calque1 = nullptr;
  vcl::TCheckBox* selec = nullptr;

  vcl::TCheckBox* crecol = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;  // " Coloriage des volumes "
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
  vcl::TGroupBox* GroupBox3 = nullptr;  // " Lignes d'intersection "
  TChampCalque CalqueLig;
  vcl::TEdit* calquelig = nullptr;
  vcl::TRadioButton* lig2d = nullptr;
  vcl::TRadioButton* lig3d = nullptr;
  vcl::TCheckBox* effcalqlig = nullptr;

 protected:
  void FormShow() override;
  bool CheckInputs() override;

 private:
  void crecolClick();
  void creligClick();
};

// Registers dialog 150 and declares its form.
void RegisterVol3dDialog();

}  // namespace vx::volumes
