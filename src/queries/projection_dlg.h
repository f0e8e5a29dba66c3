/*
 * Declares the draping dialog, whose control pointers are filled by its constructor, and the steps
 * that run the draping.
 */
#pragma once
// Dialog 160 and steps 161 to 163: draping objects onto a model.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::queries {

namespace vcl = platform::vcl;

class TfrmProjete : public host::TCommandForm {
 public:
  TfrmProjete();
  vcl::TCheckBox* extonly = nullptr;
  ui::TCorvinEdit* fleche = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TEdit* calque1 = nullptr;
  vcl::TCheckBox* selec = nullptr;

 protected:
  bool CheckInputs() override;
};

void Projete_DLG(TfrmProjete& form);
// Must come before projeter_Objet, which otherwise only sets resultat to 0.
void projeter_Init();     // 161
void projeter_Objet();    // 162
void projeter_Termine();  // 163
void RegisterProjection();

}  // namespace vx::queries
