/*
 * Builds the panel's controls and turns their events into changes of a model list held by the
 * derived class. The base class handles the drop-down, the buttons and the grid through virtual
 * hooks; the contour and colour classes supply the list, the columns and the cell editor. An edit
 * is written to the list entry named by current_, then AfficheModele copies that entry into
 * Courant, which the grid reads when it paints. The list must be loaded before Remplir is called,
 * since Remplir adds a new model when it finds none. Entries are found by name, because the
 * drop-down may be sorted differently from the list.
 */
#include "rendering/model_panel.h"

#include <algorithm>

#include "host/calques.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "rendering/renommerModele.h"
#include "ui/selectcouleur.h"

namespace vx::rendering {

namespace {

// Images of the panel's list: the three buttons, then the two states of
// the order rule (3: the orders are valid, 4: they are not).
const std::vector<std::string> kPanelImages = {vcl::Glyphs::New, vcl::Glyphs::Delete, vcl::Glyphs::Rename,
                                               "ok", "warning"};

}  // namespace

// The handlers set here capture this and reach the derived class through virtual hooks. The
// constructor calls none of these hooks itself, because the derived part does not exist yet.
TPanneauModeles::TPanneauModeles(vcl::TForm& form, vcl::TComponent* parent, const std::string& caption,
                                 std::int32_t captionId, int rows, bool sortedNames)
    : form_(form), sortedNames_(sortedNames), rows_(rows) {
  ImageList1 = form.Add<vcl::TImageList>(parent, "ImageList1");
  ImageList1->SetImages(kPanelImages);
  auto* row = form.Add<vcl::TLayoutBox>(parent, "");
  row->SetLayout(vcl::TLayout::Row);
  labModele = form.Add<vcl::TLabel>(row, "labModele", caption, captionId);
  model = form.Add<vcl::TComboBox>(row, "model");
  model->SetStyle(vcl::TComboBoxStyle::csDropDownList);
  model->SetWidth(220);
  tbModeles = form.Add<vcl::TToolBar>(row, "tbModeles");
  btNewModele = form.Add<vcl::TToolButton>(tbModeles, "btNewModele");
  btNewModele->SetHint("Nouveau modèle");
  btNewModele->SetGlyph(vcl::Glyphs::New);
  btDelModel = form.Add<vcl::TToolButton>(tbModeles, "btDelModel");
  btDelModel->SetHint("Supprimer le modèle");
  btDelModel->SetGlyph(vcl::Glyphs::Delete);
  btRename = form.Add<vcl::TToolButton>(tbModeles, "btRename");
  btRename->SetHint("Renommer le modèle");
  btRename->SetGlyph(vcl::Glyphs::Rename);

  TVModeles = form.Add<vcl::TVirtualStringTree>(parent, "TVModeles");
  TVModeles->SetCheckSupport(true);
  TVModeles->SetFullRowSelect(false);
  TVModeles->SetImages(ImageList1);
  // The height follows the row count: 5 rows give 20 + 90 + 4 = 114, and 10 rows give 204.
  TVModeles->SetHeight(20 + 18 * rows + 4);

  btNewModele->OnClick = [this](vcl::TComponent&) { btNewModeleClick(); };
  btDelModel->OnClick = [this](vcl::TComponent&) { btDelModelClick(); };
  btRename->OnClick = [this](vcl::TComponent&) { btRenameClick(); };
  model->OnSelect = [this](vcl::TComponent&) { modelSelect(); };

  TVModeles->OnInitNode = [](vcl::TVirtualStringTree& tree, vcl::PVirtualNode node) {
    tree.SetHasCheckBox(node, true);
  };
  TVModeles->OnGetText = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node, int column, std::string& text) {
    // The Count() test, repeated in the handlers below, covers painting while the list is still
    // empty, before Remplir has run.
    if (Count() > 0) text = CellText(node, column);
  };
  TVModeles->OnGetTextColor = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node, int, vcl::TColor& colour) {
    if (Count() > 0 && !RowActive(node)) colour = vcl::clGrayText;
  };
  TVModeles->OnGetSwatch = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node, int column, vcl::TColor& colour) {
    if (Count() > 0 && column == ColourColumn()) colour = ui::AciColor(RowColour(node));
  };
  TVModeles->OnGetBackground = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node, int column,
                                      vcl::TColor& colour) {
    if (Count() > 0) colour = CellBackground(node, column);
  };
  TVModeles->OnChecked = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node) { GridChecked(node); };
  TVModeles->OnNodeClick = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node, int column) {
    GridClick(node, column);
  };
  TVModeles->OnEditing = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node, int column, bool& allowed) {
    // An unticked row is read-only: it can be ticked again, but its cells open no editor.
    allowed = Count() > 0 && RowActive(node) && Editable(column);
  };
  TVModeles->OnCreateEditor = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode, int column) {
    return CreateEditor(column);
  };
}

