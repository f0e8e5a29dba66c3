#pragma once
// Process-wide state shared by every automation object of the process: the
// four exchange variants, the status integer, and what the last dialog
// command set up (installation folder, help file, language, text table).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/variant/variant.h"

namespace vx::host {

class TDesLabels;

struct SessionState {
  platform::Variant AXPoints;
  platform::Variant AXLignes;
  platform::Variant AXCalques;
  platform::Variant AXData;
  std::int32_t resultat = 0;

  std::string InstallPath;
  std::string HelpFile;
  std::string Langue;
  std::shared_ptr<TDesLabels> Labels;  // null until the first dialog command
};

SessionState& Session();

// Clears the exchange variants and the dispatcher state (library unload, tests).
void ResetSession();

}  // namespace vx::host
