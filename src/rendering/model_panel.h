#pragma once
// The model panel of the dialogs that draw with display models: the
// drop-down of the models (`model`), the new / delete / rename buttons and
// the grid of the current model (`TVModeles`), edited in place.
//
// The current model is the list entry whose name is selected in `model`.
// Every change made in the grid goes into that entry, and the panel then
// shows the entry again (AfficheModele), so that what is displayed always
// reflects the list. Nothing reaches the settings store before the dialog
// is confirmed.
//
// Opening a store that holds no model gives a new model (as the "new"
// button makes it), so that the grid always has a model to show; a saved
// name that is no longer in the store opens the first model of the list.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/form.h"
#include "rendering/editor_decoupe.h"
#include "rendering/editor_props.h"
#include "rendering/modeles.h"

namespace vx::rendering {

namespace vcl = platform::vcl;

class TPanneauModeles {
 public:
  // Builds the panel's controls in `parent`: a row with the label
  // (caption, text id), `model` and the three buttons, then the grid.
  TPanneauModeles(vcl::TForm& form, vcl::TComponent* parent, const std::string& caption, std::int32_t captionId,
                  int rows, bool sortedNames);
  virtual ~TPanneauModeles();
  TPanneauModeles(const TPanneauModeles&) = delete;
  TPanneauModeles& operator=(const TPanneauModeles&) = delete;

  vcl::TLabel* labModele = nullptr;
  vcl::TComboBox* model = nullptr;
  vcl::TToolBar* tbModeles = nullptr;
  vcl::TToolButton* btNewModele = nullptr;
  vcl::TToolButton* btDelModel = nullptr;
  vcl::TToolButton* btRename = nullptr;
  vcl::TImageList* ImageList1 = nullptr;
  vcl::TVirtualStringTree* TVModeles = nullptr;

  // Fills `model` with the names in list order and makes `saved` current
  // (see above for a store without models or a name that is gone).
  void Remplir(const std::string& saved);
  // Makes the entry of that name current and shows it.
  void AfficheModele(const std::string& name);
  // The name selected in `model`.
  std::string NomCourant() const { return model->Text(); }

  void btNewModeleClick();
  void btDelModelClick();
  void btRenameClick();
  void modelSelect();

 protected:
  vcl::TForm& Form() const { return form_; }
  std::vector<vcl::TComponent*>& Retired() { return retired_; }
  bool French() const;

  // What the kind of model adds.
  virtual std::int32_t Count() const = 0;
  virtual std::string NameAt(std::int32_t i) const = 0;
  virtual bool NameExist(const std::string& name) const = 0;
  virtual std::string NewName() const = 0;
  virtual void AddNew(const std::string& name) = 0;
  virtual void RemoveEntry(const std::string& name) = 0;
  virtual void RenameEntry(const std::string& from, const std::string& to) = 0;
  virtual std::optional<std::string> AskNewName(const std::string& old) = 0;
  // The displayed copy of the current entry.
  virtual void CopyCurrent(const std::string& name) = 0;
  virtual bool RowActive(int row) const = 0;
  virtual void SetRowActive(int row, bool active) = 0;
  virtual std::int32_t RowColour(int row) const = 0;
  virtual void SetRowColour(int row, std::int32_t index) = 0;
  virtual int ColourColumn() const = 0;
  virtual bool Editable(int column) const = 0;
  // The fill behind a cell; clDefault leaves the grid's own.
  virtual vcl::TColor CellBackground(int /*row*/, int /*column*/) const { return vcl::clDefault; }
  virtual std::shared_ptr<vcl::IVTEditLink> CreateEditor(int column) = 0;
  virtual std::string CellText(int row, int column) const = 0;
  // After the grid shows the current model again.
  virtual void Refreshed() {}

  std::string current_;

 private:
  void InsertName(const std::string& name);  // into `model`, in its order; selects it
  void GridChecked(vcl::PVirtualNode node);
  void GridClick(vcl::PVirtualNode node, int column);

  vcl::TForm& form_;
  bool sortedNames_;
  int rows_;
  bool refreshing_ = false;
  std::vector<vcl::TComponent*> retired_;
};

// --- Contour models -------------------------------------------------------------------

// The order rule: the active intervals, from order 1 down, strictly decrease.
bool OrdresValides(const TUnModeleCN& model);

class TPanneauModelesCN : public TPanneauModeles, public TPropsTarget {
 public:
  TPanneauModelesCN(vcl::TForm& form, vcl::TComponent* parent, const std::string& caption, std::int32_t captionId);
  ~TPanneauModelesCN() override;

