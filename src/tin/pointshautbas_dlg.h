/*
 * Declares the dialog that gathers the options of the summit and pit search, and the entry points
 * that show it, run the calculation and register both. The calculation takes no form: it works
 * from the session and the saved settings.
 */
#pragma once
// Dialog 130: the circles around summits and pits; step 131.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::tin {

namespace vcl = platform::vcl;

class TfrmPointsHB : public host::TCommandForm {
 public:
  TfrmPointsHB();
  vcl::TEdit* calque1 = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TCheckBox* chhaut = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;
  vcl::TEdit* calquehaut = nullptr;
  // Its Tag carries the colour index from which FormShow sets the visible colour.
  vcl::TPanel* coulhaut = nullptr;
  vcl::TCheckBox* chbas = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;
  vcl::TEdit* calquebas = nullptr;
  vcl::TPanel* coulbas = nullptr;
  ui::TCorvinEdit* rayon = nullptr;
  vcl::TCheckBox* minmaxonly = nullptr;
  vcl::TCheckBox* effcalq = nullptr;

  void chhautClick();
  void chbasClick();

 protected:
  bool CheckInputs() override;
  void FormShow() override;
};

void PointsHB_DLG(TfrmPointsHB& form);
void PointsHB_Calcul();  // 131
void RegisterPointsHB();

}  // namespace vx::tin
