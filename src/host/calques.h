#pragma once
// The drawing's layers as the host hands them over (AXCalques, one triple
// per layer: name, state, frozen flag), the picker window that offers them,
// and the checks the dialogs run on the layer names the user types.
//
// The dispatcher creates one picker per dialog command that names layers;
// creating it reads AXCalques into the current list, so the list and the
// picker always describe the drawing of that command.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "platform/vcl/form.h"

namespace vx::host {

namespace vcl = platform::vcl;

class TUnCalque {
 public:
  std::string Nom;
  std::int32_t Etat = 0;  // negative: switched off
  std::int32_t Gele = 0;  // 1: frozen
};

class TDesCalques {
 public:
  std::vector<TUnCalque> Items;  // in the order of AXCalques

  // From the session's AXCalques. An empty variant, or an array of fewer
  // than three elements, gives an empty list; a state or frozen element
  // that does not read as an integer, or a value that is not an array,
  // throws vx::EngineError naming the layer.
  void Init();
  void Init(const platform::Variant& axCalques);
  // The first layer named exactly `nom` (case-sensitive); nullptr when none.
  const TUnCalque* GetByName(const std::string& nom) const;
};

// The list of the last picker created (empty before any).
TDesCalques& Calques();

class TfrmCalques : public vcl::TForm {
 public:
  TfrmCalques();
  ~TfrmCalques() override;

  vcl::TLabel* Label1 = nullptr;
  vcl::TVirtualStringTree* TVCalques = nullptr;
  vcl::TToolBar* ToolBar1 = nullptr;
  vcl::TToolButton* btAppliquer = nullptr;
  vcl::TToolButton* btAnnule = nullptr;
  vcl::TStatusBar* StatusBar1 = nullptr;
  vcl::TImageList* imgs = nullptr;  // 0 off, 1 on, 2 frozen, 3 not frozen

  // Translates the form, loads Calques from AXCalques and puts back the
  // window placement and column layout of section "frmCalques".
  void FormCreate() override;

  // The focused layer's name on confirmation, else empty.
  std::string PickLayer();
  // The checked layers' names in list order, joined by ",", on
  // confirmation (empty when none is checked), else empty.
  std::string PickLayers();

  bool MultiSelect() const { return multi_; }

 private:
  void FormShow();
  void FormClose();
  void FormKeyDown(vcl::Word& key);
  void TVCalquesGetText(vcl::PVirtualNode node, int column, std::string& text);
  void TVCalquesGetImageIndex(vcl::PVirtualNode node, int column, int& index);
  void TVCalquesFocusChanged(vcl::PVirtualNode node);
  void TVCalquesInitNode(vcl::TVirtualStringTree& tree, vcl::PVirtualNode node);
  void btAppliquerClick();
  void btAnnuleClick();

  bool multi_ = false;
};

// The picker of the running dialog command, or nullptr.
TfrmCalques* FrmCalques();
// Pick on the command's picker; a picker is made for the call when the
// command has none.
std::string PickLayer();
std::string PickLayers();

// True (the check failed) when the edit holds no name once trimmed: shows
// message 705, selects the edit's text and gives it the focus.
bool CheckLayerName(vcl::TEdit& edit);
// True when the dialog may go on with the layer of the edit: always when
// the warning is switched off (option "avertcalq" = "0"); otherwise, for a
// known layer that is frozen or switched off, only when the user answers
// "Ok" to the warning. A name not in the list is a new layer and passes.
bool CheckLayerWritable(vcl::TEdit& edit);
// The trimmed text is not empty and holds only unaccented letters, digits,
// blanks and "+$-_".
bool IsValidName(const std::string& text);

// The picker's factory for the dispatcher, and the declaration of its texts.
void RegisterCalques();

}  // namespace vx::host
