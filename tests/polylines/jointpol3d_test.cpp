// Joining (dialog 50, steps 51 to 53): the answers, the end cases and the
// modes on the cases that show them, the fast run against the plain scan on
// random line work, and the dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "oracles/polylines_literal.h"
#include "platform/engine_error.h"
#include "host/messages_err.h"
#include "polylines/jointpol3d_dlg.h"
#include "polylines_support.h"

using namespace vx;
using namespace vx::polylines;
using namespace vx::polylines::fixtures;
using vx::platform::script::Script;

namespace {

// Holds one answer of step 53, the unit in which the joining tests compare a run. A run opens with
// step 51, takes one polyline for each step 52, then answers once for each polyline and once more
// for the end. Here 1 means joined, with the first polyline's handle and the new points; 3 means
// left as it is, with the handle only; 0 means already taken into an earlier answer; 2 means the
// run is over. The random test bypasses the steps and compares TJonctionPol3D directly with the
// literal scan.
struct Answer {
  std::int32_t resultat;
  std::string handle;
  Pts points;
  // Points compare exactly, without a tolerance, so a vertex taken from the wrong polyline shows
  // even when the two are 0.00005 apart.
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
  os << a.resultat << " " << a.handle << " [";
  for (const XYZ& p : a.points) os << p;
  return os << "]";
}

class Joint : public PolylinesEngine {
 protected:
  // Steps 51 and 52 with the settings given, then step 53 until it answers
  // 2 (the arrays are cleared before each call, so that an answer that
  // leaves them shows as empty).
  std::vector<Answer> RunSteps(const std::string& precis, const std::string& mode, const std::vector<Pts>& polys) {
    // Both settings must be stored before step 51, which reads them when it opens the run.
    SetValue("joint3d", "precis", precis);
    SetValue("joint3d", "modejonction", mode);
    host::lance("51");
    for (std::size_t i = 0; i < polys.size(); ++i) {
      host::Session().AXPoints = Flat(polys[i]);
      host::Session().AXData = platform::MakeVarArray({"H" + std::to_string(i)});
      host::lance("52");
    }
    std::vector<Answer> answers;
    // For n polylines n + 1 answers are expected; the bound allows one more, so a run that fails
    // to answer 2 still ends the loop.
    for (std::size_t guard = 0; guard <= polys.size() + 1; ++guard) {
      host::Session().AXPoints = platform::Variant();
      host::Session().AXData = platform::Variant();
      host::lance("53");
      Answer a{host::Session().resultat, "", {}};
      // Answers 0 and 2 carry no handle array; the handle then stays empty, as the expected
      // answers have it.
      if (const auto* d = host::Session().AXData.Array()) {
        EXPECT_EQ(d->Count(), 1u);
        a.handle = d->GetString(0);
      }
      if (!host::Session().AXPoints.IsEmpty()) a.points = FromVariant(host::Session().AXPoints);
      answers.push_back(a);
      if (a.resultat == 2) break;
    }
    return answers;
  }
};

// The two meet at (10, 0) with altitudes 6 and 8, so the junction vertex tells which mode was
// applied.
const Pts kA = {{0, 0, 5}, {10, 0, 6}};
const Pts kB = {{10, 0, 8}, {20, 0, 7}};

TEST_F(Joint, TheThreeModesAtAJunction) {
  struct Case {
    const char* mode;
    Pts joined;
  };
  // Mode 0 keeps the higher vertex, 1 the lower, and 2 keeps both, which adds a vertical segment.
  // An index out of range or an empty setting behaves as 2.
  const std::vector<Case> cases = {
      {"0", {{0, 0, 5}, {10, 0, 8}, {20, 0, 7}}},
      {"1", {{0, 0, 5}, {10, 0, 6}, {20, 0, 7}}},
      {"2", {{0, 0, 5}, {10, 0, 6}, {10, 0, 8}, {20, 0, 7}}},
      {"7", {{0, 0, 5}, {10, 0, 6}, {10, 0, 8}, {20, 0, 7}}},
      {"-1", {{0, 0, 5}, {10, 0, 6}, {10, 0, 8}, {20, 0, 7}}},
      {"", {{0, 0, 5}, {10, 0, 6}, {10, 0, 8}, {20, 0, 7}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunSteps("0.0001", c.mode, {kA, kB}),
              (std::vector<Answer>{{1, "H0", c.joined}, {0, "", {}}, {2, "", {}}}))
        << "mode \"" << c.mode << "\"";
    // Answer 2 also ends the run, so no current junction is left behind.
    EXPECT_EQ(JonctionEnCours(), nullptr);
  }
}

TEST_F(Joint, EqualAltitudesKeepTheLaterPolylinesVertex) {
  const Pts a = {{0, 0, 5}, {10, 0, 6}};
  const Pts b = {{10, 0, 6}, {20, 0, 7}};
  for (const char* mode : {"0", "1"}) {
    // The same altitude but other plan positions show which vertex stayed.
    const Pts bShifted = {{10.00005, 0, 6}, {20, 0, 7}};
    // The shift of 0.00005 is within the tolerance, so the pieces still join, and x = 10.00005 in
    // the result can only come from the later polyline.
    const auto answers = RunSteps("0.0001", mode, {a, bShifted});
    EXPECT_EQ(answers[0].points, (Pts{{0, 0, 5}, {10.00005, 0, 6}, {20, 0, 7}})) << mode;
  }
  EXPECT_EQ(RunSteps("0.0001", "0", {a, b})[0].points, (Pts{{0, 0, 5}, {10, 0, 6}, {20, 0, 7}}));
}

TEST_F(Joint, TheFourEndCasesOrientThePieces) {
  struct Case {
    const char* name;
    Pts a, b, joined;
  };
  // Each altitude within a case is unique and mode 2 drops nothing, so the order of altitudes
  // shows which piece was turned. In the last case both pairs of ends meet: A is reversed and
  // joined at (0, 0), giving altitudes 2, 1, 3, 4.
  const std::vector<Case> cases = {
      {"first to first reverses A", {{10, 0, 1}, {0, 0, 2}}, {{10, 0, 3}, {20, 0, 4}},
       {{0, 0, 2}, {10, 0, 1}, {10, 0, 3}, {20, 0, 4}}},
      {"last to first changes nothing", {{0, 0, 1}, {10, 0, 2}}, {{10, 0, 3}, {20, 0, 4}},
       {{0, 0, 1}, {10, 0, 2}, {10, 0, 3}, {20, 0, 4}}},
      {"first to last reverses both", {{10, 0, 1}, {0, 0, 2}}, {{20, 0, 3}, {10, 0, 4}},
       {{0, 0, 2}, {10, 0, 1}, {10, 0, 4}, {20, 0, 3}}},
      {"last to last reverses B", {{0, 0, 1}, {10, 0, 2}}, {{20, 0, 3}, {10, 0, 4}},
       {{0, 0, 1}, {10, 0, 2}, {10, 0, 4}, {20, 0, 3}}},
      {"first to first wins over last to last", {{0, 0, 1}, {10, 0, 2}}, {{0, 0, 3}, {10, 0, 4}},
       {{10, 0, 2}, {0, 0, 1}, {0, 0, 3}, {10, 0, 4}}},
  };
  for (const Case& c : cases) {
    const auto answers = RunSteps("0.0001", "2", {c.a, c.b});
    ASSERT_EQ(answers.size(), 3u) << c.name;
    EXPECT_EQ(answers[0], (Answer{1, "H0", c.joined})) << c.name;
  }
}

TEST_F(Joint, ClosedAndSinglePolylinesAnswerThree) {
  // First and last vertex agree in altitude too, which makes the polyline closed; it answers 3
  // although the next one starts on its closing point.
  const Pts closed = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 0, 1}};
  const Pts touching = {{0, 0, 1}, {-10, 0, 1}};
  EXPECT_EQ(RunSteps("0.0001", "2", {closed, touching}),
            (std::vector<Answer>{{3, "H0", {}}, {3, "H1", {}}, {2, "", {}}}));
  EXPECT_EQ(RunSteps("0.0001", "2", {kA}), (std::vector<Answer>{{3, "H0", {}}, {2, "", {}}}));
  // Ends that meet in plan only are not closed: the polyline takes the next one.
  const Pts ring = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 0, 2}};
  EXPECT_EQ(RunSteps("0.0001", "2", {ring, touching})[0].resultat, 1);
}

