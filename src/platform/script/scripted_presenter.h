#pragma once
// A presenter without windows: it plays the user's part from a script, in
// the order the dialogs open, through the same form operations a real
// window reports (so the same handlers run), and records everything it was
// shown. Without a script (batch) it confirms every dialog with its confirm
// button and answers every message with its first button.
//
// A dialog whose script runs out while it is still open (or, in batch, one
// that confirming leaves open because a check failed) is cancelled, and the
// messages it showed are reported on the report stream (standard error by
// default), so an unattended run never waits.
//
// JSON form (VEXMONT_UI=script:FILE), an object with a "dialogs" array (or
// the array alone), one entry per dialog in the order they open:
//   {"form": "frmTriangule", "actions": [ ... ]}   a form ("form" optional)
//   {"message": 1}      a message box: its button 1 to 3, 0 for Esc
//   {"file": "/path"}   a file dialog; {"file": null} cancels it
// Actions, each an object:
//   {"set": "edCalqTri", "text": "MNT"}        replace an edit's text
//   {"type": "m2x", "text": "1,5"}             type characters one by one
//   {"check": "cbSelPoints", "value": true}    check or uncheck ("value" defaults to true)
//   {"select": "model", "index": 2}            choose a combo item (or "item": "text")
//   {"click": "btAppliquer"}   {"dblclick": "..."}
//   {"key": "Enter", "focus": "edCalqTri"}     a key, with that control focused first;
//        keys: Enter Esc Space Tab Back Delete Up Down Left Right Home End F1 F2, "shift": true
//   {"focus": "ed"}   {"leave": "ed"}  (leaving moves the focus on, as Tab does)
//   {"close": true}                            the window's close button
//   {"hover": "Panel5"}   {"hover": null}      the pointer over a control, or off the form
//   {"tree": "TVCalques", "row": 1, "column": 0, "do": "focus|click|dblclick|check|uncheck|edit",
//    "text": "..."}                            a grid row; "edit" types text in the cell's editor and presses Enter
//   {"arrow": "UpDown1", "button": "up|down"}  {"scroll": "ScrollBar1", "position": 10}
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/json.h"
#include "platform/vcl/form.h"
#include "platform/vcl/presenter.h"

namespace vx::platform::script {

struct Action {
  enum class Op {
    SetText,
    Type,
    Check,
    Select,
    SelectItem,
    Click,
    DblClick,
    Key,
    Focus,
    Leave,
    Close,
    Hover,
    NodeFocus,
    NodeClick,
    NodeDblClick,
    NodeCheck,
    CellEdit,
    Arrow,
    Scroll,
    Call,
  };
  Op op = Op::Click;
  std::string control;
  std::string text;
  bool flag = true;
  int index = 0;  // item, row or position
  int column = 0;
  vcl::Word key = 0;
  vcl::TShiftState shift = 0;
  std::string focus;  // control focused before a key
  std::function<void(vcl::TForm&)> call;

  std::string Describe() const;
};

// The answer to one dialog, message box or file dialog.
struct DialogScript {
  enum class Kind { Form, Message, File };
  Kind kind = Kind::Form;
  std::string form;  // expected form name; empty accepts any form
  std::vector<Action> actions;
  int button = 1;                   // message: 1 to 3, 0 = Esc
  std::optional<std::string> file;  // file dialog answer; nullopt cancels

