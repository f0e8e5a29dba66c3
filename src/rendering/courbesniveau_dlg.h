#pragma once
// Dialog 180 of the contour lines: the contour model, the altitude range
// and how the lines are drawn.
#include <memory>

#include "host/utilitaires.h"
#include "rendering/courbesniveau.h"
#include "rendering/model_panel.h"
#include "ui/CorvinEdit.h"

namespace vx::rendering {

class TfrmCourbesNiv : public host::TCommandForm {
 public:
  TfrmCourbesNiv();
  ~TfrmCourbesNiv() override;

  vcl::TGroupBox* GroupBox1 = nullptr;  // " Courbes "
  std::unique_ptr<TPanneauModelesCN> Panneau;
  vcl::TGroupBox* GroupBox2 = nullptr;  // altitude filter
  vcl::TCheckBox* filtalt = nullptr;
  vcl::TLabel* labMin = nullptr;
  ui::TCorvinEdit* minalt = nullptr;
  vcl::TLabel* labMax = nullptr;
  ui::TCorvinEdit* maxalt = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;  // " Type d'entité "
  vcl::TRadioButton* entpol = nullptr;
  vcl::TRadioButton* entpollis = nullptr;
  vcl::TRadioButton* entspl = nullptr;
  vcl::TGroupBox* GroupBox4 = nullptr;  // " Type de Lissage "
  vcl::TRadioButton* lisimp = nullptr;
  vcl::TRadioButton* lispl = nullptr;
  vcl::TRadioButton* liint = nullptr;
  vcl::TLabel* labDens = nullptr;
  vcl::TComboBox* lidens = nullptr;
  vcl::TCheckBox* simplify = nullptr;
  vcl::TLabel* labTol = nullptr;
  ui::TCorvinEdit* lgmini = nullptr;
  vcl::TCheckBox* effcalq = nullptr;

  // The model's extent, shown in the altitude fields when the form opens.
  void SetEtendue(double bas, double haut);
  // The controls as the steps use them.
  TOptionsCourbes Options() const;

 protected:
  void PrepareShow() override;
  bool CheckInputs() override;
  void HandOn() override;
  void FormShow() override;
  void FormKeyDown(vcl::Word& key, vcl::TShiftState shift) override;

 private:
  void Regles();
  double bas_ = 0.0;
  double haut_ = 0.0;
};

// The dialog routine: the model from AXPoints, the form, then the run.
void courbes_DLG(TfrmCourbesNiv& form);

// Registers dialog 180 and declares its forms and the contour model store.
void RegisterCourbesNiveauDialog();

}  // namespace vx::rendering