TEST_F(Joint, TheToleranceIsInclusiveInEachOfXAndY) {
  struct Case {
    double dx, dy;
    bool meet;
  };
  const std::vector<Case> cases = {
      {0.00005, 0.00005, true}, {0.0001, 0, true}, {0, 0.0001, true}, {0.0001001, 0, false}, {0.00005, 0.00011, false}};
  for (const Case& c : cases) {
    // The other ends are far apart, so only the pair near (0.5, 0.5) can meet: 1 means it did, 3
    // that the polyline found no partner.
    const Pts a = {{0, 0, 0}, {0.5, 0.5, 0}};
    const Pts b = {{0.5 + c.dx, 0.5 + c.dy, 0}, {2, 2, 0}};
    EXPECT_EQ(RunSteps("0.0001", "2", {a, b})[0].resultat, c.meet ? 1 : 3) << c.dx << " " << c.dy;
  }
}

TEST_F(Joint, LaterPolylinesMeetTheEndsAsTheyGrowButEarlierOnesAreNotLookedAtAgain) {
  // H0 takes H2 (its far end then meets H1, which is already passed) and
  // H3, which meets the end that H2 brought.
  const std::vector<Pts> polys = {{{0, 0, 0}, {1, 0, 0}},
                                  {{2, 0, 0}, {3, 0, 0}},
                                  {{1, 0, 0}, {2, 0, 0}},
                                  {{2, 0, 0}, {2, 5, 0}}};
  // H1 shares (2, 0) with H2 and H3, but both are already in H0's answer, so it is left alone with
  // 3 and they answer 0. Equal altitudes in mode 1 leave one vertex at each junction.
  const auto answers = RunSteps("0.0001", "1", polys);
  EXPECT_EQ(answers, (std::vector<Answer>{{1, "H0", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 5, 0}}},
                                          {3, "H1", {}},
                                          {0, "", {}},
                                          {0, "", {}},
                                          {2, "", {}}}));
}

