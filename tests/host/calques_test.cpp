/*
 * Tests the layer list, the dialog that picks from it, and the checks made on a layer name typed
 * into an edit field. The data is one flat variant array holding a name, a state and a frozen flag
 * per layer; the fixture puts it in the session and a picker loads it into the shared list as it
 * is created. A test queues the user's actions on the presenter first, then calls the method that
 * shows the dialog. The queued actions run inside that call, so what their lambdas capture can be
 * read once it has returned.
 */
#include <gtest/gtest.h>

#include "host/calques.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/script/scripted_presenter.h"
#include "platform/variant/variant.h"
#include "support/dialog_env.h"

using namespace vx;
using namespace vx::platform::vcl;
using vx::platform::Variant;
using vx::platform::script::Script;
namespace reg = vx::platform::registry;

namespace {

// The placement test reads the window's x, y, w and h from here as numbers, and the column layout
// as bytes under the tree's own name.
const std::string kPickerKey = "Software\\Brenlow\\vexmont6\\frmCalques";

// Takes a flat list, three elements to a layer, and does not check the count, so that tests can
// also build broken triples.
Variant Layers(std::vector<Variant> elements) { return platform::MakeVarArray(std::move(elements)); }

// "0" on, "MNT" switched off, "Gelé" frozen.
Variant NineElements() { return Layers({"0", 7, 0, "MNT", -7, 0, "Gelé", 7, 1}); }

// An installation as the build ships it, in French.
class CalquesTest : public test::ScriptedDialogTest {
 protected:
  // The layers are set after the reset, so each test starts from the same three. A test that needs
  // others must replace AXCalques before it creates a picker.
  void SetUp() override {
    host::ResetSession();
    Install(test::Languages::French);
    host::PrepareDialogContext();
    host::Session().AXCalques = NineElements();
  }
  // Keeps addresses of the presenter's records and copies nothing, so read the result before the
  // presenter is given another script.
  std::vector<const ShownRecord*> MessagesShown() const {
    std::vector<const ShownRecord*> out;
    for (const auto& r : presenter_->Shown()) {
      if (r.kind == ShownRecord::Kind::Message) out.push_back(&r);
    }
    return out;
  }
};

TEST_F(CalquesTest, InitReadsWholeTriplesAndIgnoresTheRest) {
  const struct {
    const char* what;
    Variant axCalques;
    std::vector<std::tuple<std::string, int, int>> layers;
  } cases[] = {
      {"nine elements", NineElements(), {{"0", 7, 0}, {"MNT", -7, 0}, {"Gelé", 7, 1}}},
      {"a trailing pair", Layers({"A", 1, 0, "B", 2}), {{"A", 1, 0}}},
      {"two elements", Layers({"A", 1}), {}},
      {"no array at all", Variant(), {}},
      {"an empty array", Layers({}), {}},
      {"numbers as text and doubles", Layers({12, "-3", 1.0}), {{"12", -3, 1}}},
      {"typed array of texts", Variant(platform::SafeArray::FromStrings({"T", "4", "0"})), {{"T", 4, 0}}},
  };
  for (const auto& c : cases) {
    host::TDesCalques list;
    list.Init(c.axCalques);
    std::vector<std::tuple<std::string, int, int>> got;
    for (const auto& l : list.Items) got.emplace_back(l.Nom, l.Etat, l.Gele);
    EXPECT_EQ(got, c.layers) << c.what;
  }
}

// The message names the layer by its name where that could be read, else by its position counted
// from 1: a null name in the second triple gives "layer 2". A plain text is refused as no array,
// unlike the unset variant, which loads as an empty list.
TEST_F(CalquesTest, AStateOrFrozenFlagThatIsNotAnIntegerIsAnErrorNamingTheLayer) {
  const struct {
    Variant axCalques;
    const char* words;
  } cases[] = {
      {Layers({"0", 7, 0, "MNT", "abc", 0}), "state of layer \"MNT\""},
      {Layers({"TOPO", 7, "oui"}), "frozen flag of layer \"TOPO\""},
      {Layers({"0", 7, 0, Variant::Null(), 7, 0}), "the name of layer 2"},
      {Variant("0,7,0"), "must be an array"},
  };
  for (const auto& c : cases) {
    host::TDesCalques list;
    // The entry put in beforehand makes a partial load visible. In the first case the triple "0",
    // 7, 0 is good and the next one fails, so an Init that stored layers while reading would leave
    // "0" in the list.
    list.Items.push_back({"kept", 1, 0});
    try {
      list.Init(c.axCalques);
      ADD_FAILURE() << c.words << ": no error";
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
    ASSERT_EQ(list.Items.size(), 1u);  // a failed load changes nothing
    EXPECT_EQ(list.Items[0].Nom, "kept");
  }
}

// The search compares names exactly and gives null when nothing matches. It does not trim either,
// so " MNT" is not found; a caller holding typed text has to trim it first, as CheckLayerWritable
// is shown to do below.
TEST_F(CalquesTest, GetByNameComparesCase) {
  host::TDesCalques list;
  // Both entries called "MNT" differ in state, 1 and 5, so the state read back tells which of them
  // was found.
  list.Init(Layers({"MNT", 1, 0, "mnt", -1, 1, "MNT", 5, 0}));
  ASSERT_NE(list.GetByName("MNT"), nullptr);
  EXPECT_EQ(list.GetByName("MNT")->Etat, 1);  // the first of that name
  ASSERT_NE(list.GetByName("mnt"), nullptr);
  EXPECT_EQ(list.GetByName("mnt")->Gele, 1);
  EXPECT_EQ(list.GetByName("Mnt"), nullptr);
  EXPECT_EQ(list.GetByName(" MNT"), nullptr);
}

// The name stands in column 0, the state icon in column 1 and the frozen icon in column 2. The
// sign of the state picks the icon: 7 shows layer-on and -7 layer-off. The flag 0 shows thawed and
// 1 shows frozen.
TEST_F(CalquesTest, ThePickerListsTheLayersWithTheirStateIcons) {
  Use(Script{});
  auto picker = CreateForm<host::TfrmCalques>();
  // Nothing has been shown yet: creating the form is enough to fill the shared list from the
  // session.
  ASSERT_EQ(host::Calques().Items.size(), 3u);
  EXPECT_EQ(picker->Caption(), "Liste des calques");
  // Titles come from the language file even in French.
  const auto& cols = picker->TVCalques->Columns();
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].Text, host::GetText(6));
  EXPECT_EQ(cols[1].Text, host::GetText(7));
  EXPECT_EQ(cols[2].Text, host::GetText(8));
  // Without this check, the three comparisons above would also hold if the texts were missing and
  // came back empty on both sides.
  EXPECT_FALSE(cols[0].Text.empty());
  EXPECT_EQ(cols[0].Width, 280);

