#pragma once
// The presenter shows forms to the user: a real window (Qt), or a script
// that plays the user's part (tests, automation, headless runs). One is in
// use per process, chosen from VEXMONT_UI on first use:
//   qt            real windows (the default where a display exists)
//   script:FILE   the JSON script FILE answers every dialog
//   batch         every dialog is confirmed, every message gets its first
//                 button (the default without a display)
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/types.h"

namespace vx::platform::vcl {

class TForm;
class TComponent;

// One thing a presenter showed, in the order shown.
struct ShownRecord {
  enum class Kind { Form, Message, SimpleMessage, Help, FileDialog, Modeless, Note };
  Kind kind = Kind::Form;
  std::string form;     // the form's name
  std::string caption;  // its caption (a file dialog's title)
  std::string text;     // message text, help page path, chosen file
  std::string topic;    // help topic
  std::vector<std::string> buttons;  // captions of the buttons offered
  int icon = 0;                      // stock icon of a message
  TModalResult result = mrNone;      // how a modal form closed
};

struct FileDialogRequest {
  bool save = true;
  std::string title;
  std::string filter;      // "Text files (*.txt)|*.txt|..." as the toolkit writes it
  std::string defaultExt;  // without the point
  std::string fileName;    // proposed name
  bool overwritePrompt = true;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual std::string Kind() const = 0;

  // Runs the form modally: shows it, delivers the user's actions to it until
  // it has a modal result, and returns that result.
  virtual TModalResult ShowModal(TForm& form) = 0;
  // A modeless window (progress): shown without waiting, repainted on
  // request, hidden when done.
  virtual void ShowModeless(TForm& form) = 0;
  virtual void Repaint(TForm& form) = 0;
  virtual void HideModeless(TForm& form) = 0;

  // The platform's simple message box: the text and one "OK".
  virtual void ShowSimpleMessage(const std::string& text) = 0;
  // The chosen file, or nullopt when the user cancelled.
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request) = 0;
  // A help page is asked for; true when the help viewer is to be started
  // (a scripted run only records it).
  virtual bool ShowHelp(const std::string& topic, const std::string& path) = 0;
  // Width in pixels of `text` in the font of `control` (or the default font).
  virtual int TextWidth(const std::string& text, const TComponent* control) = 0;
};

// The presenter of this process (chosen on first use; see above). Throws
// vx::EngineError when VEXMONT_UI names a script that cannot be read.
Presenter& CurrentPresenter();
std::shared_ptr<Presenter> CurrentPresenterPtr();
// Replaces the presenter of this process (a host that brings its own, a
// test); returns the previous one.
std::shared_ptr<Presenter> SetCurrentPresenter(std::shared_ptr<Presenter> presenter);

// Uses a presenter for a scope, then puts the previous one back. Scopes
// nest: end one (reset it) before starting the next, or the old scope's end
// puts back what was current before it.
class ScopedPresenter {
 public:
  explicit ScopedPresenter(std::shared_ptr<Presenter> presenter)
      : previous_(SetCurrentPresenter(std::move(presenter))) {}
  ~ScopedPresenter() { SetCurrentPresenter(previous_); }
  ScopedPresenter(const ScopedPresenter&) = delete;
  ScopedPresenter& operator=(const ScopedPresenter&) = delete;

 private:
  std::shared_ptr<Presenter> previous_;
};

// Presenters that live outside the core library (Qt) register here, from a
// static initialiser of their own library. The Qt one is the plug-in
// kQtPluginName beside the engine, loaded by the first MakePresenter("qt")
// when the program has none of its own.
inline constexpr const char* kQtPluginName = "libvxmt60_qt.so";
using PresenterFactory = std::function<std::shared_ptr<Presenter>()>;
void RegisterPresenterFactory(const std::string& kind, PresenterFactory factory);
bool HasPresenterFactory(const std::string& kind);

// What VEXMONT_UI asks for, with the default applied: "qt", "batch" or
// "script:FILE".
std::string PresenterChoice();
// Builds the presenter for a choice. Falls back to batch, with a note on
// standard error, when Qt is asked for without a display or its presenter
// can be neither found in the program nor loaded.
std::shared_ptr<Presenter> MakePresenter(const std::string& choice);

}  // namespace vx::platform::vcl
