#pragma once
// Dialog 300: which entities supply the reference points (for the host)
// and the search radius (for step 301).
#include "host/utilitaires.h"
#include "ui/CorvinEdit.h"

namespace vx::polylines {

namespace vcl = platform::vcl;

class TfrmReposition : public host::TCommandForm {
 public:
  TfrmReposition();

  vcl::TLabel* Label1 = nullptr;
  vcl::TRadioButton* points = nullptr;
  vcl::TRadioButton* blocs = nullptr;
  vcl::TRadioButton* pointsblocs = nullptr;
  vcl::TLabel* Label2 = nullptr;
  ui::TCorvinEdit* rayrech = nullptr;
};

void RegisterRepositionneDialog();

}  // namespace vx::polylines
