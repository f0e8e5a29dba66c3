/*
 * Moves dialog values between controls and the settings store, and gives command dialogs their
 * common behaviour. A command form restores its controls, is shown modally and, when applied,
 * checks the input, saves and sets the session's status. Saving touches just the values its
 * section already holds, so the installed defaults decide what is kept. The second half derives
 * those defaults from the declared forms and compares them, together with the language files, with
 * a data folder; differences come back as a list of messages.
 */
#include "host/utilitaires.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "host/messages_err.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/process.h"
#include "platform/registry/registry.h"
#include "platform/vcl/presenter.h"

namespace vx::host {

namespace reg = platform::registry;
using vcl::TComponentKind;

const char* const kProductKey = "Software\\Brenlow\\vexmont6";

namespace {

reg::Store& Store() { return reg::Store::Current(); }

// Setting and control names are compared in lower case throughout. The cast to unsigned char is
// required, as tolower is undefined for negative values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// The section "options" becomes the product key, a backslash and "options". An empty section would
// leave the backslash at the end; KeyOf handles that case.
std::string SectionKey(const std::string& section) { return std::string(kProductKey) + "\\" + section; }

// Accepts true and false in either case, or a whole number where anything but zero is yes: "TRUE",
// "1" and "-1" give true, "0" gives false. Empty text throws.
bool SettingToBool(const std::string& text, const std::string& section, const std::string& name) {
  const std::string lower = Lower(text);
  if (lower == "true") return true;
  if (lower == "false") return false;
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars does not accept a leading plus sign, so it is stepped over here.
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Three refusals: nothing left to convert, a number out of range, and characters after the
  // number, as in "1x".
  if (first == last || ec != std::errc() || ptr != last) {
    throw EngineError("The setting " + Quoted(name) + " of section " + Quoted(section) + " holds " + Quoted(text) +
                      ", which is not a yes/no value (1 or 0)");
  }
  return value != 0;
}

// Leading spaces and tabs are skipped but trailing ones are not: "  +12" gives 12, while "12 "
// throws. A number beyond 32 bits, such as 3000000000, throws too.
std::int32_t SettingToInt(const std::string& text, const std::string& section, const std::string& name) {
  std::size_t b = 0;
  while (b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
  const char* first = text.data() + b;
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  std::int32_t value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || ptr != last) {
    throw EngineError("The setting " + Quoted(name) + " of section " + Quoted(section) + " holds " + Quoted(text) +
                      ", which is not a whole number");
  }
  return value;
}

// The text under which a control's value is stored. No value means that this kind of control keeps
// none, and the callers also use the function as that test. The casts rely on Kind() matching the
// control's class.
std::optional<std::string> StoredText(const vcl::TComponent& c) {
  switch (c.Kind()) {
    case TComponentKind::CheckBox:
      return static_cast<const vcl::TCheckBox&>(c).Checked() ? "1" : "0";
    case TComponentKind::RadioButton:
      return static_cast<const vcl::TRadioButton&>(c).Checked() ? "1" : "0";
    case TComponentKind::Edit:
      return static_cast<const vcl::TEdit&>(c).Text();
    case TComponentKind::ComboBox:
      // A combo box is stored by position, not by wording: inserting an item before others changes
      // what stored settings select.
      return std::to_string(static_cast<const vcl::TComboBox&>(c).ItemIndex());
    case TComponentKind::Panel:
      // A panel keeps its value in its Tag.
      return std::to_string(c.Tag());
    default:
      return std::nullopt;
  }
}

// Writes the controls that already have a value of the same name in the section; it adds no new
// names. In a section without values nothing is saved, so a new persisted control needs its
// installed default first.
void SaveControls(vcl::TForm& form, const std::string& section) {
  const std::string key = SectionKey(section);
  reg::Store& store = Store();
  store.CreateKey(key);
  std::map<std::string, std::string> existing;  // lower-case name -> name as stored
  for (const auto& v : store.Values(key)) existing.emplace(Lower(v.name), v.name);
  std::vector<reg::NamedValue> writes;
  for (const vcl::TComponent* c : form.Components()) {
    // Layout boxes are created without a name and cannot be matched to a setting.
    if (c->Name().empty()) continue;
    auto it = existing.find(Lower(c->Name()));
    if (it == existing.end()) continue;
    // Uses the stored spelling of the name, which may differ in case from the control's.
    if (auto text = StoredText(*c)) writes.push_back({it->second, reg::Value::Str(*text)});
  }
  // All values go to the store in a single call.
  if (!writes.empty()) store.WriteValues(key, writes);
}

// Goes through the stored values, not the controls, so a control without a setting keeps the state
// its constructor gave it. An unreadable value throws at that point, with the controls before it
// already set.
void RestoreControls(const std::string& section, vcl::TForm& form) {
  const std::string key = SectionKey(section);
  reg::Store& store = Store();
  store.CreateKey(key);
  for (const reg::NamedValue& v : store.Values(key)) {
    vcl::TComponent* c = form.FindComponent(v.name);
    // This comes before the type test, so a value that belongs to no control may have another type
    // without causing an error.
    if (!c || !StoredText(*c)) continue;
    if (v.value.type != reg::ValueType::String) {
      throw EngineError("The setting " + Quoted(v.name) + " of section " + Quoted(section) +
                        " is not stored as text and cannot be read");
    }
    const std::string& text = v.value.text;
    switch (c->Kind()) {
      case TComponentKind::CheckBox:
        static_cast<vcl::TCheckBox*>(c)->SetChecked(SettingToBool(text, section, v.name));
        break;
      case TComponentKind::RadioButton:
        static_cast<vcl::TRadioButton*>(c)->SetChecked(SettingToBool(text, section, v.name));
        break;
      case TComponentKind::Edit:
        static_cast<vcl::TEdit*>(c)->SetText(text);
        break;
      case TComponentKind::ComboBox: {
        auto* combo = static_cast<vcl::TComboBox*>(c);
        combo->SetItemIndex(SettingToInt(text, section, v.name));
        // When no item is selected after this, for instance from a stored -1, the first one is
        // chosen.
        if (combo->ItemIndex() < 0) combo->SetItemIndex(0);
        break;
      }
      case TComponentKind::Panel:
        c->SetTag(SettingToInt(text, section, v.name));
        break;
      default:
        break;
    }
  }
}

// A missing setting and an empty one look the same to the caller. With createSection, reading also
// creates the section's key.
std::string ReadSetting(const std::string& section, const std::string& name, bool createSection) {
  const std::string key = SectionKey(section);
  reg::Store& store = Store();
  if (createSection) store.CreateKey(key);
  return store.ReadString(key, name).value_or("");
}

void WriteSetting(const std::string& section, const std::string& name, const std::string& value) {
  Store().WriteString(SectionKey(section), name, value);
}

// The placement goes to the section named after the form, not to the section of a command's
// settings, and is stored as numbers instead of text.
void SaveFormPlacement(vcl::TForm& form) {
  Store().WriteValues(SectionKey(form.Name()), {{"x", reg::Value::Int(form.Left())},
                                                {"y", reg::Value::Int(form.Top())},
                                                {"w", reg::Value::Int(form.Width())},
                                                {"h", reg::Value::Int(form.Height())}});
}

void RestoreFormPlacement(vcl::TForm& form) {
  const std::string key = SectionKey(form.Name());
  reg::Store& store = Store();
  std::int32_t v[4] = {};
  const char* names[4] = {"x", "y", "w", "h"};
  // All four values are read and checked before the form is moved, so an exception leaves it where
  // it was. There is no fallback: the values must have been installed or saved beforehand.
  for (int i = 0; i < 4; ++i) {
    const auto value = store.Read(key, names[i]);
    if (!value) {
      throw EngineError("The window placement of " + Quoted(form.Name()) + " lacks its value " + Quoted(names[i]) +
                        " in the settings");
    }
    if (value->type != reg::ValueType::DWord) {
      throw EngineError("The window placement value " + Quoted(names[i]) + " of " + Quoted(form.Name()) +
                        " is not stored as a number");
    }
    v[i] = value->dword;
  }
  form.SetPlacement(v[0], v[1], v[2], v[3]);
}

// The value bears the tree's name inside the form's section, so two trees of one form need
// different names.
void SaveTreeHeader(vcl::TForm& form, vcl::TVirtualStringTree& tree) {
  Store().WriteBinary(SectionKey(form.Name()), tree.Name(), tree.SaveHeader());
}

void RestoreTreeHeader(vcl::TForm& form, vcl::TVirtualStringTree& tree) {
  const auto value = Store().Read(SectionKey(form.Name()), tree.Name());
  if (!value) {
    throw EngineError("The column layout " + Quoted(tree.Name()) + " of " + Quoted(form.Name()) +
                      " is missing from the settings");
  }
  // The type is checked first because LoadHeader is given the raw bytes.
  if (value->type != reg::ValueType::Binary) {
    throw EngineError("The column layout " + Quoted(tree.Name()) + " of " + Quoted(form.Name()) +
                      " is not stored as binary data");
  }
  tree.LoadHeader(value->bytes);
}

// The texts in the code are French, so that language needs no table. For the others, a control's
// HelpContext is the number of its text.
void TranslateForm(vcl::TForm& form) {
  const SessionState& s = Session();
  if (s.Langue == "fr") return;
  const TDesLabels empty;
  // Without a table each lookup fails in the usual way, with the notice and an empty text.
  const TDesLabels& labels = s.Labels ? *s.Labels : empty;
  form.SetCaption(labels.Get(form.HelpContext()).Texte);
  for (vcl::TComponent* c : form.Components()) {
    // Zero or less means that the control has no numbered text. The form itself is not tested
    // above, so it needs a valid number.
    if (c->HelpContext() <= 0) continue;
    const TUnLabel label = labels.Get(c->HelpContext());
    if (c->HasCaption()) c->SetCaption(label.Texte);
    // The hint is replaced even when the entry has none, so no French hint remains in a translated
    // form.
    c->SetHint(label.HintTexte);
  }
}

std::string HelpViewer() {
  const std::string viewer = Store().ReadString(kProductKey, "helpviewer").value_or("");
  // An empty setting counts as not set; xdg-open then hands the page to the desktop's default
  // application.
  return viewer.empty() ? "xdg-open" : viewer;
}

void ShowHelpTopic(const std::string& topic) {
  // HelpFile serves as a folder here: the topic "foptions" leads to foptions.htm inside it.
  const std::string path = Session().HelpFile + "/" + topic + ".htm";
  // The viewer is started when the presenter's ShowHelp returns true; otherwise nothing more
  // happens here.
  if (vcl::CurrentPresenter().ShowHelp(topic, path)) {
    // A missing viewer or page is not the dialog's concern.
    (void)platform::StartDetached(HelpViewer(), {path});
  }
}

// --- TCommandForm ------------------------------------------------------------

TCommandForm::TCommandForm(std::string name, std::string caption, std::int32_t captionId, std::string section,
                           std::string helpTopic)
    : TForm(std::move(name)), section_(std::move(section)) {
  SetCaption(std::move(caption));
  // Holds the text number of the caption, which TranslateForm looks up.
  SetHelpContext(captionId);
  SetBorderStyle(vcl::TBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetKeyPreview(true);
  // Derived forms put their controls in this box. It has no name, so saving passes over it.
  Body = Add<vcl::TLayoutBox>(this, "");
  Body->SetLayout(vcl::TLayout::Column);
  Body->SetSpacing(8);
  Body->SetStretch(1);
  ToolBar1 = Add<vcl::TToolBar>(this, "ToolBar1");
  btAppliquer = Add<vcl::TToolButton>(ToolBar1, "btAppliquer", "Appliquer", 992);
  btAppliquer->SetGlyph(vcl::Glyphs::Apply);
  btAppliquer->SetHint("Valider les choix et lancer la commande (Entrée sur la barre d'outils)");
  btAnnule = Add<vcl::TToolButton>(ToolBar1, "btAnnule", "Annuler", 991);
  btAnnule->SetGlyph(vcl::Glyphs::Cancel);
  btAnnule->SetHint("Fermer sans rien enregistrer (Échap)");
  btAide = Add<vcl::TToolButton>(ToolBar1, "btAide", "Aide", 997);
  btAide->SetGlyph(vcl::Glyphs::Help);
  btAide->SetHint("Afficher l'aide de cette boîte de dialogue");
  btAppliquer->OnClick = vcl::Bind(this, &TCommandForm::btAppliquerClick);
  btAnnule->OnClick = vcl::Bind(this, &TCommandForm::btAnnuleClick);
  btAide->OnClick = vcl::Bind(this, &TCommandForm::btAideClick);
  OnShow = [this](vcl::TComponent&) { FormShow(); };
  OnKeyDown = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState shift) { FormKeyDown(key, shift); };
  // Names the apply button as the form's confirm control.
  SetConfirmControl(btAppliquer);
  // Must come after btAide has been created, because it sets that button's visibility.
  SetHelpTopic(std::move(helpTopic));
}

// An empty topic hides the help button, as in the model-selection dialog.
void TCommandForm::SetHelpTopic(std::string topic) {
  helpTopic_ = std::move(topic);
  btAide->SetVisible(!helpTopic_.empty());
}

// The constructor would be too early for this: derived constructors add their controls after it
// has run, and those would stay untranslated.
void TCommandForm::FormCreate() { TranslateForm(*this); }

vcl::TModalResult TCommandForm::Execute() {
  // Restoring comes first, so PrepareShow works on the stored values and can still adjust them
  // before the form appears.
  RestoreControls(section_, *this);
  PrepareShow();
  return ShowModal();
}

// With the focus on the toolbar, Enter or Space applies the dialog straight away; see FormKeyDown.
void TCommandForm::FormShow() { ToolBar1->SetFocus(); }

// Esc cancels from anywhere in the form. Enter and Space apply only while the toolbar has the
// focus, so a space can still be typed in an edit field.
void TCommandForm::FormKeyDown(vcl::Word& key, vcl::TShiftState) {
  if (key == vcl::VK_ESCAPE) {
    key = 0;
    SetModalResult(vcl::mrCancel);
  } else if ((key == vcl::VK_RETURN || key == vcl::VK_SPACE) && ActiveControl() == ToolBar1) {
    // Cleared even if the button turns out to be disabled, so the key has no other effect.
    key = 0;
    // The keys do what a click on the button would, so not while it is
    // disabled.
    if (btAppliquer->EffectivelyEnabled() && btAppliquer->EffectivelyVisible()) btAppliquer->Click();
  }
}

// The order matters. Refused input leaves the dialog open with nothing saved. HandOn runs before
// saving, so an exception from it leaves the settings unchanged.
void TCommandForm::btAppliquerClick() {
  if (!CheckInputs()) return;
  HandOn();
  SaveControls(*this, section_);
  // Reached only after a successful save. Cancelling does not touch the status, so it keeps the
  // value it had before the dialog.
  Session().resultat = 1;
  SetModalResult(vcl::mrOk);
}

void TCommandForm::btAnnuleClick() { SetModalResult(vcl::mrCancel); }

void TCommandForm::btAideClick() { ShowHelpTopic(helpTopic_); }

// --- Declared data -------------------------------------------------------------

void DeclareFrameworkForms() {
  // Without a factory there is no instance to collect text numbers from, so they are listed: 991,
  // 992 and 997 belong to the toolbar buttons.
  vcl::DeclareForm({"TCommandForm", {}, "10_framework", nullptr, {991, 992, 997, 503, 504, 506}});
  // The product settings; "installpath" is written by the installation
  // itself, where it puts the files.
  vcl::DeclareInstalledSection({"00_core", "", {{"appname", "vexmont6"}, {"langue", "fr"}}});
}

// The defaults are the state in which the constructor leaves the persisted controls, so changing
// an initial value in a form changes its installed default. A declaration without a factory or
// without sections has none.
std::vector<SectionDefaults> DeclaredDefaults(const vcl::FormDeclaration& declaration) {
  std::vector<SectionDefaults> out;
  if (!declaration.create || declaration.sections.empty()) return out;
  std::unique_ptr<vcl::TForm> form = declaration.create();
  SectionDefaults values;
  for (const std::string& name : form->Persisted()) {
    vcl::TComponent* c = form->FindComponent(name);
    // A persisted name must match a control of a kind that StoredText can handle. A misspelt name
    // is thus found here, before any defaults are written.
    if (!c || !StoredText(*c)) {
      throw EngineError(declaration.formClass + " persists " + Quoted(name) + ", which is not one of its controls that keep a value");
    }
    values.values.emplace_back(c->Name(), *StoredText(*c));
  }
  for (const std::string& section : declaration.sections) {
    // A form used with several sections gives each of them the same values.
    values.section = section;
    out.push_back(values);
  }
  return out;
}

namespace {

// Puts a backslash before backslashes and quotes, so C:\x is written as C:\\x.
std::string EscapeReg(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty text.
  if (!in) return {};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The ids of every fragment of one edition: file stem -> ids in file order.
std::map<std::string, std::vector<std::int32_t>> EditionIds(const std::string& dir, std::vector<std::string>& problems) {
  std::map<std::string, std::vector<std::int32_t>> out;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    // Problems are collected instead of thrown, so that one run can report many.
    problems.push_back("no language folder " + dir);
    return out;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".lng") files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the messages in the same order from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    TDesLabels labels;
    try {
      labels.LoadFile(f.string());
    } catch (const std::exception& e) {
      // The file is left out of the result, so its texts will be reported as missing as well.
      problems.push_back(e.what());
      continue;
    }
    // Creates the entry even for a file without texts, which lets the caller tell an empty file
    // from an absent one.
    auto& ids = out[f.stem().string()];
    for (const auto& l : labels.Items) ids.push_back(l.Id);
  }
  return out;
}

}  // namespace

namespace {

// An empty section means the product key itself.
std::string KeyOf(const std::string& section) { return section.empty() ? std::string(kProductKey) : SectionKey(section); }

std::string ShownSection(const std::string& section) { return section.empty() ? std::string("of the product") : Quoted(section); }

// The defaults of one fragment: the declared forms' sections with their
// first values, then the installed sections no form persists, each once.
struct FragmentSection {
  std::string section;
  // A value without text means that the name is required while its content is free.
  std::vector<std::pair<std::string, std::optional<std::string>>> values;
  // True when each value has a text, and so also for a section without values. Such sections can
  // be written out from the declarations alone.
  bool Generated() const {
    return std::all_of(values.begin(), values.end(), [](const auto& v) { return v.second.has_value(); });
  }
};

std::vector<FragmentSection> FragmentSections(const std::vector<vcl::FormDeclaration>& declarations,
                                              const std::vector<vcl::InstalledSection>& installed,
                                              const std::string& fragment) {
  std::vector<FragmentSection> out;
  // The pointer leads into the vector and is invalid after the next push_back, so it is used at
  // once and not kept.
  auto find = [&](const std::string& section) -> FragmentSection* {
    for (auto& s : out) {
      if (Lower(s.section) == Lower(section)) return &s;
    }
    return nullptr;
  };
  for (const auto& d : declarations) {
    if (d.fragment != fragment) continue;
    for (const SectionDefaults& s : DeclaredDefaults(d)) {
      // When two forms share a section, the first declaration supplies its values and the later
      // one is passed over.
      if (find(s.section)) continue;
      FragmentSection f{s.section, {}};
      for (const auto& [name, value] : s.values) f.values.emplace_back(name, value);
      out.push_back(std::move(f));
    }
  }
  for (const auto& i : installed) {
    if (i.fragment != fragment) continue;
    // An installed section that a form also persists may change first values but not add names: if
    // the form starts with a = 0 and the installed section says a = 1, the result is 1. An unknown
    // name or a value without text throws.
    if (FragmentSection* f = find(i.section)) {
      for (const auto& entry : i.values) {
        const auto& name = entry.first;
        const auto& value = entry.second;
        auto it = std::find_if(f->values.begin(), f->values.end(), [&](const auto& v) { return Lower(v.first) == Lower(name); });
        if (it == f->values.end() || !value) {
          throw EngineError("The first value " + Quoted(name) + " of section " + Quoted(i.section) +
                            (it == f->values.end() ? " is not one of the controls its form persists"
                                                   : " has no text, which a control's value always has"));
        }
        it->second = value;
      }
    } else {
      out.push_back({i.section, i.values});
    }
  }
  return out;
}

// Data file stem -> the declared fragment it belongs to: the fragment's own
// name, or the fragment's name followed by "_" and what the file holds (the
// longest such fragment); empty when it belongs to none.
std::string OwningFragment(const std::string& stem, const std::set<std::string>& fragments) {
  // With the fragments 05 and 05_host, the stem 05_host_extra matches both and goes to 05_host,
  // the longer one. The stem 05_hosts matches only 05, as no underscore follows 05_host.
  std::string best;
  for (const std::string& f : fragments) {
    const bool owns = stem == f || (stem.size() > f.size() + 1 && stem.compare(0, f.size(), f) == 0 && stem[f.size()] == '_');
    if (owns && f.size() > best.size()) best = f;
  }
  return best;
}

std::set<std::string> DeclaredFragments(const std::vector<vcl::FormDeclaration>& declarations,
                                        const std::vector<vcl::InstalledSection>& installed) {
  std::set<std::string> out;
  for (const auto& d : declarations) out.insert(d.fragment);
  for (const auto& i : installed) out.insert(i.fragment);
  return out;
}

std::string ValueText(const reg::Value& v) {
  return v.type == reg::ValueType::String ? v.text : std::string("<not text>");
}

}  // namespace

std::string DefaultsRegText(const std::vector<vcl::FormDeclaration>& declarations,
                            const std::vector<vcl::InstalledSection>& installed, const std::string& fragment) {
  std::string out = "Vexmont Registry Editor Version 1\n";
  for (const FragmentSection& s : FragmentSections(declarations, installed, fragment)) {
    // A section with a free value is left out as a whole; its place is a separate
    // <fragment>_<what>.reg file. This test also makes it valid to dereference the values below.
    if (!s.Generated()) continue;
    out += "\n[" + KeyOf(s.section) + "]\n";
    for (const auto& [name, value] : s.values) out += "\"" + EscapeReg(name) + "\"=\"" + EscapeReg(*value) + "\"\n";
  }
  return out;
}

std::string DefaultsRegText(const std::vector<vcl::FormDeclaration>& declarations, const std::string& fragment) {
  return DefaultsRegText(declarations, {}, fragment);
}

bool HasGeneratedDefaults(const std::vector<vcl::FormDeclaration>& declarations,
                          const std::vector<vcl::InstalledSection>& installed, const std::string& fragment) {
  const auto sections = FragmentSections(declarations, installed, fragment);
  // False means that the generated text would consist of its heading line alone.
  return std::any_of(sections.begin(), sections.end(), [](const FragmentSection& s) { return s.Generated(); });
}

std::vector<std::string> CheckDeclaredData(const std::vector<vcl::FormDeclaration>& declarations,
                                           const std::vector<vcl::InstalledSection>& installed,
                                           const std::set<std::int32_t>& codeIds, const std::string& fragment,
                                           const std::string& dataDir) {
  // Compares both ways: what is declared must be in the files, and what the fragment's files hold
  // must be declared. An empty result means that no difference was found.
  std::vector<std::string> problems;
  std::set<std::int32_t> used;        // by the declarations of this fragment
  for (const auto& d : declarations) {
    if (d.fragment != fragment) continue;
    used.insert(d.textIds.begin(), d.textIds.end());
    if (d.create) {
      std::unique_ptr<vcl::TForm> form = d.create();
      // Numbers found on a real instance join the listed ones, so a form with a factory need not
      // list the texts of its controls.
      for (std::int32_t id : vcl::FormTextIds(*form)) used.insert(id);
    }
  }
  std::vector<FragmentSection> defaults;
  try {
    defaults = FragmentSections(declarations, installed, fragment);
  } catch (const std::exception& e) {
    // The defaults stay empty after this, so the keys in the fragment's files will be reported as
    // undeclared too.
    problems.push_back(e.what());
  }

  for (const char* edition : {"fr", "en"}) {
    const auto ids = EditionIds(dataDir + "/lang/" + edition, problems);
    std::map<std::int32_t, std::string> where;
    for (const auto& [stem, list] : ids) {
      for (std::int32_t id : list) {
        // emplace keeps the first file that holds the number. A repetition within one file is
        // caught as well, and the message then names that file twice.
        auto [it, fresh] = where.emplace(id, stem);
        if (!fresh) {
          problems.push_back(std::string(edition) + ": text " + std::to_string(id) + " is in " + it->second +
                             ".lng and again in " + stem + ".lng");
        }
      }
    }
    for (std::int32_t id : used) {
      // The text may stand in another fragment's file; it just has to exist somewhere in the
      // edition.
      if (!where.count(id)) problems.push_back(std::string(edition) + ": text " + std::to_string(id) + " is used but missing");
    }
    if (auto it = ids.find(fragment); it != ids.end()) {
      for (std::int32_t id : it->second) {
        // The reverse check covers the fragment's own file. A number that only code asks for is
        // accepted through codeIds.
        if (!used.count(id) && !codeIds.count(id)) {
          problems.push_back(std::string(edition) + ": " + fragment + ".lng holds text " + std::to_string(id) +
                             ", which nothing declared there uses and no code asks for");
        }
      }
    } else if (!used.empty()) {
      problems.push_back(std::string(edition) + ": fragment " + fragment + " is declared but lang/" + edition + "/" +
                         fragment + ".lng does not exist");
    }
  }

  // The fragment's defaults: <fragment>.reg (regenerated from the
  // declarations) and <fragment>_<what>.reg (kept as written).
  const std::string regPath = dataDir + "/defaults/" + fragment + ".reg";
  const std::set<std::string> fragments = DeclaredFragments(declarations, installed);
  struct Block {
    reg::KeyBlock block;
    std::string file;
    bool main;
  };
  std::vector<Block> blocks;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dataDir + "/defaults", ec)) {
    if (entry.path().extension() != ".reg") continue;
    const std::string stem = entry.path().stem().string();
    // The first test also admits a fragment that nothing declares, which OwningFragment cannot
    // return.
    if (stem == fragment || OwningFragment(stem, fragments) == fragment) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    const std::string text = ReadWhole(f.string());
    try {
      // Remembers whether the block comes from the regenerated file, since free values are not
      // allowed there.
      for (auto& b : reg::ParseRegText(text)) blocks.push_back({std::move(b), f.string(), f.stem() == fragment});
    } catch (const std::exception& e) {
      problems.push_back(f.string() + ": " + e.what());
    }
  }
  std::map<std::string, const Block*> byKey;
  for (const auto& b : blocks) {
    // The map points into blocks, which must not grow from here on. For a repeated key the first
    // file counts; the main file sorts ahead of its companions because "." comes before "_".
    auto [it, fresh] = byKey.emplace(Lower(reg::NormaliseKey(b.block.key)), &b);
    if (!fresh) problems.push_back(b.file + ": key " + Quoted(b.block.key) + " is also in " + it->second->file);
  }
  std::set<std::string> declaredKeys;
  for (const FragmentSection& s : defaults) {
    const std::string key = Lower(reg::NormaliseKey(KeyOf(s.section)));
    declaredKeys.insert(key);
    auto it = byKey.find(key);
    if (it == byKey.end()) {
      problems.push_back(regPath + ": section " + ShownSection(s.section) + " is missing");
      continue;
    }
    const Block& b = *it->second;
    // Regenerating the main file would drop such a section, because DefaultsRegText skips it.
    if (!s.Generated() && b.main) {
      problems.push_back(b.file + ": section " + ShownSection(s.section) +
                         " has values that are not regenerated from the declarations; keep it in " + fragment +
                         "_<what>.reg");
    }
    // Number and order of the values must agree. Names are compared without case, and a free value
    // accepts any content and type. Unequal counts skip the loop, so the index stays in range.
    bool same = b.block.values.size() == s.values.size();
    for (std::size_t i = 0; same && i < s.values.size(); ++i) {
      const auto& v = b.block.values[i];
      same = Lower(v.name) == Lower(s.values[i].first) &&
             (!s.values[i].second || (v.value.type == reg::ValueType::String && v.value.text == *s.values[i].second));
    }
    if (!same) {
      std::string want, got;
      for (const auto& [n, v] : s.values) want += " " + n + "=" + (v ? Quoted(*v) : std::string("(any)"));
      for (const auto& v : b.block.values) got += " " + v.name + "=" + Quoted(ValueText(v.value));
      problems.push_back(b.file + ": section " + ShownSection(s.section) + " holds" + got + " where the declarations give" + want);
    }
  }
  for (const auto& b : blocks) {
    // The opposite direction: a key in the files that no declared section accounts for.
    if (!declaredKeys.count(Lower(reg::NormaliseKey(b.block.key)))) {
      problems.push_back(b.file + ": key " + Quoted(b.block.key) + " is declared by no form");
    }
  }
  return problems;
}

