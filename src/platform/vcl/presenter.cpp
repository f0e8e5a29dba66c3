#include "platform/vcl/presenter.h"

#include <cstdlib>
#include <iostream>
#include <map>

#include "platform/script/scripted_presenter.h"

namespace vx::platform::vcl {

namespace {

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

}  // namespace

void RegisterPresenterFactory(const std::string& kind, PresenterFactory factory) {
  Factories()[kind] = std::move(factory);
}

bool HasPresenterFactory(const std::string& kind) { return Factories().count(kind) != 0; }

std::string PresenterChoice() {
  if (const char* ui = std::getenv("VEXMONT_UI"); ui && *ui) return ui;
  if (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("QT_QPA_PLATFORM")) return "qt";
  return "batch";
}

std::shared_ptr<Presenter> MakePresenter(const std::string& choice) {
  if (choice.rfind("script:", 0) == 0) {
    return std::make_shared<script::ScriptedPresenter>(script::Script::Load(choice.substr(7)));
  }
  if (choice == "batch") return std::make_shared<script::ScriptedPresenter>();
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
  if (!Current()) Current() = MakePresenter(PresenterChoice());
  return Current();
}

Presenter& CurrentPresenter() { return *CurrentPresenterPtr(); }

std::shared_ptr<Presenter> SetCurrentPresenter(std::shared_ptr<Presenter> presenter) {
  std::shared_ptr<Presenter> previous = std::move(Current());
  Current() = std::move(presenter);
  return previous;
}

}  // namespace vx::platform::vcl
