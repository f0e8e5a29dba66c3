// Command 260 with a scripted user: the preview (figures, slider, field,
// picture), the drawing dialog (enabling, the 0.1 rule, BitBtn1, layer
// checks) and what reaches the arrays; the lines that have no section.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine_error.h"
#include "queries_dialog_support.h"
#include "queries_support.h"

using namespace vx;
using namespace vx::queries;
using namespace vx::queries::fixtures;
using vx::platform::script::Script;
using vx::platform::vcl::TForm;

namespace {

// Runs the section command from its input arrays to its output arrays. The fixture puts a sloping
// model in AXPoints, each test puts a line in AXData, and a Script plays the user, its Call steps
// looking into the live form between clicks and keys. Use has to install the script before
// host::lance, which runs the whole command. Checks placed after lance therefore see only what is
// left behind: resultat, the messages, the stored settings and the arrays, which hold scaled
// points after a drawing and the input line after a cancel or a refusal.
class CoupeDialog : public QueriesEngine {
 protected:
  void SetUp() override {
    QueriesEngine::SetUp();
    host::Session().AXPoints = TriangleArray(GridModel(4, 40, [](double x, double y) { return 100 + 0.5 * x + y; }));
  }
  void Line(std::vector<double> xyz) { host::Session().AXData = platform::MakeDoubleArray(std::move(xyz)); }
  static TfrmCoupe& Preview(TForm& f) { return dynamic_cast<TfrmCoupe&>(f); }
  static TfrmInsereCoupe& Insert(TForm& f) { return dynamic_cast<TfrmInsereCoupe&>(f); }
  static long Count(const platform::vcl::TBitmap& b, platform::vcl::TColor c) {
    return std::count(b.Pixels().begin(), b.Pixels().end(), c);
  }
};

TEST_F(CoupeDialog, DrawingHandsTheScaledPointsAndTheHeader) {
  // Triples of x, y, z. The altitudes used are those of the model, 100 + 0.5 * 5 + 5 = 107.5 at
  // the start and 142.5 at the end, so the minimum shown is 107.500 although z is 0 here.
  Line({5, 5, 0, 35, 25, 0});
  std::string fecz;
  Script s;
  s.Dialog("frmCoupe")
      .Call([&](TForm& f) {
        auto& p = Preview(f);
        fecz = p.fecz->Text();
        EXPECT_EQ(p.l2d2->Caption(), ui::FloatToStrFixed(std::hypot(30, 20), 14, 3));
        EXPECT_EQ(p.amin2->Caption(), "107.500");
        // Red is the colour of a stretch that runs off the model, as the next test shows; this
        // line lies wholly on it.
        EXPECT_EQ(Count(*p.Picture(), platform::vcl::RGBColor(255, 0, 0)), 0);
        EXPECT_GT(Count(*p.Picture(), platform::vcl::clWhite), 300);
      })
      .Click("btAppliquer");
  s.Dialog("frmInsereCoupe")
      .Call([&](TForm& f) {
        auto& d = Insert(f);
        EXPECT_EQ(d.amin2->Caption(), "107.500");
        EXPECT_TRUE(d.gbSimple->Enabled());
        EXPECT_FALSE(d.gbCart->Enabled());
        // Nothing stored yet: the preview's proposals.
        EXPECT_EQ(d.pc1->Text(), fecz);
        // The proposed pc2 is one unit under the smallest altitude, 107.5 - 1.
        EXPECT_EQ(d.pc2->Text(), "106.500");
        EXPECT_EQ(d.Pc2Initial(), "106.500");
      })
      .Click("btAppliquer")  // no layer: message 705, the dialog stays
      .SetText("calque", "COUPE")
      .SetText("pc0", "2")
      .SetText("pc2", "100")
      .Click("btAppliquer");
  s.Answer(1);
  Use(std::move(s));
  host::lance("260");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{host::GetText(705)});
  const auto pts = Doubles(host::Session().AXPoints), data = Doubles(host::Session().AXData);
  // Everything needed from the section is read before command 261 below, after which CoupeEnCours
  // gives null.
  const TProfil* p = CoupeEnCours();
  ASSERT_NE(p, nullptr);
  const auto n = static_cast<std::size_t>(p->Points.Count());
  ASSERT_EQ(data.size(), 5 + 2 * n);
  const double pc1 = std::stod(fecz);
  // Five header numbers come before two numbers per point: two zeros, then pc0, pc1 and pc2 as
  // accepted in the dialog.
  EXPECT_EQ(std::vector<double>(data.begin(), data.begin() + 5), (std::vector<double>{0, 0, 2, pc1, 100}));
  ASSERT_EQ(pts.size(), 3 * n);
  EXPECT_EQ(pts[0], 0);
  // Heights are counted from pc2 and multiplied by pc1, here 7.5 * pc1. Distances are multiplied
  // by pc0, so the last abscissa is 2 * 36.056, about 72.111.
  EXPECT_DOUBLE_EQ(pts[1], (107.5 - 100) * pc1);
  EXPECT_DOUBLE_EQ(pts[3 * (n - 1)], 2 * std::hypot(30, 20));
  EXPECT_EQ(Stored("insercoupe", "calque"), "COUPE");
  EXPECT_EQ(Stored("insercoupe", "pc2"), "100.000");
  host::lance("261");
  EXPECT_EQ(CoupeEnCours(), nullptr);
}

