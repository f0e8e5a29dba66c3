// Dialog 180 through the dispatcher with a scripted user: what it opens on,
// the model panel (new, delete, rename, check boxes, colours, in-place
// edits and their tests, the order rule), the enabling rules, and what
// reaches the settings store and the run of steps 181 to 183.
#include <gtest/gtest.h>

#include "contour_support.h"
#include "dialog_support.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "rendering/courbesniveau_dlg.h"
#include "rendering/renommerModele.h"
#include "ui/selectcouleur.h"

using namespace vx;
using namespace vx::rendering;
using namespace vx::rendering::fixtures;
using vx::platform::script::DialogScript;
using vx::platform::script::Script;
using vx::platform::vcl::TComponent;
using vx::platform::vcl::TForm;

namespace {

const char* const kForm = "frmCourbesNiv";
// The stored text of a model: five orders of five fields each, namely active flag, interval,
// layer, colour index and width, each field closed by a bar. A new model has all orders active,
// intervals from 5 down to 1 and colours 1 to 5.
const std::string kNew = "1|5.000|cdn|1|0.000|1|4.000|cdn|2|0.000|1|3.000|cdn|3|0.000|1|2.000|cdn|4|0.000|1|1.000|cdn|5|0.000|";
// The installed model in the same layout. Only its first two orders are active, so rows 2 to 4
// serve as the inactive rows in the tests below.
const std::string kStandard =
    "1|5.000|cdn|1|0.350|1|1.000|cdn|8|0.000|0|0.500|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|";

// Each test plays dialog 180 on a small sloping plane and then looks at the settings store, the
// session result or the run left for steps 181 to 183.
class CourbesDialog : public InstalledEngine {
 protected:
  void SetUp() override {
    InstalledEngine::SetUp();
    // z depends on x alone and x goes from 0 to 10, so altitudes run from 12.3 to 12.3 + 25.6 =
    // 37.9. The expected limits and contour levels below come from these two numbers.
    host::Session().AXPoints = TriangleArray(GridModel(2, 10, [](double x, double) { return 12.3 + 2.56 * x; }));
  }
  std::string Store() const { return StoreKey("courbes"); }
  std::string Section() const { return ModelSectionKey("courbes"); }
  std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    for (const auto& v : Reg().Values(Store())) names.push_back(v.name);
    // Sorted here so that the expected lists do not depend on the order in which the store returns
    // its values.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Stored(const std::string& name) { return Reg().ReadString(Store(), name).value_or("<none>"); }
  void ReplaceStore(const std::vector<std::pair<std::string, std::string>>& models) {
    // The whole key goes first, which also removes the installed Standard model. An empty list
    // therefore leaves a store without models.
    Reg().DeleteKey(Store());
    for (const auto& [n, d] : models) Reg().WriteString(Store(), n, d);
  }
  static TfrmCourbesNiv& Form(TForm& f) { return dynamic_cast<TfrmCourbesNiv&>(f); }
  void Run(Script s) {
    // The script must be in place before lance, which returns only when the dialog has closed.
    Use(std::move(s));
    host::lance("180");
  }
};

TEST_F(CourbesDialog, ConfirmingSavesTheFormTheModelsAndStartsTheRun) {
  UseBatch();
  host::lance("180");
  EXPECT_EQ(host::Session().resultat, 1);
  // The limits proposed by the form are the lowest and highest altitude of the model, saved with
  // three decimals.
  EXPECT_EQ(*Reg().ReadString(Section(), "minalt"), "12.300");
  EXPECT_EQ(*Reg().ReadString(Section(), "maxalt"), "37.900");
  EXPECT_EQ(*Reg().ReadString(Section(), "modele"), "Standard");
  EXPECT_EQ(Stored("Standard"), kStandard);
  ASSERT_NE(CourbesEnCours(), nullptr);
  EXPECT_EQ(CourbesEnCours()->ModeleBas, 12.3);
  // The levels are multiples of the interval inside 12.3 to 37.9: 10 is too low and 40 too high,
  // which leaves 15 to 35.
  EXPECT_EQ(LevelsOf(Contours(5)), (std::vector<double>{15, 20, 25, 30, 35}));
}

TEST_F(CourbesDialog, OpensOnTheSavedModelOrTheFirstOrANewOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> store;
    const char* saved;
    const char* opened;
  };
  // The saved name wins if it still exists, otherwise the first name in sorted order. With gamma
  // gone, Alpha opens although zeta was stored first.
  const std::vector<Case> cases = {
      {"saved model", {{"zeta", kNew}, {"Alpha", kNew}, {"beta", kNew}}, "beta", "beta"},
      {"saved name gone", {{"zeta", kNew}, {"Alpha", kNew}, {"beta", kNew}}, "gamma", "Alpha"},
      {"no saved name", {{"zeta", kNew}, {"beta", kNew}}, nullptr, "beta"},
      {"empty store", {}, "Standard", "Modèle 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplaceStore(c.store);
    if (c.saved) {
      Reg().WriteString(Section(), "modele", c.saved);
    } else {
      // The case before has saved its own model name on Appliquer, so the value has to be deleted
      // to get a store without one.
      Reg().DeleteValue(Section(), "modele");
    }
    std::vector<std::string> items;
    Script s;
    s.Dialog(kForm)
        .Call([&](TForm& f) { items = Form(f).Panneau->model->Items(); })
        .Click("btAppliquer");
    Run(std::move(s));
    EXPECT_EQ(host::Session().resultat, 1);
    EXPECT_EQ(*Reg().ReadString(Section(), "modele"), c.opened);
    std::vector<std::string> expected;
    for (const auto& [n, d] : c.store) expected.push_back(n);
    // The panel makes up a first model when the store has none, so its list is not empty.
    if (expected.empty()) expected.push_back("Modèle 1");
    // The list is ordered by CompareModelNames and not by bytes or by store order.
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return CompareModelNames(a, b) < 0; });
    EXPECT_EQ(items, expected);
  }
  // The new model of an empty store is saved on Appliquer.
  EXPECT_EQ(Stored("Modèle 1"), kNew);
}