TPanneauModeles::~TPanneauModeles() {
  // An editor still open is closed while the panel and its controls live.
  TVModeles->CancelEditNode();
  // Without its factory the grid can no longer ask this object for an editor.
  TVModeles->OnCreateEditor = nullptr;
}

bool TPanneauModeles::French() const { return host::Session().Langue == "fr"; }

// In a sorted panel upper_bound puts the name after those that compare equal; otherwise it goes to
// the end. Only the drop-down changes here, so the caller must update the model list itself.
void TPanneauModeles::InsertName(const std::string& name) {
  std::vector<std::string> items = model->Items();
  auto at = items.end();
  if (sortedNames_) {
    at = std::upper_bound(items.begin(), items.end(), name,
                          [](const std::string& a, const std::string& b) { return CompareModelNames(a, b) < 0; });
  }
  // The position is taken before the insertion, which invalidates the iterator.
  const auto index = static_cast<int>(at - items.begin());
  items.insert(at, name);
  model->SetItems(std::move(items));
  model->SetItemIndex(index);
}

void TPanneauModeles::Remplir(const std::string& saved) {
  if (Count() == 0) AddNew(NewName());
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < Count(); ++i) names.push_back(NameAt(i));
  if (sortedNames_) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareModelNames(a, b) < 0; });
  }
  model->SetItems(names);
  // The saved name must match exactly, including case. Index 0 is valid as a fallback because the
  // list holds at least one model by now.
  const auto it = std::find(names.begin(), names.end(), saved);
  model->SetItemIndex(it == names.end() ? 0 : static_cast<int>(it - names.begin()));
  // The rows must exist before AfficheModele, which sets the check box of each row it finds in the
  // grid.
  TVModeles->SetRootNodeCount(rows_);
  AfficheModele(model->Text());
}

void TPanneauModeles::AfficheModele(const std::string& name) {
  current_ = name;
  // The copy comes first: RowActive below, and the painting handlers later, read it and not the
  // list.
  CopyCurrent(name);
  // GridChecked ignores events while this flag is set. Otherwise a check event raised by the loop
  // would write to the entry and start AfficheModele again from inside itself.
  refreshing_ = true;
  for (int row = 0; row < TVModeles->RootNodeCount(); ++row) {
    TVModeles->SetCheckState(row, RowActive(row) ? vcl::TCheckState::csCheckedNormal
                                                 : vcl::TCheckState::csUncheckedNormal);
  }
  refreshing_ = false;
  TVModeles->Invalidate();
  Refreshed();
}

void TPanneauModeles::GridChecked(vcl::PVirtualNode node) {
  if (refreshing_ || Count() == 0) return;
  // The new tick goes into the list entry, and AfficheModele then reloads the copy, so the grey
  // text and the order rule follow it.
  SetRowActive(node, TVModeles->Checked(node));
  AfficheModele(current_);
}

void TPanneauModeles::GridClick(vcl::PVirtualNode node, int column) {
  if (Count() == 0 || !RowActive(node)) return;
  if (column == ColourColumn()) {
    const ui::TResultatCouleur chosen = ui::GetAcadColor(RowColour(node));
    // A negative index means no colour was chosen, and the entry stays as it is.
    if (chosen.Index >= 0) {
      SetRowColour(node, chosen.Index);
      AfficheModele(current_);
    }
  } else if (Editable(column)) {
    TVModeles->EditNode(node, column);
  }
}

void TPanneauModeles::btNewModeleClick() {
  // NewName returns a name not yet in the list, so the lookup by name in AfficheModele finds the
  // entry just added. That entry is last in the list, even when a sorted drop-down shows it higher
  // up.
  const std::string name = NewName();
  AddNew(name);
  InsertName(name);
  AfficheModele(name);
}

