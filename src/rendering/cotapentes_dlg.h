#pragma once
// Dialog 210 of the slope labels (the host writes the labels; the engine
// answers the model's slope at each position with steps 211 to 213).
#include <memory>

#include "host/utilitaires.h"
#include "rendering/cotapentes.h"
#include "ui/CorvinEdit.h"

namespace vx::rendering {

namespace vcl = platform::vcl;

class TfrmCotaPentes : public host::TCommandForm {
 public:
  TfrmCotaPentes();

  vcl::TGroupBox* GroupBox1 = nullptr;  // " Calque du MNT "
  vcl::TLabel* labCalqueMNT = nullptr;
  vcl::TEdit* calqueMNT = nullptr;
  vcl::TSpeedButton* SpeedButton1 = nullptr;
  vcl::TCheckBox* selec = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;  // " Paramètres "
  vcl::TLabel* labHttxt = nullptr;
  ui::TCorvinEdit* httxt = nullptr;
  vcl::TLabel* labPrefix = nullptr;
  vcl::TEdit* prefix = nullptr;
  vcl::TLabel* labDecimals = nullptr;
  vcl::TComboBox* decimals = nullptr;
  vcl::TLabel* labCalque = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TSpeedButton* selcalq0 = nullptr;
  vcl::TLabel* labCouleur = nullptr;
  vcl::TPanel* couleur = nullptr;  // its Tag is the colour index

 protected:
  bool CheckInputs() override;
  void FormShow() override;

 private:
  void couleurClick();
};

// nullptr outside step 211 ... step 213.
TCotaPentes* CotaPentesEnCours();

void cotapentes_Init();   // 211
void cotapentes_Point();  // 212
void cotapentes_Libere(); // 213

// Registers dialog 210 and steps 211 to 213 (the steps' unit calls the
// dialog's).
void RegisterCotaPentes();
void RegisterCotaPentesDialog();

}  // namespace vx::rendering