// The state of the panel's controls for the order rule.
struct RuleState {
  bool apply, model, newModel, rename, del;
  std::string status;
  // Comparing whole states in one go also catches a control that was enabled or disabled by
  // mistake.
  bool operator==(const RuleState&) const = default;
};

// The values are listed in the order of the fields of RuleState, and five of them are bool: a new
// field must be added at the same place in both.
RuleState StateOf(TfrmCourbesNiv& f) {
  return {f.btAppliquer->Enabled(),          f.Panneau->model->Enabled(),  f.Panneau->btNewModele->Enabled(),
          f.Panneau->btRename->Enabled(),    f.Panneau->btDelModel->Enabled(), f.Panneau->labAvert->Caption()};
}

TEST_F(CourbesDialog, TheOrderRuleBlocksConfirmingUntilTheOrdersDecrease) {
  RuleState valid{true, true, true, true, true, ""};
  // While the orders are wrong the user can correct or delete the model, but cannot confirm,
  // switch to another model, add one or rename this one.
  RuleState invalid{false, false, false, false, true, ""};
  std::vector<RuleState> seen;
  std::vector<std::string> images;
  Script s;
  auto note = [&](TForm& f) {
    seen.push_back(StateOf(Form(f)));
    images.push_back(Form(f).Panneau->Image1->ImageName());
  };
  s.Dialog(kForm)
      .Call([&](TForm&) {
        // The texts of the installation's language file, loaded by now.
        valid.status = host::GetText(100);
        invalid.status = host::GetText(101);
      })
      .Click("btNewModele")
      .Call(note)
      .EditCell("TVModeles", 2, 2, "4")  // order 3 to 4: order 2 has 4 too
      .Call(note)
      .Key(platform::vcl::VK_RETURN, "ToolBar1")  // Enter on the tool bar does nothing now
      .Call(note)
      .CheckNode("TVModeles", 1, false)  // without order 2: 5 > 4 > 2 > 1
      .Call(note)
      .Click("btAppliquer");
  Run(std::move(s));
  // Were the two texts equal, the comparison below could not tell whether the status line had
  // changed.
  ASSERT_NE(valid.status, invalid.status);
  // The new model is valid at 5, 4, 3, 2, 1. Order 3 set to 4 gives 4 after 4, which is not a
  // decrease. Enter changes nothing, and without order 2 the row 5, 4, 2, 1 is valid again.
  EXPECT_EQ(seen, (std::vector<RuleState>{valid, invalid, invalid, valid}));
  EXPECT_EQ(images[0], "ok");
  EXPECT_EQ(images[1], "warning");
  EXPECT_EQ(host::Session().resultat, 1);
  // The unchecked order 2 keeps its interval of 4 and is saved with flag 0: inactive orders are
  // left out of the rule but not of the model.
  EXPECT_EQ(Stored("Modèle 1"),
            "1|5.000|cdn|1|0.000|0|4.000|cdn|2|0.000|1|4.000|cdn|3|0.000|1|2.000|cdn|4|0.000|1|1.000|cdn|5|0.000|");
}

