#pragma once
// Dialog 40: the tolerance of the polyline thinning.
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::polylines {

namespace vcl = platform::vcl;

class TfrmEpurePol : public host::TCommandForm {
 public:
  TfrmEpurePol();

  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  ui::TCorvinEdit* precisepu = nullptr;

 protected:
  void HandOn() override;
};

void RegisterEpurerPolDialog();

}  // namespace vx::polylines