TEST_F(CoupeDialog, SliderFieldAndCentringRedrawThePreview) {
  // Steep enough for the preview to open below 1.
  host::Session().AXPoints = TriangleArray(GridModel(4, 40, [](double x, double y) { return 100 + 20 * x + y; }));
  Line({5, 5, 0, 55, 25, 0});  // runs off the model at its end
  Script s;
  s.Dialog("frmCoupe")
      .Call([](TForm& f) {
        auto& p = Preview(f);
        EXPECT_GT(Count(*p.Picture(), platform::vcl::RGBColor(255, 0, 0)), 20);
        EXPECT_LT(p.Apercu().V, 1);
        EXPECT_EQ(p.ScrollBar1->Position(), 10);
      })
      .Scroll("ScrollBar1", 0)
      .Call([](TForm& f) {
        auto& p = Preview(f);
        const double res = p.Apercu().Resolution;
        // The slider runs backwards: the value is (Maximum - Position) / Resolution, so position 0
        // gives the largest exaggeration.
        EXPECT_EQ(p.fecz->Text(), ui::FloatToStrFixed(p.Apercu().Maximum / res, 14, 3));
        // The exaggeration in use lies 0.001 above the value written in the field.
        EXPECT_DOUBLE_EQ(p.Exaggeration(), p.Apercu().Maximum / res + 0.001);
      })
      .SetText("fecz", "0.05")
      .Key(platform::vcl::VK_RETURN, "fecz")
      .Call([](TForm& f) {
        auto& p = Preview(f);
        // At a resolution of 1000, 0.05 is 50 steps away from Maximum. Return keeps the focus in
        // the field and selects its text, ready for another entry.
        EXPECT_EQ(p.ScrollBar1->Position(), p.Apercu().Maximum - 50);
        EXPECT_TRUE(p.fecz->Focused());
        EXPECT_EQ(p.fecz->SelLength(), static_cast<int>(p.fecz->Text().size()));
      })
      .SetText("fecz", "1000")
      .Leave("fecz")
      .Call([](TForm& f) {
        auto& p = Preview(f);
        // 1000 is more than the slider can give, so the position stops at 0 and the field is
        // rewritten with the largest value.
        EXPECT_EQ(p.ScrollBar1->Position(), 0);
        EXPECT_EQ(p.fecz->Text(), ui::FloatToStrFixed(p.Apercu().Maximum / 1000.0, 14, 3));
      })
      .Key(platform::vcl::VK_ESCAPE);
  Use(std::move(s));
  host::Session().AXCalques = platform::MakeVarArray({"0", 7, 0});
  host::lance("260");
  EXPECT_EQ(host::Session().resultat, 0);
  // The picture as shown: white segments, the last one red, left to right.
  const auto& shown = presenter_->Shown().front();
  ASSERT_EQ(shown.form, "frmCoupe");
  EXPECT_EQ(shown.text.rfind("white 5,", 0), 0u) << shown.text;
  EXPECT_NE(shown.text.find("; red "), std::string::npos);
  // The first and the last "red " are the same one, so exactly one segment is red.
  EXPECT_EQ(shown.text.find("red "), shown.text.rfind("red "));
  // Left with Terminer: the arrays hold the input.
  EXPECT_EQ(Doubles(host::Session().AXData), (std::vector<double>{5, 5, 0, 55, 25, 0}));
}

