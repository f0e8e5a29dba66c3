#pragma once
// Command 260: the preview of a cross-section (TfrmCoupe) and the drawing
// dialog (TfrmInsereCoupe); step 261 releases the section.
#include <memory>

#include "host/utilitaires.h"
#include "platform/vcl/canvas.h"
#include "queries/coupes.h"
#include "ui/CorvinEdit.h"

namespace vx::queries {

namespace vcl = platform::vcl;

class TfrmInsereCoupe : public host::TCommandForm {
 public:
  TfrmInsereCoupe();
  vcl::TLabel* amin2 = nullptr;
  vcl::TLabel* amax2 = nullptr;
  vcl::TLabel* l2d2 = nullptr;
  vcl::TLabel* l3d2 = nullptr;
  ui::TCorvinEdit* pc0 = nullptr;
  ui::TCorvinEdit* pc1 = nullptr;
  ui::TCorvinEdit* pc2 = nullptr;
  vcl::TButton* BitBtn1 = nullptr;
  ui::TCorvinEdit* DistMini = nullptr;
  vcl::TEdit* nomcoupe = nullptr;
  vcl::TEdit* calque = nullptr;
  ui::TCorvinEdit* httxt = nullptr;
  vcl::TRadioButton* rbSimple = nullptr;
  vcl::TRadioButton* rbCart = nullptr;
  vcl::TGroupBox* gbSimple = nullptr;
  vcl::TCheckBox* crealt = nullptr;
  vcl::TCheckBox* ligrapAlt = nullptr;
  vcl::TCheckBox* credis = nullptr;
  vcl::TCheckBox* ligrapDis = nullptr;
  ui::TCorvinEdit* edHtTxtSimp = nullptr;
  ui::TCorvinEdit* edLongTiret = nullptr;
  vcl::TGroupBox* gbCart = nullptr;
  vcl::TCheckBox* credpSimp = nullptr;
  vcl::TCheckBox* crealtsimp = nullptr;
  vcl::TCheckBox* credcumSimp = nullptr;
  ui::TCorvinEdit* edHtTxtCart = nullptr;

  // What the preview proposes for pc1 and pc2; values stored in the
  // section replace them.
  void Propose(const std::string& echelle, const std::string& plan);
  // The pc2 value BitBtn1 puts back.
  const std::string& Pc2Initial() const { return pc2Initial_; }

 protected:
  void PrepareShow() override;
  bool CheckInputs() override;

 private:
  void Groupes();
  void EchelleMini(ui::TCorvinEdit& e, bool typing);
  std::string pc2Initial_;
  std::string proposedPc1_, proposedPc2_;
};

class TfrmCoupe : public host::TCommandForm {
 public:
  TfrmCoupe();
  vcl::TImage* Image1 = nullptr;
  vcl::TScrollBar* ScrollBar1 = nullptr;
  ui::TCorvinEdit* fecz = nullptr;
  vcl::TCheckBox* centrer = nullptr;
  vcl::TLabel* amin2 = nullptr;
  vcl::TLabel* amax2 = nullptr;
  vcl::TLabel* l2d2 = nullptr;
  vcl::TLabel* l3d2 = nullptr;

  // The section to show, and the drawing dialog that "Dessiner" opens.
  void Prepare(const TProfil& profil, TfrmInsereCoupe& insere);
  const std::shared_ptr<vcl::TBitmap>& Picture() const { return picture_; }
  const TApercu& Apercu() const { return apercu_; }
  double Exaggeration() const { return drawn_; }
  // The segments of the picture as last drawn.
  const std::vector<TTraitApercu>& Traits() const { return traits_; }
  // A shown preview is recorded with the segments of its picture, one
  // "white|red x0,y0 x1,y1" per segment, separated by "; ".
  void Describe(vcl::ShownRecord& record) const override;
  // What the drawing dialog confirmed (empty until then).
  const TDonneesDessin& Donnees() const { return donnees_; }

 private:
  void Redraw(double f);
  void ScrollBar1Change();
  void feczApply();
  void Dessiner();

  const TProfil* profil_ = nullptr;
  TfrmInsereCoupe* insere_ = nullptr;
  TChiffresCoupe chiffres_;
  TApercu apercu_;
  std::shared_ptr<vcl::TBitmap> picture_ = std::make_shared<vcl::TBitmap>(kApercuLargeur, kApercuHauteur, 0);
  double drawn_ = 1.0;
  bool moving_ = false;  // the slider is being set from the field
  TDonneesDessin donnees_;
  std::vector<TTraitApercu> traits_;
};

void dessineCoupe_Calc(TfrmCoupe& preview, TfrmInsereCoupe& insere);  // 260
void Coupe_Libere();                                                  // 261
// The profile of the section in place (nullptr outside 260 ... 261).
const TProfil* CoupeEnCours();
void RegisterCoupes();

}  // namespace vx::queries