  // -1 cannot be a row count, so the 3 expected later also proves that the queued lambda ran.
  int rows = -1;
  std::vector<std::vector<std::string>> cells;
  // This only queues the steps; they run in PickLayer below. The click on btAnnule ends the dialog
  // once the cells have been read.
  presenter_->Pending().Dialog("frmCalques").Call([&](TForm& f) {
    auto& tree = *static_cast<host::TfrmCalques&>(f).TVCalques;
    rows = tree.RootNodeCount();
    for (int n = 0; n < rows; ++n) {
      std::vector<std::string> row;
      for (int c = 0; c < 3; ++c) {
        const int image = tree.GetImageIndex(n, c);
        // Column 0 has no icon, so its bare index -1 is recorded. The other columns record the
        // icon's name, which keeps the expected table independent of the order of the images.
        row.push_back(c == 0 ? tree.GetText(n, c) + "|" + std::to_string(image)
                             : tree.GetText(n, c) + "|" + tree.Images()->ImageName(image));
      }
      cells.push_back(row);
    }
  }).Click("btAnnule");
  picker->PickLayer();
  EXPECT_EQ(rows, 3);
  const std::vector<std::vector<std::string>> expected = {
      {"0|-1", "|layer-on", "|thawed"},
      {"MNT|-1", "|layer-off", "|thawed"},
      {"Gelé|-1", "|layer-on", "|frozen"},
  };
  EXPECT_EQ(cells, expected);
}

