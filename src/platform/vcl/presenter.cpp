/*
 * Chooses the presenter that shows dialogs and keeps it for the whole process. A choice string,
 * taken from the environment, goes to MakePresenter, which builds a scripted presenter itself or
 * calls a factory registered under that name, loading the Qt library first when needed. The first
 * request for the current presenter runs this path and stores the result; SetCurrentPresenter
 * swaps the stored one.
 */
#include "platform/vcl/presenter.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "platform/module_path.h"
#include "platform/script/scripted_presenter.h"

namespace vx::platform::vcl {

namespace {

// A function-local static is built on first use, so another library's static initialiser can
// register a factory however early it runs.
std::map<std::string, PresenterFactory>& Factories() {
  static std::map<std::string, PresenterFactory> factories;
  return factories;
}

std::shared_ptr<Presenter>& Current() {
  static std::shared_ptr<Presenter> current;
  return current;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// QT_QPA_PLATFORM counts because it can select a Qt platform, such as offscreen, that needs no
// display server.
bool HasDisplay() { return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("QT_QPA_PLATFORM"); }

// The Qt presenter lives in its own library beside the engine, so that the
// engine loads where no desktop stack is installed. Loading it registers
// its factory. Empty when it is loaded, else why not. It stays loaded: a
// toolkit is not unloaded from a running process.
std::string LoadQtPlugin() {
  const std::string engine = EngineModulePath();
  if (engine.empty()) return "the engine's own folder is unknown";
  const std::string plugin = (std::filesystem::path(engine).parent_path() / kQtPluginName).string();
  // RTLD_NOW makes a missing symbol fail here, with a reason to report, instead of at some later
  // call.
  if (!dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    const char* why = dlerror();
    return why ? std::string(why) : plugin + " cannot be loaded";
  }
  if (!HasPresenterFactory("qt")) return plugin + " holds no Qt presenter";
  return {};
}

}  // namespace

void RegisterPresenterFactory(const std::string& kind, PresenterFactory factory) {
  Factories()[kind] = std::move(factory);
}

bool HasPresenterFactory(const std::string& kind) { return Factories().count(kind) != 0; }

std::string PresenterChoice() {
  // A set but empty variable counts as unset. Other values pass unchecked; MakePresenter reports
  // unknown ones.
  if (const char* ui = std::getenv("VEXMONT_UI"); ui && *ui) return ui;
  if (HasDisplay()) return "qt";
  return "batch";
}

std::shared_ptr<Presenter> MakePresenter(const std::string& choice) {
  // Matches the prefix only at the start: "script:a.json" loads "a.json".
  if (choice.rfind("script:", 0) == 0) {
    return std::make_shared<script::ScriptedPresenter>(script::Script::Load(choice.substr(7)));
  }
  if (choice == "batch") return std::make_shared<script::ScriptedPresenter>();
  if (choice == "qt" && !HasPresenterFactory("qt")) {
    // Without a display the toolkit would end the host process.
    if (!HasDisplay()) {
      std::cerr << "vexmont: VEXMONT_UI=qt needs a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM); "
                   "dialogs run in batch mode\n";
      return std::make_shared<script::ScriptedPresenter>();
    }
    if (const std::string why = LoadQtPlugin(); !why.empty()) {
      std::cerr << "vexmont: the Qt presenter cannot be loaded (" << why << "); dialogs run in batch mode\n";
      return std::make_shared<script::ScriptedPresenter>();
    }
  }
  // Looked up after the plug-in load, which may just have added the factory.
  if (auto it = Factories().find(choice); it != Factories().end()) return it->second();
  if (choice == "qt") {
    std::cerr << "vexmont: the Qt presenter is not part of this program; dialogs run in batch mode\n";
  } else {
    std::cerr << "vexmont: VEXMONT_UI=\"" << choice << "\" is not a presenter (qt, batch, script:FILE); "
              << "dialogs run in batch mode\n";
  }
  return std::make_shared<script::ScriptedPresenter>();
}

std::shared_ptr<Presenter> CurrentPresenterPtr() {
  // If MakePresenter throws, the slot stays empty and the next call chooses again.
  if (!Current()) Current() = MakePresenter(PresenterChoice());
  return Current();
}

// The reference is valid only while something owns the presenter; hold CurrentPresenterPtr's
// result across a SetCurrentPresenter.
Presenter& CurrentPresenter() { return *CurrentPresenterPtr(); }

std::shared_ptr<Presenter> SetCurrentPresenter(std::shared_ptr<Presenter> presenter) {
  // Null when nothing was chosen yet; putting that null back makes the next request choose afresh.
  std::shared_ptr<Presenter> previous = std::move(Current());
  Current() = std::move(presenter);
  return previous;
}

}  // namespace vx::platform::vcl
