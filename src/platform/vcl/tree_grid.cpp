/*
 * Keeps the state of a one-level grid: columns, rows with check states, the focused row and at
 * most one running cell edit. Cell contents are not stored; the Get methods ask the form's events
 * each time. Setters mostly store first, then call Changed, then fire the form's event, so
 * handlers see the new state. Editing passes through a link object that must agree to start and to
 * end, and changing the row count or clearing cancels it. The column layout can be saved to bytes
 * and loaded back.
 */
#include "platform/vcl/tree_grid.h"

#include <algorithm>
#include <cstring>

#include "platform/engine_error.h"
#include "platform/vcl/form.h"

namespace vx::platform::vcl {

namespace {

// Header layout: "VXTH", a version byte, the column count, then per column
// its position and width, all little-endian 32-bit.
constexpr char kHeaderMagic[4] = {'V', 'X', 'T', 'H'};
constexpr std::uint8_t kHeaderVersion = 1;

// Lowest byte first: 80 is written as 80, 0, 0, 0. The unsigned copy keeps the shifts well defined
// for negative values.
void PutInt(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Does no bounds check: the caller makes sure that four bytes exist from `at` on.
std::int32_t GetInt(const std::vector<std::uint8_t>& in, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

}  // namespace

TVirtualStringTree::~TVirtualStringTree() = default;

void TVirtualStringTree::SetColumns(std::vector<TVirtualTreeColumn> columns) {
  columns_ = std::move(columns);
  // Overwrites whatever positions the caller passed, so display order starts out equal to index
  // order.
  for (std::size_t i = 0; i < columns_.size(); ++i) columns_[i].Position = static_cast<int>(i);
  Changed(TProp::Tree);
}

void TVirtualStringTree::SetColumnText(int column, std::string text) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  columns_[static_cast<std::size_t>(column)].Text = std::move(text);
  Changed(TProp::Tree);
}

void TVirtualStringTree::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  columns_[static_cast<std::size_t>(column)].Width = width;
  Changed(TProp::Tree);
}

// Checks only the column index. Keeping positions distinct is up to the caller, and LoadHeader
// refuses a layout in which two columns share one.
void TVirtualStringTree::SetColumnPosition(int column, int position) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  columns_[static_cast<std::size_t>(column)].Position = position;
}

// The result is 9 bytes plus 8 per column, so three columns give 33. Texts and alignments are not
// included.
std::vector<std::uint8_t> TVirtualStringTree::SaveHeader() const {
  std::vector<std::uint8_t> out(kHeaderMagic, kHeaderMagic + 4);
  out.push_back(kHeaderVersion);
  PutInt(out, static_cast<std::int32_t>(columns_.size()));
  for (const auto& c : columns_) {
    PutInt(out, c.Position);
    PutInt(out, c.Width);
  }
  return out;
}

void TVirtualStringTree::LoadHeader(const std::vector<std::uint8_t>& bytes) {
  const std::string what = "The column layout stored for \"" + Name() + "\"";
  // The size test comes first so that the magic and version reads stay inside the buffer.
  if (bytes.size() < 9 || std::memcmp(bytes.data(), kHeaderMagic, 4) != 0 || bytes[4] != kHeaderVersion) {
    throw EngineError(what + " is not a column layout of this program");
  }
  const std::int32_t count = GetInt(bytes, 5);
  // Once the count equals the real column number it cannot be negative, and the exact size (25
  // bytes for two columns) keeps every read in the loop below in range.
  if (count != static_cast<std::int32_t>(columns_.size()) ||
      bytes.size() != 9 + 8 * static_cast<std::size_t>(count)) {
    throw EngineError(what + " has " + std::to_string(count) + " columns where " +
                      std::to_string(columns_.size()) + " are expected");
  }
  // Works on a copy, so a throw halfway leaves the current layout untouched; texts and alignments
  // carry over from it.
  std::vector<TVirtualTreeColumn> next = columns_;
  std::vector<bool> seen(columns_.size(), false);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const std::int32_t pos = GetInt(bytes, 9 + 8 * i);
    const std::int32_t width = GetInt(bytes, 13 + 8 * i);
    // In range and never repeated means the positions form a complete order: for three columns 2,
    // 0, 1 passes, while 2, 0, 2 is refused. The range test must precede the index into `seen`.
    if (pos < 0 || pos >= count || seen[static_cast<std::size_t>(pos)] || width < 0 || width > 100000) {
      throw EngineError(what + " is damaged");
    }
    seen[static_cast<std::size_t>(pos)] = true;
    next[i].Position = pos;
    next[i].Width = width;
  }
  columns_ = std::move(next);
  Changed(TProp::Tree);
}

