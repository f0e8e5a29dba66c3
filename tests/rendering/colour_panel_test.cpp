// The colour-model panel that the colouring and slope-arrow dialogs build
// on, in a small form of its own: names in load order, the colour index
// editor and its limits, the class bounds the command owns, and the texts
// of each language.
#include <gtest/gtest.h>

#include "dialog_support.h"
#include "host/main_unit.h"
#include "rendering/model_panel.h"
#include "ui/selectcouleur.h"

using namespace vx;
using namespace vx::rendering;
using namespace vx::rendering::fixtures;
using vx::platform::script::Script;
using vx::platform::vcl::TForm;

namespace {

// A bare dialog around the panel, built as a colouring command would build it. The form owns the
// two bound lists and lends them to the panel, so it has to stay alive as long as the panel is
// used.
class TfrmEssaiCouleurs : public TForm {
 public:
  TfrmEssaiCouleurs() : TForm("frmEssaiCouleurs") {
    auto* group = Add<platform::vcl::TGroupBox>(this, "GroupBox1", " Couleurs ");
    Panneau = std::make_unique<TPanneauModelesCouleur>(*this, group, "Modèle :", 0);
    // The panel writes class bounds through these pointers and not into the colour model. Both
    // vectors are already filled here, because member initialisers run before the constructor
    // body.
    Panneau->Debuts = &debuts;
    Panneau->Fins = &fins;
    ok = Add<platform::vcl::TButton>(this, "btOk", "Ok");
    ok->SetModalResult(platform::vcl::mrOk);
    SetConfirmControl(ok);
  }
  std::unique_ptr<TPanneauModelesCouleur> Panneau;
  platform::vcl::TButton* ok = nullptr;
  // One bound per class row: the edit of row 2 lands in debuts[2].
  std::vector<double> debuts = std::vector<double>(10, 0.0);
  std::vector<double> fins = std::vector<double>(10, 0.0);
};

class ColourPanel : public InstalledEngine {
 protected:
  void SetUp() override {
    InstalledEngine::SetUp();
    // The tests create the form themselves and do not go through host::lance, so the dialog
    // context is prepared by hand.
    host::PrepareDialogContext();
  }
  static TfrmEssaiCouleurs& Form(TForm& f) { return dynamic_cast<TfrmEssaiCouleurs&>(f); }
};

TEST_F(ColourPanel, ColourIndexesOutsideZeroTo256AreRefused) {
  struct Case {
    const char* typed;
    std::int32_t stored;
  };
  // Both ends of the range are accepted. 257, -1 and 1.5 are expected to leave the index at 1.
  for (const Case& c : std::vector<Case>{{"257", 1}, {"256", 256}, {"0", 0}, {"-1", 1}, {"12", 12}, {"1.5", 1}}) {
    SCOPED_TRACE(c.typed);
    // A new form for each case, so that the index stored by one case cannot pass for the result of
    // the next.
    auto form = platform::vcl::CreateForm<TfrmEssaiCouleurs>();
    form->Panneau->Modeles.Add(NouveauModeleCouleur("Pentes"));
    form->Panneau->Remplir("Pentes");
    Script s;
    s.Dialog("frmEssaiCouleurs").EditCell("TVModeles", 0, 1, c.typed).Click("btOk");
    Use(std::move(s));
    form->ShowModal();
    EXPECT_EQ(form->Panneau->Modeles.Get(0).LesCouleurs[0].Couleur, c.stored);
    // The swatch in column 2 has to agree with the stored index after a refusal too.
    EXPECT_EQ(form->Panneau->TVModeles->GetSwatch(0, 2), ui::AciColor(c.stored));
  }
}

TEST_F(ColourPanel, ClassBoundsGoToTheCommandsListsAndNamesKeepLoadOrder) {
  auto form = platform::vcl::CreateForm<TfrmEssaiCouleurs>();
  // Sorting would put Alpha first, so this pair shows that the list keeps the order of the Add
  // calls.
  for (const char* n : {"zeta", "Alpha"}) form->Panneau->Modeles.Add(NouveauModeleCouleur(n));
  form->Panneau->Remplir("Alpha");
  std::vector<std::string> items;
  Script s;
  s.Dialog("frmEssaiCouleurs")
      .EditCell("TVModeles", 2, 3, "12.5")
      .EditCell("TVModeles", 2, 4, "-3")
      .CheckNode("TVModeles", 4, false)
      .Call([](TForm& f) {
        // Row 4 has just been unchecked: its text turns grey and its colour cell no longer opens
        // an editor.
        auto& tree = *Form(f).Panneau->TVModeles;
        EXPECT_EQ(tree.GetText(2, 3), "12.500");
        EXPECT_EQ(tree.GetText(2, 0), "Couleur 3");
        EXPECT_EQ(tree.GetTextColor(4, 0), platform::vcl::clGrayText);
        EXPECT_FALSE(tree.EditNode(4, 1));
      })
      .Click("btNewModele")
      .Call([&](TForm& f) { items = Form(f).Panneau->model->Items(); })
      .Click("btOk");
  Use(std::move(s));
  form->ShowModal();
  // The start 12.5 lies above the end -3 and both are kept: the panel does not compare the two
  // bounds.
  EXPECT_EQ(form->debuts[2], 12.5);
  EXPECT_EQ(form->fins[2], -3);
  // Unchecking changes the selected model alone, and the change survives the switch to the new
  // model.
  EXPECT_FALSE(form->Panneau->Modeles.GetByName("Alpha").LesCouleurs[4].Actif);
  EXPECT_TRUE(form->Panneau->Modeles.GetByName("zeta").LesCouleurs[4].Actif);
  EXPECT_EQ(items, (std::vector<std::string>{"zeta", "Alpha", "Modèle 1"}));
}

TEST_F(ColourPanel, ClassBoundsCanBeLockedByTheCommand) {
  auto form = platform::vcl::CreateForm<TfrmEssaiCouleurs>();
  form->Panneau->BornesEditables = false;
  form->Panneau->Modeles.Add(NouveauModeleCouleur("Pentes"));
  form->Panneau->Remplir("");
  EXPECT_FALSE(form->Panneau->TVModeles->EditNode(0, 3));
  EXPECT_TRUE(form->Panneau->TVModeles->EditNode(0, 1));
  // The EditNode call above really opened an editor, so it is closed before the form is destroyed.
  form->Panneau->TVModeles->CancelEditNode();
}

TEST_F(ColourPanel, RowsReadColorInOtherLanguages) {
  // The language is set before the form is created. Row 9 then reads "Color 10", the row index
  // plus one.
  host::Session().Langue = "en";
  auto form = platform::vcl::CreateForm<TfrmEssaiCouleurs>();
  form->Panneau->Modeles.Add(NouveauModeleCouleur("Pentes"));
  form->Panneau->Remplir("Pentes");
  EXPECT_EQ(form->Panneau->TVModeles->GetText(9, 0), "Color 10");
}

}  // namespace
