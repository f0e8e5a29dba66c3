/*
 * Declares the identification form and the functions the host runs around it. IdPtMNT_Init has to
 * load a model before IdPtMNT_Query can find a triangle, and IdPtMNT_Libere drops that model.
 */
#pragma once
// Dialog 220 and steps 221 to 223: point identification.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::queries {

namespace vcl = platform::vcl;

class TfrmIDPoint : public host::TCommandForm {
 public:
  TfrmIDPoint();
  // These pointers stay null until the constructor has built the controls.
  vcl::TEdit* calqueMNT = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TCheckBox* affTxtDyn = nullptr;
  vcl::TPanel* Panel4 = nullptr;
  ui::TCorvinEdit* httxtDyn = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;
  vcl::TCheckBox* crepoints = nullptr;
  vcl::TLayoutBox* panPoint = nullptr;  // the group's controls under crepoints
  vcl::TEdit* calquepoints = nullptr;
  ui::TCorvinEdit* httxt = nullptr;
  vcl::TComboBox* nbdec = nullptr;

 protected:
  bool CheckInputs() override;
  void FormShow() override;

 private:
  // Rereads both option boxes, so it can be called at any time after construction.
  void Regles();
};

void IdPoint_DLG(TfrmIDPoint& form);
void IdPtMNT_Init();     // 221
void IdPtMNT_Query();    // 222
void IdPtMNT_Libere();   // 223
void RegisterIdPtMNT();

}  // namespace vx::queries