void TVirtualStringTree::SetRootNodeCount(int count) {
  // The edit goes first, since its row may be about to disappear.
  if (IsEditing()) CancelEditNode();
  count = std::max(count, 0);
  const int previous = static_cast<int>(rows_.size());
  rows_.resize(static_cast<std::size_t>(count));
  // Only added rows are initialised; earlier ones keep their check state. Going from 3 to 5 rows
  // fires OnInitNode for 3 and 4. Call Clear first to have all of them set up again.
  for (int i = previous; i < count; ++i) {
    rows_[static_cast<std::size_t>(i)] = Row{};
    if (OnInitNode) OnInitNode(*this, i);
  }
  // Focus lost this way does not fire OnFocusChanged; Clear behaves the same.
  if (focused_ >= count) focused_ = NoNode;
  Changed(TProp::Tree);
}

void TVirtualStringTree::Clear() {
  if (IsEditing()) CancelEditNode();
  rows_.clear();
  focused_ = NoNode;
  Changed(TProp::Tree);
}

void TVirtualStringTree::SetFocusedNode(PVirtualNode node) {
  // An index out of range clears the focus instead of being ignored.
  if (node < NoNode || node >= RootNodeCount()) node = NoNode;
  if (node == focused_) return;
  focused_ = node;
  Changed(TProp::Selection);
  if (OnFocusChanged) OnFocusChanged(*this, node, focusedColumn_);
}

// Without the first test NoNode would count as selected whenever no row has the focus.
bool TVirtualStringTree::Selected(PVirtualNode node) const { return node != NoNode && node == focused_; }

bool TVirtualStringTree::HasCheckBox(PVirtualNode node) const {
  if (node < 0 || node >= RootNodeCount()) return false;
  return checkSupport_ && rows_[static_cast<std::size_t>(node)].hasCheckBox;
}

void TVirtualStringTree::SetHasCheckBox(PVirtualNode node, bool has) {
  if (node < 0 || node >= RootNodeCount()) return;
  rows_[static_cast<std::size_t>(node)].hasCheckBox = has;
  Changed(TProp::Tree);
}

TCheckState TVirtualStringTree::CheckState(PVirtualNode node) const {
  if (node < 0 || node >= RootNodeCount()) return TCheckState::csUncheckedNormal;
  return rows_[static_cast<std::size_t>(node)].check;
}

void TVirtualStringTree::SetCheckState(PVirtualNode node, TCheckState state) {
  if (node < 0 || node >= RootNodeCount()) return;
  auto& row = rows_[static_cast<std::size_t>(node)];
  // Returning on an equal state also lets an OnChecked handler set the same state again without
  // recursing.
  if (row.check == state) return;
  row.check = state;
  Changed(TProp::Tree);
  if (OnChecked) OnChecked(*this, node);
}

// This and the four getters below preset a default that stands when the row is out of range, no
// handler is set or the handler leaves it alone. The column is passed on unchecked.
std::string TVirtualStringTree::GetText(PVirtualNode node, int column) {
  std::string text;
  if (OnGetText && node >= 0 && node < RootNodeCount()) OnGetText(*this, node, column, text);
  return text;
}

int TVirtualStringTree::GetImageIndex(PVirtualNode node, int column) {
  int index = -1;
  if (OnGetImageIndex && node >= 0 && node < RootNodeCount()) OnGetImageIndex(*this, node, column, index);
  return index;
}

