/*
 * Declares the flooded areas form and its steps: inonde_Init loads the model, inonde_Calcul
 * prepares the lines of one pick, and inonde_Suivant hands them out until none remain.
 */
#pragma once
// Dialog 250 and steps 251 to 254: flooded areas.
#include "host/utilitaires.h"

namespace vx::queries {

namespace vcl = platform::vcl;

class TfrmInonde : public host::TCommandForm {
 public:
  TfrmInonde();
  vcl::TEdit* calque1 = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TEdit* calquelig = nullptr;
  vcl::TCheckBox* effcalqlig = nullptr;

 protected:
  bool CheckInputs() override;
};

void Inonde_DLG(TfrmInonde& form);
void inonde_Init();     // 251
void inonde_Calcul();   // 252
void inonde_Suivant();  // 253
void inonde_Libere();   // 254
void RegisterInonde();

}  // namespace vx::queries