TEST_F(CourbesDialog, OrdresValidesComparesTheActiveOrdersOnly) {
  struct Case {
    std::array<double, 5> pas;
    std::array<bool, 5> actif;
    bool valid;
  };
  // Each active order must be strictly below the active one before it, however many inactive ones
  // lie between: in the last case 10 is compared with 20 and the zeros are skipped. With no active
  // order, or just one, there is nothing to compare and the model is valid.
  const std::vector<Case> cases = {
      {{5, 4, 3, 2, 1}, {true, true, true, true, true}, true},
      {{5, 4, 4, 2, 1}, {true, true, true, true, true}, false},
      {{5, 4, 4, 2, 1}, {true, false, true, true, true}, true},
      {{1, 2, 3, 4, 5}, {false, false, false, false, false}, true},
      {{1, 2, 3, 4, 5}, {false, false, false, true, true}, false},
      {{1, 2, 3, 4, 5}, {true, false, false, false, false}, true},
      {{10, 0, 0, 0, 20}, {true, false, false, false, true}, false},
  };
  for (const Case& c : cases) {
    TUnModeleCN m = NouveauModeleCN("m");
    // The other fields keep the values of a new model, since the rule looks only at Pas and Actif.
    for (std::size_t k = 0; k < 5; ++k) {
      m.LesOrdres[k].Pas = c.pas[k];
      m.LesOrdres[k].Actif = c.actif[k];
    }
    EXPECT_EQ(OrdresValides(m), c.valid) << c.pas[0] << " " << c.pas[1] << " " << c.pas[2];
  }
}

