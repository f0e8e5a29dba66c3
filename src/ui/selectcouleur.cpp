/*
 * Lets the user pick a colour index from swatches, buttons or typed text, and returns it with its
 * red, green and blue values. The ways of choosing meet in ShowIndex, which sets the edit text and
 * the colour and tag of Panel18; the result is read once the dialog closes with Ok. The name
 * table, language and context are shared by the whole process. The free GetAcadColor reuses the
 * registered command picker if there is one, or else creates a picker for that single call.
 */
#include "ui/selectcouleur.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/text.h"
#include "platform/vcl/presenter.h"

namespace vx::ui {

namespace {

// Entries 8 and 9 of byIndex serve only to recognise words in Button4Click; the text shown for 0
// and 256 comes from label0 and label256.
struct Names {
  std::array<std::string, 10> byIndex;  // 1 to 9 used
  std::string label0;
  std::string label256;
};

Names EnglishNames() {
  return {{"", "Red", "Yellow", "Green", "Cyan", "Blue", "Magenta", "White", "ByLayer", "ByBlock"}, "ByLayer", "ByBlock"};
}

// The name table is shared by every picker of the process, as a language
// that the picker does not know keeps the names it had.
Names& CurrentNames() {
  static Names names = EnglishNames();
  return names;
}

// Written by InitLanguage, even for a language without names of its own, and read back only to
// choose the wording of the error in Button4Click.
std::string& PickerLanguage() {
  static std::string lg;
  return lg;
}

// This pointer does not own the picker: whoever holds the result of NewCommandPicker keeps it
// alive, and the form's destructor clears the pointer.
TFormGetACCol*& CommandPicker() {
  static TFormGetACCol* picker = nullptr;
  return picker;
}

PickerContext& Context() {
  static PickerContext context;
  return context;
}

void ShowMessage(const std::string& text) {
  if (Context().ShowMessage) {
    Context().ShowMessage(text);
  } else {
    platform::vcl::CurrentPresenter().ShowSimpleMessage(text);
  }
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Accepts a whole number and nothing else: "+7" passes, empty text and "12abc" fail. After a
// failure `value` may still hold the part that was read, 12 in this case, so callers must not rely
// on it.
bool ParseInt(const std::string& s, std::int32_t& value) {
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  return first != last && ec == std::errc() && ptr == last;
}

}  // namespace

// The table is built once, at the first call. An index outside 0 to 256 gives a default TAciRgb
// rather than an error.
TAciRgb AciRgb(int index) {
  static const std::array<TAciRgb, 257> table = [] {
    std::array<TAciRgb, 257> t{};
    const TAciRgb basic[10] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0},   {0, 255, 0},    {0, 255, 255},
                               {0, 0, 255},   {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    for (int i = 0; i < 10; ++i) t[static_cast<std::size_t>(i)] = basic[i];
    // 10 to 249: 24 hues 15 degrees apart; in each group of ten, five
    // values (255, 204, 153, 127, 76), each at full saturation and then
    // half-way to white at that value.
    const double values[5] = {255, 204, 153, 127, 76};
    for (int i = 10; i < 250; ++i) {
      const int group = (i - 10) / 10;
      const int k = (i - 10) % 10;
      // The hue counted in sectors of 60 degrees: group 1 is at 15 degrees, so h is 0.25, the
      // sector 0 and f 0.25. The last group, 23, gives 5.75, so the sector never passes 5.
      const double h = group * 15.0 / 60.0;
      const int sector = static_cast<int>(std::floor(h));
      const double f = h - sector;
      double r = 0, g = 0, b = 0;
      switch (sector) {
        case 0: r = 1, g = f, b = 0; break;
        case 1: r = 1 - f, g = 1, b = 0; break;
        case 2: r = 0, g = 1, b = f; break;
        case 3: r = 0, g = 1 - f, b = 1; break;
        case 4: r = f, g = 0, b = 1; break;
        default: r = 1, g = 0, b = 1 - f; break;
      }
      // k / 2 picks the value and an odd k the half-way mix. Index 23 has k = 3, so v is 204: red
      // stays 204, green goes from 51 to 127 and blue from 0 to 102.
      const double v = values[k / 2];
      auto component = [&](double frac) {
        double c = v * frac;
        if (k % 2 == 1) c = (v + c) / 2;
        return static_cast<int>(std::floor(c));
      };
      t[static_cast<std::size_t>(i)] = {component(r), component(g), component(b)};
    }
    const int greys[6] = {51, 91, 132, 173, 214, 255};
    for (int i = 0; i < 6; ++i) t[static_cast<std::size_t>(250 + i)] = {greys[i], greys[i], greys[i]};
    return t;
  }();
  if (index < 0 || index > 256) return {};
  return table[static_cast<std::size_t>(index)];
}

vcl::TColor AciColor(int index) {
  const TAciRgb c = AciRgb(index);
  return vcl::RGBColor(c.Red, c.Green, c.Blue);
}

TFormGetACCol::TFormGetACCol() : TForm("FormGetACCol") {
  SetCaption(" Sélectionner une couleur");
  SetBorderStyle(vcl::TBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poScreenCenter);
  // With key preview the form sees Escape before the focused control does, so FormKeyDown can
  // cancel from anywhere in the dialog.
  SetKeyPreview(true);
  SetLayout(vcl::TLayout::Absolute);
  SetClientSize(383, 396);
  OnKeyDown = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) { FormKeyDown(key); };