void TPanneauModeles::btDelModelClick() {
  // The last model cannot be deleted, so the grid keeps an entry to show.
  if (Count() == 1) {
    host::ShowMessageId(102);
    return;
  }
  const int removed = model->ItemIndex();
  if (removed < 0) return;
  std::vector<std::string> items = model->Items();
  items.erase(items.begin() + removed);
  model->SetItems(std::move(items));
  // The entry above the deleted one is selected: deleting index 3 selects 2. Deleting index 0
  // selects the new index 0, which was the second entry.
  model->SetItemIndex(removed == 0 ? 0 : removed - 1);
  // current_ still names the deleted model here; AfficheModele replaces it with the newly selected
  // name.
  RemoveEntry(current_);
  AfficheModele(model->Text());
}

void TPanneauModeles::btRenameClick() {
  const int index = model->ItemIndex();
  if (index < 0) return;
  const std::optional<std::string> name = AskNewName(current_);
  // No value means the rename was given up, and nothing has been changed yet.
  if (!name) return;
  const std::string old = current_;
  std::vector<std::string> items = model->Items();
  // The old name leaves the drop-down first, so that a sorted insertion is worked out among the
  // other names only. An unsorted panel puts the new name back at the same index.
  items.erase(items.begin() + index);
  model->SetItems(std::move(items));
  if (sortedNames_) {
    InsertName(*name);
  } else {
    std::vector<std::string> again = model->Items();
    again.insert(again.begin() + index, *name);
    model->SetItems(std::move(again));
    model->SetItemIndex(index);
  }
  // The entry must carry its new name before AfficheModele looks it up; otherwise CopyCurrent
  // would find nothing and show a default model.
  RenameEntry(old, *name);
  AfficheModele(*name);
}

void TPanneauModeles::modelSelect() {
  if (model->ItemIndex() < 0) return;
  AfficheModele(model->Text());
}

// --- Contour models ----------------------------------------------------------------------

bool OrdresValides(const TUnModeleCN& model) {
  // Each active order is compared with every active order after it, and inactive ones are skipped.
  // Intervals 5, 4, 3 are valid; 5, 9, 3 are valid only if the 9 is inactive; 5, 5 fails because
  // equal values do not decrease. With no active order, or just one, the rule holds.
  for (std::size_t i = 0; i < model.LesOrdres.size(); ++i) {
    if (!model.LesOrdres[i].Actif) continue;
    for (std::size_t j = i + 1; j < model.LesOrdres.size(); ++j) {
      if (model.LesOrdres[j].Actif && !(model.LesOrdres[i].Pas > model.LesOrdres[j].Pas)) return false;
    }
  }
  return true;
}

TPanneauModelesCN::TPanneauModelesCN(vcl::TForm& form, vcl::TComponent* parent, const std::string& caption,
                                     std::int32_t captionId)
    : TPanneauModeles(form, parent, caption, captionId, 5, true) {
  // The position of a column here is the number used by CellText, Editable and ColourColumn, so a
  // column moved here must be moved there too.
  TVModeles->SetColumns({{"Actif", 50}, {"Ordre", 75}, {"Pas", 80, vcl::TAlignment::taRightJustify},
                         {"Calque", 140}, {"Couleur", 60}, {"Largeur", 70, vcl::TAlignment::taRightJustify}});
  auto* status = form.Add<vcl::TLayoutBox>(parent, "");
  status->SetLayout(vcl::TLayout::Row);
  Image1 = form.Add<vcl::TImage>(status, "Image1");
  Image1->SetBounds(0, 0, 16, 16);
  labAvert = form.Add<vcl::TLabel>(status, "labAvert");
}

TPanneauModelesCN::~TPanneauModelesCN() {
  // The editor is closed here as well as in the base destructor, because it works on this object
  // as its TPropsTarget. That part, and Modeles with it, is gone by the time the base destructor
  // runs.
  TVModeles->CancelEditNode();
  TVModeles->OnCreateEditor = nullptr;
}

void TPanneauModelesCN::TraduireColonnes() {
  if (French()) return;
  // The six titles are consecutive texts: column 0 takes 327 and column 5 takes 332.
  for (int c = 0; c < 6; ++c) TVModeles->SetColumnText(c, host::GetText(327 + c));
}

// Applies f to one order of the current entry. Get returns a copy, so the changed model has to be
// put back with Set. An unknown name or a row outside 0 to 4 changes nothing. Courant is not
// updated here: the display keeps the old value until AfficheModele runs.
template <class F>
void TPanneauModelesCN::Change(int row, F f) {
  const std::int32_t i = Modeles.IndexOfName(current_);
  if (i < 0 || row < 0 || row >= 5) return;
  TUnModeleCN m = Modeles.Get(i);
  f(m.LesOrdres[static_cast<std::size_t>(row)]);
  Modeles.Set(i, std::move(m));
}

