/*
 * Reads the drawing's layers from the session's exchange array, lets the user pick one or several
 * in a modal dialog, and checks layer names typed elsewhere. FormCreate loads the shared list,
 * FormShow makes one tree node per layer, and the tree's events look layers up in that list by
 * node number. PickLayer and PickLayers set the mode, show the form and read the choice once it
 * closes. RegisterCalques supplies a factory for a picker that the free functions reuse; without
 * one they create a form for a single pick. CheckLayerWritable consults the same shared list.
 */
#include "host/calques.h"

#include <memory>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/text.h"
#include "platform/vcl/declarations.h"

namespace vx::host {

namespace {

// One list for the whole process, made on first use; the picker, Calques() and the checks all see
// the same layers.
TDesCalques& CurrentList() {
  static TDesCalques list;
  return list;
}

// A plain pointer that owns nothing: the factory in RegisterCalques sets it and the form's
// destructor clears it.
TfrmCalques*& CommandPicker() {
  static TfrmCalques* picker = nullptr;
  return picker;
}

// Column numbers follow the order of the SetColumns call in the constructor.
constexpr int kColNom = 0;
constexpr int kColEtat = 1;
constexpr int kColGele = 2;

// Image numbers follow the order of the names given to SetImages; reordering one without the other
// shows wrong icons.
constexpr int kImgOff = 0;
constexpr int kImgOn = 1;
constexpr int kImgFrozen = 2;
constexpr int kImgThawed = 3;

}  // namespace

// --- The list ------------------------------------------------------------------

void TDesCalques::Init() { Init(Session().AXCalques); }

// An empty or null variant gives an empty list, while anything else that is not an array throws.
// Layers are gathered in a local vector and moved into Items at the end, so a failure halfway
// leaves the previous list untouched.
void TDesCalques::Init(const platform::Variant& axCalques) {
  std::vector<TUnCalque> items;
  if (!axCalques.IsEmpty() && !axCalques.IsNull()) {
    const platform::SafeArray* a = axCalques.Array();
    if (!a) {
      throw EngineError("AXCalques must be an array of layer triples (name, state, frozen flag), but holds " +
                        axCalques.Describe());
    }
    // An incomplete last triple is ignored: 7 elements give 2 layers, and element 6 is not read.
    const std::size_t n = a->Count() / 3;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      TUnCalque c;
      try {
        c.Nom = a->GetString(3 * i);
      } catch (const EngineError& e) {
        // Elements are counted from 0 and layers from 1, so a bad name at element 3 is reported
        // for layer 2.
        throw EngineError("AXCalques: element " + std::to_string(3 * i) + ", the name of layer " +
                          std::to_string(i + 1) + ", is not a text (" + e.what() + ")");
      }
      // Adds the element number and the layer's name to a conversion error, so c.Nom has to be
      // read first.
      const auto readInt = [&](std::size_t at, const char* what) {
        try {
          return a->GetInt(at);
        } catch (const EngineError& e) {
          throw EngineError("AXCalques: element " + std::to_string(at) + ", the " + what + " of layer \"" + c.Nom +
                            "\", is not an integer (" + e.what() + ")");
        }
      };
      c.Etat = readInt(3 * i + 1, "state");
      c.Gele = readInt(3 * i + 2, "frozen flag");
      items.push_back(std::move(c));
    }
  }
  Items = std::move(items);
}

// The match is exact, including case, and the first of two equal names wins. The pointer refers
// into Items and is no longer valid once Init replaces the list.
const TUnCalque* TDesCalques::GetByName(const std::string& nom) const {
  for (const TUnCalque& c : Items) {
    if (c.Nom == nom) return &c;
  }
  return nullptr;
}

TDesCalques& Calques() { return CurrentList(); }

// --- The picker ----------------------------------------------------------------