  GroupBox1 = Add<vcl::TGroupBox>(this, "GroupBox1", " Couleurs standard ");
  GroupBox1->SetLayout(vcl::TLayout::Absolute);
  GroupBox1->SetBounds(8, 4, 367, 52);
  for (int i = 1; i <= 9; ++i) AddSwatch(GroupBox1, "Panel" + std::to_string(i + 1), i, 12 + (i - 1) * 39, 22, 20);

  GroupBox2 = Add<vcl::TGroupBox>(this, "GroupBox2", " Niveaux de gris ");
  GroupBox2->SetLayout(vcl::TLayout::Absolute);
  GroupBox2->SetBounds(8, 60, 190, 52);
  for (int i = 0; i < 6; ++i) AddSwatch(GroupBox2, "Panel" + std::to_string(11 + i), 250 + i, 12 + i * 29, 22, 20);

  GroupBox3 = Add<vcl::TGroupBox>(this, "GroupBox3", " Couleurs logiques ");
  GroupBox3->SetLayout(vcl::TLayout::Absolute);
  GroupBox3->SetBounds(206, 60, 169, 52);
  Button2 = Add<vcl::TButton>(GroupBox3, "Button2", "DuCalque");
  Button2->SetBounds(8, 20, 74, 25);
  Button3 = Add<vcl::TButton>(GroupBox3, "Button3", "DuBloc");
  Button3->SetBounds(87, 20, 74, 25);
  Button2->OnClick = vcl::Bind(this, &TFormGetACCol::Button2Click);
  Button3->OnClick = vcl::Bind(this, &TFormGetACCol::Button3Click);