  DialogScript& SetText(std::string control, std::string text);
  DialogScript& Type(std::string control, std::string text);
  DialogScript& Check(std::string control, bool checked = true);
  DialogScript& Select(std::string control, int index);
  DialogScript& SelectItem(std::string control, std::string item);
  DialogScript& Click(std::string control);
  DialogScript& DblClick(std::string control);
  // A key with `focus` focused first (empty: where the focus is).
  DialogScript& Key(vcl::Word key, std::string focus = "", vcl::TShiftState shift = 0);
  DialogScript& Focus(std::string control);
  DialogScript& Leave(std::string control);
  DialogScript& Close();
  DialogScript& Hover(std::string control);  // empty: off the form
  DialogScript& FocusNode(std::string tree, int row, int column = 0);
  DialogScript& ClickCell(std::string tree, int row, int column);
  DialogScript& DblClickNode(std::string tree, int row);
  DialogScript& CheckNode(std::string tree, int row, bool checked = true);
  DialogScript& EditCell(std::string tree, int row, int column, std::string text);
  DialogScript& Arrow(std::string upDown, vcl::TUDBtnType which);
  DialogScript& Scroll(std::string bar, int position);
  // Anything else a test needs to do as the user, with the form at hand.
  DialogScript& Call(std::function<void(vcl::TForm&)> call);
};

class Script {
 public:
  // The next dialog to open; `form` names the form expected.
  DialogScript& Dialog(std::string form = "");
  // The next message box: its button 1 to 3, or 0 for Esc.
  Script& Answer(int button);
  // The next file dialog: the chosen file, or nullopt to cancel.
  Script& File(std::optional<std::string> path);

  static Script FromJson(const JsonValue& document, const std::string& origin);
  static Script Parse(std::string_view json, const std::string& origin = "script");
  // Throws vx::EngineError naming the file when it cannot be read or parsed.
  static Script Load(const std::string& path);

  std::deque<DialogScript> entries;  // a deque keeps references stable
};

class ScriptedPresenter : public vcl::Presenter {
 public:
  // Batch: no script.
  ScriptedPresenter();
  explicit ScriptedPresenter(Script script);
  ~ScriptedPresenter() override;

  std::string Kind() const override { return batch_ ? "batch" : "script"; }
  vcl::TModalResult ShowModal(vcl::TForm& form) override;
  void ShowModeless(vcl::TForm& form) override;
  void Repaint(vcl::TForm& form) override;
  void HideModeless(vcl::TForm& form) override;
  void ShowSimpleMessage(const std::string& text) override;
  std::optional<std::string> FileDialog(const vcl::FileDialogRequest& request) override;
  bool ShowHelp(const std::string& topic, const std::string& path) override;
  int TextWidth(const std::string& text, const vcl::TComponent* control) override;

  // More answers, for a presenter already in use.
  Script& Pending() { return script_; }
  bool IsBatch() const { return batch_; }
  // Everything shown, in order; in batch mode only the latest
  // kBatchRecordLimit to 2 * kBatchRecordLimit records, so that a process
  // running command after command unattended does not grow without end.
  const std::vector<vcl::ShownRecord>& Shown() const { return shown_; }
  static constexpr std::size_t kBatchRecordLimit = 512;
  // Texts of the message boxes and simple messages shown, in order.
  std::vector<std::string> Messages() const;
  std::vector<std::string> HelpTopics() const;
  // Dialogs cancelled because their script ran out or a check failed.
  int Cancelled() const { return cancelled_; }
  // Where cancellations are reported (nullptr: nowhere).
  void SetReportStream(std::ostream* stream) { report_ = stream; }
  // Pixels per character of the text measure (layouts that centre buttons).
  void SetCharWidth(int width) { charWidth_ = width; }
  // Whether asking for help starts the viewer (off: only recorded).
  void SetLaunchHelp(bool launch) { launchHelp_ = launch; }
  // The deepest nesting of modal dialogs allowed before a run is stopped.
  static constexpr int kMaxDepth = 16;

 private:
  struct Frame {
    std::string form;
    std::vector<std::string> messages;
  };
  void Perform(vcl::TForm& form, const Action& action);
  void CancelOpen(vcl::TForm& form, const std::string& why);
  void NoteMessage(const std::string& text);
  // Keeps a record; returns its number among all records ever kept.
  std::size_t Record(vcl::ShownRecord record);

  Script script_;
  bool batch_ = false;
  bool launchHelp_ = false;
  int charWidth_ = 6;
  int cancelled_ = 0;
  std::ostream* report_;
  std::vector<vcl::ShownRecord> shown_;
  std::size_t dropped_ = 0;  // records let go in batch mode, oldest first
  std::vector<Frame> frames_;
};

// The key named as in scripts ("Enter", "Esc", ...); 0 when unknown.
vcl::Word KeyByName(const std::string& name);

}  // namespace vx::platform::script
