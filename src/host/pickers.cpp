/*
 * Connects the colour picker to the host. The lambdas read the session's language when called, not
 * when registered, so a later language applies.
 */
#include "host/pickers.h"

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "ui/selectcouleur.h"

namespace vx::host {

void RegisterColourPickerFactory() {
  ui::SetPickerContext({[] { return Session().Langue; }, [](const std::string& text) { ShowSimpleMessage(text); }});
  RegisterColourPicker([]() -> std::shared_ptr<void> { return ui::NewCommandPicker(Session().Langue); });
}

}  // namespace vx::host
