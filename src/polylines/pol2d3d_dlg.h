#pragma once
// Dialog 60: the settings with which the host turns 2D polylines into 3D
// ones (the layer that receives them, the largest sagitta of the chords
// that replace arcs). The engine computes nothing for this command.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::polylines {

namespace vcl = platform::vcl;

class TfrmPol2D3D : public host::TCommandForm {
 public:
  TfrmPol2D3D();

  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  vcl::TEdit* calque = nullptr;
  vcl::TSpeedButton* SpeedButton4 = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;
  vcl::TLabel* Label2 = nullptr;
  ui::TCorvinEdit* fleche = nullptr;

 protected:
  bool CheckInputs() override;

 private:
};

void RegisterPol2D3D();

}  // namespace vx::polylines
