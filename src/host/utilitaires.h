#pragma once
// What every dialog shares: its settings section in the per-user store
// (restore, save, single values, window placement, grid header layout),
// translation into the user's language, help pages, and the common command
// form with its Appliquer / Annuler / Aide tool bar.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/vcl/declarations.h"
#include "platform/vcl/form.h"

namespace vx::host {

namespace vcl = platform::vcl;

// "Software\Brenlow\vexmont6": the product key; sections are its sub-keys.
extern const char* const kProductKey;
std::string SectionKey(const std::string& section);

// The text a control keeps in its section: "1"/"0" for check boxes and
// radio buttons, the text of edits, the item index of combo boxes, the Tag
// of panels; nullopt for other kinds.
std::optional<std::string> StoredText(const vcl::TComponent& component);

// Writes the stored text of each component whose name is already a value
// of the section, in component order, in one transaction.
void SaveControls(vcl::TForm& form, const std::string& section);
// Applies each value of the section to the component of that name (names
// compared without regard to case), running the handlers that such a
// change runs, except for combo boxes. Throws vx::EngineError, before the
// dialog is shown, on a value that does not read as its control needs.
void RestoreControls(const std::string& section, vcl::TForm& form);
// A string value of a section; empty when the section or the value is
// missing. The section is created only when `createSection` is set.
std::string ReadSetting(const std::string& section, const std::string& name, bool createSection = false);
void WriteSetting(const std::string& section, const std::string& name, const std::string& value);

// Window placement in the section named after the form: "x", "y", "w", "h".
void SaveFormPlacement(vcl::TForm& form);
void RestoreFormPlacement(vcl::TForm& form);
// A grid's column layout, a binary value named after the grid in the
// form's section.
void SaveTreeHeader(vcl::TForm& form, vcl::TVirtualStringTree& tree);
void RestoreTreeHeader(vcl::TForm& form, vcl::TVirtualStringTree& tree);

// Applies the interface language (Session().Langue) to a form: nothing for
// "fr" (forms are designed in French); otherwise the form's caption and the
// caption and hint of every component with a text id come from the text
// table.
void TranslateForm(vcl::TForm& form);

// Opens the help page of a topic: HelpFile + "/" + topic + ".htm", in the
// viewer named by the product setting "helpviewer" (default xdg-open),
// started without a shell and not waited for. A missing viewer or page is
// not reported.
void ShowHelpTopic(const std::string& topic);
std::string HelpViewer();

using vcl::EnableChildren;

// Reading settings as the controls need them; both throw vx::EngineError
// naming the section and value.
bool SettingToBool(const std::string& text, const std::string& section, const std::string& name);
std::int32_t SettingToInt(const std::string& text, const std::string& section, const std::string& name);

// The common command dialog. A command form derives from it, adds its
// controls to Body (groups, rows), overrides the hooks it needs, and is run
// by its dialog routine with Execute():
//   creation   TranslateForm (from FormCreate, so CreateForm runs it)
//   Execute    RestoreControls(section), PrepareShow(), then modal
//   showing    FormShow: the tool bar gets the focus
//   Enter or Space on the tool bar, btAppliquer: CheckInputs() in order
//              (false keeps the dialog open), HandOn(), SaveControls,
//              resultat := 1, close with mrOk
//   Esc, btAnnule, the window's close button: close with mrCancel
//   btAide     ShowHelpTopic(topic)
class TCommandForm : public vcl::TForm {
 public:
  TCommandForm(std::string name, std::string caption, std::int32_t captionId, std::string section,
               std::string helpTopic);

  vcl::TLayoutBox* Body = nullptr;  // the form's own controls, top to bottom
  vcl::TToolBar* ToolBar1 = nullptr;
  vcl::TToolButton* btAppliquer = nullptr;
  vcl::TToolButton* btAnnule = nullptr;
  vcl::TToolButton* btAide = nullptr;  // hidden when the form has no help topic

  const std::string& Section() const { return section_; }
  void SetSection(std::string section) { section_ = std::move(section); }
  const std::string& HelpTopic() const { return helpTopic_; }
  void SetHelpTopic(std::string topic);

  // The dialog routine's common part; returns the modal result.
  vcl::TModalResult Execute();

  void FormCreate() override;

 protected:
  // After the settings are restored, before the form is shown.
  virtual void PrepareShow() {}
  // The command's checks, in order; each failing check shows its message
  // and answers false.
  virtual bool CheckInputs() { return true; }
  // Hands the confirmed choices on (exchange arrays, model stores) before
  // the controls are saved.
  virtual void HandOn() {}
  virtual void FormShow();
  virtual void FormKeyDown(vcl::Word& key, vcl::TShiftState shift);

  void btAppliquerClick();
  void btAnnuleClick();
  void btAideClick();

 private:
  std::string section_;
  std::string helpTopic_;
};

// --- Declarations and the data shipped for them ------------------------------

// Declares the texts the framework itself uses (tool bar buttons, the layer
// labels shared by the commands), fragment "10_framework".
void DeclareFrameworkForms();

// The defaults a declaration gives its sections: each persisted control
// with its design value.
struct SectionDefaults {
  std::string section;
  std::vector<std::pair<std::string, std::string>> values;
};
std::vector<SectionDefaults> DeclaredDefaults(const vcl::FormDeclaration& declaration);
// The defaults fragment (data/defaults/<fragment>.reg) for the declarations
// of one fragment, as the settings tool imports it: the forms' sections with
// their first values, and the installed sections whose values are all text.
std::string DefaultsRegText(const std::vector<vcl::FormDeclaration>& declarations,
                            const std::vector<vcl::InstalledSection>& installed, const std::string& fragment);
std::string DefaultsRegText(const std::vector<vcl::FormDeclaration>& declarations, const std::string& fragment);
// Whether DefaultsRegText has anything to write for the fragment.
bool HasGeneratedDefaults(const std::vector<vcl::FormDeclaration>& declarations,
                          const std::vector<vcl::InstalledSection>& installed, const std::string& fragment);
// Compares the data folder (data/lang/fr, data/lang/en, data/defaults)
// with the declarations of one fragment: every text id used is in both
// editions, the fragment's language files exist and hold no id that
// nothing declared there uses and that the code (`codeIds`) does not ask
// for, and its defaults files (<fragment>.reg, <fragment>_<what>.reg) hold
// exactly the declared sections and values. Returns one line per problem
// (empty when all agree).
std::vector<std::string> CheckDeclaredData(const std::vector<vcl::FormDeclaration>& declarations,
                                           const std::vector<vcl::InstalledSection>& installed,
                                           const std::set<std::int32_t>& codeIds, const std::string& fragment,
                                           const std::string& dataDir);
std::vector<std::string> CheckDeclaredData(const std::vector<vcl::FormDeclaration>& declarations,
                                           const std::string& fragment, const std::string& dataDir);
// The whole data folder: every declared fragment as above, every id in
// `codeIds` in both editions, and no file that belongs to no declared
// fragment.
std::vector<std::string> CheckDataFolder(const std::vector<vcl::FormDeclaration>& declarations,
                                         const std::vector<vcl::InstalledSection>& installed,
                                         const std::set<std::int32_t>& codeIds, const std::string& dataDir);

}  // namespace vx::host
