// Dialog 60: the layer checks, the layer picker and what is saved.
#include <gtest/gtest.h>

#include "host/messages_err.h"
#include "polylines_support.h"

using namespace vx;
using namespace vx::polylines::fixtures;
using vx::platform::script::Script;
using vx::platform::vcl::TForm;

namespace {

// Adds nothing to the shared fixture and only gives this dialog its own suite name. The layers
// Gelé (frozen) and POL3D used below come from PolylinesEngine's SetUp.
class Pol2D3D : public PolylinesEngine {};

TEST_F(Pol2D3D, AppliquerNeedsALayerNameAndWarnsOfAFrozenOne) {
  Script s;
  s.Dialog("frmPol2D3D")
      .SetText("calque", "  ")
      .Click("btAppliquer")
      .Call([](TForm& f) { EXPECT_EQ(f.ModalResult(), platform::vcl::mrNone); })
      .SetText("calque", "Gelé")
      .Click("btAppliquer")
      .Call([](TForm& f) { EXPECT_EQ(f.ModalResult(), platform::vcl::mrNone); })
      .SetText("fleche", "0.05")
      .Click("btAppliquer");
  // Answers are used in the order the messages appear: 1 closes the one for the blank name, 2
  // turns down the frozen-layer warning so the form stays open, and the last 1 accepts that same
  // warning and lets the dialog end.
  s.Answer(1);
  s.Answer(2);
  s.Answer(1);
  Run(std::move(s), "60");
  const auto messages = presenter_->Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], host::GetText(705));
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Value("pol2d3d", "calque"), "Gelé");
  // The typed 0.05 is stored with five decimals.
  EXPECT_EQ(Value("pol2d3d", "fleche"), "0.05000");
}

TEST_F(Pol2D3D, ThePickerFillsTheLayerAndCancellingSavesNothing) {
  Script s;
  s.Dialog("frmPol2D3D").Click("SpeedButton4").Click("btAppliquer");
  // Nodes count from 0, so node 1 is POL3D, the second layer of the fixture.
  s.Dialog("frmCalques").FocusNode("TVCalques", 1).Click("btAppliquer");
  Run(std::move(s), "60");
  EXPECT_EQ(Value("pol2d3d", "calque"), "POL3D");
  // Taken after the first run has saved, so the comparison below covers the cancelled run alone.
  const std::string before = Snapshot();
  Script cancel;
  cancel.Dialog("frmPol2D3D").SetText("calque", "Autre").Click("btAnnule");
  Run(std::move(cancel), "60");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Pol2D3D, TheCaptionKeepsItsSpaces) {
  Script s;
  s.Dialog("frmPol2D3D")
      .Call([](TForm& f) { EXPECT_EQ(f.Caption(), " Vexmont - Création  de polylignes 3D "); })
      .Key(platform::vcl::VK_ESCAPE);
  Run(std::move(s), "60");
}

}  // namespace