  TDesModelesCN Modeles;
  TUnModeleCN Courant;
  vcl::TImage* Image1 = nullptr;
  vcl::TLabel* labAvert = nullptr;
  // Disabled with `model`, btNewModele and btRename while the rule fails.
  vcl::TComponent* Appliquer = nullptr;

  // Column titles 327 to 332 when the interface is not French.
  void TraduireColonnes();

  // TPropsTarget
  void SetPas(vcl::PVirtualNode row, double value) override;
  void SetCalque(vcl::PVirtualNode row, const std::string& name) override;
  void SetLargeur(vcl::PVirtualNode row, double value) override;
  std::string ChoisirCalque() override;
  bool NomCalqueValide(const std::string& name) override;
  void EditionTerminee() override;

 protected:
  std::int32_t Count() const override { return Modeles.Count(); }
  std::string NameAt(std::int32_t i) const override { return Modeles.Get(i).Nom; }
  bool NameExist(const std::string& name) const override { return Modeles.NameExist(name); }
  std::string NewName() const override { return Modeles.NewName(); }
  void AddNew(const std::string& name) override { Modeles.Add(NouveauModeleCN(name)); }
  void RemoveEntry(const std::string& name) override;
  void RenameEntry(const std::string& from, const std::string& to) override;
  std::optional<std::string> AskNewName(const std::string& old) override;
  void CopyCurrent(const std::string& name) override { Courant = Modeles.GetByName(name); }
  bool RowActive(int row) const override;
  void SetRowActive(int row, bool active) override;
  std::int32_t RowColour(int row) const override;
  void SetRowColour(int row, std::int32_t index) override;
  int ColourColumn() const override { return 4; }
  bool Editable(int column) const override { return column == 2 || column == 3 || column == 5; }
  std::shared_ptr<vcl::IVTEditLink> CreateEditor(int column) override;
  std::string CellText(int row, int column) const override;
  void Refreshed() override;

 private:
  template <class F>
  void Change(int row, F f);
};

// --- Colour models ----------------------------------------------------------------------

class TPanneauModelesCouleur : public TPanneauModeles, public TDecoupeTarget {
 public:
  TPanneauModelesCouleur(vcl::TForm& form, vcl::TComponent* parent, const std::string& caption,
                         std::int32_t captionId);
  ~TPanneauModelesCouleur() override;

  TDesModelesCouleur Modeles;
  TUnModeleCouleur Courant;
  // The command's class bounds, one per row (columns 3 and 4); the
  // command owns them.
  std::vector<double>* Debuts = nullptr;
  std::vector<double>* Fins = nullptr;
  bool BornesEditables = true;

  void SetCouleur(vcl::PVirtualNode row, std::int32_t index) override;
  void SetDebut(vcl::PVirtualNode row, double value) override;
  void SetFin(vcl::PVirtualNode row, double value) override;
  void EditionTerminee() override;

 protected:
  std::int32_t Count() const override { return Modeles.Count(); }
  std::string NameAt(std::int32_t i) const override { return Modeles.Get(i).Nom; }
  bool NameExist(const std::string& name) const override { return Modeles.NameExist(name); }
  std::string NewName() const override { return Modeles.NewName(); }
  void AddNew(const std::string& name) override { Modeles.Add(NouveauModeleCouleur(name)); }
  void RemoveEntry(const std::string& name) override;
  void RenameEntry(const std::string& from, const std::string& to) override;
  std::optional<std::string> AskNewName(const std::string& old) override;
  void CopyCurrent(const std::string& name) override { Courant = Modeles.GetByName(name); }
  bool RowActive(int row) const override;
  void SetRowActive(int row, bool active) override;
  std::int32_t RowColour(int row) const override;
  void SetRowColour(int row, std::int32_t index) override;
  int ColourColumn() const override { return 2; }
  bool Editable(int column) const override { return column == 1 || ((column == 3 || column == 4) && BornesEditables); }
  // The class bounds are white while the user may edit them, and grey
  // (button face) while a distribution computes them.
  vcl::TColor CellBackground(int row, int column) const override;
  std::shared_ptr<vcl::IVTEditLink> CreateEditor(int column) override;
  std::string CellText(int row, int column) const override;

 private:
  template <class F>
  void Change(int row, F f);
};

}  // namespace vx::rendering