TEST_F(CoupeDialog, ScalesUnderOneTenthBecomeOne) {
  Line({5, 5, 0, 35, 25, 0});
  Script s;
  // The Call after the click runs when the drawing dialog has been cancelled and the preview is up
  // again, its ModalResult back at 0.
  s.Dialog("frmCoupe").Click("btAppliquer").Call([](TForm& f) { EXPECT_EQ(f.ModalResult(), 0); })
      .Key(platform::vcl::VK_ESCAPE);
  // pc0 is read straight after typing, pc1 once the field is left; 0.05 ends as 1.000 in both.
  // BitBtn1 then replaces the 12 in pc2 with the initial proposal.
  s.Dialog("frmInsereCoupe")
      .SetText("pc0", "")
      .Type("pc0", "0.05")
      .Call([](TForm& f) { EXPECT_EQ(Insert(f).pc0->Text(), "1.000"); })
      .SetText("pc1", "0.05")
      .Leave("pc1")
      .Call([](TForm& f) { EXPECT_EQ(Insert(f).pc1->Text(), "1.000"); })
      .SetText("pc2", "12")
      .Click("BitBtn1")
      .Call([](TForm& f) { EXPECT_EQ(Insert(f).pc2->Text(), Insert(f).Pc2Initial()); })
      .Check("rbCart")
      .Call([](TForm& f) {
        EXPECT_FALSE(Insert(f).gbSimple->Enabled());
        EXPECT_TRUE(Insert(f).gbCart->Enabled());
      })
      .Click("btAnnule");
  Use(std::move(s));
  host::lance("260");
  // Cancelling the drawing dialog went back to the preview.
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(presenter_->Cancelled(), 0);
}

TEST_F(CoupeDialog, LinesWithoutASectionAreRefusedWithAMessage) {
  struct Case {
    const char* name;
    std::vector<double> line;
    std::int32_t message;
  };
  // In the second case only the altitude differs between first and last point; the point between
  // them does not save the line. In the third both ends have a negative x, so the segment never
  // reaches the model.
  for (const Case& c : std::vector<Case>{{"one point", {5, 5, 0}, 276},
                                         {"start on the end", {5, 5, 0, 8, 8, 1, 5, 5, 3}, 276},
                                         {"off the model", {-10, -10, 0, -5, 60, 0}, 277}}) {
    SCOPED_TRACE(c.name);
    // Set up again for each case, because Messages is compared as a whole list with a single
    // entry.
    UseBatch();
    Line(c.line);
    host::lance("260");
    EXPECT_EQ(host::Session().resultat, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{host::GetText(c.message)});
    EXPECT_EQ(Doubles(host::Session().AXData), c.line);
  }
  // An empty array and a NaN coordinate raise EngineError instead of showing a message.
  Line({});
  EXPECT_THROW(host::lance("260"), EngineError);
  host::Session().AXData = platform::MakeDoubleArray({1, std::nan(""), 0, 4, 4, 0});
  EXPECT_THROW(host::lance("260"), EngineError);
}

}  // namespace