// PickLayer answers with the layer that has the focus and shows no check boxes. The dialog opens
// with the first layer focused, so the status line first ends in "0"; moving to node 2, the third
// layer, changes it to "Gelé".
TEST_F(CalquesTest, PickLayerGivesTheFocusedLayerAndTheStatusLineFollowsTheFocus) {
  Use(Script{});
  auto picker = CreateForm<host::TfrmCalques>();
  std::string statusOnShow, statusAfter;
  // Starts as true so that the expected false has to come from the tree.
  bool checkBoxes = true;
  presenter_->Pending()
      .Dialog("frmCalques")
      .Call([&](TForm& f) {
        auto& p = static_cast<host::TfrmCalques&>(f);
        statusOnShow = p.StatusBar1->Panels()[0].Text;
        checkBoxes = p.TVCalques->HasCheckBox(0);
      })
      .FocusNode("TVCalques", 2)
      .Call([&](TForm& f) { statusAfter = static_cast<host::TfrmCalques&>(f).StatusBar1->Panels()[0].Text; })
      .Click("btAppliquer");
  EXPECT_EQ(picker->PickLayer(), "Gelé");
  EXPECT_EQ(statusOnShow, host::GetText(9) + "0");
  EXPECT_EQ(statusAfter, host::GetText(9) + "Gelé");
  EXPECT_FALSE(checkBoxes);

  // A double click confirms; Esc and Annuler give nothing.
  presenter_->Pending().Dialog("frmCalques").FocusNode("TVCalques", 1).DblClick("TVCalques");
  EXPECT_EQ(picker->PickLayer(), "MNT");
  // The focus is moved to "MNT" before the dialog is cancelled, so an answer wrongly taken from
  // the focus would show.
  presenter_->Pending().Dialog("frmCalques").FocusNode("TVCalques", 1).Key(VK_ESCAPE);
  EXPECT_EQ(picker->PickLayer(), "");
  presenter_->Pending().Dialog("frmCalques").FocusNode("TVCalques", 1).Click("btAnnule");
  EXPECT_EQ(picker->PickLayer(), "");
}