void TPanneauModelesCN::SetPas(vcl::PVirtualNode row, double value) {
  Change(row, [&](TUnOrdreCN& o) { o.Pas = value; });
}
void TPanneauModelesCN::SetCalque(vcl::PVirtualNode row, const std::string& name) {
  Change(row, [&](TUnOrdreCN& o) { o.Calque = name; });
}
void TPanneauModelesCN::SetLargeur(vcl::PVirtualNode row, double value) {
  Change(row, [&](TUnOrdreCN& o) { o.Largeur = value; });
}
void TPanneauModelesCN::SetRowActive(int row, bool active) {
  Change(row, [&](TUnOrdreCN& o) { o.Actif = active; });
}
void TPanneauModelesCN::SetRowColour(int row, std::int32_t index) {
  Change(row, [&](TUnOrdreCN& o) { o.Couleur = index; });
}

bool TPanneauModelesCN::RowActive(int row) const {
  return row >= 0 && row < 5 && Courant.LesOrdres[static_cast<std::size_t>(row)].Actif;
}

std::int32_t TPanneauModelesCN::RowColour(int row) const {
  return row >= 0 && row < 5 ? Courant.LesOrdres[static_cast<std::size_t>(row)].Couleur : 0;
}

std::string TPanneauModelesCN::ChoisirCalque() { return host::PickLayer(); }

bool TPanneauModelesCN::NomCalqueValide(const std::string& name) { return host::IsValidName(name); }

// The setters above change only the list; this reload brings their values into the grid and checks
// the order rule again.
void TPanneauModelesCN::EditionTerminee() { AfficheModele(current_); }

void TPanneauModelesCN::RemoveEntry(const std::string& name) {
  const std::int32_t i = Modeles.IndexOfName(name);
  if (i >= 0) Modeles.Delete(i);
}

// The entry keeps its position in the list; only its name changes.
void TPanneauModelesCN::RenameEntry(const std::string& from, const std::string& to) {
  const std::int32_t i = Modeles.IndexOfName(from);
  if (i < 0) return;
  TUnModeleCN m = Modeles.Get(i);
  m.Nom = to;
  Modeles.Set(i, std::move(m));
}

std::optional<std::string> TPanneauModelesCN::AskNewName(const std::string& old) {
  return RenommerModele(old, Modeles);
}

// One kind of editor link serves all the editable columns, so the column is not needed here.
std::shared_ptr<vcl::IVTEditLink> TPanneauModelesCN::CreateEditor(int) {
  return std::make_shared<TPropsEditLink>(*this, Retired());
}

// Reads the displayed copy, not the list. Columns 0 and 4 have no text; the colour in column 4 is
// drawn by the swatch handler. Row 0 reads "Ordre 1" or "Order 1".
std::string TPanneauModelesCN::CellText(int row, int column) const {
  if (row < 0 || row >= 5) return {};
  const TUnOrdreCN& o = Courant.LesOrdres[static_cast<std::size_t>(row)];
  switch (column) {
    case 1:
      return (French() ? "Ordre " : "Order ") + std::to_string(row + 1);
    case 2:
      return FormatFixed3(o.Pas);
    case 3:
      return o.Calque;
    case 5:
      return FormatFixed3(o.Largeur);
    default:
      return {};
  }
}

void TPanneauModelesCN::Refreshed() {
  // While the rule fails, the user cannot switch model, add one, rename or apply. The grid and the
  // delete button stay usable, so the way out is to correct the model or delete it.
  const bool valid = OrdresValides(Courant);
  // 3 and 4 are positions in kPanelImages, whose order must therefore be kept.
  Image1->SetImageName(ImageList1->ImageName(valid ? 3 : 4));
  labAvert->SetCaption(host::GetText(valid ? 100 : 101));
  model->SetEnabled(valid);
  btNewModele->SetEnabled(valid);
  btRename->SetEnabled(valid);
  if (Appliquer) Appliquer->SetEnabled(valid);
}

// --- Colour models ---------------------------------------------------------------------

TPanneauModelesCouleur::TPanneauModelesCouleur(vcl::TForm& form, vcl::TComponent* parent, const std::string& caption,
                                               std::int32_t captionId)
    : TPanneauModeles(form, parent, caption, captionId, 10, false) {
  // The base class was asked for ten unsorted rows, so the drop-down follows the list order.
  // Columns 3 and 4, the class bounds, get no title here.
  TVModeles->SetColumns({{"Couleur", 95}, {"Num.", 50, vcl::TAlignment::taRightJustify}, {"Couleur", 60},
                         {"", 90, vcl::TAlignment::taRightJustify}, {"", 90, vcl::TAlignment::taRightJustify}});
  TVModeles->SetHeight(20 + 18 * 10 + 4);
}

