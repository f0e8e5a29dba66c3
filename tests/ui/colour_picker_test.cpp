/*
 * Drives the colour picker form through scripted dialogs and checks the index-to-RGB palette
 * behind it. A test queues user steps for "FormGetACCol" in a Script, hands it to the fixture to
 * install as the presenter, then calls GetAcadColor, which plays the steps and returns the chosen
 * index with its RGB. The script has to be filled before it is handed over, because it is moved
 * into the presenter. The dispatcher test takes the longer way: settings and language files first,
 * then a command that finds a picker ready while it runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "host/main_unit.h"
#include "host/pickers.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/registry/registry.h"
#include "platform/script/scripted_presenter.h"
#include "support/temp_store.h"
#include "ui/selectcouleur.h"

using namespace vx;
using namespace vx::platform::vcl;
using vx::platform::script::Script;
using vx::platform::script::ScriptedPresenter;
using vx::ui::TFormGetACCol;

namespace {

TEST(AciPaletteTest, StandardEntriesAndTheHueRamps) {
  // The fractions pin down the rounding: index 20 expects green 63, where a quarter of 255 is
  // 63.75, so rounding to nearest would fail. Indices 0 and 256 lie outside the 1 to 255 colours
  // and give black.
  const struct {
    int index, r, g, b;
  } known[] = {
      {1, 255, 0, 0},     {2, 255, 255, 0},   {3, 0, 255, 0},     {4, 0, 255, 255},   {5, 0, 0, 255},
      {6, 255, 0, 255},   {7, 255, 255, 255}, {8, 128, 128, 128}, {9, 192, 192, 192}, {10, 255, 0, 0},
      {11, 255, 127, 127}, {12, 204, 0, 0},   {19, 76, 38, 38},   {20, 255, 63, 0},   {25, 153, 95, 76},
      {30, 255, 127, 0},  {43, 204, 178, 102}, {50, 255, 255, 0}, {90, 0, 255, 0},    {130, 0, 255, 255},
      {170, 0, 0, 255},   {210, 255, 0, 255}, {249, 76, 38, 47},  {250, 51, 51, 51},  {251, 91, 91, 91},
      {252, 132, 132, 132}, {253, 173, 173, 173}, {254, 214, 214, 214}, {255, 255, 255, 255},
      {0, 0, 0, 0},       {256, 0, 0, 0},
  };
  for (const auto& k : known) {
    const auto c = ui::AciRgb(k.index);
    EXPECT_EQ((std::vector<int>{c.Red, c.Green, c.Blue}), (std::vector<int>{k.r, k.g, k.b})) << k.index;
  }
  // Every hue column gets darker down its five levels, each tint lighter than its colour.
  for (int i = 10; i < 250; i += 2) {
    // Even indices are the colours and the odd index after each is its tint: 10 is 255,0,0 (sum
    // 255) and 11 is 255,127,127 (sum 509).
    const auto full = ui::AciRgb(i), tint = ui::AciRgb(i + 1);
    EXPECT_GE(tint.Red + tint.Green + tint.Blue, full.Red + full.Green + full.Blue) << i;
    // Each hue takes ten indices, so its darkest colour has no darker neighbour: for 18 the
    // remainder is 8, and 18 + 2 = 20 would already be the next hue.
    if ((i - 10) % 10 < 8) {
      const auto darker = ui::AciRgb(i + 2);
      EXPECT_LT(darker.Red + darker.Green + darker.Blue, full.Red + full.Green + full.Blue) << i;
    }
  }
}

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override { host::ResetSession(); }
  void TearDown() override { host::ResetSession(); }
  std::shared_ptr<ScriptedPresenter> Use(Script s) {
    auto p = std::make_shared<ScriptedPresenter>(std::move(s));
    p->SetReportStream(&report_);
    // The old scope must end before the new one begins. Assignment alone would build the new
    // ScopedPresenter first and destroy the old one last.
    use_.reset();
    use_ = std::make_unique<ScopedPresenter>(p);
    return p;
  }
  std::unique_ptr<TFormGetACCol> Picker(const std::string& lg) {
    auto f = CreateForm<TFormGetACCol>();
    f->InitLanguage(lg);
    return f;
  }
  // Declared before use_ so that it is destroyed after it; the presenter holds a pointer to this
  // stream.
  std::ostringstream report_;
  std::unique_ptr<ScopedPresenter> use_;
};

TEST_F(PickerTest, TheSwatchesCarryTheirIndices) {
  auto f = Picker("fr");
  std::set<int> palette;
  for (TPanel* set : {f->coulset1, f->coulset2}) {
    for (TComponent* c : set->Children()) palette.insert(c->Tag());
  }
  // 240 distinct tags between 10 and 249 leave no gap, so each index of the hue ramps has a
  // swatch. The set drops duplicates, so a repeated tag would not show here.
  EXPECT_EQ(palette.size(), 240u);
  EXPECT_EQ(*palette.begin(), 10);
  EXPECT_EQ(*palette.rbegin(), 249);
  // Top row of the first set: the darkest even index of each hue (c = 1: 18).
  EXPECT_EQ(f->coulset1->Children()[0]->Tag(), 18);
  EXPECT_EQ(f->coulset1->Children()[0]->Left(), 4);
  EXPECT_EQ(f->coulset2->Children()[0]->Tag(), 11);
  EXPECT_EQ(f->Find<TPanel>("Panel2")->Tag(), 1);
  EXPECT_EQ(f->Find<TPanel>("Panel16")->Tag(), 255);
}

TEST_F(PickerTest, EditParsingAndTheOkCheck) {
  const struct {
    const char* lg;
    std::function<void(platform::script::DialogScript&)> act;
    int index;  // -1: cancelled
    // Text left in Edit1 once the call has returned, checked for cancelled rows too. Index 8 has
    // no name and shows as its number; "300" is replaced by the layer label on leaving the edit;
    // Escape leaves "Blanc", the name of the starting index 7.
    const char* shown;
  } cases[] = {
      {"fr", [](auto& d) { d.SetText("Edit1", "3").Leave("Edit1").Click("Button4"); }, 3, "Vert"},
      {"fr", [](auto& d) { d.SetText("Edit1", "300").Leave("Edit1").Click("Button5"); }, -1, "DuCalque"},
      {"fr", [](auto& d) { d.SetText("Edit1", "rouge").Key(VK_RETURN).Click("Button4"); }, 0, "DuCalque"},
      {"fr", [](auto& d) { d.SetText("Edit1", "0").Click("Button4"); }, 0, "DuCalque"},
      {"fr", [](auto& d) { d.SetText("Edit1", " Bleu ").Click("Button4"); }, 5, "Bleu"},
      {"fr", [](auto& d) { d.SetText("Edit1", "8").Click("Button4"); }, 8, "8"},
      {"en", [](auto& d) { d.Click("Button3").Click("Button4"); }, 256, "ByBlock"},
      {"en", [](auto& d) { d.Click("Panel11").Click("Button4"); }, 250, "250"},
      {"en", [](auto& d) { d.SetText("Edit1", "Yellow").Click("Button4"); }, 2, "Yellow"},
      {"fr", [](auto& d) { d.Key(VK_ESCAPE); }, -1, "Blanc"},
  };
  for (const auto& c : cases) {
    Script s;
    c.act(s.Dialog("FormGetACCol"));
    Use(std::move(s));
    auto f = Picker(c.lg);
    const ui::TResultatCouleur r = f->GetAcadColor(7);
    EXPECT_EQ(r.Index, c.index) << c.shown;
    EXPECT_EQ(f->Edit1->Text(), c.shown);
    // A cancelled call returns -1, which has no palette entry to compare with. Index 0 is a real
    // answer, the layer colour, and is checked.
    if (r.Index >= 0) {
      const auto rgb = ui::AciRgb(r.Index);
      EXPECT_EQ((std::vector<int>{r.Red, r.Green, r.Blue}), (std::vector<int>{rgb.Red, rgb.Green, rgb.Blue}));
      EXPECT_EQ(f->Panel18->Color(), ui::AciColor(r.Index));
    }
  }
}

// The text is set from code, not by a user step, so that Button4 is the first to judge it; the
// cases above show Return or leaving the edit replacing a bad entry by the layer label. The
// refusal keeps the dialog open, which is why the script still has to press Button5.
TEST_F(PickerTest, ARefusedValueSaysSoAndSelectsTheTextAfterItsFirstCharacter) {
  Script s;
  s.Dialog("FormGetACCol")
      .Click("Button2")
      .Call([](TForm& f) { f.Find<TEdit>("Edit1")->SetText("xyz-abcdefghijkl"); })
      .Click("Button4")
      .Call([](TForm& f) {
        auto* e = f.Find<TEdit>("Edit1");
        EXPECT_EQ(f.ActiveControl(), e);
        EXPECT_EQ(e->SelStart(), 1);
        // Ten characters are selected from position 1, not the whole rest: of the 16 typed, "x"
        // and "hijkl" stay outside.
        EXPECT_EQ(e->SelText(), "yz-abcdefg");
      })
      .Click("Button5");
  for (const char* lg : {"fr", "es"}) {
    // The script is copied here, not moved, since both languages replay it. Spanish has its own
    // captions, yet the refusal message comes in English.
    auto p = Use(s);
    auto f = Picker(lg);
    EXPECT_EQ(f->GetAcadColor(1).Index, -1);
    EXPECT_EQ(p->Messages(), std::vector<std::string>{std::string(lg) == "fr" ? "Nom ou valeur de couleur incorrect"
                                                                               : "Incorrect name or value of the color"});
    EXPECT_EQ(f->Button5->Caption(), std::string(lg) == "fr" ? "Annuler" : "Cancelar");
  }
}

TEST_F(PickerTest, GetAcadColorOfZeroShowsTheLayerLabelOnBlack) {
  Script s;
  s.Dialog("FormGetACCol").Call([](TForm& f) {
    EXPECT_EQ(f.Find<TEdit>("Edit1")->Text(), "DuCalque");
    EXPECT_EQ(f.FindComponent("Panel18")->Color(), clBlack);
  }).Click("Button4");
  Use(std::move(s));
  auto f = Picker("fr");
  const auto r = f->GetAcadColor(0);
  EXPECT_EQ((std::vector<int>{r.Index, r.Red, r.Green, r.Blue}), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(PickerTest, TheReadOutFollowsThePointerOverTheSwatchGroups) {
  Script s;
  s.Dialog("FormGetACCol")
      .Call([](TForm& f) { EXPECT_FALSE(f.FindComponent("numcoul")->Visible()); })
      .Call([](TForm& f) {
        // The swatches are reached by position, so the hover is sent from code and not by a named
        // script step. The first child carries index 11, hence the RGB 255,127,127 below.
        TComponent* swatch = static_cast<TFormGetACCol&>(f).coulset2->Children()[0];
        f.UserHover(swatch);
        EXPECT_TRUE(f.FindComponent("numcoul")->Visible());
        EXPECT_EQ(f.FindComponent("numcoul")->Caption(), "11");
        EXPECT_EQ(f.FindComponent("rvbcol")->Caption(), "255,127,127");
      })
      .Click("Button2")
      .Hover("Panel18")
      .Call([](TForm& f) {
        // After Button2 the preview panel stands for the layer colour, which has no RGB of its
        // own, so the read-out shows placeholders.
        EXPECT_EQ(f.FindComponent("numcoul")->Caption(), "DuCalque");
        EXPECT_EQ(f.FindComponent("rvbcol")->Caption(), "#,#,#");
      })
      .Hover("Button4")
      .Call([](TForm& f) { EXPECT_FALSE(f.FindComponent("rvbcol")->Visible()); })
      .Click("Button5");
  Use(std::move(s));
  Picker("fr")->GetAcadColor(5);
}

TEST_F(PickerTest, TheDispatcherGetsAPickerInTheSessionsLanguage) {
  test::TempStore store;
  const auto install = store.Dir() / "install";
  std::filesystem::create_directories(install / "lang" / "en");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the command reads it.
  std::ofstream(install / "language.lng") << "1 \"un\"\n";
  std::ofstream(install / "lang" / "en" / "language.lng") << "1 \"one\"\n";
  store.Store().WriteString(host::kProductKey, "installpath", install.string());
  store.Store().WriteString(host::kProductKey, "langue", "en");
  // The layer picker comes with this command too; it needs its placement.
  {
    std::ifstream in(VX_SOURCE_DIR "/data/defaults/05_host_frmcalques.reg");
    std::stringstream text;
    text << in.rdbuf();
    platform::registry::ImportBlocks(store.Store(), platform::registry::ParseRegText(text.str()), false);
  }
  host::RegisterColourPickerFactory();
  struct Run : host::DialogRun {
    bool& ran;
    explicit Run(bool& r) : ran(r) {}
    void Execute() override {
      // Set before the ASSERT, which on failure returns from Execute only. The outer test can then
      // tell a command that never ran from one that ran and failed.
      ran = true;
      ASSERT_NE(ui::FormGetACCol(), nullptr);
      EXPECT_EQ(ui::FormGetACCol()->Caption(), "Color Selection");
      EXPECT_EQ(ui::GetAcadColor(3).Index, 3);
    }
  };
  bool ran = false;
  host::RegisterDialog(150, [&](int) { return std::make_unique<Run>(ran); });
  Script s;
  // This dialog is played by the GetAcadColor(3) call inside Execute; "Green" instead of "Vert"
  // proves that the session's language reached the form.
  s.Dialog("FormGetACCol").Call([](TForm& f) { EXPECT_EQ(f.Find<TEdit>("Edit1")->Text(), "Green"); }).Click("Button4");
  auto p = Use(std::move(s));
  host::lance("150");
  EXPECT_TRUE(ran);
  EXPECT_EQ(ui::FormGetACCol(), nullptr);  // destroyed with the command
  // The layer picker of the same command is created, not shown.
  std::size_t pickersShown = 0;
  for (const auto& r : p->Shown()) {
    if (r.kind == ShownRecord::Kind::Form) {
      EXPECT_EQ(r.form, "FormGetACCol");
      ++pickersShown;
    }
  }
  EXPECT_EQ(pickersShown, 1u);

  // Without a command picker, GetAcadColor makes one for the call.
  Script t;
  t.Dialog("FormGetACCol").Click("Button4");
  Use(std::move(t));
  EXPECT_EQ(ui::GetAcadColor(4).Index, 4);
  // The registered lambda refers to the local ran, so it must be withdrawn before this test
  // returns.
  host::RegisterDialog(150, nullptr);
  host::RegisterColourPicker(nullptr);
}

}  // namespace