std::vector<std::string> CheckDeclaredData(const std::vector<vcl::FormDeclaration>& declarations,
                                           const std::string& fragment, const std::string& dataDir) {
  return CheckDeclaredData(declarations, {}, {}, fragment, dataDir);
}

std::vector<std::string> CheckDataFolder(const std::vector<vcl::FormDeclaration>& declarations,
                                         const std::vector<vcl::InstalledSection>& installed,
                                         const std::set<std::int32_t>& codeIds, const std::string& dataDir) {
  std::vector<std::string> problems;
  const std::set<std::string> fragments = DeclaredFragments(declarations, installed);
  for (const std::string& f : fragments) {
    for (std::string& p : CheckDeclaredData(declarations, installed, codeIds, f, dataDir)) {
      // Each fragment's check reads all language files, so a bad file or a doubled text would
      // otherwise be listed once per fragment.
      if (std::find(problems.begin(), problems.end(), p) == problems.end()) problems.push_back(std::move(p));
    }
  }
  // Every text the code asks for, whichever fragment holds it.
  for (const char* edition : {"fr", "en"}) {
    // The fragment checks above read the same folders and report these problems, so they are
    // dropped here.
    std::vector<std::string> ignored;
    std::set<std::int32_t> present;
    for (const auto& [stem, ids] : EditionIds(dataDir + "/lang/" + edition, ignored)) present.insert(ids.begin(), ids.end());
    for (std::int32_t id : codeIds) {
      if (!present.count(id)) {
        problems.push_back(std::string(edition) + ": text " + std::to_string(id) + " is asked for by the code but missing");
      }
    }
  }
  // Every file of the data folder belongs to a declared fragment.
  std::error_code ec;
  std::vector<std::string> stray;
  auto visit = [&](const std::string& dir, const char* extension) {
    // With ec, a folder that cannot be opened gives an empty loop instead of an exception. A file
    // is stray if it has the wrong extension or no owning fragment.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.is_directory()) continue;
      const auto& p = entry.path();
      if (p.extension() != extension || OwningFragment(p.stem().string(), fragments).empty()) {
        stray.push_back(p.lexically_relative(dataDir).generic_string());
      }
    }
  };
  for (const auto& entry : std::filesystem::directory_iterator(dataDir + "/lang", ec)) {
    if (entry.is_directory()) {
      const std::string edition = entry.path().filename().string();
      if (edition != "fr" && edition != "en") {
        // The files of an unknown edition are not looked at; the folder is reported as a whole.
        stray.push_back("lang/" + edition + " (an edition the check does not know)");
        continue;
      }
      visit(entry.path().string(), ".lng");
    } else {
      // Language files belong in an edition's folder, so a file directly under "lang" is stray.
      stray.push_back(entry.path().lexically_relative(dataDir).generic_string());
    }
  }
  visit(dataDir + "/defaults", ".reg");
  // Sorted for a stable report, as directory order is unspecified.
  std::sort(stray.begin(), stray.end());
  for (const std::string& s : stray) problems.push_back(s + " belongs to no declared fragment");
  return problems;
}

}  // namespace vx::host