TPanneauModelesCouleur::~TPanneauModelesCouleur() {
  // Same order as in the contour panel: the editor refers to this object as its TDecoupeTarget and
  // must be closed before that part is destroyed.
  TVModeles->CancelEditNode();
  TVModeles->OnCreateEditor = nullptr;
}

// Works as in the contour panel, on a copy that is put back, for rows 0 to 9.
template <class F>
void TPanneauModelesCouleur::Change(int row, F f) {
  const std::int32_t i = Modeles.IndexOfName(current_);
  if (i < 0 || row < 0 || row >= 10) return;
  TUnModeleCouleur m = Modeles.Get(i);
  f(m.LesCouleurs[static_cast<std::size_t>(row)]);
  Modeles.Set(i, std::move(m));
}

void TPanneauModelesCouleur::SetCouleur(vcl::PVirtualNode row, std::int32_t index) {
  Change(row, [&](TUneCouleur& c) { c.Couleur = index; });
}
void TPanneauModelesCouleur::SetRowColour(int row, std::int32_t index) { SetCouleur(row, index); }
void TPanneauModelesCouleur::SetRowActive(int row, bool active) {
  Change(row, [&](TUneCouleur& c) { c.Actif = active; });
}

// The bounds go straight into the command's vector and not into the model, so they stay the same
// when another model is selected. Without a vector, or with one too short for the row, the value
// is dropped.
void TPanneauModelesCouleur::SetDebut(vcl::PVirtualNode row, double value) {
  if (Debuts && row >= 0 && static_cast<std::size_t>(row) < Debuts->size()) (*Debuts)[static_cast<std::size_t>(row)] = value;
}
void TPanneauModelesCouleur::SetFin(vcl::PVirtualNode row, double value) {
  if (Fins && row >= 0 && static_cast<std::size_t>(row) < Fins->size()) (*Fins)[static_cast<std::size_t>(row)] = value;
}

void TPanneauModelesCouleur::EditionTerminee() { AfficheModele(current_); }

bool TPanneauModelesCouleur::RowActive(int row) const {
  return row >= 0 && row < 10 && Courant.LesCouleurs[static_cast<std::size_t>(row)].Actif;
}

std::int32_t TPanneauModelesCouleur::RowColour(int row) const {
  return row >= 0 && row < 10 ? Courant.LesCouleurs[static_cast<std::size_t>(row)].Couleur : 0;
}

void TPanneauModelesCouleur::RemoveEntry(const std::string& name) {
  const std::int32_t i = Modeles.IndexOfName(name);
  if (i >= 0) Modeles.Delete(i);
}

void TPanneauModelesCouleur::RenameEntry(const std::string& from, const std::string& to) {
  const std::int32_t i = Modeles.IndexOfName(from);
  if (i < 0) return;
  TUnModeleCouleur m = Modeles.Get(i);
  m.Nom = to;
  Modeles.Set(i, std::move(m));
}

std::optional<std::string> TPanneauModelesCouleur::AskNewName(const std::string& old) {
  return RenommerModele(old, Modeles);
}

std::shared_ptr<vcl::IVTEditLink> TPanneauModelesCouleur::CreateEditor(int) {
  return std::make_shared<TDecoupeEditLink>(*this, Retired());
}

vcl::TColor TPanneauModelesCouleur::CellBackground(int, int column) const {
  if (column != 3 && column != 4) return vcl::clDefault;
  return BornesEditables ? vcl::clWhite : vcl::clBtnFace;
}

std::string TPanneauModelesCouleur::CellText(int row, int column) const {
  if (row < 0 || row >= 10) return {};
  const auto r = static_cast<std::size_t>(row);
  switch (column) {
    case 0:
      return (French() ? "Couleur " : "Color ") + std::to_string(row + 1);
    case 1:
      return std::to_string(Courant.LesCouleurs[r].Couleur);
    case 3:
      // A row beyond the command's vector shows an empty cell, so fewer classes than ten rows are
      // accepted.
      return Debuts && r < Debuts->size() ? FormatFixed3((*Debuts)[r]) : std::string();
    case 4:
      return Fins && r < Fins->size() ? FormatFixed3((*Fins)[r]) : std::string();
    default:
      return {};
  }
}

}  // namespace vx::rendering
