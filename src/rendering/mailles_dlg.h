#pragma once
// Dialog 270 of the mesh: the grid is computed when the dialog is
// confirmed, and the quadrilaterals are in the exchange arrays when lance
// returns.
#include <memory>

#include "host/utilitaires.h"
#include "rendering/mailles.h"
#include "ui/CorvinEdit.h"

namespace vx::rendering {

namespace vcl = platform::vcl;

class TfrmMaille : public host::TCommandForm {
 public:
  TfrmMaille();

  vcl::TLabel* labCalque = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TSpeedButton* SpeedButton1 = nullptr;
  vcl::TGroupBox* GroupBox1 = nullptr;  // " Type d'objets à créer "
  vcl::TRadioButton* maille2 = nullptr;  // 3D faces
  vcl::TRadioButton* maille1 = nullptr;  // polygon meshes
  vcl::TCheckBox* groupe = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;  // " Caractéristiques de la maille "
  vcl::TLabel* labM2x = nullptr;
  ui::TCorvinEdit* m2x = nullptr;
  vcl::TUpDown* m2xupd = nullptr;
  vcl::TLabel* labM2y = nullptr;
  ui::TCorvinEdit* m2y = nullptr;
  vcl::TUpDown* m2yupd = nullptr;
  vcl::TLabel* labM2z = nullptr;
  ui::TCorvinEdit* m2z = nullptr;
  vcl::TUpDown* m2zupd = nullptr;
  vcl::TLabel* labTaille = nullptr;
  vcl::TLabel* taille2 = nullptr;
  vcl::TCheckBox* socle = nullptr;
  ui::TCorvinEdit* altsoc = nullptr;
  vcl::TButton* BitBtn2 = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;  // " Données terrain "
  vcl::TLabel* labMin = nullptr;
  vcl::TLabel* amin2 = nullptr;
  vcl::TLabel* labMax = nullptr;
  vcl::TLabel* amax2 = nullptr;

  // The model's extent and the frame's sides, known before the form shows.
  void SetModele(double bas, double haut, double Lx, double Ly);
  void showTaille();
  TParamMaille Parametres() const;

 protected:
  void PrepareShow() override;
  bool CheckInputs() override;
  void FormShow() override;

 private:
  void Regles();
  void Pas(ui::TCorvinEdit& edit, vcl::TUDBtnType button, bool minimum);
  double bas_ = 0.0, haut_ = 0.0, Lx_ = 0.0, Ly_ = 0.0;
};

void dessineMaille_DLG();

// Registers dialog 270.
void RegisterMailles();

}  // namespace vx::rendering
