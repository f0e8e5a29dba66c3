// Dialog 230 through the dispatcher with a scripted user: its enabling
// rules, the colour panel, the layer checks of Appliquer and what reaches
// section "courbes\cotations".
#include <gtest/gtest.h>

#include "dialog_support.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/utilitaires.h"
#include "rendering/cotationsCDN_dlg.h"
#include "ui/selectcouleur.h"

using namespace vx;
using namespace vx::rendering;
using namespace vx::rendering::fixtures;
using vx::platform::script::Script;
using vx::platform::vcl::TForm;

namespace {

const char* const kForm = "frmCotaCDN";

class CotationsDialog : public InstalledEngine {
 protected:
  // The settings section that dialog 230 reads when it opens and writes on Appliquer.
  std::string Section() const { return host::SectionKey("courbes\\cotations"); }
  std::string Value(const std::string& name) { return Reg().ReadString(Section(), name).value_or("<none>"); }
  static TfrmCotaCDN& Form(TForm& f) { return dynamic_cast<TfrmCotaCDN&>(f); }
  // The script is installed first because the dialog is played inside lance: when the call
  // returns, the dialog is closed and its result is in the session.
  void Run(Script s) {
    Use(std::move(s));
    host::lance("230");
  }
};

TEST_F(CotationsDialog, EnablingFollowsThePositionModeAndOptions) {
  struct Reach {
    // The order of the fields is the order of the values pushed by note. All five are bool, so a
    // swap would compile and only spoil the comparison.
    bool interval, ajuster, decval, edSuff, coul;
    bool operator==(const Reach&) const = default;
  };
  std::vector<Reach> seen;
  auto note = [&](TForm& f) {
    auto& d = Form(f);
    seen.push_back({d.interval->EffectivelyEnabled(), d.ajuster->EffectivelyEnabled(), d.decval->EffectivelyEnabled(),
                    d.edSuff->EffectivelyEnabled(), d.coul->EffectivelyEnabled()});
  };
  Script s;
  s.Dialog(kForm)
      .Call(note)
      .Check("decalage")
      .Check("modinter")
      .Call(note)
      .Check("cbAddSuff")
      .Check("cbSameCol")
      .Check("surcourbe")
      .Check("modline")
      .Call(note)
      .Click("btAnnule");
  Run(std::move(s));
  // The first row is the form as opened, the second follows decalage and modinter, the third the
  // four later checks. Interval and ajuster take turns: exactly one of them is enabled in each
  // row.
  EXPECT_EQ(seen, (std::vector<Reach>{{false, true, false, false, true},
                                      {true, false, true, false, true},
                                      {false, true, false, true, false}}));
}

TEST_F(CotationsDialog, TheColourPanelKeepsItsIndexUnlessAColourIsChosen) {
  // The index is stored as text and comes back as the panel's Tag, with the matching colour as its
  // background.
  Reg().WriteString(Section(), "coul", "3");
  Reg().WriteString(Section(), "calque", "Cotes");
  std::vector<std::pair<int, platform::vcl::TColor>> seen;
  auto note = [&](TForm& f) { seen.emplace_back(Form(f).coul->Tag(), Form(f).coul->Color()); };
  Script s;
  s.Dialog(kForm)
      .Call(note)
      .Click("coul")  // cancelled
      .Call(note)
      .Check("cbSameCol")
      .Click("coul")  // cannot be clicked: no picker
      .Call(note)
      .Check("cbSameCol", false)
      .Click("coul")
      .Call(note)
      .Click("btAppliquer");
  // Three clicks on the panel but only two pickers, since the click under cbSameCol opens none.
  // The first picker types 40 and is cancelled, the second types the same and confirms.
  s.Dialog("FormGetACCol").SetText("Edit1", "40").Click("Button5");
  s.Dialog("FormGetACCol").SetText("Edit1", "40").Click("Button4");
  Run(std::move(s));
  using P = std::pair<int, platform::vcl::TColor>;
  // The index stays 3 through the cancelled picker and the blocked click, and becomes 40 only with
  // the confirmed one.
  EXPECT_EQ(seen, (std::vector<P>{{3, ui::AciColor(3)}, {3, ui::AciColor(3)}, {3, ui::AciColor(3)},
                                  {40, ui::AciColor(40)}}));
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Value("coul"), "40");
}

TEST_F(CotationsDialog, AppliquerNeedsALayerNameAndWarnsOfAFrozenOne) {
  Script s;
  s.Dialog(kForm)
      .SetText("calque", "   ")
      .Click("btAppliquer")  // message 705, stays open
      .Call([](TForm& f) { EXPECT_EQ(f.ModalResult(), platform::vcl::mrNone); })
      .SetText("calque", "Gelé")
      .Click("btAppliquer")  // the warning, answered with its second button: stays open
      .Call([](TForm& f) { EXPECT_EQ(f.ModalResult(), platform::vcl::mrNone); })
      .Click("btAppliquer");  // answered "Ok"
  // The answers are used in the order of the boxes: message 705, then the refused warning, then
  // the accepted one.
  s.Answer(1);
  s.Answer(2);
  s.Answer(1);
  Run(std::move(s));
  const auto messages = presenter_->Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], host::GetText(705));
  // The second attempt on the same layer brings the same warning again: a refusal is not
  // remembered.
  EXPECT_EQ(messages[1], messages[2]);
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Value("calque"), "Gelé");
}

TEST_F(CotationsDialog, TheLayerButtonTakesTheChosenLayer) {
  Script s;
  // The first press of the button takes node 0, which replaces "x" by layer "0". The second press
  // opens the picker again and cancels it.
  s.Dialog(kForm).SetText("calque", "x").Click("selcalq0").Click("selcalq0").Click("btAppliquer");
  s.Dialog("frmCalques").FocusNode("TVCalques", 0).Click("btAppliquer");
  s.Dialog("frmCalques").Click("btAnnule");  // cancelled: the name stays
  Run(std::move(s));
  EXPECT_EQ(Value("calque"), "0");
}

TEST_F(CotationsDialog, CancellingSavesNothing) {
  // The whole settings store is compared before and after, so a value written to some other
  // section would show up as well.
  const std::string before = Snapshot();
  Script s;
  s.Dialog(kForm).SetText("calque", "Cotes").Check("modinter").SetText("interval", "25").Key(platform::vcl::VK_ESCAPE);
  Run(std::move(s));
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
