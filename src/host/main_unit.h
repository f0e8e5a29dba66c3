#pragma once
// The automation object's one method, `lance`, and the dispatcher behind it:
// step codes go straight to their step routine; 1000 and 1002 open and
// close the progress window; every other code prepares the shared dialog
// context and runs the command's dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vx::host {

// Runs the command of `nomprog`. Failures propagate as exceptions (the
// automation boundary turns them into E_UNEXPECTED, or E_NOTIMPL for a
// command that this build does not contain).
void lance(const std::string& nomprog);

// One dialog command while it runs: constructing it creates the command's
// form(s); Execute() runs the dialog routine (restore, show modally, save);
// destroying it destroys the forms.
class DialogRun {
 public:
  virtual ~DialogRun() = default;
  virtual void Execute() = 0;
};
using DialogFactory = std::function<std::unique_ptr<DialogRun>(int code)>;
using StepRoutine = std::function<void()>;

// The layer picker and the colour picker that a dialog command shares with
// its forms; they exist only while the command runs.
using PickerFactory = std::function<std::shared_ptr<void>()>;

struct CommandInfo {
  int code = 0;
  bool isStep = false;
  bool layerPicker = false;   // dialog codes: the layer picker is created
  bool colourPicker = false;  // dialog codes: the colour picker is created
  const char* name = "";      // the command, for messages
};

// The command table; nullptr for a code in neither table.
const CommandInfo* FindCommand(int code);

// Units register what they implement (main_unit.cpp wires the built ones).
void RegisterDialog(int code, DialogFactory factory);
void RegisterStep(int code, StepRoutine routine);
void RegisterLayerPicker(PickerFactory factory);
void RegisterColourPicker(PickerFactory factory);

// The dialog context preparation alone (steps 1 to 5 of every dialog code):
// number format, product settings, installation folder, help, language and
// the text table.
void PrepareDialogContext();

// The installation folder: the "installpath" setting when it has one, else
// the folder installed beside the engine library `modulePath`
// (<libdir>/../share/vexmont6, when it holds the language file). Throws
// vx::EngineError naming the setting and the command that records it when
// neither is there.
std::string ResolveInstallPath(const std::optional<std::string>& installpath, const std::string& modulePath);

// The interface language: the environment variable VEXMONT_LANG when it is
// set (one run in another language), else the stored "langue" setting.
// Throws vx::EngineError for a VEXMONT_LANG that is not a plain language code.
std::string InterfaceLanguage(const std::optional<std::string>& stored);

}  // namespace vx::host