// The names are joined by commas in the order of the list, not of the clicks: checking node 2 and
// then node 0 gives "0,Gelé". The focused but unchecked "MNT" stays out.
TEST_F(CalquesTest, PickLayersJoinsTheCheckedNamesAndEveryShowingStartsAfresh) {
  Use(Script{});
  auto picker = CreateForm<host::TfrmCalques>();
  presenter_->Pending()
      .Dialog("frmCalques")
      .CheckNode("TVCalques", 2)
      .CheckNode("TVCalques", 0)
      .FocusNode("TVCalques", 1)
      .Click("btAppliquer");
  EXPECT_EQ(picker->PickLayers(), "0,Gelé");

  // Nothing checked: empty, though a layer has the focus.
  std::vector<bool> checkedOnShow;
  int focusedOnShow = -2;
  presenter_->Pending()
      .Dialog("frmCalques")
      .Call([&](TForm& f) {
        auto& tree = *static_cast<host::TfrmCalques&>(f).TVCalques;
        focusedOnShow = tree.FocusedNode();
        for (int n = 0; n < tree.RootNodeCount(); ++n) {
          // The same tree has check boxes here and none under PickLayer, so they depend on which
          // method shows the dialog.
          EXPECT_TRUE(tree.HasCheckBox(n)) << n;
          checkedOnShow.push_back(tree.Checked(n));
        }
      })
      .Click("btAppliquer");
  EXPECT_EQ(picker->PickLayers(), "");
  // The first showing left nodes 0 and 2 checked and node 1 focused. The same picker now opens
  // with no checks and the focus back on node 0.
  EXPECT_EQ(checkedOnShow, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(focusedOnShow, 0);

  presenter_->Pending().Dialog("frmCalques").CheckNode("TVCalques", 1).Key(VK_ESCAPE);
  EXPECT_EQ(picker->PickLayers(), "");
}

// Confirming an empty list gives the same empty text as cancelling, so a caller cannot tell the
// two apart from the answer.
TEST_F(CalquesTest, AnEmptyLayerListGivesAnEmptyPickerThatAnswersNothing) {
  // Must precede CreateForm, because the picker takes its layers from the session at creation.
  host::Session().AXCalques = Variant();
  Use(Script{});
  auto picker = CreateForm<host::TfrmCalques>();
  int rows = -1;
  presenter_->Pending().Dialog("frmCalques").Call([&](TForm& f) {
    rows = static_cast<host::TfrmCalques&>(f).TVCalques->RootNodeCount();
  }).Click("btAppliquer");
  EXPECT_EQ(picker->PickLayer(), "");
  EXPECT_EQ(rows, 0);
  presenter_->Pending().Dialog("frmCalques").Click("btAppliquer");
  EXPECT_EQ(picker->PickLayers(), "");
}

TEST_F(CalquesTest, PlacementAndColumnLayoutAreSavedOnEveryCloseAndRestoredOnCreation) {
  Use(Script{});
  // Reads the store anew at each call and uses the value without testing for it, so call it after
  // a close has written the layout. The placement reader below needs the same.
  const auto header = [&] { return store_.Store().Read(kPickerKey, "TVCalques")->bytes; };
  const auto placement = [&] {
    std::vector<int> v;
    for (const char* n : {"x", "y", "w", "h"}) v.push_back(store_.Store().Read(kPickerKey, n)->dword);
    return v;
  };
  // Each entry supplies the last action of the script, the one that closes the dialog, so that all
  // five ways out go through the same checks.
  const struct {
    const char* how;
    std::function<void(platform::script::DialogScript&)> close;
  } closes[] = {
      {"confirmed", [](auto& d) { d.Click("btAppliquer"); }},
      {"double click", [](auto& d) { d.DblClick("TVCalques"); }},
      {"cancelled", [](auto& d) { d.Click("btAnnule"); }},
      {"Esc", [](auto& d) { d.Key(VK_ESCAPE); }},
      {"window closed", [](auto& d) { d.Close(); }},
  };
  int step = 0;
  for (const auto& c : closes) {
    // The step makes the numbers differ from round to round. Round 2 expects x 20, y 40, width
    // 502, height 602 and a first column of 202, so values left by round 1 cannot pass.
    ++step;
    auto picker = CreateForm<host::TfrmCalques>();
    // d refers to the script waiting in the presenter. The closing action is added to it below,
    // before PickLayer plays it.
    auto& d = presenter_->Pending().Dialog("frmCalques").Call([&](TForm& f) {
      auto& p = static_cast<host::TfrmCalques&>(f);
      p.SetBounds(10 * step, 20 * step, 500 + step, 600 + step);
      p.TVCalques->SetColumnWidth(0, 200 + step);
      // The two calls swap the last two columns on screen. A column keeps its index and only its
      // position changes, so column 1 is then expected at position 2.
      p.TVCalques->SetColumnPosition(1, 2);
      p.TVCalques->SetColumnPosition(2, 1);
    });
    c.close(d);
    picker->PickLayer();
    EXPECT_EQ(placement(), (std::vector<int>{10 * step, 20 * step, 500 + step, 600 + step})) << c.how;
    // A new picker shows the window and the columns as they were left.
    auto next = CreateForm<host::TfrmCalques>();
    EXPECT_EQ(next->Left(), 10 * step) << c.how;
    EXPECT_EQ(next->Height(), 600 + step) << c.how;
    EXPECT_EQ(next->TVCalques->Columns()[0].Width, 200 + step) << c.how;
    EXPECT_EQ(next->TVCalques->Columns()[1].Position, 2) << c.how;
    // Compares the whole saved layout, which also covers what the single checks above leave out,
    // such as the position of column 2.
    EXPECT_EQ(next->TVCalques->SaveHeader(), header()) << c.how;
  }
}

TEST_F(CalquesTest, TheShippedPlacementIsWhatThePickerReadsBack) {
  // Straight from the installation defaults.
  auto picker = CreateForm<host::TfrmCalques>();
  // Checked first because a form that had read no placement could still be larger than its minimum
  // size.
  EXPECT_TRUE(picker->PlacementSet());
  EXPECT_GE(picker->Width(), picker->MinWidth());
  EXPECT_GE(picker->Height(), picker->MinHeight());
  const auto& cols = picker->TVCalques->Columns();
  EXPECT_EQ(cols[0].Width, 280);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cols[static_cast<std::size_t>(i)].Position, i);
}