TEST_F(Joint, StepsOutsideARunAndBadInputAreRefused) {
  // Without a step 51 there is no run to add to or to ask, so this test needs to start with none
  // open.
  EXPECT_THROW(host::lance("53"), EngineError);
  EXPECT_THROW(host::lance("52"), EngineError);
  SetValue("joint3d", "precis", "abc");
  EXPECT_THROW(host::lance("51"), EngineError);
  SetValue("joint3d", "precis", "0.0001");
  host::lance("51");
  // Two halves of a bad step 52: valid points without a handle, then a handle without points.
  // Neither may leave a polyline in the run, which the count of 0 confirms.
  host::Session().AXPoints = Flat(kA);
  host::Session().AXData = platform::Variant();
  EXPECT_THROW(host::lance("52"), EngineError);
  host::Session().AXPoints = platform::MakeDoubleArray({});
  host::Session().AXData = platform::MakeVarArray({"1F"});
  EXPECT_THROW(host::lance("52"), EngineError);
  EXPECT_EQ(JonctionEnCours()->Count(), 0);
  // An empty run is valid and answers 2 at once; that answer closes it, so the next step 53
  // throws.
  host::lance("53");
  EXPECT_EQ(host::Session().resultat, 2);
  EXPECT_THROW(host::lance("53"), EngineError) << "a finished run takes no further step 53";
}

TEST_F(Joint, TheDialogSavesTheToleranceAndTheItemAndTranslatesTheItems) {
  Script s;
  s.Dialog("frmJoint3d")
      .Call([](platform::vcl::TForm& f) {
        auto& form = dynamic_cast<TfrmJoint3d&>(f);
        // The installation stores no item (-1); restoring a combo box
        // without a valid item selects its first.
        EXPECT_EQ(form.modejonction->ItemIndex(), 0);
        EXPECT_EQ(form.modejonction->Items()[0], "Garder le point le plus haut");
      })
      .SetText("precis", "0.002")
      .Select("modejonction", 1)
      .Click("btAppliquer");
  Run(std::move(s), "50");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Value("joint3d", "precis"), "0.00200");
  EXPECT_EQ(Value("joint3d", "modejonction"), "1");

  // The second dialog starts from the item 1 saved by the first, so this half depends on the one
  // above.
  SetLanguage("en");
  Script en;
  en.Dialog("frmJoint3d")
      .Call([](platform::vcl::TForm& f) {
        auto& form = dynamic_cast<TfrmJoint3d&>(f);
        EXPECT_EQ(form.modejonction->Items(),
                  (std::vector<std::string>{host::GetText(409), host::GetText(410), host::GetText(411)}));
        EXPECT_EQ(form.modejonction->Items()[2], "Add a segment");
        EXPECT_EQ(form.modejonction->ItemIndex(), 1) << "restored after the items were replaced";
      })
      .Key(platform::vcl::VK_ESCAPE);
  Run(std::move(en), "50");
  EXPECT_EQ(host::Session().resultat, 0);
}

