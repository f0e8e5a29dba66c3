#pragma once
// Dialog 140 and steps 141 to 144: intersection lines of two models.
#include "host/utilitaires.h"

namespace vx::queries {

namespace vcl = platform::vcl;

class TfrmInterMNT : public host::TCommandForm {
 public:
  TfrmInterMNT();
  vcl::TEdit* calque1 = nullptr;
  vcl::TEdit* calque2 = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TEdit* calquelig = nullptr;
  vcl::TRadioButton* lig2d = nullptr;
  vcl::TRadioButton* lig3d = nullptr;

 protected:
  bool CheckInputs() override;
  void FormShow() override;
};

void InterMNT_DLG(TfrmInterMNT& form);
void intersectMNT_LoadTriangle1();  // 141
void intersectMNT_LoadTriangle2();  // 142
void intersectMNT_Calcul();         // 143
void intersectMNT_Suivant();        // 144
void intersectMNT_Libere();         // frees what a run left (tests, a new session)
void RegisterIntersectMNT();

}  // namespace vx::queries
