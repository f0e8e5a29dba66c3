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
#include <string>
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

// The text ids a form's components carry (the form's own included), in
// component order, without repeats.
std::vector<std::int32_t> FormTextIds(const TForm& form);

}  // namespace vx::platform::vcl
