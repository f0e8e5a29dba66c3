#pragma once
// User-visible texts by number, from the language file of the installation.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx::host {

class TUnLabel {
 public:
  std::int32_t Id = 0;
  std::string Texte;
  std::string HintTexte;
};

class TDesLabels {
 public:
  std::vector<TUnLabel> Items;  // in file order; duplicate ids kept, the first wins

  // Loads InstallPath + "/language.lng". Throws vx::EngineError naming the
  // file when it cannot be read or when a line's id is not an integer.
  void Init(const std::string& installPath);
  void LoadFile(const std::string& path);

  // The first entry with that id. A missing id shows "label non trouvé <id>"
  // and yields an empty entry.
  TUnLabel Get(std::int32_t IdLab) const;
  const TUnLabel* Find(std::int32_t IdLab) const;
};

// Fields of one line in the comma-text form: separated by commas or unquoted
// blanks, double quotes around fields with blanks or commas ("" for a quote).
std::vector<std::string> SplitCommaText(const std::string& line);

// Texte of Labels.Get(id) in the current table; a missing table behaves as an
// empty one.
std::string GetText(std::int32_t id);
std::string GetHintText(std::int32_t id);

// The platform's simple message box (no icon, one "OK"), used for the
// missing-text notice. The dialog framework installs the real one; until then
// the text goes to standard error.
using SimpleMessageHandler = std::function<void(const std::string&)>;
void SetSimpleMessageHandler(SimpleMessageHandler handler);
void ShowSimpleMessage(const std::string& text);

}  // namespace vx::host
