#pragma once
// Dialog 230: how the host labels contour lines with their altitude. The
// engine computes nothing here; the host reads the confirmed settings from
// section "courbes\cotations".
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::rendering {

namespace vcl = platform::vcl;

class TfrmCotaCDN : public host::TCommandForm {
 public:
  TfrmCotaCDN();

  vcl::TGroupBox* GroupBox1 = nullptr;  // " Mode de cotation "
  vcl::TRadioButton* modmanu = nullptr;
  vcl::TRadioButton* modline = nullptr;
  vcl::TRadioButton* modinter = nullptr;
  ui::TCorvinEdit* interval = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;  // " Position du texte de cotation "
  vcl::TRadioButton* surcourbe = nullptr;
  vcl::TCheckBox* ajuster = nullptr;
  vcl::TRadioButton* decalage = nullptr;
  ui::TCorvinEdit* decval = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;  // " Paramètres du texte de cotation "
  vcl::TLabel* labCalque = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TSpeedButton* selcalq0 = nullptr;
  vcl::TLabel* labCoul = nullptr;
  vcl::TPanel* coul = nullptr;  // its Tag is the colour index
  vcl::TCheckBox* cbSameCol = nullptr;
  vcl::TLabel* labHtr = nullptr;
  ui::TCorvinEdit* htr = nullptr;
  vcl::TLabel* labMarge = nullptr;
  ui::TCorvinEdit* marge = nullptr;
  vcl::TLabel* labDec = nullptr;
  vcl::TComboBox* decimal = nullptr;
  vcl::TCheckBox* cbAddSuff = nullptr;
  vcl::TEdit* edSuff = nullptr;
  vcl::TCheckBox* orienter = nullptr;

 protected:
  bool CheckInputs() override;
  void FormShow() override;

 private:
  void Regles();
  void coulClick();
};

// Registers dialog 230 and declares its form.
void RegisterCotationsCDN();

}  // namespace vx::rendering
