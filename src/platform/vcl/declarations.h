#pragma once
// Every form is declared once, in its unit. Besides building the form,
// the declaration is where the installation defaults of its settings
// sections (its persisted controls with their design values) and the text
// ids it needs come from: tests compare the language files and the default
// settings shipped in data/ against the declarations, and can regenerate
// the defaults from them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/form.h"

namespace vx::platform::vcl {

struct FormDeclaration {
  std::string formClass;               // "TfrmTriangule"
  std::vector<std::string> sections;   // settings sections it is restored from and saved to
  // Stem of the data fragments that carry its texts and defaults
  // (data/lang/*/<fragment>.lng, data/defaults/<fragment>.reg).
  std::string fragment;
  // Builds the form at its design state (no settings restored); empty for
  // a declaration of texts only.
  std::function<std::unique_ptr<TForm>()> create;
  // Text ids its code uses besides the HelpContext ids of its components
  // (messages, list texts, column titles).
  std::vector<std::int32_t> textIds;
};

// Units declare their forms from their registration function; declaring a
// class twice replaces the earlier declaration.
void DeclareForm(FormDeclaration declaration);
const std::vector<FormDeclaration>& FormDeclarations();

// Settings the installation ships that no control's design value gives.
// For a section that a form of the same fragment persists, the values
// replace the design values of those controls in the defaults (a command
// that opens ready to use). Any other section is shipped as declared here
// (a window's placement, the product settings); a value without text is
// not text or is the toolkit's own layout, and is checked by name only: a
// section with such values lives in data/defaults/<fragment>_<what>.reg,
// which is never regenerated.
struct InstalledSection {
  std::string fragment;
  std::string section;  // empty for the product key itself
  std::vector<std::pair<std::string, std::optional<std::string>>> values;
};
// Declaring a section of a fragment twice replaces the earlier declaration.
void DeclareInstalledSection(InstalledSection section);
const std::vector<InstalledSection>& InstalledSections();

// The text ids a form's components carry (the form's own included), in
// component order, without repeats.
std::vector<std::int32_t> FormTextIds(const TForm& form);

}  // namespace vx::platform::vcl
