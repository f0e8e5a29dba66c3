#pragma once
// Dialog 50: the tolerance and the mode of the 3D polyline joining. The
// steps read them from the settings section; the dialog keeps nothing.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::polylines {

namespace vcl = platform::vcl;

class TfrmJoint3d : public host::TCommandForm {
 public:
  TfrmJoint3d();

  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  ui::TCorvinEdit* precis = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TComboBox* modejonction = nullptr;
};

void RegisterJointPol3DDialog();

}  // namespace vx::polylines