// The typed name is trimmed and then looked up exactly: " MNT " warns, while "mnt" and the unknown
// "NOUVEAU" pass without a question. A negative state or a set frozen flag calls for the warning.
// Of the option values tried, "0" turns it off, whereas "1", "oui" and an absent value leave it
// on.
TEST_F(CalquesTest, CheckLayerWritableWarnsOnFrozenOrSwitchedOffLayersUnlessTheOptionIsOff) {
  const struct {
    const char* option;  // nullptr: value absent
    const char* name;
    // 1 presses Ok and goes on, 2 presses the second button and stops. In the case with option "0"
    // the answer 2 is never asked for, so the check goes on all the same.
    int answer;
    bool warned;
    bool goesOn;
  } cases[] = {
      {"1", "MNT", 1, true, true},     {"1", "MNT", 2, true, false},   {"1", " MNT ", 1, true, true},
      {"1", "Gelé", 2, true, false},   {"1", "mnt", 1, false, true},   {"1", "0", 1, false, true},
      {"1", "NOUVEAU", 1, false, true}, {"0", "MNT", 2, false, true},  {nullptr, "MNT", 2, true, false},
      {"oui", "MNT", 1, true, true},
  };
  // No picker is created here: the check reads the shared list, so that is loaded directly.
  host::Calques().Init(NineElements());
  for (const auto& c : cases) {
    if (c.option) {
      host::WriteSetting("options", "avertcalq", c.option);
    } else {
      // The case before has written "0", so the value must be deleted for this one to be truly
      // absent.
      store_.Store().DeleteValue(host::SectionKey("options"), "avertcalq");
    }
    Script s;
    s.Answer(c.answer);
    Use(std::move(s));
    TForm f("frmEssai");
    auto* edit = f.Add<TEdit>(&f, "edCalq");
    edit->SetText(c.name);
    const std::string what = std::string(c.option ? c.option : "absent") + " " + c.name;
    EXPECT_EQ(host::CheckLayerWritable(*edit), c.goesOn) << what;
    const auto shown = MessagesShown();
    ASSERT_EQ(shown.size(), c.warned ? 1u : 0u) << what;
    if (c.warned) {
      // The message must quote the trimmed name, "MNT" for " MNT ", between texts 735 and 736.
      std::string trimmed = c.name;
      trimmed.erase(0, trimmed.find_first_not_of(' '));
      trimmed.erase(trimmed.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown[0]->text, host::GetText(735) + trimmed + host::GetText(736)) << what;
      EXPECT_EQ(shown[0]->buttons, (std::vector<std::string>{"Ok", host::GetText(996)})) << what;
      EXPECT_EQ(shown[0]->icon, host::IDI_EXCLAMATION) << what;
    }
  }
}

// True means the name is bad, the reverse of CheckLayerWritable, where true means go on. A tab
// counts as blank here, and blanks around a real name are accepted.
TEST_F(CalquesTest, CheckLayerNameFailsOnBlanksWithMessage705AndPutsTheUserBackInTheField) {
  const struct {
    const char* text;
    bool fails;
  } cases[] = {{"", true}, {"   ", true}, {" \t ", true}, {"MNT", false}, {"  a ", false}};
  for (const auto& c : cases) {
    Script s;
    s.Answer(1);
    Use(std::move(s));
    TForm f("frmEssai");
    auto* other = f.Add<TEdit>(&f, "edAutre");
    auto* edit = f.Add<TEdit>(&f, "edCalq");
    edit->SetText(c.text);
    // The focus starts in the other field, so a move to the checked one can be seen, and so can
    // its absence when the name is good.
    other->SetFocus();
    EXPECT_EQ(host::CheckLayerName(*edit), c.fails) << '"' << c.text << '"';
    if (c.fails) {
      EXPECT_EQ(presenter_->Messages(), std::vector<std::string>{host::GetText(705)});
      EXPECT_EQ(f.ActiveControl(), edit);
      // The whole text is selected just as it was typed, blanks included, so the next key replaces
      // it.
      EXPECT_EQ(edit->SelText(), c.text);
    } else {
      EXPECT_TRUE(presenter_->Messages().empty());
      EXPECT_EQ(f.ActiveControl(), other);
    }
  }
}

// The four signs are plus, dollar, hyphen and underscore. Blanks may surround a name but cannot
// make one up, and a tab is not a blank here. Accented letters fail, so "Gelé" can be a layer of
// the list and still be refused by this check.
TEST_F(CalquesTest, IsValidNameAcceptsPlainLettersDigitsBlanksAndFourSigns) {
  const std::pair<const char*, bool> cases[] = {
      {"MNT 2024", true},  {"Terrain naturel", true}, {"a+b$c-d_e", true}, {"  padded  ", true},
      {"Gelé", false},     {"", false},                {"    ", false},     {"a/b", false},
      {"a.b", false},      {"a,b", false},             {"ça", false},      {"tab\there", false},
  };
  for (auto [text, valid] : cases) EXPECT_EQ(host::IsValidName(text), valid) << '"' << text << '"';
}

// The second layer's state is the text "abc". The error leaves lance as an exception, with
// resultat at 0 and not even a message box shown.
TEST_F(CalquesTest, ALayerStateThatIsNotAnIntegerFailsTheDialogCommand) {
  host::Session().AXCalques = Layers({"0", 7, 0, "MNT", "abc", 0});
  Use(Script{});
  EXPECT_THROW(host::lance("9999"), EngineError);
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_TRUE(presenter_->Shown().empty());  // no dialog was shown
}

}  // namespace