// Random line work on a coarse lattice with ends right at the tolerance,
// duplicate ends, closed pieces and single vertices.
std::vector<Pts> RandomLineWork(std::mt19937_64& rng, int n, double tol, double ox = 0, double oy = 0) {
  std::vector<Pts> polys;
  for (int i = 0; i < n; ++i) {
    Pts p;
    // A length of 1 gives the single vertices, which have only one place to meet others.
    const int len = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < len; ++k) {
      double x = static_cast<double>(rng() % 5);
      double y = static_cast<double>(rng() % 5);
      switch (rng() % 6) {
        case 0: x += tol; break;
        case 1: y -= tol; break;
        // Just past the tolerance near the origin. At 1,000,000 doubles are about 1.2e-10 apart,
        // so for 0.0001 the excess of 1e-11 can round away.
        case 2: x += tol * 1.0000001; break;
        default: break;
      }
      // With only three altitudes, ties at a junction are common and exercise the equal-altitude
      // rule.
      p.push_back({ox + x, oy + y, static_cast<double>(rng() % 3)});
    }
    if (rng() % 10 == 0) p.push_back(p.front());
    polys.push_back(p);
  }
  return polys;
}

TEST_F(Joint, TheRunGivesThePlainScansAnswersOnRandomLineWork) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 480; ++round) {
    // Tolerances down to the rounding of survey coordinates, none at all,
    // one that takes in every end, and one that takes in none.
    const double tol = std::array{0.0001, 0.0, 0.3, 2.0, 1e-9, 1e300, -1.0, 0.0001}[round % 8];
    // The tolerances repeat every 8 rounds and the modes every 3, so each of the 24 pairs gets 20
    // rounds. The origin follows the parity of the round, so 0.0001 sits at an even and an odd
    // place in the table to run at both origins; changing the table's order changes these
    // pairings.
    const std::int32_t mode = static_cast<std::int32_t>(round % 3);
    // Half the rounds at survey coordinates, where the offsets at the
    // tolerance round.
    const double ox = round % 2 ? 1'000'000.0 : 0.0;
    const double oy = round % 2 ? 2'000'000.0 : 0.0;
    // Offsets follow the tolerance only between 0 and 1. For 0, 2, 1e300 and -1 they are 0.0001,
    // since an offset of 1e300 would swamp the lattice and one of 0 would give no near misses.
    const auto polys = RandomLineWork(rng, 1 + static_cast<int>(rng() % 40), tol < 1 && tol > 0 ? tol : 0.0001, ox, oy);
    oracles::JonctionLiteral literal;
    literal.tol = tol;
    literal.mode = mode;
    TJonctionPol3D fast(tol, ModeDepuisIndex(mode));
    for (std::size_t i = 0; i < polys.size(); ++i) {
      literal.polys.push_back({std::to_string(i), List(polys[i])});
      fast.Ajoute(std::to_string(i), List(polys[i]));
    }
    // One call more than there are polylines, so the closing answer is compared as well.
    for (std::size_t k = 0; k <= polys.size(); ++k) {
      const auto want = literal.Next();
      const auto got = fast.Suivante();
      ASSERT_EQ(got.resultat, want.resultat) << "round " << round << " polyline " << k;
      EXPECT_EQ(got.HD, want.HD);
      EXPECT_EQ(FromList(got.Points), FromList(want.Points)) << "round " << round << " polyline " << k;
    }
  }
}

}  // namespace