TfrmCalques::TfrmCalques() : TForm("frmCalques") {
  SetCaption("Liste des calques");
  SetHelpContext(4);
  SetBorderStyle(vcl::TBorderStyle::bsSizeable);
  SetPosition(vcl::TPosition::poScreenCenter);
  // Lets the form see keys before the focused tree does, so that Escape reaches FormKeyDown.
  SetKeyPreview(true);
  SetClientSize(384, 557);
  SetMinSize(400, 400);
  OnKeyDown = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) { FormKeyDown(key); };
  OnShow = [this](vcl::TComponent&) { FormShow(); };
  OnClose = [this](vcl::TComponent&) { FormClose(); };

  Label1 = Add<vcl::TLabel>(this, "Label1", "Sélectionnez un calque", 5);

  imgs = Add<vcl::TImageList>(this, "imgs");
  imgs->SetImages({"layer-off", "layer-on", "frozen", "thawed"});

  TVCalques = Add<vcl::TVirtualStringTree>(this, "TVCalques");
  TVCalques->SetStretch(1);
  TVCalques->SetFullRowSelect(true);
  TVCalques->SetImages(imgs);
  // The titles come from the language file at creation, whatever the language.
  TVCalques->SetColumns({{"", 280, vcl::TAlignment::taLeftJustify},
                         {"", 44, vcl::TAlignment::taCenter},
                         {"", 44, vcl::TAlignment::taCenter}});
  TVCalques->OnGetText = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node, int column, std::string& text) {
    TVCalquesGetText(node, column, text);
  };
  TVCalques->OnGetImageIndex = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node, int column, int& index) {
    TVCalquesGetImageIndex(node, column, index);
  };
  TVCalques->OnFocusChanged = [this](vcl::TVirtualStringTree&, vcl::PVirtualNode node, int) {
    TVCalquesFocusChanged(node);
  };
  TVCalques->OnInitNode = [this](vcl::TVirtualStringTree& tree, vcl::PVirtualNode node) {
    TVCalquesInitNode(tree, node);
  };
  // Double-clicking a layer confirms the dialog just as the button does.
  TVCalques->OnDblClick = [this](vcl::TComponent&) { btAppliquerClick(); };

  ToolBar1 = Add<vcl::TToolBar>(this, "ToolBar1");
  btAppliquer = Add<vcl::TToolButton>(ToolBar1, "btAppliquer", " Sélectionner ", 990);
  btAppliquer->SetGlyph(vcl::Glyphs::Apply);
  btAnnule = Add<vcl::TToolButton>(ToolBar1, "btAnnule", " Annuler ", 991);
  btAnnule->SetGlyph(vcl::Glyphs::Cancel);
  btAppliquer->OnClick = vcl::Bind(this, &TfrmCalques::btAppliquerClick);
  btAnnule->OnClick = vcl::Bind(this, &TfrmCalques::btAnnuleClick);
  SetConfirmControl(btAppliquer);

  StatusBar1 = Add<vcl::TStatusBar>(this, "StatusBar1");
  StatusBar1->SetPanels({{"", 0}});
}

TfrmCalques::~TfrmCalques() {
  // A form made for a single pick is destroyed as well; the comparison keeps it from clearing the
  // pointer to another, registered picker.
  if (CommandPicker() == this) CommandPicker() = nullptr;
}

void TfrmCalques::FormCreate() {
  TranslateForm(*this);
  // Loaded into a local list first, so an array that cannot be read leaves the shared one as it
  // was. The array is read here and not at each showing, so a picker that is reused shows the
  // layers found at its creation.
  TDesCalques list;
  list.Init();
  CurrentList() = std::move(list);
  RestoreFormPlacement(*this);
  RestoreTreeHeader(*this, *TVCalques);
  // Set after the header is restored, so the titles are those of the current language file.
  TVCalques->SetColumnText(kColNom, GetText(6));
  TVCalques->SetColumnText(kColEtat, GetText(7));
  TVCalques->SetColumnText(kColGele, GetText(8));
}

void TfrmCalques::FormShow() {
  // Every pick starts afresh: first layer focused, nothing checked.
  TVCalques->Clear();
  // multi_ is set before ShowModal, so the check boxes match the kind of pick under way;
  // TVCalquesInitNode reads the same flag for each node.
  TVCalques->SetCheckSupport(multi_);
  TVCalques->SetRootNodeCount(static_cast<int>(Calques().Items.size()));
  if (TVCalques->FocusedNode() == vcl::NoNode && TVCalques->RootNodeCount() > 0) {
    TVCalques->SetFocusedColumn(0);
    TVCalques->SetFocusedNode(0);
  } else {
    TVCalquesFocusChanged(TVCalques->FocusedNode());  // no layer: no stale name from the last pick
  }
  TVCalques->SetFocus();
}

void TfrmCalques::FormClose() {
  SaveFormPlacement(*this);
  SaveTreeHeader(*this, *TVCalques);
}

void TfrmCalques::FormKeyDown(vcl::Word& key) {
  if (key == vcl::VK_ESCAPE) {
    // Zeroing the key marks it as handled, so the focused control does not act on it too.
    key = 0;
    SetModalResult(vcl::mrCancel);
  }
}

// Leaves text as it came for the icon columns and for a node outside the list.
// TVCalquesFocusChanged counts on this to get an empty name when no layer is focused.
void TfrmCalques::TVCalquesGetText(vcl::PVirtualNode node, int column, std::string& text) {
  const auto& items = Calques().Items;
  if (column != kColNom || node < 0 || node >= static_cast<int>(items.size())) return;
  text = items[static_cast<std::size_t>(node)].Nom;
}

void TfrmCalques::TVCalquesGetImageIndex(vcl::PVirtualNode node, int column, int& index) {
  const auto& items = Calques().Items;
  if (node < 0 || node >= static_cast<int>(items.size())) return;
  const TUnCalque& c = items[static_cast<std::size_t>(node)];
  // Any negative state shows as off, and only a flag of exactly 1 as frozen: state -7 with flag 0
  // gives the off and thawed icons. The name column keeps the index it was given.
  if (column == kColEtat) index = c.Etat >= 0 ? kImgOn : kImgOff;
  if (column == kColGele) index = c.Gele == 1 ? kImgFrozen : kImgThawed;
}

