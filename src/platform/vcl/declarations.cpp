/*
 * Holds two process-wide lists, form declarations and installed sections, that the Declare
 * functions fill and the getters return by reference. A later declaration can reallocate or
 * overwrite what such a reference shows.
 */
#include "platform/vcl/declarations.h"

#include <algorithm>

namespace vx::platform::vcl {

namespace {
// A function-local static is built on first use, so a declaration made during static
// initialization still finds a constructed list.
std::vector<FormDeclaration>& Declarations() {
  static std::vector<FormDeclaration> declarations;
  return declarations;
}
}  // namespace

void DeclareForm(FormDeclaration declaration) {
  auto& all = Declarations();
  for (auto& d : all) {
    if (d.formClass == declaration.formClass) {
      // Replacing in place keeps the earlier entry's position in the list.
      d = std::move(declaration);
      return;
    }
  }
  all.push_back(std::move(declaration));
}

const std::vector<FormDeclaration>& FormDeclarations() { return Declarations(); }

namespace {
std::vector<InstalledSection>& Installed() {
  static std::vector<InstalledSection> sections;
  return sections;
}
}  // namespace

void DeclareInstalledSection(InstalledSection section) {
  auto& all = Installed();
  for (auto& s : all) {
    if (s.fragment == section.fragment && s.section == section.section) {
      s = std::move(section);
      return;
    }
  }
  all.push_back(std::move(section));
}

const std::vector<InstalledSection>& InstalledSections() { return Installed(); }

std::vector<std::int32_t> FormTextIds(const TForm& form) {
  std::vector<std::int32_t> ids;
  auto add = [&](std::int32_t id) {
    // Ids 0, 120, 120, 45 give 120, 45.
    if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  add(form.HelpContext());
  for (const TComponent* c : form.Components()) add(c->HelpContext());
  return ids;
}

}  // namespace vx::platform::vcl
