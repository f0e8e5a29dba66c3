#pragma once
// Dialog 200 of the slope arrows, and the working state it leaves for
// step 201.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/utilitaires.h"
#include "rendering/flechepente.h"
#include "rendering/model_panel.h"
#include "ui/CorvinEdit.h"

namespace vx::rendering {

class TfrmFlechePente : public host::TCommandForm {
 public:
  TfrmFlechePente();
  ~TfrmFlechePente() override;

  vcl::TGroupBox* GroupBox1 = nullptr;  // " Pentes du MNT "
  vcl::TLabel* labMin = nullptr;
  vcl::TLabel* amin = nullptr;
  vcl::TLabel* labMax = nullptr;
  vcl::TLabel* amax = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;  // " Création des objets "
  vcl::TLabel* labEch = nullptr;
  ui::TCorvinEdit* echfleche = nullptr;
  vcl::TCheckBox* alignSurFace = nullptr;
  vcl::TCheckBox* insleg = nullptr;
  vcl::TLabel* labDecleg = nullptr;
  vcl::TComboBox* decleg = nullptr;
  vcl::TLabel* labCalque = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TSpeedButton* SpeedButton1 = nullptr;
  vcl::TCheckBox* effcalq = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;  // " Couleurs "
  std::unique_ptr<TPanneauModelesCouleur> Panneau;
  vcl::TGroupBox* GroupBox4 = nullptr;  // " Répartition "
  vcl::TRadioButton* rbInterv = nullptr;
  vcl::TRadioButton* rbQuant = nullptr;
  vcl::TRadioButton* rbLibre = nullptr;
  vcl::TLabel* labPcent = nullptr;
  ui::TCorvinEdit* pcent = nullptr;
  vcl::TUpDown* UpDown1 = nullptr;
  vcl::TLabel* labPntutile = nullptr;
  vcl::TLabel* pntutile = nullptr;

  // The class bounds in percent (grid columns 3 and 4).
  std::vector<double> Debuts = std::vector<double>(kNbClasses, 0.0);
  std::vector<double> Fins = std::vector<double>(kNbClasses, 0.0);

  // The sorted finite slopes of the model (ratios).
  void SetPentes(const std::vector<double>* pentes);
  // The whole number in pcent, held within 0 to 99 (0 when it holds none).
  std::int32_t Pourcentage() const;

  void rbLibreClick();
  void rbIntervClick();
  void rbQuantClick();

 protected:
  void PrepareShow() override;
  bool CheckInputs() override;
  void HandOn() override;
  void FormShow() override;
  void FormKeyDown(vcl::Word& key, vcl::TShiftState shift) override;

 private:
  void Regles();
  void Applique(const TRepartition& r, bool libre);
  void UpDown1Click(vcl::TUDBtnType button);
  const std::vector<double>* pentes_ = nullptr;
  // The radio handlers also run while the settings are restored, before the
  // models are loaded and possibly before pcent holds its stored value:
  // they compute nothing until the form is ready to be shown, and the
  // handler of the restored choice then runs on the restored values.
  bool pret_ = false;
};

struct TEtatFleches {
  std::unique_ptr<TFlechesPente> Run;
  TUnModeleCouleur Modele;
  TBornes Debuts{};
  TBornes Fins{};
  std::int32_t Curseur = -1;
};
// nullptr before a confirmed dialog 200.
TEtatFleches* FlechesEnCours();
void InstalleFleches(std::unique_ptr<TEtatFleches> etat);
void LibereFleches();

void FlechePente_DLG();
// Step 201: the arrows of the next class; resultat = their number (0 for an
// inactive class and after the tenth class).
void FlechePente_Classe();

// Registers dialog 200 and step 201.
void RegisterFlechePente();

}  // namespace vx::rendering