void TfrmCalques::TVCalquesFocusChanged(vcl::PVirtualNode node) {
  std::string name;
  TVCalquesGetText(node, kColNom, name);
  StatusBar1->SetPanelText(0, GetText(9) + name);
}

void TfrmCalques::TVCalquesInitNode(vcl::TVirtualStringTree& tree, vcl::PVirtualNode node) {
  if (multi_) tree.SetHasCheckBox(node, true);
}

// Only closes the dialog; the choice is read afterwards by PickLayer or PickLayers.
void TfrmCalques::btAppliquerClick() { SetModalResult(vcl::mrOk); }

void TfrmCalques::btAnnuleClick() { SetModalResult(vcl::mrCancel); }

// Returns an empty string both on cancel and when no layer is focused, so callers cannot tell the
// two apart.
std::string TfrmCalques::PickLayer() {
  multi_ = false;
  if (ShowModal() != vcl::mrOk) return {};
  const vcl::PVirtualNode node = TVCalques->FocusedNode();
  return node == vcl::NoNode ? std::string() : TVCalques->GetText(node, kColNom);
}

// Returns the checked names in list order, joined by commas without spaces, such as "A,B". The
// focused layer does not count unless it is checked; cancelling or checking nothing gives an empty
// string.
std::string TfrmCalques::PickLayers() {
  multi_ = true;
  if (ShowModal() != vcl::mrOk) return {};
  std::string names;
  for (vcl::PVirtualNode node = 0; node < TVCalques->RootNodeCount(); ++node) {
    if (!TVCalques->Checked(node)) continue;
    if (!names.empty()) names += ",";
    names += TVCalques->GetText(node, kColNom);
  }
  return names;
}

TfrmCalques* FrmCalques() { return CommandPicker(); }

std::string PickLayer() {
  if (TfrmCalques* picker = CommandPicker()) return picker->PickLayer();
  // The temporary form lives until the end of this statement, long enough for its tree to be read
  // after the dialog closes.
  return vcl::CreateForm<TfrmCalques>()->PickLayer();
}

std::string PickLayers() {
  if (TfrmCalques* picker = CommandPicker()) return picker->PickLayers();
  return vcl::CreateForm<TfrmCalques>()->PickLayers();
}

// --- Checks --------------------------------------------------------------------

bool CheckLayerName(vcl::TEdit& edit) {
  // True means the name is blank and the user has been told, the reverse of CheckLayerWritable,
  // where true means carry on.
  if (!platform::Trim(edit.Text()).empty()) return false;
  ShowMessageId(705);
  edit.SelectAll();
  edit.SetFocus();
  return true;
}

// Asks for confirmation before a layer that is frozen or off is used, and returns false only if
// the user does not answer Ok. The setting "0" turns the question off, and a name that is not in
// the list passes without one.
bool CheckLayerWritable(vcl::TEdit& edit) {
  if (ReadSetting("options", "avertcalq") == "0") return true;
  const std::string name(platform::Trim(edit.Text()));
  const TUnCalque* layer = Calques().GetByName(name);
  if (layer && (layer->Gele == 1 || layer->Etat < 0)) {
    return MessageBox(GetText(735) + name + GetText(736), {"Ok", GetText(996)}, IDI_EXCLAMATION) == vcl::mrOk;
  }
  return true;
}

// Spaces around the name are trimmed before the check, but inner ones are allowed: " Mur-1 "
// passes, while "A,B", accented letters and blank text do not.
bool IsValidName(const std::string& text) {
  static const std::string allowed =
      "+$-_ 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string t(platform::Trim(text));
  if (t.empty()) return false;
  for (char c : t) {
    if (allowed.find(c) == std::string::npos) return false;
  }
  return true;
}

// --- Registration ----------------------------------------------------------------

void RegisterCalques() {
  RegisterLayerPicker([]() -> std::shared_ptr<void> {
    // Ownership moves to a shared pointer that still deletes a TfrmCalques when handed out as
    // void. CommandPicker only observes it, so whoever holds the returned pointer decides how long
    // the picker lives.
    std::shared_ptr<TfrmCalques> picker(vcl::CreateForm<TfrmCalques>().release());
    CommandPicker() = picker.get();
    return picker;
  });
  // The declaration builds the bare design: creating the picker for real
  // reads the exchange array and the settings store.
  vcl::DeclareForm({"TfrmCalques", {}, "05_host", [] { return std::make_unique<TfrmCalques>(); },
                    {6, 7, 8, 9, 705, 735, 736, 996}});
  // Its placement and column layout, read back each time it opens.
  vcl::DeclareInstalledSection(
      {"05_host", "frmCalques", {{"x", {}}, {"y", {}}, {"w", {}}, {"h", {}}, {"TVCalques", {}}}});
}

}  // namespace vx::host
