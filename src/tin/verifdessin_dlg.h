/*
 * Declares the dialog for the drawing checks and the parameterless functions that run as numbered
 * steps; the steps exchange data through the host session and the settings rather than through
 * arguments.
 */
#pragma once
// Dialog 70: what to look for in the drawing and how to mark it; steps 71
// to 75.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::tin {

namespace vcl = platform::vcl;

// The constructor assigns each control pointer, so the handlers use them without a test.
class TfrmVerif : public host::TCommandForm {
 public:
  TfrmVerif();
  vcl::TRadioButton* points = nullptr;
  vcl::TRadioButton* blocs = nullptr;
  vcl::TRadioButton* pointsblocs = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TCheckBox* checkpdoub = nullptr;
  ui::TCorvinEdit* rayrech = nullptr;
  vcl::TRadioButton* keepbas = nullptr;
  vcl::TRadioButton* keephaut = nullptr;
  vcl::TPanel* Panel4 = nullptr;
  vcl::TCheckBox* checkzp = nullptr;
  ui::TCorvinEdit* minipt = nullptr;
  ui::TCorvinEdit* maxipt = nullptr;
  vcl::TPanel* Panel2 = nullptr;  // marking and moving the points found
  vcl::TCheckBox* markpoint = nullptr;
  vcl::TCheckBox* changerlay = nullptr;
  vcl::TPanel* Panel7 = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TPanel* Panel5 = nullptr;
  vcl::TCheckBox* checkinterpol = nullptr;
  vcl::TCheckBox* markint = nullptr;
  vcl::TPanel* Panel6 = nullptr;
  vcl::TCheckBox* checkzpol = nullptr;
  ui::TCorvinEdit* minipol = nullptr;
  ui::TCorvinEdit* maxipol = nullptr;
  ui::TCorvinEdit* taillemark = nullptr;

  // FormShow also calls these directly, so a handler must derive the panel state from the boxes
  // alone and not assume that something changed.
  void checkpdoubClick();
  void checkzpClick();
  void checkinterpolClick();
  void checkzpolClick();
  void changerlayClick();

 protected:
  bool CheckInputs() override;
  void FormShow() override;

 private:
  void PanelFollows(vcl::TPanel* panel, vcl::TCheckBox* box);
  void UpdateMarks();
};

void verifierdessin_DLG(TfrmVerif& form);
void PointsSuperposes();     // 71
// The polyline steps run in the order 72, 73 once per polyline, 74, then 75; 73 and 74 throw when
// 72 has not run. Step 71 stands alone.
void verifierdessin_init();  // 72
void AjoutePolyligne();      // 73
void ControlePolylignes();   // 74
void LibereVerif();          // 75
void RegisterVerifDessin();

}  // namespace vx::tin
