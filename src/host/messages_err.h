#pragma once
// User-visible texts by number, from the language file of the installation.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/form.h"
#include "platform/vcl/presenter.h"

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
// missing-text notice: the current presenter shows it, unless a handler
// has been set (an empty handler puts the presenter back).
using SimpleMessageHandler = std::function<void(const std::string&)>;
void SetSimpleMessageHandler(SimpleMessageHandler handler);
void ShowSimpleMessage(const std::string& text);

// Stock icons of the message dialog.
constexpr int IDI_HAND = 32513;         // error
constexpr int IDI_QUESTION = 32514;     // question
constexpr int IDI_EXCLAMATION = 32515;  // warning
constexpr int IDI_ASTERISK = 32516;     // information

// The message dialog through which every numbered message is shown: an
// icon, the text, and up to three buttons centred on a white strip. It
// stays above every window (owned by the desktop).
class TfrmErrMsg : public platform::vcl::TForm {
 public:
  TfrmErrMsg();
  platform::vcl::TImage* Image1 = nullptr;
  platform::vcl::TLabel* LabMsg = nullptr;
  platform::vcl::TPanel* Panbout = nullptr;
  platform::vcl::TButton* Button1 = nullptr;  // result 1 (OK)
  platform::vcl::TButton* Button2 = nullptr;  // result 2 (Cancel)
  platform::vcl::TButton* Button3 = nullptr;  // result 3 (Abort)

  // Sets the icon, the buttons (one to three captions; an empty caption
  // leaves its button hidden) centred as a row with 2-pixel gaps, each as
  // wide as its caption plus 40, and the text.
  void Prepare(const std::string& text, const std::vector<std::string>& buttons, int icon);
  void Describe(platform::vcl::ShownRecord& record) const override;

 private:
  void FormKeyDown(platform::vcl::Word& key);
};

// Shows the message dialog modally and returns the pressed button's result
// (1, 2 or 3), 2 when closed with Esc or the window's button.
int MessageBox(const std::string& text, const std::vector<std::string>& buttons, int icon);
// The text of `id` with one "Ok" button and the warning icon.
int ShowMessageId(std::int32_t id);

}  // namespace vx::host