  GroupBox4 = Add<vcl::TGroupBox>(this, "GroupBox4", " Palette ");
  GroupBox4->SetLayout(vcl::TLayout::Absolute);
  GroupBox4->SetBounds(8, 116, 367, 176);
  coulset1 = Add<vcl::TPanel>(GroupBox4, "coulset1");
  coulset1->SetBounds(8, 18, 351, 75);
  coulset2 = Add<vcl::TPanel>(GroupBox4, "coulset2");
  coulset2->SetBounds(8, 96, 351, 75);
  for (vcl::TPanel* set : {coulset1, coulset2}) {
    set->SetBevelOuter(vcl::TBevelCut::bvLowered);
    set->SetColor(vcl::clBlack);
  }
  // 24 hue columns; even indices above (darkest row at the top), odd
  // indices below (brightest row at the top).
  for (int r = 0; r <= 4; ++r) {
    for (int c = 1; c <= 24; ++c) {
      // From the top, column 1 holds 18, 16, 14, 12, 10 in coulset1 and 11, 13, 15, 17, 19 in
      // coulset2. Column 24 ends at 249, so the two panels together cover 10 to 249 once each.
      AddSwatch(coulset1, "", 10 * c - 2 * r + 8, 14 * c - 10, 14 * r + 5, 13);
      AddSwatch(coulset2, "", 10 * c + 2 * r + 1, 14 * c - 10, 14 * r + 5, 13);
    }
  }

  Label1 = Add<vcl::TLabel>(this, "Label1", "Numéro de couleur :");
  Label1->SetBounds(12, 298, 118, 15);
  numcoul = Add<vcl::TLabel>(this, "numcoul");
  numcoul->SetBounds(134, 298, 80, 15);
  Label2 = Add<vcl::TLabel>(this, "Label2", "Rouge, Vert, Bleu : ");
  Label2->SetBounds(12, 316, 118, 15);
  rvbcol = Add<vcl::TLabel>(this, "rvbcol");
  rvbcol->SetBounds(134, 316, 100, 15);
  ShowReadOut(false);

  Label3 = Add<vcl::TLabel>(this, "Label3", "Couleur :");
  Label3->SetBounds(12, 343, 60, 15);
  Edit1 = Add<vcl::TEdit>(this, "Edit1");
  Edit1->SetBounds(76, 339, 120, 23);
  Edit1->OnExit = vcl::Bind(this, &TFormGetACCol::Edit1Exit);
  Edit1->OnKeyDown = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) { Edit1KeyDown(key); };
  Panel18 = Add<vcl::TPanel>(this, "Panel18");
  Panel18->SetBounds(206, 337, 56, 27);
  Panel18->SetBevelOuter(vcl::TBevelCut::bvLowered);
  // Panel18 is not made by AddSwatch, so it is wired by hand; the tag that ShowIndex gives it lets
  // SwatchMouseMove treat it like a swatch.
  Panel18->OnMouseMove = [this](vcl::TComponent& s, vcl::TShiftState, int, int) { SwatchMouseMove(s); };
  Panel18->OnMouseEnter = [this](vcl::TComponent&) { ShowReadOut(true); };
  Panel18->OnMouseLeave = [this](vcl::TComponent&) { ShowReadOut(false); };

  Button4 = Add<vcl::TButton>(this, "Button4", "Ok");
  Button4->SetBounds(214, 366, 76, 25);
  // Button4 gets no modal result of its own, unlike Button5, because Button4Click must accept the
  // text before the dialog may close.
  Button4->OnClick = vcl::Bind(this, &TFormGetACCol::Button4Click);
  Button5 = Add<vcl::TButton>(this, "Button5", "Annuler");
  Button5->SetBounds(296, 366, 76, 25);
  Button5->SetModalResult(vcl::mrCancel);
  SetConfirmControl(Button4);

  // GroupBox3 is left out: it holds two buttons and no swatch to read.
  for (vcl::TGroupBox* g : {GroupBox1, GroupBox2, GroupBox4}) {
    g->OnMouseEnter = [this](vcl::TComponent&) { ShowReadOut(true); };
    g->OnMouseLeave = [this](vcl::TComponent&) { ShowReadOut(false); };
  }
  ShowIndex(7);
}

TFormGetACCol::~TFormGetACCol() {
  // The test keeps an older picker that is destroyed late from clearing the pointer to its
  // replacement.
  if (CommandPicker() == this) CommandPicker() = nullptr;
}

