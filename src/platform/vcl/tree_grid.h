#pragma once
// The virtual string tree used as a grid: columns with a header, one level
// of rows whose content the form supplies through events (text, images,
// colour swatches), check boxes, a focused row, and in-place editing
// through edit links that the form creates per edit.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/components.h"

namespace vx::platform::vcl {

class TVirtualStringTree;

// Rows are addressed by their index; -1 means no row.
using PVirtualNode = int;
constexpr PVirtualNode NoNode = -1;

enum class TCheckState { csUncheckedNormal, csCheckedNormal };

// The edit-link interface of the tree component: an object that creates
// and runs the editor of one cell. The tree asks the form's OnCreateEditor
// for a new link each time a cell is edited.
class IVTEditLink {
 public:
  virtual ~IVTEditLink() = default;
  virtual bool BeginEdit() = 0;
  virtual bool CancelEdit() = 0;
  virtual bool EndEdit() = 0;
  virtual TRect GetBounds() = 0;
  virtual bool PrepareEdit(TVirtualStringTree& Tree, PVirtualNode Node, int Column) = 0;
  virtual void ProcessMessage() {}
  virtual void SetBounds(TRect R) = 0;
};

struct TVirtualTreeColumn {
  std::string Text;
  int Width = 80;
  TAlignment Alignment = TAlignment::taLeftJustify;
  int Position = 0;  // display order; the header layout moves columns
};

class TVirtualStringTree : public TComponent {
 public:
  TVirtualStringTree() : TComponent(TComponentKind::TreeGrid) {}
  ~TVirtualStringTree() override;

  // Columns in their index order (Position gives the display order).
  const std::vector<TVirtualTreeColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TVirtualTreeColumn> columns);
  void SetColumnText(int column, std::string text);
  void SetColumnWidth(int column, int width);
  // Where a column is shown (a user dragging the header moves it).
  void SetColumnPosition(int column, int position);
  bool ShowHeader() const { return showHeader_; }
  void SetShowHeader(bool show) { showHeader_ = show; }
  // The header's layout (widths and order) as bytes the same tree reads
  // back; LoadHeader throws vx::EngineError on bytes it did not write or
  // whose column count differs.
  std::vector<std::uint8_t> SaveHeader() const;
  void LoadHeader(const std::vector<std::uint8_t>& bytes);

  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images) { images_ = images; }
  bool FullRowSelect() const { return fullRowSelect_; }
  void SetFullRowSelect(bool f) { fullRowSelect_ = f; }
  // Whether check boxes are shown at all (a row shows one only when its
  // check type is set as well).
  bool CheckSupport() const { return checkSupport_; }
  void SetCheckSupport(bool c) { checkSupport_ = c; }

  int RootNodeCount() const { return static_cast<int>(rows_.size()); }
  // Rebuilds the rows (firing OnInitNode for each new one); the focus is
  // kept when its row still exists.
  void SetRootNodeCount(int count);
  void Clear();
  // Tells presenters that cell contents changed.
  void Invalidate() { Changed(TProp::Tree); }

  PVirtualNode FocusedNode() const { return focused_; }
  int FocusedColumn() const { return focusedColumn_; }
  // Fires OnFocusChanged when the row changes.
  void SetFocusedNode(PVirtualNode node);
  void SetFocusedColumn(int column) { focusedColumn_ = column; }
  bool Selected(PVirtualNode node) const;

  bool HasCheckBox(PVirtualNode node) const;
  void SetHasCheckBox(PVirtualNode node, bool has);
  TCheckState CheckState(PVirtualNode node) const;
  // A change fires OnChecked.
  void SetCheckState(PVirtualNode node, TCheckState state);
  bool Checked(PVirtualNode node) const { return CheckState(node) == TCheckState::csCheckedNormal; }

  // Contents, asked from the form.
  std::string GetText(PVirtualNode node, int column);
  int GetImageIndex(PVirtualNode node, int column);  // -1: none
  TColor GetSwatch(PVirtualNode node, int column);   // clDefault: no swatch
  TColor GetTextColor(PVirtualNode node, int column);
  TColor GetBackground(PVirtualNode node, int column);  // clDefault: the grid's own

  // In-place editing. EditNode asks OnEditing, then OnCreateEditor for a
  // link, prepares and begins it; false when no edit started.
  bool EditNode(PVirtualNode node, int column);
  bool EndEditNode();
  bool CancelEditNode();
  bool IsEditing() const { return editLink_ != nullptr; }
  PVirtualNode EditedNode() const { return editNode_; }
  int EditedColumn() const { return editColumn_; }
  IVTEditLink* EditLink() const { return editLink_.get(); }

  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node, int Column, std::string& CellText)> OnGetText;
  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node, int Column, int& ImageIndex)> OnGetImageIndex;
  // A colour here makes the cell a swatch: framed in black, filled with it.
  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node, int Column, TColor& Swatch)> OnGetSwatch;
  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node, int Column, TColor& TextColor)> OnGetTextColor;
  // The colour a cell is filled with behind its text (and around a swatch).
  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node, int Column, TColor& Background)> OnGetBackground;
  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node)> OnInitNode;
  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node, int Column)> OnFocusChanged;
  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node)> OnChecked;
  // A click on a cell (after the row got the focus).
  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node, int Column)> OnNodeClick;
  std::function<void(TVirtualStringTree& Sender, PVirtualNode Node, int Column, bool& Allowed)> OnEditing;
  std::function<std::shared_ptr<IVTEditLink>(TVirtualStringTree& Sender, PVirtualNode Node, int Column)>
      OnCreateEditor;

  bool DefaultKeyAction(Word key, TShiftState shift) override;

 private:
  struct Row {
    bool hasCheckBox = false;
    TCheckState check = TCheckState::csUncheckedNormal;
  };
  std::vector<TVirtualTreeColumn> columns_;
  std::vector<Row> rows_;
  TImageList* images_ = nullptr;
  bool showHeader_ = true;
  bool fullRowSelect_ = true;
  bool checkSupport_ = false;
  PVirtualNode focused_ = NoNode;
  int focusedColumn_ = 0;
  std::shared_ptr<IVTEditLink> editLink_;
  PVirtualNode editNode_ = NoNode;
  int editColumn_ = -1;
};

}  // namespace vx::platform::vcl
