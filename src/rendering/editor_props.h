#pragma once
// In-place editors of the model grids. The grid asks for a new editor link
// for every edit; the link builds its editor over the cell (hidden), shows
// and focuses it, and ends the edit on Enter or when the editor loses the
// focus, or cancels it on Esc. Ending stores the typed value when it passes
// the cell's test; a value that fails is dropped and the old one stays.
//
// TPropsEditLink serves the contour grid: interval (column 2), layer with a
// "..." button that opens the layer picker (column 3), width (column 5).
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/form.h"
#include "ui/CorvinEdit.h"

namespace vx::rendering {

namespace vcl = platform::vcl;

// What both links share: the cell, the editor controls and their life.
class TEditLinkBase : public vcl::IVTEditLink, public std::enable_shared_from_this<TEditLinkBase> {
 public:
  // Editor controls are not destroyed while one of their handlers may be
  // running: a finished link hides them and leaves them in `retired`, and
  // the next PrepareEdit of any link removes them from the form.
  explicit TEditLinkBase(std::vector<vcl::TComponent*>& retired);
  ~TEditLinkBase() override;

  bool BeginEdit() override;
  bool CancelEdit() override;
  vcl::TRect GetBounds() override;
  void ProcessMessage() override;
  void SetBounds(vcl::TRect R) override;

  vcl::TVirtualStringTree* FTree = nullptr;
  vcl::PVirtualNode FNode = vcl::NoNode;
  int FColumn = -1;
  // The editor's focus-loss handler before editing began; while the edit
  // runs, losing the focus ends the edit instead.
  vcl::TNotifyEvent FOldEditProc;
  vcl::TEdit* FEdit = nullptr;
  vcl::TSpeedButton* FEllipse = nullptr;
  std::string FTxtIni;

 protected:
  // Forgets the editors of an earlier PrepareEdit and remembers the cell.
  void StartPrepare(vcl::TVirtualStringTree& Tree, vcl::PVirtualNode Node, int Column);
  // A numeric editor for the cell.
  ui::TCorvinEdit* MakeNumber(ui::TTypeValeur type, bool hasMin, double min, bool hasMax, double max);
  vcl::TEdit* MakeText();
  // Hides the button, gives the editor its own focus handling back and
  // hides the editor.
  void HideEditors();
  bool MouseInEllipse() const { return mouseInEllipse_; }
  void SetMouseInEllipse(bool inside) { mouseInEllipse_ = inside; }
  vcl::TForm& Form() const;

 private:
  void SetUpEditor(vcl::TEdit* edit, vcl::TAlignment alignment);
  void Place();
  void EditKeyDown(vcl::Word& key);
  void EditExit(vcl::TComponent& sender);
  void Retire();

  std::vector<vcl::TComponent*>& retired_;
  bool hooked_ = false;
  bool mouseInEllipse_ = false;
  vcl::TRect cell_;
};

// The contour grid's side of an edit.
class TPropsTarget {
 public:
  virtual ~TPropsTarget() = default;
  virtual void SetPas(vcl::PVirtualNode row, double value) = 0;
  virtual void SetCalque(vcl::PVirtualNode row, const std::string& name) = 0;
  virtual void SetLargeur(vcl::PVirtualNode row, double value) = 0;
  // The layer picker; empty when nothing was chosen.
  virtual std::string ChoisirCalque() = 0;
  virtual bool NomCalqueValide(const std::string& name) = 0;
  // After a value was stored (or dropped): the panel shows the model again.
  virtual void EditionTerminee() = 0;
};

class TPropsEditLink : public TEditLinkBase {
 public:
  TPropsEditLink(TPropsTarget& target, std::vector<vcl::TComponent*>& retired);

  bool PrepareEdit(vcl::TVirtualStringTree& Tree, vcl::PVirtualNode Node, int Column) override;
  bool EndEdit() override;
  void EllipseClick();
  void ListeSelect();

 private:
  TPropsTarget& target_;
};

}  // namespace vx::rendering
