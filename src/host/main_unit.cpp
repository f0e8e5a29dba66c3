/*
 * Turns the command number sent by the host into a running dialog or step. lance parses the
 * number, looks it up in kCommands and then either calls the step routine, drives the progress bar
 * or hands over to RunDialog. The table says what a code is, while the registry, wired on first
 * use, holds the code that carries it out; a command needs both. Dialogs first refresh the shared
 * session (install path, language, help folder, labels) from the settings store, whereas lance
 * starts steps on the session as it stands. Errors leave as exceptions, since nothing here catches
 * them.
 */
#include "host/main_unit.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>

#include "host/command_wiring.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/module_path.h"
#include "platform/registry/registry.h"
#include "ui/progress_bar.h"

namespace vx::host {

namespace {

// Relative to HKCU, as the message in ResolveInstallPath spells out. The values read under it here
// are appname, langue and installpath.
constexpr const char* kProductKey = "Software\\Brenlow\\vexmont6";

// Every code the host may send. Dialog codes carry the pickers that the
// dispatcher creates for them (L: layer picker, C: colour picker).
const CommandInfo kCommands[] = {
    // dialog codes
    {30, false, true, false, "point-set outline"},
    {40, false, false, false, "3D polyline optimisation"},
    {50, false, false, false, "3D polyline joining"},
    {60, false, true, false, "2D to 3D polylines"},
    {70, false, true, false, "drawing verification"},
    {80, false, true, false, "model statistics"},
    {90, false, true, false, "ACIS solid conversion"},
    {100, false, true, false, "triangulation"},
    {120, false, true, false, "model control"},
    {130, false, true, true, "high and low points"},
    {140, false, true, false, "intersection of two models"},
    {150, false, true, true, "volume against a plane"},
    {160, false, true, false, "projection onto the model"},
    {170, false, true, true, "cut and fill between two models"},
    {180, false, true, true, "contour lines"},
    {190, false, true, true, "colouring by altitude"},
    {191, false, true, true, "colouring by slope"},
    {200, false, true, true, "slope arrows"},
    {210, false, true, true, "slope labelling"},
    {220, false, true, false, "point identification"},
    {230, false, true, true, "contour labelling"},
    {240, false, true, false, "water-drop flow path"},
    {250, false, true, false, "flooded areas"},
    {260, false, true, false, "terrain cross-sections"},
    {270, false, true, false, "mesh"},
    {280, false, true, true, "altitude extremes"},
    {290, false, false, false, "options"},
    {300, false, false, false, "polyline repositioning"},
    {310, false, false, false, "model point export"},
    {9999, false, true, false, "model selection"},
    // step codes
    {31, true, false, false, "point-set outline"},
    {32, true, false, false, "point-set outline"},
    {42, true, false, false, "3D polyline optimisation"},
    {51, true, false, false, "3D polyline joining"},
    {52, true, false, false, "3D polyline joining"},
    {53, true, false, false, "3D polyline joining"},
    {71, true, false, false, "drawing verification"},
    {72, true, false, false, "drawing verification"},
    {73, true, false, false, "drawing verification"},
    {74, true, false, false, "drawing verification"},
    {75, true, false, false, "drawing verification"},
    {81, true, false, false, "model statistics"},
    {111, true, false, false, "triangulation"},
    {112, true, false, false, "triangulation"},
    {113, true, false, false, "triangulation"},
    {114, true, false, false, "triangulation"},
    {115, true, false, false, "triangulation"},
    {116, true, false, false, "triangulation"},
    {121, true, false, false, "model control"},
    {131, true, false, false, "high and low points"},
    {141, true, false, false, "intersection of two models"},
    {142, true, false, false, "intersection of two models"},
    {143, true, false, false, "intersection of two models"},
    {144, true, false, false, "intersection of two models"},
    {151, true, false, false, "volume against a plane"},
    {152, true, false, false, "volume against a plane"},
    {153, true, false, false, "volume against a plane"},
    {154, true, false, false, "volume against a plane"},
    {155, true, false, false, "volume against a plane"},
    {156, true, false, false, "volume against a plane"},
    {157, true, false, false, "volume against a plane"},
    {161, true, false, false, "projection onto the model"},
    {162, true, false, false, "projection onto the model"},
    {163, true, false, false, "projection onto the model"},
    {171, true, false, false, "cut and fill between two models"},
    {172, true, false, false, "cut and fill between two models"},
    {173, true, false, false, "cut and fill between two models"},
    {174, true, false, false, "cut and fill between two models"},
    {175, true, false, false, "cut and fill between two models"},
    {176, true, false, false, "cut and fill between two models"},
    {177, true, false, false, "cut and fill between two models"},
    {178, true, false, false, "cut and fill between two models"},
    {179, true, false, false, "cut and fill between two models"},
    {181, true, false, false, "contour lines"},
    {182, true, false, false, "contour lines"},
    {183, true, false, false, "contour lines"},
    {192, true, false, false, "colouring"},
    {193, true, false, false, "colouring"},
    {194, true, false, false, "colouring"},
    {201, true, false, false, "slope arrows"},
    {211, true, false, false, "slope labelling"},
    {212, true, false, false, "slope labelling"},
    {213, true, false, false, "slope labelling"},
    {221, true, false, false, "point identification"},
    {222, true, false, false, "point identification"},
    {223, true, false, false, "point identification"},
    {241, true, false, false, "water-drop flow path"},
    {242, true, false, false, "water-drop flow path"},
    {243, true, false, false, "water-drop flow path"},
    {244, true, false, false, "water-drop flow path"},
    {251, true, false, false, "flooded areas"},
    {252, true, false, false, "flooded areas"},
    {253, true, false, false, "flooded areas"},
    {254, true, false, false, "flooded areas"},
    {261, true, false, false, "terrain cross-sections"},
    {281, true, false, false, "altitude extremes"},
    {301, true, false, false, "polyline repositioning"},
    {302, true, false, false, "polyline repositioning"},
    {303, true, false, false, "polyline repositioning"},
    {311, true, false, false, "model point export"},
};

// What the units registered, keyed by command code. An entry here is reached only through a
// matching row in kCommands, because lance calls FindCommand first; the row's isStep flag then
// decides which of the two maps is searched.
struct Registry {
  std::map<int, DialogFactory> dialogs;
  std::map<int, StepRoutine> steps;
  PickerFactory layerPicker;
  PickerFactory colourPicker;
  // Set once, just before the wiring starts, and never cleared.
  bool wired = false;
};

// Sole access to the registry, so whoever comes first, a command or a registration, triggers the
// wiring. The wiring is kept out of the static's initialiser because it re-enters this function,
// which is not allowed while a local static is still being initialised.
Registry& Commands() {
  static Registry registry;
  if (!registry.wired) {
    // Must come before WireCommands: the registrations call Commands() again, and with the flag
    // still false that would recurse without end.
    registry.wired = true;
    WireCommands();
  }
  return registry;
}

// Accepts leading blanks, one optional plus sign and then a decimal integer that runs to the end
// of the text. " +42" gives 42, while "42 ", "4x", "+" and a number too large for int throw.
int ParseCode(const std::string& nomprog) {
  std::size_t b = 0;
  while (b < nomprog.size() && std::isspace(static_cast<unsigned char>(nomprog[b]))) ++b;
  const char* first = nomprog.data() + b;
  const char* last = nomprog.data() + nomprog.size();
  // from_chars takes a minus sign but no plus, so the plus is skipped by hand.
  if (first != last && *first == '+') ++first;
  int code = 0;
  auto [ptr, ec] = std::from_chars(first, last, code);
  // The ptr test rejects trailing characters, which from_chars would otherwise leave unread while
  // reporting success.
  if (first == last || ec != std::errc() || ptr != last) {
    throw EngineError("\"" + nomprog + "\" is not a valid command number");
  }
  return code;
}

// The language file of the edition the user chose: lang/<Langue>/ when the
// installation has it, else the installation's own (French) file.
std::string LanguageFile(const std::string& installPath, const std::string& langue) {
  if (!langue.empty() && langue != "fr") {
    const std::string edition = installPath + "/lang/" + langue + "/language.lng";
    // With an error_code the test does not throw: a path that cannot be examined counts as absent,
    // and the French file is used.
    std::error_code ec;
    if (std::filesystem::is_regular_file(edition, ec)) return edition;
  }
  return installPath + "/language.lng";
}

// The help pages of the edition: lang/<Langue>/help/<appname> when the
// installation has that folder, else the installation's own (French) pages.
std::string HelpFolder(const std::string& installPath, const std::string& langue, const std::string& appname) {
  if (!langue.empty() && langue != "fr") {
    const std::string edition = installPath + "/lang/" + langue + "/help/" + appname;
    std::error_code ec;
    if (std::filesystem::is_directory(edition, ec)) return edition;
  }
  return installPath + "/help/" + appname;
}

}  // namespace

// The variable wins over the stored value, and an empty variable counts as unset. With neither,
// the result is empty, which LanguageFile and HelpFolder treat like "fr".
std::string InterfaceLanguage(const std::optional<std::string>& stored) {
  // The environment chooses the language of one run (a host's --lang)
  // without changing what the user keeps in the store.
  if (const char* run = std::getenv("VEXMONT_LANG"); run && *run) {
    const std::string code(run);
    // At most eight characters, all lower-case letters: "en" passes, "EN" and "en-US" throw.
    const bool plain = code.size() <= 8 && std::all_of(code.begin(), code.end(), [](unsigned char c) {
      return std::islower(c) != 0;
    });
    // It becomes part of a path: nothing but a plain language code.
    if (!plain) {
      throw EngineError("VEXMONT_LANG=\"" + code + "\" is not a language code (write fr or en)");
    }
    return code;
  }
  return stored.value_or("");
}

// A non-empty setting is returned without looking at the disk. Otherwise the folder is derived
// from the engine's own location, and accepted only if it holds language.lng, the file the labels
// fall back to.
std::string ResolveInstallPath(const std::optional<std::string>& installpath, const std::string& modulePath) {
  if (installpath && !installpath->empty()) return *installpath;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path besideEngine;
  if (!modulePath.empty()) {
    // For /opt/vx/lib/libvxmt60.so the parent is /opt/vx/lib, and the result is
    // /opt/vx/share/vexmont6. The ".." is removed on the text alone, without following symbolic
    // links.
    besideEngine = (fs::path(modulePath).parent_path() / ".." / "share" / "vexmont6").lexically_normal();
    if (fs::is_regular_file(besideEngine / "language.lng", ec)) return besideEngine.string();
  }
  // Only fills in the command suggested by the message; the generic path stands in when the
  // module's own path is unknown.
  const std::string library = modulePath.empty() ? "<prefix>/lib/libvxmt60.so" : modulePath;
  throw EngineError("The setting \"installpath\" of HKCU\\" + std::string(kProductKey) + " is missing from " +
                    platform::registry::Store::Current().Path() + ", and no installation folder was found " +
                    (besideEngine.empty() ? std::string("beside the engine")
                                          : "beside the engine (" + besideEngine.string() + ")") +
                    ". Register the engine with its installation folder: vxregsvr /i " + library);
}

namespace {

// Runs one dialog command from start to finish: session, pickers, dialog, then the release of the
// forms in a set order. That order holds for a normal return; if the factory or Execute throws,
// the locals go in reverse order of declaration: run, colour picker, layer picker.
void RunDialog(const CommandInfo& info) {
  // Comes before the lookup, so an installation or language file problem is reported ahead of a
  // missing dialog.
  PrepareDialogContext();
  Registry& reg = Commands();
  auto it = reg.dialogs.find(info.code);
  if (it == reg.dialogs.end()) {
    throw NotImplementedError("The " + std::string(info.name) + " dialog (command " + std::to_string(info.code) +
                              ") is not available in this build of the engine");
  }
  // shared_ptr<void> lets the dispatcher own a picker without knowing its type, as the pointer
  // remembers how to destroy it.
  std::shared_ptr<void> layerPicker;
  std::shared_ptr<void> colourPicker;
  // Pickers are made before the dialog, so the layer list already describes the current drawing
  // when the command's forms are built. Command 150, with both flags set, gets both pickers;
  // command 40, with neither, gets none.
  if (info.layerPicker && reg.layerPicker) layerPicker = reg.layerPicker();
  if (info.colourPicker && reg.colourPicker) colourPicker = reg.colourPicker();
  std::unique_ptr<DialogRun> run = it->second(info.code);
  run->Execute();
  // Forms go in the order the host's other commands expect: for the
  // cross-section, mesh and model-selection dialogs the command's forms first.
  const bool commandFormsFirst = info.code == 260 || info.code == 270 || info.code == 9999;
  // The colour picker goes last on both paths; only the order of the layer picker and the
  // command's forms changes.
  if (commandFormsFirst) {
    run.reset();
    layerPicker.reset();
  } else {
    layerPicker.reset();
    run.reset();
  }
  colourPicker.reset();
}

}  // namespace

// Returns a pointer into the static table, valid for the life of the process, or nullptr for a
// code without a row. Codes 1000 and 1002 have no row, so lance tests for them itself.
const CommandInfo* FindCommand(int code) {
  for (const auto& c : kCommands) {
    if (c.code == code) return &c;
  }
  return nullptr;
}

// Registering nothing removes a command (tests use it to see the message of
// a build without that command).
void RegisterDialog(int code, DialogFactory factory) {
  // Commands() finishes the wiring before a call from outside it gets here, so such a call
  // replaces or removes the built-in entry instead of being overwritten by it later. Removing a
  // code that is not registered does nothing.
  if (factory) {
    Commands().dialogs[code] = std::move(factory);
  } else {
    Commands().dialogs.erase(code);
  }
}
void RegisterStep(int code, StepRoutine routine) {
  if (routine) {
    Commands().steps[code] = std::move(routine);
  } else {
    Commands().steps.erase(code);
  }
}
void RegisterLayerPicker(PickerFactory factory) { Commands().layerPicker = std::move(factory); }
void RegisterColourPicker(PickerFactory factory) { Commands().colourPicker = std::move(factory); }

// Rebuilds the session from the store for each dialog, so a changed language or install path takes
// effect at the next dialog without a restart. If the install path cannot be resolved, the
// exception leaves the session's previous path, language and labels in place.
void PrepareDialogContext() {
  SessionState& s = Session();
  // Numbers in text use "." everywhere in the engine; the process's C
  // locale is forced so that nothing formatted by the C library differs.
  std::setlocale(LC_NUMERIC, "C");

  auto& store = platform::registry::Store::Current();
  // A read-only store is read as it is; its missing key reads as empty.
  if (!store.ReadOnly()) store.CreateKey(kProductKey);
  // Names the subfolder of the help pages. When it is missing, the help path simply ends in
  // "/help/".
  const std::string appname = store.ReadString(kProductKey, "appname").value_or("");
  const std::string langue = InterfaceLanguage(store.ReadString(kProductKey, "langue"));
  const std::string installPath =
      ResolveInstallPath(store.ReadString(kProductKey, "installpath"), platform::EngineModulePath());
  s.InstallPath = installPath;
  s.HelpFile = HelpFolder(installPath, langue, appname);
  s.Langue = langue;

  // The old table goes first: a failed load leaves no table rather than a
  // stale one.
  s.Labels.reset();
  // Filled as a local and handed to the session only once loaded, so the session never holds a
  // half-read table.
  auto labels = std::make_shared<TDesLabels>();
  labels->LoadFile(LanguageFile(installPath, langue));
  s.Labels = std::move(labels);
}

// Entry point for a command number. Step codes are tried first, then the two progress codes, then
// dialogs.
void lance(const std::string& nomprog) {
  SessionState& s = Session();
  // Cleared before parsing, so a rejected command number does not leave the previous command's
  // result behind.
  s.resultat = 0;
  const int code = ParseCode(nomprog);
  const CommandInfo* info = FindCommand(code);

  if (info && info->isStep) {
    Registry& reg = Commands();
    auto it = reg.steps.find(code);
    if (it == reg.steps.end()) {
      throw NotImplementedError("Step " + std::to_string(code) + " of the " + info->name +
                                " command is not available in this build of the engine");
    }
    // No PrepareDialogContext here: the step finds the labels, language and paths that the last
    // preparation left in the session.
    it->second();
    return;
  }
  if (code == 1000) {
    // IsArray is tested first, so Array() is not called on a value that is no array.
    if (!s.AXData.IsArray() || s.AXData.Array()->Count() == 0) {
      throw EngineError("Command 1000 needs the progress maximum in AXData[0]");
    }
    ui::OpenProgress(platform::RoundToInt32(s.AXData.Array()->GetDouble(0)));
    return;
  }
  if (code == 1002) {
    ui::CloseProgress();
    return;
  }
  if (info) {
    RunDialog(*info);
    return;
  }
  // A code in neither table: the dialog context is prepared, nothing opens.
  PrepareDialogContext();
}

}  // namespace vx::host
