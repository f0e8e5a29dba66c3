/*
 * Turns text numbers into the words the user sees and shows messages. A language file is cut into
 * fields line by line and becomes a list of entries; the lookups search the session's list, which
 * is loaded on first need when a step runs without a dialog. A number without an entry raises a
 * notice, through the handler or else the presenter, and yields an empty text. The message dialog
 * is a new form for each call: it is filled, shown modally, and its modal result is the answer.
 */
#include "host/messages_err.h"

#include <algorithm>
#include <charconv>

#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/text.h"
#include "platform/registry/registry.h"
#include "platform/textfile.h"

namespace vx::host {

namespace {

// What the lines and fields of a language file are trimmed of: the space and
// the control characters other than NUL.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

// A language file holds a few thousand short texts; anything near this size
// is not one.
constexpr std::size_t kMaxLanguageFileBytes = std::size_t{16} << 20;

// Steps may run without their dialog (a script calls 111 to 116 directly):
// the table is then read the first time a text is needed, as the dialog
// preparation would have read it. Without an installation in the settings
// there is no file to read, and the table stays empty.
const TDesLabels* CurrentLabels() {
  SessionState& s = Session();
  // A table already in the session is used as it stands, without a look at the settings.
  if (!s.Labels) {
    const auto installPath = platform::registry::Store::Current().ReadString(kProductKey, "installpath");
    if (installPath && !installPath->empty()) PrepareDialogContext();
  }
  // Still null when no installation is recorded, so callers must test the pointer.
  return s.Labels.get();
}

// Built on the first call, so a handler can be set even while other units are still initialising
// their statics.
SimpleMessageHandler& Handler() {
  static SimpleMessageHandler handler;
  return handler;
}

}  // namespace

std::vector<std::string> SplitCommaText(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t p = 0;
  const std::size_t n = line.size();
  while (p < n && IsBlank(line[p])) ++p;
  while (p < n) {
    std::string field;
    if (line[p] == '"') {
      ++p;
      while (p < n) {
        if (line[p] == '"') {
          // A doubled quote stands for one quote character and does not end the field.
          if (p + 1 < n && line[p + 1] == '"') {
            field += '"';
            p += 2;
            continue;
          }
          // The closing quote ends the field at once. Without one, the field runs to the end of
          // the line.
          ++p;
          break;
        }
        field += line[p++];
      }
    } else {
      // A comma met here at once gives an empty field: 1,,x has three fields, the second one
      // empty. A quote inside an unquoted field is an ordinary character.
      const std::size_t start = p;
      while (p < n && !IsBlank(line[p]) && line[p] != ',') ++p;
      field = line.substr(start, p - start);
    }
    fields.push_back(std::move(field));
    while (p < n && IsBlank(line[p])) ++p;
    if (p < n && line[p] == ',') {
      // A comma that ends the line still opens one more field, so 7,Ok, has three fields and the
      // last is empty.
      if (p + 1 == n) fields.emplace_back();
      ++p;
      while (p < n && IsBlank(line[p])) ++p;
    }
  }
  return fields;
}

void TDesLabels::Init(const std::string& installPath) { LoadFile(installPath + "/language.lng"); }

void TDesLabels::LoadFile(const std::string& path) {
  const std::vector<std::string> lines = platform::ReadTextLines(path, kMaxLanguageFileBytes);
  std::vector<TUnLabel> items;
  items.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line(platform::Trim(lines[i], IsBlank));
    if (line.empty() || line[0] == ';') continue;
    const std::vector<std::string> fields = SplitCommaText(line);
    // The second trim serves a quoted number, whose inner blanks the splitter keeps.
    const std::string idText = fields.empty() ? std::string() : std::string(platform::Trim(fields[0], IsBlank));
    std::int32_t id = 0;
    auto [ptr, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    // The whole field must be a number: 12a stops the conversion before its end, and a value
    // beyond 32 bits sets ec. Both are refused, as is an empty field.
    if (idText.empty() || ec != std::errc() || ptr != idText.data() + idText.size()) {
      throw EngineError("Language file \"" + path + "\", line " + std::to_string(i + 1) + ": \"" + idText +
                        "\" is not a text number");
    }
    TUnLabel label;
    label.Id = id;
    if (fields.size() >= 2) label.Texte = fields[1];
    // A hint is taken from a line of exactly three fields.
    if (fields.size() == 3) label.HintTexte = fields[2];
    items.push_back(std::move(label));
  }
  items.shrink_to_fit();
  // The table is replaced once the whole file has been read, so an exception leaves the previous
  // entries in place.
  Items = std::move(items);
}

// Scans in file order, which is what makes the first of several equal ids win. The pointer leads
// into Items and is invalid after the next load.
const TUnLabel* TDesLabels::Find(std::int32_t IdLab) const {
  for (const auto& item : Items) {
    if (item.Id == IdLab) return &item;
  }
  return nullptr;
}

// Returns a copy, which stays valid if the table is loaded again. The entry made for a missing
// number keeps the id that was asked for.
TUnLabel TDesLabels::Get(std::int32_t IdLab) const {
  if (const TUnLabel* found = Find(IdLab)) return *found;
  ShowSimpleMessage("label non trouvé " + std::to_string(IdLab));
  TUnLabel empty;
  empty.Id = IdLab;
  return empty;
}

std::string GetText(std::int32_t id) {
  const TDesLabels* labels = CurrentLabels();
  // A temporary empty table sends the lookup down the path of a missing number, notice included.
  if (!labels) return TDesLabels().Get(id).Texte;
  return labels->Get(id).Texte;
}

std::string GetHintText(std::int32_t id) {
  const TDesLabels* labels = CurrentLabels();
  if (!labels) return TDesLabels().Get(id).HintTexte;
  return labels->Get(id).HintTexte;
}

void SetSimpleMessageHandler(SimpleMessageHandler handler) { Handler() = std::move(handler); }

void ShowSimpleMessage(const std::string& text) {
  if (Handler()) {
    Handler()(text);
  } else {
    platform::vcl::CurrentPresenter().ShowSimpleMessage(text);
  }
}

// --- The message dialog --------------------------------------------------------

namespace vcl = platform::vcl;

TfrmErrMsg::TfrmErrMsg() : TForm("frmErrMsg") {
  SetCaption("Message Brenlow");
  SetBorderStyle(vcl::TBorderStyle::bsToolWindow);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetFormStyle(vcl::TFormStyle::fsStayOnTop);
  SetOwnerMode(vcl::TOwnerMode::Desktop);
  SetKeyPreview(true);
  SetLayout(vcl::TLayout::Absolute);
  SetClientSize(557, 131);
  Image1 = Add<vcl::TImage>(this, "Image1");
  Image1->SetBounds(8, 8, 34, 34);
  LabMsg = Add<vcl::TLabel>(this, "LabMsg");
  LabMsg->SetBounds(61, 16, 476, 65);
  LabMsg->SetWordWrap(true);
  Panbout = Add<vcl::TPanel>(this, "Panbout");
  Panbout->SetAlign(vcl::TAlign::alBottom);
  // The strip is 35 high in a client height of 131, so its top is at 131 - 35 = 96.
  Panbout->SetBounds(0, 131 - 35, 557, 35);
  Panbout->SetColor(vcl::clWhite);
  Panbout->SetBevelOuter(vcl::TBevelCut::bvNone);
  Button1 = Add<vcl::TButton>(Panbout, "Button1", "Ok");
  Button2 = Add<vcl::TButton>(Panbout, "Button2");
  Button3 = Add<vcl::TButton>(Panbout, "Button3");
  vcl::TModalResult result = vcl::mrOk;
  for (vcl::TButton* b : {Button1, Button2, Button3}) {
    b->SetBounds(0, 5, 75, 25);
    // The results count up from mrOk, so the order of the list above decides what each button
    // returns.
    b->SetModalResult(result++);
  }
  SetConfirmControl(Button1);
  OnKeyDown = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) { FormKeyDown(key); };
}