TEST_F(CourbesDialog, InPlaceEditsKeepOnlyValuesThatPassTheirTest) {
  struct Case {
    const char* name;
    int row, column;
    const char* typed;
    // These pointers may refer to kStandard because that string is constant and outlives the
    // table.
    const char* stored;  // the Standard model afterwards
    const char* shown;   // the cell afterwards
  };
  // A refused entry leaves both the store and the cell as they were. An accepted one can still
  // lose digits: 0.0004 passes the test but is shown and saved with three decimals, as 0.000.
  const std::vector<Case> cases = {
      {"interval at the minimum", 0, 2, "0.00001", kStandard.c_str(), "5.000"},
      {"interval 0.0004", 1, 2, "0.0004",
       "1|5.000|cdn|1|0.350|1|0.000|cdn|8|0.000|0|0.500|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|", "0.000"},
      {"interval not a number", 0, 2, "abc", kStandard.c_str(), "5.000"},
      {"interval", 0, 2, "10",
       "1|10.000|cdn|1|0.350|1|1.000|cdn|8|0.000|0|0.500|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|", "10.000"},
      {"negative width", 0, 5, "-1", kStandard.c_str(), "0.350"},
      {"width", 1, 5, "0.25",
       "1|5.000|cdn|1|0.350|1|1.000|cdn|8|0.250|0|0.500|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|", "0.250"},
      {"layer with a full stop", 0, 3, "cdn.2", kStandard.c_str(), "cdn"},
      {"layer with an accent", 0, 3, "Côte", kStandard.c_str(), "cdn"},
      {"blank layer", 0, 3, "   ", kStandard.c_str(), "cdn"},
      {"layer trimmed", 0, 3, "  niv 2 ",
       "1|5.000|niv 2|1|0.350|1|1.000|cdn|8|0.000|0|0.500|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|", "niv 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Appliquer saved the result of the case before, so every case starts again from the untouched
    // Standard model.
    ReplaceStore({{"Standard", kStandard}});
    std::string shown;
    Script s;
    s.Dialog(kForm)
        .EditCell("TVModeles", c.row, c.column, c.typed)
        .Call([&](TForm& f) {
          // The editor has to be closed after a refused value too, otherwise the next step would
          // act on an open edit.
          EXPECT_FALSE(Form(f).Panneau->TVModeles->IsEditing());
          // The cell is read while the dialog is still up, since the form is reached only through
          // this callback.
          shown = Form(f).Panneau->TVModeles->GetText(c.row, c.column);
        })
        .Click("btAppliquer");
    Run(std::move(s));
    EXPECT_EQ(Stored("Standard"), c.stored);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(CourbesDialog, LeavingTheEditorEndsTheEditAndEscCancelsIt) {
  Script s;
  s.Dialog(kForm)
      .ClickCell("TVModeles", 0, 5)
      .Call([](TForm& f) {
        auto& p = *Form(f).Panneau;
        // A failed ASSERT leaves only this callback: the rest of the script still runs and the
        // dialog still closes.
        ASSERT_TRUE(p.TVModeles->IsEditing());
        auto* editor = dynamic_cast<platform::vcl::TEdit*>(f.ActiveControl());
        ASSERT_NE(editor, nullptr);
        // While a cell is being edited, the active control of the form is the in-place editor,
        // which is how the test gets hold of it.
        f.UserSetText(*editor, "0.5");
        f.UserFocus(Form(f).filtalt);  // focus leaves the editor: the edit ends
        EXPECT_FALSE(p.TVModeles->IsEditing());
        EXPECT_EQ(p.TVModeles->GetText(0, 5), "0.500");
        f.UserClickCell(*p.TVModeles, 1, 2);
        ASSERT_TRUE(p.TVModeles->IsEditing());
        f.UserSetText(*dynamic_cast<platform::vcl::TEdit*>(f.ActiveControl()), "3");
        // The first Escape belongs to the editor. The dialog stays open, the typed 3 is dropped
        // and the focus goes back to the tree.
        f.UserKey(platform::vcl::VK_ESCAPE);  // cancels the edit, not the dialog
        EXPECT_FALSE(p.TVModeles->IsEditing());
        EXPECT_EQ(f.ModalResult(), platform::vcl::mrNone);
        EXPECT_EQ(p.TVModeles->GetText(1, 2), "1.000");
        EXPECT_EQ(f.ActiveControl(), p.TVModeles);
      })
      .Click("btAppliquer");
  Run(std::move(s));
  // Only the width accepted on loss of focus is saved. The interval of the second order is still
  // 1.000.
  EXPECT_EQ(Stored("Standard"),
            "1|5.000|cdn|1|0.500|1|1.000|cdn|8|0.000|0|0.500|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|");
}

TEST_F(CourbesDialog, TheLayerButtonFillsTheCellFromThePicker) {
  Script s;
  s.Dialog(kForm)
      .ClickCell("TVModeles", 1, 3)
      .Call([](TForm& f) {
        // The layer column has an editor with a button of its own. The button is not addressed by
        // name in the script, so the test reaches it through the edit link.
        auto* link = dynamic_cast<TPropsEditLink*>(Form(f).Panneau->TVModeles->EditLink());
        ASSERT_NE(link, nullptr);
        ASSERT_NE(link->FEllipse, nullptr);
        EXPECT_TRUE(link->FEllipse->Visible());
        // The click opens the layer picker, which plays the second dialog of the script. Node 1
        // there is the layer MNT, the name expected in the stored model.
        f.UserClick(*link->FEllipse);
      })
      .Click("btAppliquer");
  s.Dialog("frmCalques").FocusNode("TVCalques", 1).Click("btAppliquer");
  Run(std::move(s));
  EXPECT_EQ(Stored("Standard"),
            "1|5.000|cdn|1|0.350|1|1.000|MNT|8|0.000|0|0.500|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|");
}

TEST_F(CourbesDialog, InactiveRowsAreGreyAndCannotBeEditedOrRecoloured) {
  Script s;
  s.Dialog(kForm)
      .Call([](TForm& f) {
        auto& tree = *Form(f).Panneau->TVModeles;
        // Row 2 is inactive in the Standard model and row 0 is active, so the pair shows both text
        // colours.
        EXPECT_EQ(tree.GetTextColor(2, 1), platform::vcl::clGrayText);
        EXPECT_EQ(tree.GetTextColor(0, 1), platform::vcl::clDefault);
        EXPECT_FALSE(tree.EditNode(2, 2));
        EXPECT_EQ(tree.GetSwatch(0, 4), ui::AciColor(1));
        EXPECT_EQ(tree.GetSwatch(1, 4), ui::AciColor(8));
        EXPECT_EQ(tree.GetText(0, 1), "Ordre 1");
      })
      .ClickCell("TVModeles", 3, 4)  // inactive: no picker
      .ClickCell("TVModeles", 0, 4)
      .ClickCell("TVModeles", 1, 4)
      .Call([](TForm& f) { EXPECT_EQ(Form(f).Panneau->TVModeles->GetSwatch(0, 4), ui::AciColor(3)); })
      .Click("btAppliquer");
  // The three colour clicks need two pickers, because row 3 is inactive. Row 0 confirms colour 3,
  // and row 1 types 5 but cancels and stays at 8.
  s.Dialog("FormGetACCol").SetText("Edit1", "3").Click("Button4");
  s.Dialog("FormGetACCol").SetText("Edit1", "5").Click("Button5");  // cancelled: stays 8
  Run(std::move(s));
  EXPECT_EQ(Stored("Standard"),
            "1|5.000|cdn|3|0.350|1|1.000|cdn|8|0.000|0|0.500|cdn|9|0.000|0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|");
  // Counts the pickers actually shown, which proves that the click on the inactive row opened
  // none.
  int pickers = 0;
  for (const auto& r : presenter_->Shown()) pickers += r.form == "FormGetACCol";
  EXPECT_EQ(pickers, 2);
}

TEST_F(CourbesDialog, NewDeleteAndRenameKeepTheListAndTheSelectionInStep) {
  std::vector<std::vector<std::string>> items;
  std::vector<std::string> selected;
  auto note = [&](TForm& f) {
    items.push_back(Form(f).Panneau->model->Items());
    // The selected name is noted along with the list, since either could be updated without the
    // other.
    selected.push_back(Form(f).Panneau->NomCourant());
  };
  Script s;
  s.Dialog(kForm)
      .Click("btNewModele")
      .Click("btNewModele")
      .Call(note)
      .Click("btDelModel")  // Modèle 2 goes, Modèle 1 (before it) is selected
      .Call(note)
      .Click("btRename")
      .Call(note)
      .Click("btAppliquer");
  // The first name is taken (A-Z case ignored): message 103, the dialog stays.
  s.Dialog("frmRenameMod")
      .Call([](TForm& f) { EXPECT_EQ(dynamic_cast<TfrmRenameMod&>(f).edAnc->Text(), "Modèle 1"); })
      .SetText("edNouv", "STANDARD")
      .Click("btAppliquer")
      .SetText("edNouv", "  Relief  ")
      .Click("btAppliquer");
  // The one answer is for message 103, raised because STANDARD differs from an existing name only
  // in its case.
  s.Answer(1);
  Run(std::move(s));
  // New models are numbered upwards and placed in sorted order, so both come before Standard, and
  // the last one created is selected.
  EXPECT_EQ(items[0], (std::vector<std::string>{"Modèle 1", "Modèle 2", "Standard"}));
  EXPECT_EQ(selected[0], "Modèle 2");
  EXPECT_EQ(items[1], (std::vector<std::string>{"Modèle 1", "Standard"}));
  EXPECT_EQ(selected[1], "Modèle 1");
  EXPECT_EQ(items[2], (std::vector<std::string>{"Relief", "Standard"}));
  EXPECT_EQ(selected[2], "Relief");
  EXPECT_EQ(presenter_->Messages(), (std::vector<std::string>{host::GetText(103)}));
  // Modèle 2 was created and deleted within the same dialog and never reaches the store. Modèle 1
  // is saved under its new name only.
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Relief", "Standard"}));
  // Renaming keeps the content of the model, here that of a new one.
  EXPECT_EQ(Stored("Relief"), kNew);
  EXPECT_EQ(*Reg().ReadString(Section(), "modele"), "Relief");
}

TEST_F(CourbesDialog, RenamingRefusesTakenNamesAfterTrimming) {
  host::PrepareDialogContext();
  struct Case {
    const char* typed;
    bool accepted;
  };
  // Names are compared after trimming and with only the letters A to Z folded. MODÈLE 1 is
  // therefore accepted beside Modèle 1, since È and è count as different, and a model's own name
  // is refused as taken.
  for (const Case& c : std::vector<Case>{{" Standard ", false}, {"standard", false}, {"STANDARD", false},
                                         {"Standard 2", true}, {"Modèle 1", false}, {"MODÈLE 1", true}}) {
    SCOPED_TRACE(c.typed);
    TDesModelesCN list;
    list.Add(NouveauModeleCN("Standard"));
    list.Add(NouveauModeleCN("Modèle 1"));
    Script s;
    // After a refusal the dialog is still open, and btAnnule is what closes it.
    s.Dialog("frmRenameMod").SetText("edNouv", c.typed).Click("btAppliquer").Click("btAnnule");
    s.Answer(1);
    Use(std::move(s));
    const auto got = RenommerModele("Standard", list);
    EXPECT_EQ(got.has_value(), c.accepted);
    if (got) {
      // The caller gets the trimmed name, not the text as typed.
      EXPECT_EQ(*got, TrimName(c.typed));
    }
    // A refusal shows exactly one message and an accepted name shows none, so the answer queued
    // above may stay unused.
    EXPECT_EQ(presenter_->Messages().size(), c.accepted ? 0u : 1u);
  }
}

TEST_F(CourbesDialog, TheOnlyModelCannotBeDeleted) {
  Script s;
  // The deletion is refused with message 102, and the dialog can still be confirmed with the model
  // in place.
  s.Dialog(kForm).Click("btDelModel").Click("btAppliquer");
  s.Answer(1);
  Run(std::move(s));
  EXPECT_EQ(presenter_->Messages(), (std::vector<std::string>{host::GetText(102)}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Standard"}));
}

TEST_F(CourbesDialog, CancellingLeavesTheStoreUnchanged) {
  ReplaceStore({{"Standard", kStandard}, {"Relief", kNew}});
  Reg().WriteString(Section(), "modele", "Relief");
  // Taken once before both passes, so the second one also shows that the first left nothing
  // behind.
  const std::string before = Snapshot();
  // The cancel button and Escape have to behave alike after the same edits, including a deletion
  // and a rename.
  for (const bool escape : {false, true}) {
    Script s;
    DialogScript& d = s.Dialog(kForm);
    d.Click("btNewModele")
        .EditCell("TVModeles", 0, 2, "50")
        .CheckNode("TVModeles", 4, false)
        .Select("model", 0)
        .Click("btDelModel")
        .Check("filtalt")
        .SetText("minalt", "15")
        .Click("btRename");
    if (escape) {
      d.Key(platform::vcl::VK_ESCAPE);
    } else {
      d.Click("btAnnule");
    }
    s.Dialog("frmRenameMod").SetText("edNouv", "Autre").Click("btAppliquer");
    Run(std::move(s));
    EXPECT_EQ(host::Session().resultat, 0);
    EXPECT_EQ(Snapshot(), before);
    // The run exists whatever closed the dialog, with the controls' values.
    ASSERT_NE(CourbesEnCours(), nullptr);
    EXPECT_TRUE(CourbesEnCours()->Options.FiltreAlt);
    EXPECT_EQ(CourbesEnCours()->Options.AltMin, 15);
  }
}

TEST_F(CourbesDialog, TheControlsReachTheStepsAsTheyWereLeft) {
  Script s;
  s.Dialog(kForm)
      .Check("filtalt")
      .SetText("minalt", "20")
      .SetText("maxalt", "30")
      .Check("entpollis")
      .Check("liint")
      .Select("lidens", 4)
      .Check("simplify")
      .SetText("lgmini", "0.25")
      .Click("btAppliquer");
  Run(std::move(s));
  // The options are read from the run itself, that is, from what the steps will use and not from
  // the saved settings.
  const TOptionsCourbes& o = CourbesEnCours()->Options;
  EXPECT_TRUE(o.FiltreAlt);
  EXPECT_EQ(o.AltMin, 20);
  EXPECT_EQ(o.AltMax, 30);
  EXPECT_TRUE(o.PolyLissees);
  EXPECT_TRUE(o.LissageInterne);
  EXPECT_TRUE(o.Simplifier);
  // The density is the index of the chosen list entry, passed on unchanged and saved as the text
  // 4.
  EXPECT_EQ(o.Densite, 4);
  EXPECT_EQ(o.Tolerance, 0.25);
  EXPECT_EQ(*Reg().ReadString(Section(), "lidens"), "4");
  // The tolerance is saved with five decimals, unlike the altitudes and intervals, which have
  // three.
  EXPECT_EQ(*Reg().ReadString(Section(), "lgmini"), "0.25000");
  // The filter runs from 20 to 30 with an interval of 5. The level at the lower limit is returned
  // and the one at the upper limit is not.
  EXPECT_EQ(LevelsOf(Contours(5)), (std::vector<double>{20, 25}));
}

TEST_F(CourbesDialog, EnablingFollowsTheEntityAndSmoothingChoices) {
  struct Case {
    const char* entity;
    const char* smoothing;
    bool simplify;
    bool group, density, simplifyBox, tolerance;
  };
  // The smoothing choices need the entpollis entity, the density needs lispl or liint, the
  // simplify box needs liint, and the tolerance needs that box checked as well. The first two
  // cases show that the settings below a disabled choice do not enable anything.
  const std::vector<Case> cases = {
      {"entpol", "liint", true, false, false, false, false},
      {"entspl", "liint", true, false, false, false, false},
      {"entpollis", "lisimp", true, true, false, false, false},
      {"entpollis", "lispl", true, true, true, false, false},
      {"entpollis", "liint", false, true, true, true, false},
      {"entpollis", "liint", true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entity) + " " + c.smoothing);
    // The choices are set through the store, so the test covers the state of the form as it opens
    // and not the reaction to clicks.
    Reg().WriteString(Section(), c.entity, "1");
    Reg().WriteString(Section(), c.smoothing, "1");
    Reg().WriteString(Section(), "simplify", c.simplify ? "1" : "0");
    // Settings written for earlier cases are still there. Clearing the other two of each group
    // leaves a single choice set to 1.
    for (const char* other : {"entpol", "entpollis", "entspl"}) {
      if (std::string(other) != c.entity) Reg().WriteString(Section(), other, "0");
    }
    for (const char* other : {"lisimp", "lispl", "liint"}) {
      if (std::string(other) != c.smoothing) Reg().WriteString(Section(), other, "0");
    }
    Script s;
    s.Dialog(kForm)
        .Call([&](TForm& f) {
          auto& d = Form(f);
          // This button stands for the whole smoothing group.
          EXPECT_EQ(d.lisimp->EffectivelyEnabled(), c.group);
          EXPECT_EQ(d.lidens->EffectivelyEnabled(), c.density);
          EXPECT_EQ(d.labDens->EffectivelyEnabled(), c.density);
          EXPECT_EQ(d.simplify->EffectivelyEnabled(), c.simplifyBox);
          EXPECT_EQ(d.lgmini->EffectivelyEnabled(), c.tolerance);
          EXPECT_EQ(d.labTol->EffectivelyEnabled(), c.tolerance);
          EXPECT_TRUE(d.effcalq->EffectivelyEnabled());
          EXPECT_FALSE(d.minalt->EffectivelyEnabled());
          // Each case ends with btAnnule and saves nothing, so this check does not carry over and
          // the altitude fields start disabled every time.
          f.UserCheck(*d.filtalt, true);
          EXPECT_TRUE(d.minalt->EffectivelyEnabled());
          EXPECT_TRUE(d.labMax->EffectivelyEnabled());
        })
        .Click("btAnnule");
    Run(std::move(s));
  }
}

TEST_F(CourbesDialog, OtherLanguagesGetTheColumnTitlesAndRowTexts) {
  // The language is chosen before dialog 180 opens, because the texts are checked on the form as
  // it first appears.
  SetLanguage("en");
  std::vector<std::string> titles;
  std::string row;
  Script s;
  s.Dialog(kForm)
      .Call([&](TForm& f) {
        // The titles are copied out while the form exists and compared after it has closed.
        for (const auto& col : Form(f).Panneau->TVModeles->Columns()) titles.push_back(col.Text);
        row = Form(f).Panneau->TVModeles->GetText(0, 1);
      })
      .Click("btAnnule");
  Run(std::move(s));
  EXPECT_EQ(titles, (std::vector<std::string>{"Active", "Order", "Interval", "Layer", "Colour", "Width"}));
  EXPECT_EQ(row, "Order 1");
}

TEST_F(CourbesDialog, NoModelOrADamagedStoreFailsBeforeTheFormIsShown) {
  // Keeps the good triangles, so that the repair of the first case can put them back into the
  // session.
  const platform::Variant model = host::Session().AXPoints;
  struct Case {
    const char* name;
    // Every damage has a repair that undoes exactly that change, which keeps the cases independent
    // of each other.
    std::function<void()> damage, repair;
  };
  const std::vector<Case> cases = {
      {"no triangle", [] { host::Session().AXPoints = platform::MakeDoubleArray({}); },
       [&] { host::Session().AXPoints = model; }},
      {"a model with too few fields", [&] { Reg().WriteString(Store(), "abîmé", "1|5.000|cdn|"); },
       [&] { Reg().DeleteValue(Store(), "abîmé"); }},
      {"a check box setting that is not one", [&] { Reg().WriteString(Section(), "filtalt", "peut-être"); },
       [&] { Reg().WriteString(Section(), "filtalt", "0"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    // An empty script, since no dialog is expected to open.
    Use(Script{});
    EXPECT_THROW(host::lance("180"), EngineError);
    EXPECT_TRUE(presenter_->Shown().empty());
    // From the second case on, a run from the confirmed dialog of the case before exists at this
    // point. A failed start must drop it, so that the steps cannot go on with old triangles.
    EXPECT_EQ(CourbesEnCours(), nullptr);
    c.repair();
    // Once the cause is removed the dialog opens and confirms normally: the failure leaves nothing
    // behind that blocks a new start.
    UseBatch();
    host::lance("180");
    EXPECT_EQ(host::Session().resultat, 1);
  }
}

}  // namespace