vcl::TPanel* TFormGetACCol::AddSwatch(vcl::TComponent* parent, const std::string& name, int index, int x, int y,
                                      int size) {
  vcl::TPanel* p = Add<vcl::TPanel>(parent, name);
  p->SetBounds(x, y, size, size);
  // The tag carries the index to SwatchClick and SwatchMouseMove, so the same two handlers serve
  // all the swatches.
  p->SetTag(index);
  p->SetColor(AciColor(index));
  p->SetBevelOuter(vcl::TBevelCut::bvNone);
  p->SetCursor(vcl::TCursor::crHandPoint);
  p->OnClick = vcl::Bind(this, &TFormGetACCol::SwatchClick);
  p->OnMouseMove = [this](vcl::TComponent& s, vcl::TShiftState, int, int) { SwatchMouseMove(s); };
  return p;
}

void TFormGetACCol::InitLanguage(const std::string& lg) {
  PickerLanguage() = lg;
  Names& names = CurrentNames();
  // Only the names change here, as the constructor already writes the French captions.
  if (lg == "fr") {
    names = {{"", "Rouge", "Jaune", "Vert", "Cyan", "Bleu", "Magenta", "Blanc", "DuCalque", "DuBloc"},
             "DuCalque",
             "DuBloc"};
  } else if (lg == "en" || lg == "es") {
    names = EnglishNames();
    SetCaption("Color Selection");
    Label1->SetCaption("Color Number :");
    Label2->SetCaption("Red, Green, Blue :");
    Label3->SetCaption("Color :");
    GroupBox1->SetCaption(" Standard Colors ");
    GroupBox4->SetCaption(" Color Index ");
    GroupBox2->SetCaption(" Gray Level ");
    GroupBox3->SetCaption(" Logical Colors ");
    Button2->SetCaption("ByLayer");
    Button3->SetCaption("ByBlock");
    Button5->SetCaption(lg == "en" ? "Cancel" : "Cancelar");
  }
  // Rewrites the edit so that the current colour appears under its name in the new table.
  ShowIndex(CurrentIndex());
}

std::string TFormGetACCol::IndexText(std::int32_t index) const {
  const Names& names = CurrentNames();
  if (index == 0) return names.label0;
  if (index == 256) return names.label256;
  // 8 and 9 are shown as digits although byIndex has words for them, because those words already
  // stand for 0 and 256.
  if (index >= 1 && index <= 7) return names.byIndex[static_cast<std::size_t>(index)];
  return std::to_string(index);
}

void TFormGetACCol::ShowIndex(std::int32_t index) {
  Edit1->SetText(IndexText(index));
  Panel18->SetColor(AciColor(index));
  Panel18->SetTag(index);
}

// Never fails: text that is not a known name, a label or a number from 0 to 256 becomes 0. Names
// are compared with their case, unlike in Button4Click.
std::int32_t TFormGetACCol::ParseEdit(const std::string& text) const {
  const Names& names = CurrentNames();
  const std::string t(platform::Trim(text));
  std::int32_t index = -1;
  for (int i = 1; i <= 7; ++i) {
    if (t == names.byIndex[static_cast<std::size_t>(i)]) index = i;
  }
  if (index < 0 && t == names.label0) index = 0;
  if (index < 0 && t == names.label256) index = 256;
  // The assignment is needed even though index was -1: for "12abc", ParseInt fails after storing
  // 12.
  if (index < 0 && !ParseInt(t, index)) index = 0;
  if (index < 0 || index > 256) index = 0;
  return index;
}

TResultatCouleur TFormGetACCol::GetAcadColor(std::int32_t idxcouleur) {
  TResultatCouleur result;
  ShowIndex(idxcouleur);
  ShowReadOut(false);  // the pointer is not over a swatch yet
  // On any other modal result the default TResultatCouleur is returned unchanged.
  if (ShowModal() == vcl::mrOk) {
    result.Index = CurrentIndex();
    const TAciRgb c = AciRgb(result.Index);
    result.Red = c.Red;
    result.Green = c.Green;
    result.Blue = c.Blue;
  }
  return result;
}

