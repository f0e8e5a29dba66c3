#include "platform/script/scripted_presenter.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "platform/engine_error.h"

namespace vx::platform::script {

using vcl::ShownRecord;
using vcl::TComponent;
using vcl::TForm;

namespace {

struct KeyName {
  const char* name;
  vcl::Word key;
};
constexpr KeyName kKeys[] = {
    {"Enter", vcl::VK_RETURN}, {"Return", vcl::VK_RETURN}, {"Esc", vcl::VK_ESCAPE}, {"Escape", vcl::VK_ESCAPE},
    {"Space", vcl::VK_SPACE},  {"Tab", vcl::VK_TAB},       {"Back", vcl::VK_BACK},  {"Backspace", vcl::VK_BACK},
    {"Delete", vcl::VK_DELETE}, {"Up", vcl::VK_UP},        {"Down", vcl::VK_DOWN},  {"Left", vcl::VK_LEFT},
    {"Right", vcl::VK_RIGHT},  {"Home", vcl::VK_HOME},     {"End", vcl::VK_END},    {"F1", vcl::VK_F1},
    {"F2", vcl::VK_F2},
};

std::string KeyNameOf(vcl::Word key) {
  for (const auto& k : kKeys) {
    if (k.key == key) return k.name;
  }
  return std::to_string(key);
}

// Texts of the messages go into the report on one line each.
std::string OneLine(std::string s) {
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

}  // namespace

vcl::Word KeyByName(const std::string& name) {
  for (const auto& k : kKeys) {
    if (name == k.name) return k.key;
  }
  return 0;
}

std::string Action::Describe() const {
  switch (op) {
    case Op::SetText:
      return "set " + control + " to \"" + text + "\"";
    case Op::Type:
      return "type \"" + text + "\" in " + control;
    case Op::Check:
      return std::string(flag ? "check " : "uncheck ") + control;
    case Op::Select:
      return "select item " + std::to_string(index) + " of " + control;
    case Op::SelectItem:
      return "select \"" + text + "\" in " + control;
    case Op::Click:
      return "click " + control;
    case Op::DblClick:
      return "double-click " + control;
    case Op::Key:
      return "key " + KeyNameOf(key) + (focus.empty() ? "" : " in " + focus);
    case Op::Focus:
      return "focus " + control;
    case Op::Leave:
      return "leave " + control;
    case Op::Close:
      return "close the window";
    case Op::Hover:
      return "point at " + (control.empty() ? std::string("nothing") : control);
    case Op::NodeFocus:
    case Op::NodeClick:
    case Op::NodeDblClick:
    case Op::NodeCheck:
    case Op::CellEdit:
      return "row " + std::to_string(index) + " of " + control;
    case Op::Arrow:
      return "arrow of " + control;
    case Op::Scroll:
      return "scroll " + control;
    case Op::Call:
      return "scripted call";
  }
  return "action";
}

// --- Builders ------------------------------------------------------------------

namespace {
Action Make(Action::Op op, std::string control) {
  Action a;
  a.op = op;
  a.control = std::move(control);
  return a;
}
}  // namespace

DialogScript& DialogScript::SetText(std::string control, std::string text) {
  Action a = Make(Action::Op::SetText, std::move(control));
  a.text = std::move(text);
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::Type(std::string control, std::string text) {
  Action a = Make(Action::Op::Type, std::move(control));
  a.text = std::move(text);
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::Check(std::string control, bool checked) {
  Action a = Make(Action::Op::Check, std::move(control));
  a.flag = checked;
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::Select(std::string control, int index) {
  Action a = Make(Action::Op::Select, std::move(control));
  a.index = index;
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::SelectItem(std::string control, std::string item) {
  Action a = Make(Action::Op::SelectItem, std::move(control));
  a.text = std::move(item);
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::Click(std::string control) {
  actions.push_back(Make(Action::Op::Click, std::move(control)));
  return *this;
}

DialogScript& DialogScript::DblClick(std::string control) {
  actions.push_back(Make(Action::Op::DblClick, std::move(control)));
  return *this;
}

DialogScript& DialogScript::Key(vcl::Word key, std::string focus, vcl::TShiftState shift) {
  Action a = Make(Action::Op::Key, "");
  a.key = key;
  a.focus = std::move(focus);
  a.shift = shift;
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::Focus(std::string control) {
  actions.push_back(Make(Action::Op::Focus, std::move(control)));
  return *this;
}

DialogScript& DialogScript::Leave(std::string control) {
  actions.push_back(Make(Action::Op::Leave, std::move(control)));
  return *this;
}

DialogScript& DialogScript::Close() {
  actions.push_back(Make(Action::Op::Close, ""));
  return *this;
}

DialogScript& DialogScript::Hover(std::string control) {
  actions.push_back(Make(Action::Op::Hover, std::move(control)));
  return *this;
}

DialogScript& DialogScript::FocusNode(std::string tree, int row, int column) {
  Action a = Make(Action::Op::NodeFocus, std::move(tree));
  a.index = row;
  a.column = column;
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::ClickCell(std::string tree, int row, int column) {
  Action a = Make(Action::Op::NodeClick, std::move(tree));
  a.index = row;
  a.column = column;
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::DblClickNode(std::string tree, int row) {
  Action a = Make(Action::Op::NodeDblClick, std::move(tree));
  a.index = row;
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::CheckNode(std::string tree, int row, bool checked) {
  Action a = Make(Action::Op::NodeCheck, std::move(tree));
  a.index = row;
  a.flag = checked;
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::EditCell(std::string tree, int row, int column, std::string text) {
  Action a = Make(Action::Op::CellEdit, std::move(tree));
  a.index = row;
  a.column = column;
  a.text = std::move(text);
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::Arrow(std::string upDown, vcl::TUDBtnType which) {
  Action a = Make(Action::Op::Arrow, std::move(upDown));
  a.flag = which == vcl::TUDBtnType::btNext;
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::Scroll(std::string bar, int position) {
  Action a = Make(Action::Op::Scroll, std::move(bar));
  a.index = position;
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& DialogScript::Call(std::function<void(vcl::TForm&)> call) {
  Action a = Make(Action::Op::Call, "");
  a.call = std::move(call);
  actions.push_back(std::move(a));
  return *this;
}

DialogScript& Script::Dialog(std::string form) {
  DialogScript& d = entries.emplace_back();
  d.kind = DialogScript::Kind::Form;
  d.form = std::move(form);
  return d;
}

Script& Script::Answer(int buttonNumber) {
  DialogScript& d = entries.emplace_back();
  d.kind = DialogScript::Kind::Message;
  d.button = buttonNumber;
  return *this;
}

Script& Script::File(std::optional<std::string> path) {
  DialogScript& d = entries.emplace_back();
  d.kind = DialogScript::Kind::File;
  d.file = std::move(path);
  return *this;
}

// --- JSON ------------------------------------------------------------------------

namespace {

class JsonReader {
 public:
  explicit JsonReader(const std::string& origin) : origin_(origin) {}

  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw EngineError(origin_ + ": " + where + ": " + what);
  }

  std::string Str(const JsonValue& obj, const char* name, const std::string& where, bool required = true) const {
    const JsonValue* v = obj.Get(name);
    if (!v || v->IsNull()) {
      if (required) Fail(where, std::string("\"") + name + "\" is missing");
      return {};
    }
    if (!v->IsString()) Fail(where, std::string("\"") + name + "\" must be a string");
    return v->AsString();
  }

  int Int(const JsonValue& obj, const char* name, const std::string& where, int fallback) const {
    const JsonValue* v = obj.Get(name);
    if (!v) return fallback;
    if (!v->IsNumber() || std::floor(v->AsNumber()) != v->AsNumber() || std::abs(v->AsNumber()) > 1e9) {
      Fail(where, std::string("\"") + name + "\" must be a whole number");
    }
    return static_cast<int>(v->AsNumber());
  }

  bool Bool(const JsonValue& obj, const char* name, const std::string& where, bool fallback) const {
    const JsonValue* v = obj.Get(name);
    if (!v) return fallback;
    if (!v->IsBool()) Fail(where, std::string("\"") + name + "\" must be true or false");
    return v->AsBool();
  }

  void ReadAction(DialogScript& d, const JsonValue& a, const std::string& where) const {
    if (!a.IsObject()) Fail(where, "an action must be an object");
    if (a.Get("set")) {
      d.SetText(Str(a, "set", where), Str(a, "text", where));
    } else if (a.Get("type")) {
      d.Type(Str(a, "type", where), Str(a, "text", where));
    } else if (a.Get("check")) {
      d.Check(Str(a, "check", where), Bool(a, "value", where, true));
    } else if (a.Get("select")) {
      if (a.Get("item")) {
        d.SelectItem(Str(a, "select", where), Str(a, "item", where));
      } else {
        d.Select(Str(a, "select", where), Int(a, "index", where, 0));
      }
    } else if (a.Get("click")) {
      d.Click(Str(a, "click", where));
    } else if (a.Get("dblclick")) {
      d.DblClick(Str(a, "dblclick", where));
    } else if (a.Get("key")) {
      const std::string name = Str(a, "key", where);
      const vcl::Word key = KeyByName(name);
      if (key == 0) Fail(where, "unknown key \"" + name + "\"");
      d.Key(key, Str(a, "focus", where, false), Bool(a, "shift", where, false) ? vcl::ssShift : 0);
    } else if (a.Get("focus")) {
      d.Focus(Str(a, "focus", where));
    } else if (a.Get("leave")) {
      d.Leave(Str(a, "leave", where));
    } else if (a.Get("close")) {
      d.Close();
    } else if (a.Get("hover")) {
      d.Hover(Str(a, "hover", where, false));
    } else if (a.Get("tree")) {
      const std::string tree = Str(a, "tree", where);
      const int row = Int(a, "row", where, 0);
      const int column = Int(a, "column", where, 0);
      const std::string what = a.Get("do") ? Str(a, "do", where) : std::string("focus");
      if (what == "focus") {
        d.FocusNode(tree, row, column);
      } else if (what == "click") {
        d.ClickCell(tree, row, column);
      } else if (what == "dblclick") {
        d.DblClickNode(tree, row);
      } else if (what == "check" || what == "uncheck") {
        d.CheckNode(tree, row, what == "check");
      } else if (what == "edit") {
        d.EditCell(tree, row, column, Str(a, "text", where));
      } else {
        Fail(where, "unknown row action \"" + what + "\"");
      }
    } else if (a.Get("arrow")) {
      const std::string button = Str(a, "button", where);
      if (button != "up" && button != "down") Fail(where, "\"button\" must be \"up\" or \"down\"");
      d.Arrow(Str(a, "arrow", where), button == "up" ? vcl::TUDBtnType::btNext : vcl::TUDBtnType::btPrev);
    } else if (a.Get("scroll")) {
      d.Scroll(Str(a, "scroll", where), Int(a, "position", where, 0));
    } else {
      Fail(where, "unknown action");
    }
  }

  Script Read(const JsonValue& doc) const {
    const JsonValue* list = &doc;
    if (doc.IsObject()) {
      list = doc.Get("dialogs");
      if (!list) Fail("document", "\"dialogs\" is missing");
    }
    if (!list->IsArray()) Fail("document", "the dialogs must be an array");
    Script script;
    int n = 0;
    for (const JsonValue& entry : list->Items()) {
      const std::string where = "dialog " + std::to_string(++n);
      if (!entry.IsObject()) Fail(where, "must be an object");
      if (const JsonValue* m = entry.Get("message")) {
        if (!m->IsNumber() || m->AsNumber() < 0 || m->AsNumber() > 3 || std::floor(m->AsNumber()) != m->AsNumber()) {
          Fail(where, "\"message\" must be a button number from 1 to 3, or 0 for Esc");
        }
        script.Answer(static_cast<int>(m->AsNumber()));
      } else if (const JsonValue* f = entry.Get("file")) {
        if (f->IsNull()) {
          script.File(std::nullopt);
        } else if (f->IsString()) {
          script.File(f->AsString());
        } else {
          Fail(where, "\"file\" must be a path or null");
        }
      } else {
        DialogScript& d = script.Dialog(Str(entry, "form", where, false));
        if (const JsonValue* actions = entry.Get("actions")) {
          if (!actions->IsArray()) Fail(where, "\"actions\" must be an array");
          int k = 0;
          for (const JsonValue& a : actions->Items()) {
            ReadAction(d, a, where + ", action " + std::to_string(++k));
          }
        }
      }
    }
    return script;
  }

 private:
  const std::string& origin_;
};

}  // namespace

Script Script::FromJson(const JsonValue& document, const std::string& origin) {
  return JsonReader(origin).Read(document);
}

Script Script::Parse(std::string_view json, const std::string& origin) {
  return FromJson(ParseJson(json, origin), origin);
}

Script Script::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EngineError("The dialog script \"" + path + "\" cannot be read");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text, "Dialog script \"" + path + "\"");
}

// --- The presenter ---------------------------------------------------------------

ScriptedPresenter::ScriptedPresenter() : batch_(true), report_(&std::cerr) {}

ScriptedPresenter::ScriptedPresenter(Script script) : script_(std::move(script)), report_(&std::cerr) {}

ScriptedPresenter::~ScriptedPresenter() = default;

std::vector<std::string> ScriptedPresenter::Messages() const {
  std::vector<std::string> out;
  for (const auto& r : shown_) {
    if (r.kind == ShownRecord::Kind::Message || r.kind == ShownRecord::Kind::SimpleMessage) out.push_back(r.text);
  }
  return out;
}

std::vector<std::string> ScriptedPresenter::HelpTopics() const {
  std::vector<std::string> out;
  for (const auto& r : shown_) {
    if (r.kind == ShownRecord::Kind::Help) out.push_back(r.topic);
  }
  return out;
}

std::size_t ScriptedPresenter::Record(ShownRecord record) {
  shown_.push_back(std::move(record));
  if (batch_ && shown_.size() > 2 * kBatchRecordLimit) {
    // Halving at once keeps the cost of a record constant on average.
    const std::size_t drop = shown_.size() - kBatchRecordLimit;
    shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped_ += drop;
  }
  return dropped_ + shown_.size() - 1;
}

void ScriptedPresenter::NoteMessage(const std::string& text) {
  for (Frame& f : frames_) f.messages.push_back(text);
  // Outside any dialog nobody would see it in an unattended run.
  if (frames_.empty() && batch_ && report_) *report_ << "vexmont: message: " << OneLine(text) << '\n';
}

void ScriptedPresenter::CancelOpen(TForm& form, const std::string& why) {
  ++cancelled_;
  ShownRecord note;
  note.kind = ShownRecord::Kind::Note;
  note.form = form.Name();
  note.text = why;
  Record(std::move(note));
  if (report_) {
    *report_ << "vexmont: the dialog \"" << OneLine(form.Caption()) << "\" (" << form.Name() << ") was cancelled: "
             << why << '\n';
    for (const auto& m : frames_.back().messages) *report_ << "vexmont:   message shown: " << OneLine(m) << '\n';
  }
  form.UserClose();
  if (!form.ModalEnded()) form.SetModalResult(vcl::mrCancel);  // a refused close cannot keep a script waiting
}

vcl::TModalResult ScriptedPresenter::ShowModal(TForm& form) {
  if (static_cast<int>(frames_.size()) >= kMaxDepth) {
    throw EngineError("The dialog \"" + form.Name() + "\" would open " + std::to_string(kMaxDepth + 1) +
                      " dialogs deep; the run is stopped");
  }
  ShownRecord record;
  form.Describe(record);
  if (record.kind == ShownRecord::Kind::Message) NoteMessage(record.text);
  const std::size_t at = Record(record);
  frames_.push_back(Frame{form.Name(), {}});
  struct Pop {
    std::vector<Frame>& frames;
    TForm& form;
    ~Pop() {
      frames.pop_back();
      form.EndShowing();
    }
  } pop{frames_, form};

  form.BeginModal();
  if (!form.ModalEnded()) {
    const bool isMessage = record.kind == ShownRecord::Kind::Message;
    if (batch_) {
      TComponent* confirm = form.ConfirmControl();
      if (!confirm) {
        CancelOpen(form, "it has no confirm button");
      } else if (!confirm->EffectivelyEnabled()) {
        CancelOpen(form, "its confirm button \"" + confirm->Name() + "\" is disabled");
      } else {
        form.UserClick(*confirm);
        if (!form.ModalEnded()) CancelOpen(form, "it stayed open when confirmed");
      }
    } else if (script_.entries.empty() || script_.entries.front().kind == DialogScript::Kind::File) {
      CancelOpen(form, "the script has no answer for it");
    } else {
      DialogScript entry = std::move(script_.entries.front());
      script_.entries.pop_front();
      if (isMessage) {
        if (entry.kind != DialogScript::Kind::Message && !(entry.kind == DialogScript::Kind::Form && entry.form == form.Name())) {
          throw EngineError("Dialog script: a message (\"" + OneLine(record.text) + "\") was shown where the script answers the form \"" +
                            entry.form + "\"");
        }
      } else if (entry.kind == DialogScript::Kind::Message) {
        throw EngineError("Dialog script: the form \"" + form.Name() + "\" was shown where the script answers a message");
      } else if (!entry.form.empty() && entry.form != form.Name()) {
        throw EngineError("Dialog script: the form \"" + form.Name() + "\" was shown where the script answers \"" +
                          entry.form + "\"");
      }
      if (entry.kind == DialogScript::Kind::Message) {
        if (entry.button == 0) {
          form.UserKey(vcl::VK_ESCAPE);
        } else {
          TComponent* button = form.FindComponent("Button" + std::to_string(entry.button));
          if (!button || !button->Visible()) {
            throw EngineError("Dialog script: the message \"" + OneLine(record.text) + "\" has no button " +
                              std::to_string(entry.button));
          }
          form.UserClick(*button);
        }
        if (!form.ModalEnded()) CancelOpen(form, "the answer did not close it");
      } else {
        bool ended = false;
        for (const Action& action : entry.actions) {
          Perform(form, action);
          if (form.ModalEnded()) {
            ended = true;
            break;
          }
        }
        if (!ended) CancelOpen(form, "the script ran out of actions with the dialog still open");
      }
    }
  }
  if (at >= dropped_) shown_[at - dropped_].result = form.ModalResult();
  return form.ModalResult();
}

void ScriptedPresenter::Perform(TForm& form, const Action& action) {
  auto find = [&](const std::string& name) -> TComponent& {
    TComponent* c = form.FindComponent(name);
    if (!c) throw EngineError("Dialog script: the form \"" + form.Name() + "\" has no control \"" + name + "\"");
    return *c;
  };
  auto edit = [&](const std::string& name) -> vcl::TEdit& {
    auto* e = dynamic_cast<vcl::TEdit*>(&find(name));
    if (!e) throw EngineError("Dialog script: \"" + name + "\" of \"" + form.Name() + "\" is not an edit");
    return *e;
  };
  auto tree = [&](const std::string& name) -> vcl::TVirtualStringTree& {
    auto* t = dynamic_cast<vcl::TVirtualStringTree*>(&find(name));
    if (!t) throw EngineError("Dialog script: \"" + name + "\" of \"" + form.Name() + "\" is not a grid");
    return *t;
  };
  using Op = Action::Op;
  switch (action.op) {
    case Op::SetText:
      form.UserSetText(edit(action.control), action.text);
      break;
    case Op::Type:
      form.UserType(edit(action.control), action.text);
      break;
    case Op::Check: {
      TComponent& c = find(action.control);
      if (c.Kind() == vcl::TComponentKind::RadioButton && !action.flag) {
        throw EngineError("Dialog script: a radio button (\"" + action.control + "\") is unchecked by checking another one");
      }
      if (c.Kind() != vcl::TComponentKind::CheckBox && c.Kind() != vcl::TComponentKind::RadioButton) {
        throw EngineError("Dialog script: \"" + action.control + "\" is not a check box or radio button");
      }
      form.UserCheck(c, action.flag);
      break;
    }
    case Op::Select:
    case Op::SelectItem: {
      auto* combo = dynamic_cast<vcl::TComboBox*>(&find(action.control));
      if (!combo) throw EngineError("Dialog script: \"" + action.control + "\" is not a combo box");
      int index = action.index;
      if (action.op == Op::SelectItem) {
        index = -1;
        for (std::size_t i = 0; i < combo->Items().size(); ++i) {
          if (combo->Items()[i] == action.text) index = static_cast<int>(i);
        }
        if (index < 0) throw EngineError("Dialog script: \"" + action.control + "\" has no item \"" + action.text + "\"");
      }
      form.UserSelect(*combo, index);
      break;
    }
    case Op::Click:
      form.UserClick(find(action.control));
      break;
    case Op::DblClick:
      form.UserDblClick(find(action.control));
      break;
    case Op::Key:
      if (!action.focus.empty()) form.UserFocus(&find(action.focus));
      form.UserKey(action.key, action.shift);
      break;
    case Op::Focus:
      form.UserFocus(&find(action.control));
      break;
    case Op::Leave: {
      TComponent& c = find(action.control);
      if (form.ActiveControl() != &c) form.UserFocus(&c);
      form.UserTab(true);
      break;
    }
    case Op::Close:
      form.UserClose();
      break;
    case Op::Hover:
      form.UserHover(action.control.empty() ? nullptr : &find(action.control));
      break;
    case Op::NodeFocus:
      form.UserFocusNode(tree(action.control), action.index, action.column);
      break;
    case Op::NodeClick:
      form.UserClickCell(tree(action.control), action.index, action.column);
      break;
    case Op::NodeDblClick: {
      auto& t = tree(action.control);
      form.UserClickCell(t, action.index, 0);
      form.UserDblClick(t);
      break;
    }
    case Op::NodeCheck:
      form.UserSetChecked(tree(action.control), action.index, action.flag);
      break;
    case Op::CellEdit: {
      auto& t = tree(action.control);
      form.UserClickCell(t, action.index, action.column);
      if (!t.IsEditing() && !t.EditNode(action.index, action.column)) {
        throw EngineError("Dialog script: cell " + std::to_string(action.index) + ", " +
                          std::to_string(action.column) + " of \"" + action.control + "\" cannot be edited");
      }
      if (auto* editor = dynamic_cast<vcl::TEdit*>(form.ActiveControl())) form.UserSetText(*editor, action.text);
      form.UserKey(vcl::VK_RETURN);
      if (t.IsEditing()) t.EndEditNode();
      break;
    }
    case Op::Arrow: {
      auto* ud = dynamic_cast<vcl::TUpDown*>(&find(action.control));
      if (!ud) throw EngineError("Dialog script: \"" + action.control + "\" is not an up-down button");
      form.UserArrow(*ud, action.flag ? vcl::TUDBtnType::btNext : vcl::TUDBtnType::btPrev);
      break;
    }
    case Op::Scroll: {
      auto* bar = dynamic_cast<vcl::TScrollBar*>(&find(action.control));
      if (!bar) throw EngineError("Dialog script: \"" + action.control + "\" is not a scroll bar");
      form.UserScroll(*bar, action.index);
      break;
    }
    case Op::Call:
      if (action.call) action.call(form);
      break;
  }
}

void ScriptedPresenter::ShowModeless(TForm& form) {
  ShownRecord record;
  form.Describe(record);
  record.kind = ShownRecord::Kind::Modeless;
  Record(std::move(record));
  form.BeginModal();
}

void ScriptedPresenter::Repaint(TForm&) {}

void ScriptedPresenter::HideModeless(TForm& form) { form.EndShowing(); }

void ScriptedPresenter::ShowSimpleMessage(const std::string& text) {
  ShownRecord record;
  record.kind = ShownRecord::Kind::SimpleMessage;
  record.text = text;
  record.buttons = {"OK"};
  Record(std::move(record));
  NoteMessage(text);
}

std::optional<std::string> ScriptedPresenter::FileDialog(const vcl::FileDialogRequest& request) {
  ShownRecord record;
  record.kind = ShownRecord::Kind::FileDialog;
  record.caption = request.title;
  std::optional<std::string> answer;
  if (batch_) {
    if (!request.fileName.empty()) answer = request.fileName;
  } else if (!script_.entries.empty() && script_.entries.front().kind == DialogScript::Kind::File) {
    answer = script_.entries.front().file;
    script_.entries.pop_front();
  } else {
    if (report_) *report_ << "vexmont: the file dialog \"" << request.title << "\" was cancelled: the script has no answer for it\n";
    ++cancelled_;
  }
  record.text = answer.value_or("");
  record.result = answer ? vcl::mrOk : vcl::mrCancel;
  Record(std::move(record));
  return answer;
}

bool ScriptedPresenter::ShowHelp(const std::string& topic, const std::string& path) {
  ShownRecord record;
  record.kind = ShownRecord::Kind::Help;
  record.topic = topic;
  record.text = path;
  Record(std::move(record));
  return launchHelp_;
}

int ScriptedPresenter::TextWidth(const std::string& text, const TComponent*) {
  return charWidth_ * vcl::Utf8Length(text);
}

}  // namespace vx::platform::script
