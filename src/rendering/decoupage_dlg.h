#pragma once
// Dialogs 190 (by altitude) and 191 (by slope) of the colouring, and the
// working state they leave for steps 192 to 194.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/utilitaires.h"
#include "rendering/decoupage.h"
#include "rendering/model_panel.h"

namespace vx::rendering {

class TfrmColTri : public host::TCommandForm {
 public:
  // mode: false by altitude (190), true by slope (191).
  explicit TfrmColTri(bool mode);
  ~TfrmColTri() override;

  bool Mode;
  vcl::TGroupBox* GroupBox1 = nullptr;  // extremes
  vcl::TLabel* labMin = nullptr;
  vcl::TLabel* amin = nullptr;
  vcl::TLabel* labMax = nullptr;
  vcl::TLabel* amax = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;  // " Création des objets "
  vcl::TCheckBox* insleg = nullptr;
  vcl::TLabel* labDecleg = nullptr;
  vcl::TComboBox* decleg = nullptr;
  vcl::TLabel* labCalque = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TSpeedButton* SpeedButton1 = nullptr;
  vcl::TRadioButton* solide = nullptr;
  vcl::TRadioButton* face3d = nullptr;
  vcl::TCheckBox* groupe = nullptr;
  vcl::TCheckBox* effcalqcol = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;  // " Couleurs "
  std::unique_ptr<TPanneauModelesCouleur> Panneau;

  // The class bounds the grid shows and edits (columns 3 and 4).
  std::vector<double> Debuts = std::vector<double>(kNbClasses, 0.0);
  std::vector<double> Fins = std::vector<double>(kNbClasses, 0.0);

  void SetExtremes(double bas, double haut);

 protected:
  void PrepareShow() override;
  bool CheckInputs() override;
  void HandOn() override;
  void FormShow() override;
  void FormKeyDown(vcl::Word& key, vcl::TShiftState shift) override;

 private:
  void Regles();
  void SpeedButton1Click();
  double bas_ = 0.0;
  double haut_ = 0.0;
};

// The state from dialog 190 or 191 to step 194.
struct TEtatColoration {
  std::unique_ptr<TColoration> Run;
  TUnModeleCouleur Modele;  // the colour model confirmed
  std::int32_t Curseur = -1;
};
// nullptr outside dialog ... step 194.
TEtatColoration* ColorationEnCours();
void InstalleColoration(std::unique_ptr<TEtatColoration> etat);
void LibereColoration();

// The dialog routine: the model from AXPoints, the form, then the classes.
void coloration_DLG(bool mode);

// Steps: the next class by altitude (192) or by slope (193): resultat is
// the number of triangles, in AXPoints; 0 for an inactive class and for a
// call after the tenth class. 194 frees the state.
void coloration_Altitude();
void coloration_Pente();
void coloration_Libere();

// Registers dialogs 190 and 191 and steps 192 to 194.
void RegisterColoration();

}  // namespace vx::rendering
