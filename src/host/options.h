#pragma once
// The options dialog (code 290): the engine's own switches, kept in
// section "options" where the host reads them too.
#include "host/utilitaires.h"

namespace vx::host {

class TfrmOptions : public TCommandForm {
 public:
  TfrmOptions();

  // Read by CheckLayerWritable: warn before drawing on a frozen or
  // switched-off layer.
  vcl::TCheckBox* avertcalq = nullptr;
  // For the host only, which sets the CAD variable when a command starts.
  vcl::TCheckBox* pickstyle0 = nullptr;
};

// Registers dialog 290 and declares its form.
void RegisterOptions();

}  // namespace vx::host
