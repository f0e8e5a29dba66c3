#pragma once
// The colour picker: a colour index of the CAD palette (1 to 255), or one
// of the two logical colours (0 = the layer's colour, 256 = the block's),
// chosen from swatches, typed as a number or a colour name, or with the two
// logical buttons. The dispatcher creates one picker per dialog command
// that needs colours; dialogs call GetAcadColor.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/form.h"

namespace vx::ui {

namespace vcl = platform::vcl;

struct TAciRgb {
  int Red = 0;
  int Green = 0;
  int Blue = 0;
};
// The palette's components of index 0 to 256 (black outside 1..255).
TAciRgb AciRgb(int index);
vcl::TColor AciColor(int index);

struct TResultatCouleur {
  std::int32_t Index = -1;  // -1 when the user cancelled
  std::int32_t Red = 0;
  std::int32_t Green = 0;
  std::int32_t Blue = 0;
};

class TFormGetACCol : public vcl::TForm {
 public:
  TFormGetACCol();
  ~TFormGetACCol() override;

  // Names the colours in `lg` ("fr", "en", "es"; other languages keep the
  // names of the previous initialisation) and, for "en" and "es", gives the
  // form its English texts.
  void InitLanguage(const std::string& lg);
  TResultatCouleur GetAcadColor(std::int32_t idxcouleur);

  // The index the picker holds (the Tag of Panel18).
  std::int32_t CurrentIndex() const { return Panel18->Tag(); }
  // The edit's text for an index: the logical labels for 0 and 256, the
  // name for 1 to 7, else the number.
  std::string IndexText(std::int32_t index) const;
  // What the edit's text stands for (names compared exactly, numbers out of
  // 0..256 and other texts giving 0).
  std::int32_t ParseEdit(const std::string& text) const;

  vcl::TGroupBox* GroupBox1 = nullptr;  // standard colours
  vcl::TGroupBox* GroupBox2 = nullptr;  // grey levels
  vcl::TGroupBox* GroupBox3 = nullptr;  // logical colours
  vcl::TGroupBox* GroupBox4 = nullptr;  // palette
  vcl::TPanel* coulset1 = nullptr;
  vcl::TPanel* coulset2 = nullptr;
  vcl::TButton* Button2 = nullptr;  // the layer's colour
  vcl::TButton* Button3 = nullptr;  // the block's colour
  vcl::TButton* Button4 = nullptr;  // Ok
  vcl::TButton* Button5 = nullptr;  // Annuler
  vcl::TLabel* Label1 = nullptr;
  vcl::TLabel* numcoul = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TLabel* rvbcol = nullptr;
  vcl::TLabel* Label3 = nullptr;
  vcl::TEdit* Edit1 = nullptr;
  vcl::TPanel* Panel18 = nullptr;

 private:
  void ShowIndex(std::int32_t index);
  vcl::TPanel* AddSwatch(vcl::TComponent* parent, const std::string& name, int index, int x, int y, int size);
  void SwatchClick(vcl::TComponent& sender);
  void SwatchMouseMove(vcl::TComponent& sender);
  void ShowReadOut(bool visible);
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Edit1Exit();
  void Edit1KeyDown(vcl::Word& key);
  void FormKeyDown(vcl::Word& key);
};

// The picker of the running dialog command (created by the dispatcher for
// the commands that use colours), or nullptr.
TFormGetACCol* FormGetACCol();
// GetAcadColor on the command's picker; a picker is made for the call when
// the command has none.
TResultatCouleur GetAcadColor(std::int32_t idxcouleur);

// What the picker asks of the program around it: the session's language,
// for a picker made for one call, and how a plain message is shown. Left
// empty: no language (the names stay as they are) and the presenter's own
// message box.
struct PickerContext {
  std::function<std::string()> Langue;
  std::function<void(const std::string&)> ShowMessage;
};
void SetPickerContext(PickerContext context);

// The picker of a running command, in `langue`: FormGetACCol() gives it
// while the command keeps it.
std::shared_ptr<TFormGetACCol> NewCommandPicker(const std::string& langue);

}  // namespace vx::ui