void TFormGetACCol::SwatchClick(vcl::TComponent& sender) { ShowIndex(sender.Tag()); }

void TFormGetACCol::SwatchMouseMove(vcl::TComponent& sender) {
  const int index = sender.Tag();
  // These two indices stand for words, not for a fixed colour, so no values are shown. Only
  // Panel18 can carry them as its tag.
  if (index == 0 || index == 256) {
    numcoul->SetCaption(IndexText(index));
    rvbcol->SetCaption("#,#,#");
  } else {
    const TAciRgb c = AciRgb(index);
    numcoul->SetCaption(std::to_string(index));
    rvbcol->SetCaption(std::to_string(c.Red) + "," + std::to_string(c.Green) + "," + std::to_string(c.Blue));
  }
}

void TFormGetACCol::ShowReadOut(bool visible) {
  for (vcl::TLabel* l : {Label1, numcoul, Label2, rvbcol}) l->SetVisible(visible);
}

void TFormGetACCol::Button2Click() { ShowIndex(0); }

void TFormGetACCol::Button3Click() { ShowIndex(256); }

void TFormGetACCol::Edit1Exit() { ShowIndex(ParseEdit(Edit1->Text())); }

void TFormGetACCol::Edit1KeyDown(vcl::Word& key) {
  if (key != vcl::VK_RETURN) return;
  // Clearing the key marks it as handled; Enter then applies the text and leaves it selected,
  // ready to be replaced.
  key = 0;
  ShowIndex(ParseEdit(Edit1->Text()));
  Edit1->SelectAll();
  Edit1->SetFocus();
}

void TFormGetACCol::Button4Click() {
  const Names& names = CurrentNames();
  std::string u = Upper(std::string(platform::Trim(Edit1->Text())));
  for (int i = 1; i <= 9; ++i) {
    // The words for 8 and 9 turn into digits here, so the label shown for 0 or 256 passes the
    // range test below. The number only decides whether the text is accepted; GetAcadColor takes
    // its result from CurrentIndex().
    if (u == Upper(names.byIndex[static_cast<std::size_t>(i)])) u = std::to_string(i);
  }
  std::int32_t value = 0;
  if (ParseInt(u, value) && value >= 1 && value <= 255) {
    SetModalResult(vcl::mrOk);
    return;
  }
  ShowMessage(PickerLanguage() == "fr" ? "Nom ou valeur de couleur incorrect"
                                       : "Incorrect name or value of the color");
  Edit1->SetSel(1, 10);
  Edit1->SetFocus();
}

void TFormGetACCol::FormKeyDown(vcl::Word& key) {
  if (key == vcl::VK_ESCAPE) {
    key = 0;
    SetModalResult(vcl::mrCancel);
  }
}

TFormGetACCol* FormGetACCol() { return CommandPicker(); }

TResultatCouleur GetAcadColor(std::int32_t idxcouleur) {
  if (TFormGetACCol* picker = CommandPicker()) return picker->GetAcadColor(idxcouleur);
  // This picker is not registered in CommandPicker and is destroyed on return, so the next call
  // builds another one.
  auto picker = vcl::CreateForm<TFormGetACCol>();
  picker->InitLanguage(Context().Langue ? Context().Langue() : std::string());
  return picker->GetAcadColor(idxcouleur);
}

void SetPickerContext(PickerContext context) { Context() = std::move(context); }

// The caller owns the picker. A later call replaces the registered pointer, while the earlier
// picker lives on until its holder releases it.
std::shared_ptr<TFormGetACCol> NewCommandPicker(const std::string& langue) {
  std::shared_ptr<TFormGetACCol> picker(vcl::CreateForm<TFormGetACCol>().release());
  picker->InitLanguage(langue);
  CommandPicker() = picker.get();
  return picker;
}

}  // namespace vx::ui
