/*
 * Declares the form that asks for the layers and the step functions that load a model, trace a
 * drop and hand over its branches.
 */
#pragma once
// Dialog 240 and steps 241 to 244: water-drop flow paths.
#include "host/utilitaires.h"

namespace vx::queries {

namespace vcl = platform::vcl;

class TfrmEcoule : public host::TCommandForm {
 public:
  TfrmEcoule();
  vcl::TEdit* calque1 = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TEdit* calquelig = nullptr;
  vcl::TCheckBox* effcalqlig = nullptr;

 protected:
  bool CheckInputs() override;
};

void Ecoulement_DLG(TfrmEcoule& form);
// Must run before 242, which finds no model otherwise.
void ecoulement_Init();     // 241
void ecoulement_Trace();    // 242
void ecoulement_Suivant();  // 243
void ecoulement_Libere();   // 244
void RegisterEcoulement();

}  // namespace vx::queries
