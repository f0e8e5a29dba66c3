/*
 * Writes the triangulation log and shows it in a window where the user accepts or gives up the
 * triangles. EcritLog gathers the lines from LignesLog, stamps them with the current date and time
 * and returns the path, which AfficheRapport needs to read the file back. The window therefore
 * shows what is on disk, so the log has to be written first. Settings are read while the lines are
 * built; flags and counts come from the caller's TLogTriangulation.
 */
#include "tin/rapport.h"

#include <clocale>
#include <ctime>
#include <memory>
#include <locale.h>

#include "host/messages_err.h"
#include "host/utilitaires.h"
#include "platform/textfile.h"
#include "platform/vcl/declarations.h"
#include "platform/vcl/form.h"

namespace vx::tin {

namespace vcl = platform::vcl;

namespace {

constexpr const char* kSection = "triangulation";

// The short date of some locales has a two-digit year; the log records the
// date as the user's settings write it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
std::string FormatNow(bool date) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128];
  std::size_t n = 0;
  // The user's time formats, as a desktop program shows them; the C ones
  // when the environment names no usable locale.
  if (locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr))) {
    // Passing the locale as an object leaves the process-wide locale untouched, so number
    // formatting elsewhere does not change.
    n = date ? strftime_l(buffer, sizeof buffer, "%x", &local, user) : strftime_l(buffer, sizeof buffer, "%X", &local, user);
    freelocale(user);
  } else {
    n = date ? std::strftime(buffer, sizeof buffer, "%x", &local) : std::strftime(buffer, sizeof buffer, "%X", &local);
  }
  // The count comes from strftime, which returns 0 when the text does not fit; the result is then
  // an empty string and the buffer's contents are not used.
  return std::string(buffer, n);
}
#pragma GCC diagnostic pop

// Exactly "1" counts as yes; an empty or different value gives the "no" text.
std::string YesNo(const std::string& setting) { return host::GetText(setting == "1" ? 732 : 733); }
// Depends on the run's flag alone, not on the setting printed before it; delivered data adds
// nothing to the line.
std::string Missing(bool delivered) { return delivered ? std::string() : host::GetText(743); }

// The report window: the log's lines, and the choice to create the
// triangles or to give up.
class TfrmRapport : public vcl::TForm {
 public:
  TfrmRapport() : TForm("frmRapport") {
    SetCaption(" Rapport de triangulation ");
    SetHelpContext(460);
    SetBorderStyle(vcl::TBorderStyle::bsSizeable);
    SetPosition(vcl::TPosition::poScreenCenter);
    // Lets the form see keys before the focused control does, which FormKeyDown relies on to catch
    // Escape while the text has the focus.
    SetKeyPreview(true);
    SetClientSize(520, 520);
    ToolBar1 = Add<vcl::TToolBar>(this, "ToolBar1");
    btAppliquer = Add<vcl::TToolButton>(ToolBar1, "btAppliquer", " Créer les triangles ", 461);
    btAppliquer->SetGlyph(vcl::Glyphs::Apply);
    btAnnule = Add<vcl::TToolButton>(ToolBar1, "btAnnule", " Annuler", 991);
    btAnnule->SetGlyph(vcl::Glyphs::Cancel);
    RichEdit1 = Add<vcl::TRichEdit>(this, "RichEdit1");
    RichEdit1->SetReadOnly(true);
    RichEdit1->SetFontName("Tahoma");
    RichEdit1->SetStretch(1);
    // Setting a modal result ends ShowModal, and AfficheRapport turns that result into its answer.
    btAppliquer->OnClick = [this](vcl::TComponent&) { SetModalResult(vcl::mrOk); };
    btAnnule->OnClick = [this](vcl::TComponent&) { SetModalResult(vcl::mrCancel); };
    // With the focus on the toolbar from the start, Enter or Space accepts at once through
    // FormKeyDown.
    OnShow = [this](vcl::TComponent&) { ToolBar1->SetFocus(); };
    OnKeyDown = [this](vcl::TComponent&, vcl::Word& key, vcl::TShiftState) { FormKeyDown(key); };
    SetConfirmControl(btAppliquer);
  }

  void FormCreate() override { host::TranslateForm(*this); }

  vcl::TToolBar* ToolBar1 = nullptr;
  vcl::TToolButton* btAppliquer = nullptr;
  vcl::TToolButton* btAnnule = nullptr;
  vcl::TRichEdit* RichEdit1 = nullptr;

 private:
  // Setting key to 0 marks it as handled, so the focused control does not act on it a second time.
  // Enter and Space are taken over only while the toolbar has the focus; in the text they keep
  // their usual effect.
  void FormKeyDown(vcl::Word& key) {
    if (key == vcl::VK_ESCAPE) {
      key = 0;
      SetModalResult(vcl::mrCancel);
    } else if ((key == vcl::VK_RETURN || key == vcl::VK_SPACE) && ActiveControl() == ToolBar1) {
      key = 0;
      btAppliquer->Click();
    }
  }
};

}  // namespace

std::string ShortDateText() { return FormatNow(true); }
std::string ShortTimeText() { return FormatNow(false); }

// Date and time are parameters, so the clock plays no part in the lines. The settings are those in
// force when this runs, so a change made since the triangulation would show in the log.
std::vector<std::string> LignesLog(const TLogTriangulation& log, const std::string& date, const std::string& time) {
  const auto setting = [](const char* name) { return host::ReadSetting(kSection, name); };
  const std::string rule25 = std::string(25, '-') + " ";
  const std::string rule38 = std::string(38, '-');
  return {
      rule25,
      "  Log Vexmont ",
      rule25,
      "",
      host::GetText(734) + log.NomDessin + ".Dwg",
      "",
      "Date : " + date + "   " + time,
      "",
      host::GetText(720),
      rule38 + " ",
      host::GetText(721) + YesNo(setting("cbSelPoints")) + Missing(log.FlagPoints),
      host::GetText(722) + YesNo(setting("cbSelRup")) + Missing(log.FlagRuptures),
      host::GetText(723) + YesNo(setting("cbUseCont")) + Missing(log.FlagContour),
      host::GetText(724) + YesNo(setting("cbUseTrous")) + Missing(log.FlagTrous),
      "",
      host::GetText(726) + setting("edCalqTri"),
      "",
      host::GetText(727),
      rule38,
      host::GetText(728) + std::to_string(log.NbPointsAvant),
      host::GetText(729) + std::to_string(log.NbSegments),
      host::GetText(730) + std::to_string(log.NbPointsApres),
      "",
      host::GetText(731) + std::to_string(log.NbTriangles),
  };
}

// A directory in the name is kept: "plans/site" gives "plans/site_log.txt".
std::string LogPath(const std::string& nomDessin) { return nomDessin + "_log.txt"; }

std::string EcritLog(const TLogTriangulation& log) {
  const std::string path = LogPath(log.NomDessin);
  platform::WriteTextFileAtomic(path, LignesLog(log, ShortDateText(), ShortTimeText()),
                                platform::TextEncoding::Windows1252);
  return path;
}

// Any way of closing the window other than the apply button's mrOk counts as giving up.
bool AfficheRapport(const std::string& logPath) {
  auto form = vcl::CreateForm<TfrmRapport>();
  form->RichEdit1->SetLines(platform::ReadTextLines(logPath));
  return form->ShowModal() == vcl::mrOk;
}

void DeclareRapportForm() {
  vcl::DeclareForm({"TfrmRapport", {}, "30_tin", [] { return std::make_unique<TfrmRapport>(); }, {}});
}

}  // namespace vx::tin
