#pragma once
// The triangulation dialog (code 100): what the host is to feed steps 111
// to 116 with (points, break lines, outline, holes) and the layer that
// receives the triangles. Nothing goes through the exchange arrays: the
// host reads every choice from section "triangulation", value names being
// the control names.
#include "host/utilitaires.h"

namespace vx::tin {

namespace vcl = platform::vcl;

class TfrmTriangule : public host::TCommandForm {
 public:
  TfrmTriangule();

  vcl::TCheckBox* cbSelPoints = nullptr;
  vcl::TGroupBox* GroupBox1 = nullptr;  // the points
  vcl::TLabel* Label1 = nullptr;
  vcl::TRadioButton* points = nullptr;
  vcl::TRadioButton* blocs = nullptr;
  vcl::TRadioButton* pointsblocs = nullptr;
  vcl::TCheckBox* cbFiltCalqPoints = nullptr;
  vcl::TPanel* panCalqPoints = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TEdit* edCalqPoints = nullptr;
  vcl::TSpeedButton* SpeedButton1 = nullptr;

  vcl::TCheckBox* cbSelRup = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;  // the break lines
  vcl::TCheckBox* cbFiltCalqRup = nullptr;
  vcl::TPanel* panCalqRup = nullptr;
  vcl::TLabel* Label3 = nullptr;
  vcl::TEdit* edCalqRup = nullptr;
  vcl::TSpeedButton* SpeedButton6 = nullptr;

  vcl::TGroupBox* GroupBox2 = nullptr;  // outline and holes
  vcl::TCheckBox* cbUseCont = nullptr;
  vcl::TCheckBox* cbUseTrous = nullptr;

  vcl::TGroupBox* GroupBox4 = nullptr;  // triangles
  vcl::TLabel* Label4 = nullptr;
  vcl::TLabel* Label5 = nullptr;
  vcl::TEdit* edCalqTri = nullptr;
  vcl::TSpeedButton* SpeedButton2 = nullptr;
  vcl::TCheckBox* cbDelCalq = nullptr;
  vcl::TCheckBox* cbRapport = nullptr;

 protected:
  void FormShow() override;
  // The layer of the triangles is named, then writable (or the user
  // accepts a frozen or switched-off one).
  bool CheckInputs() override;

 private:
  void cbSelPointsClick();
  void cbFiltCalqPointsClick();
  void cbSelRupClick();
  void cbFiltCalqRupClick();
  void UpdateAppliquer();
  void SpeedButton1Click();
  void SpeedButton6Click();
  void SpeedButton2Click();
};

// The dialog routine: restores the form from "triangulation" and shows it.
vcl::TModalResult Triangule_DLG(TfrmTriangule& form);

// Registers dialog 100 and declares its form.
void RegisterTriangulationDialog();

}  // namespace vx::tin