TColor TVirtualStringTree::GetSwatch(PVirtualNode node, int column) {
  TColor colour = clDefault;
  if (OnGetSwatch && node >= 0 && node < RootNodeCount()) OnGetSwatch(*this, node, column, colour);
  return colour;
}

TColor TVirtualStringTree::GetTextColor(PVirtualNode node, int column) {
  TColor colour = clDefault;
  if (OnGetTextColor && node >= 0 && node < RootNodeCount()) OnGetTextColor(*this, node, column, colour);
  return colour;
}

TColor TVirtualStringTree::GetBackground(PVirtualNode node, int column) {
  TColor colour = clDefault;
  if (OnGetBackground && node >= 0 && node < RootNodeCount()) OnGetBackground(*this, node, column, colour);
  return colour;
}

bool TVirtualStringTree::EditNode(PVirtualNode node, int column) {
  if (node < 0 || node >= RootNodeCount() || column < 0 || column >= static_cast<int>(columns_.size())) {
    return false;
  }
  // A running edit has to end first; if its link refuses, that edit stays open and the new one
  // does not start.
  if (IsEditing() && !EndEditNode()) return false;
  bool allowed = OnCreateEditor != nullptr;
  if (OnEditing) OnEditing(*this, node, column, allowed);
  // OnEditing may set `allowed` to true even without a creator, and calling an empty std::function
  // would throw.
  if (!allowed || !OnCreateEditor) return false;
  std::shared_ptr<IVTEditLink> link = OnCreateEditor(*this, node, column);
  if (!link || !link->PrepareEdit(*this, node, column)) return false;
  // Stored before Changed and BeginEdit so that anyone reacting to them already finds the link and
  // its cell; a failed BeginEdit undoes it.
  editLink_ = std::move(link);
  editNode_ = node;
  editColumn_ = column;
  Changed(TProp::Tree);  // presenters place the editor over the cell now
  if (!editLink_->BeginEdit()) {
    editLink_.reset();
    editNode_ = NoNode;
    editColumn_ = -1;
    return false;
  }
  return true;
}

bool TVirtualStringTree::EndEditNode() {
  if (!editLink_) return true;
  // The local copy keeps the link alive while EndEdit runs, even if a callback clears editLink_.
  std::shared_ptr<IVTEditLink> link = editLink_;
  if (!link->EndEdit()) return false;
  // EndEdit can lead back into the tree; a different edit started meanwhile must not be wiped.
  if (editLink_ == link) {
    editLink_.reset();
    editNode_ = NoNode;
    editColumn_ = -1;
  }
  Changed(TProp::Tree);
  return true;
}

bool TVirtualStringTree::CancelEditNode() {
  if (!editLink_) return true;
  std::shared_ptr<IVTEditLink> link = editLink_;
  // Cleared before CancelEdit, so a nested call to end or cancel finds no edit and returns at
  // once. The link's own answer is ignored: cancelling cannot be refused.
  editLink_.reset();
  editNode_ = NoNode;
  editColumn_ = -1;
  link->CancelEdit();
  Changed(TProp::Tree);
  return true;
}

bool TVirtualStringTree::DefaultKeyAction(Word key, TShiftState) {
  const int count = RootNodeCount();
  if (count == 0) return false;
  switch (key) {
    case VK_UP:
      // With no focus this gives max(0, -2) = 0, the first row; on row 0 it stays there.
      SetFocusedNode(std::max(0, focused_ - 1));
      return true;
    case VK_DOWN:
      SetFocusedNode(focused_ < 0 ? 0 : std::min(count - 1, focused_ + 1));
      return true;
    case VK_HOME:
      SetFocusedNode(0);
      return true;
    case VK_END:
      SetFocusedNode(count - 1);
      return true;
    case VK_SPACE:
      // HasCheckBox is false for NoNode, so Space without a focused row is reported as unhandled.
      if (HasCheckBox(focused_)) {
        SetCheckState(focused_, Checked(focused_) ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal);
        return true;
      }
      return false;
    case VK_F2:
      // EditNode rejects NoNode, so F2 without a focused row returns false too.
      return EditNode(focused_, focusedColumn_);
    default:
      return false;
  }
}

}  // namespace vx::platform::vcl