void TfrmErrMsg::FormKeyDown(vcl::Word& key) {
  if (key == vcl::VK_ESCAPE) {
    // By the VCL convention, zero marks the key as handled.
    key = 0;
    SetModalResult(vcl::mrCancel);
  }
}

void TfrmErrMsg::Prepare(const std::string& text, const std::vector<std::string>& buttons, int icon) {
  Image1->SetStockIcon(icon);
  vcl::TButton* all[3] = {Button1, Button2, Button3};
  // All three are hidden first, so a button from an earlier call cannot remain in the row.
  for (vcl::TButton* b : all) b->SetVisible(false);
  vcl::Presenter& presenter = vcl::CurrentPresenter();
  int total = 0;
  vcl::TButton* first = nullptr;
  const std::size_t n = std::min<std::size_t>(buttons.size(), 3);
  for (std::size_t i = 0; i < n; ++i) {
    // The index still advances past an empty caption, so a button keeps its own result: with the
    // captions "" and "Non", Button2 alone is shown and returns 2.
    if (buttons[i].empty()) continue;
    vcl::TButton* b = all[i];
    b->SetCaption(buttons[i]);
    b->SetWidth(presenter.TextWidth(buttons[i], b) + 40);
    b->SetVisible(true);
    total += b->Width() + 2;
    if (!first) first = b;
  }
  // For buttons 60 and 80 wide in a form 557 wide, total is 62 + 82 = 144, the row starts at (557
  // - 144) / 2 = 206 and the second button stands at 268.
  int x = (Width() - total) / 2;
  for (vcl::TButton* b : all) {
    if (!b->Visible()) continue;
    b->SetLeft(x);
    x += b->Width() + 2;
  }
  // The first shown button confirms and has the focus. It is null when no caption has text, hence
  // the test before SetFocus.
  SetConfirmControl(first);
  if (first) first->SetFocus();
  LabMsg->SetCaption(text);
}

void TfrmErrMsg::Describe(vcl::ShownRecord& record) const {
  // The base goes first, since the lines below replace the kind it may have set.
  TForm::Describe(record);
  record.kind = vcl::ShownRecord::Kind::Message;
  record.text = LabMsg->Caption();
  record.icon = Image1->StockIcon();
  for (const vcl::TButton* b : {Button1, Button2, Button3}) {
    if (b->Visible()) record.buttons.push_back(b->Caption());
  }
}

int MessageBox(const std::string& text, const std::vector<std::string>& buttons, int icon) {
  auto form = vcl::CreateForm<TfrmErrMsg>();
  form->Prepare(text, buttons, icon);
  return form->ShowModal();
}

int ShowMessageId(std::int32_t id) { return MessageBox(GetText(id), {"Ok"}, IDI_EXCLAMATION); }

}  // namespace vx::host
