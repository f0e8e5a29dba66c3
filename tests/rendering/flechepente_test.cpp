// Slope arrows: the three distributions, the classes of step 201 (margins,
// collapsed classes, one arrow per triangle), the arrows of a real-sized
// model against each triangle's plane, and dialog 200 with its radio
// handlers and up-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dialog_support.h"
#include "display_support.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "rendering/flechepente_dlg.h"

using namespace vx;
using namespace vx::rendering;
using namespace vx::rendering::fixtures;
using vx::platform::script::Script;
using vx::platform::vcl::TForm;
using vx::platform::vcl::TUDBtnType;

namespace {

// Slopes here are ratios in ascending order, 0.01 to 1.00, whereas the distributions computed from
// them give their bounds in percent. Dividing each integer avoids the drift of adding 0.01 a
// hundred times.
std::vector<double> Hundred() {
  std::vector<double> P;
  for (int i = 1; i <= 100; ++i) P.push_back(i / 100.0);
  return P;
}

TEST(FlechesRepartition, EqualRangesCutOffAndQuantiles) {
  const std::vector<double> P = Hundred();
  const TRepartition libre = RepartitionLibre(P.front(), P.back());
  // The range 1 to 100 is cut into ten steps of 9.9, so each inner bound is the end of one class
  // and the start of the next.
  EXPECT_DOUBLE_EQ(libre.Debuts[0], 1);
  EXPECT_DOUBLE_EQ(libre.Fins[0], 10.9);
  EXPECT_DOUBLE_EQ(libre.Debuts[1], 10.9);
  EXPECT_DOUBLE_EQ(libre.Fins[1], 20.8);
  EXPECT_EQ(libre.Fins[9], 100);
  EXPECT_EQ(libre.PenteUtile, 100);

  const TRepartition interv = RepartitionIntervalles(P, 20);
  // With 20 the tenth class starts at 80 %, and the nine others share 1 % to 80 % equally. Each is
  // 0.79 / 9 wide, so the first ends near 9.78 %.
  const double step = (0.80 - 0.01) / 9;
  EXPECT_DOUBLE_EQ(interv.Fins[0], (0.01 + step) * 100);
  EXPECT_DOUBLE_EQ(interv.Debuts[9], 80);
  EXPECT_EQ(interv.Fins[9], 100);
  EXPECT_EQ(interv.PenteUtile, interv.Debuts[9]);

  // 0 %: the cut-off is the steepest slope, ten equal ranges as "Libre".
  const TRepartition zero = RepartitionIntervalles(P, 0);
  EXPECT_EQ(zero.Debuts, libre.Debuts);
  EXPECT_EQ(zero.Fins, libre.Fins);

  const TRepartition quant = RepartitionQuantile(P);
  // Quantile bounds are slopes of the model itself, so neighbouring classes do not share one: 1 to
  // 11, then 12 to 22, up to 89 to 99. The gaps hold no slope of the model. Nine classes of eleven
  // use up 99 slopes, which leaves 100 alone in the last.
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_DOUBLE_EQ(quant.Debuts[k], 1 + 11.0 * static_cast<double>(k)) << k;
    EXPECT_DOUBLE_EQ(quant.Fins[k], 11 + 11.0 * static_cast<double>(k)) << k;
  }
  EXPECT_EQ(quant.Debuts[9], 100);
  EXPECT_EQ(quant.Fins[9], 100);
  EXPECT_EQ(quant.PenteUtile, 100);
}

// One triangle per slope, planes rising along x.
std::vector<Tri> Planes(const std::vector<double>& slopes) {
  // A rise of 10 * s over 10 units of x gives the slope s exactly along x. The step of 20 keeps
  // the triangles apart in plan.
  std::vector<Tri> tris;
  double x0 = 0;
  for (double s : slopes) {
    tris.push_back({{{x0, 0, 0}, {x0 + 10, 0, 10 * s}, {x0, 10, 0}}});
    x0 += 20;
  }
  return tris;
}

// Plays a whole series, classes in order, and returns the number of arrows. The run remembers
// which triangles it has handed out, so without NouvelleSerie a second distribution on the same
// run would find them already taken. Counts are appended to perClass, which the caller must pass
// empty.
std::int32_t Taken(TFlechesPente& run, const TRepartition& r, std::vector<std::int32_t>* perClass = nullptr) {
  run.NouvelleSerie();
  std::int32_t total = 0;
  for (int k = 0; k < kNbClasses; ++k) {
    TFlechesClasse out;
    run.Classe(k, r.Debuts[static_cast<std::size_t>(k)], r.Fins[static_cast<std::size_t>(k)], out);
    if (perClass) perClass->push_back(out.Count());
    total += out.Count();
  }
  return total;
}

TEST(FlechesClasses, EveryTriangleGetsOneArrowWhateverTheDistribution) {
  TFlechesPente run(ListOf(Planes(Hundred()), geometry::CompareTrianglesPente));
  ASSERT_EQ(run.Pentes.size(), 100u);
  // A total of 100 is the check that matters: a slope on a bound shared by two classes could
  // otherwise be counted twice, or lost by both.
  EXPECT_EQ(Taken(run, RepartitionLibre(run.PenteBas, run.PenteHaut)), 100);
  EXPECT_EQ(Taken(run, RepartitionIntervalles(run.Pentes, 20)), 100);
  std::vector<std::int32_t> perClass;
  EXPECT_EQ(Taken(run, RepartitionQuantile(run.Pentes), &perClass), 100);
  // Classes of eleven slopes, the last one collapsed to the steepest.
  EXPECT_EQ(perClass, (std::vector<std::int32_t>{11, 11, 11, 11, 11, 11, 11, 11, 11, 1}));
}

TEST(FlechesClasses, AClassCollapsedToOneSlopeStillReceivesItsTriangles) {
  // A quarter of the model at 50 %, the flattest: the first classes
  // collapse to that slope.
  std::vector<double> slopes(25, 0.5);
  // Thirty triangles in all, 25 of them at 50 %, so the lowest quantile classes begin and end
  // inside that group.
  for (double s : {0.6, 0.7, 0.8, 0.9, 1.2}) slopes.push_back(s);
  TFlechesPente run(ListOf(Planes(slopes), geometry::CompareTrianglesPente));
  const TRepartition q = RepartitionQuantile(run.Pentes);
  EXPECT_EQ(q.Debuts[0], q.Fins[0]);
  EXPECT_EQ(q.Debuts[1], q.Fins[1]);
  std::vector<std::int32_t> perClass;
  EXPECT_EQ(Taken(run, q, &perClass), 30);
  // The first class at 50 % receives every triangle at 50 %; the next ones
  // at 50 % have none left, as no triangle gets two arrows.
  EXPECT_EQ(perClass[0], 25);
  EXPECT_EQ(perClass[1], 0);
}

TEST(FlechesClasses, ASlopeOnAClassEndBelongsToThatClassAndOnlyThere) {
  TFlechesPente run(ListOf(Planes({0.1, 0.2, 0.3}), geometry::CompareTrianglesPente));
  run.NouvelleSerie();
  TFlechesClasse a, b;
  // End of class 1 at the middle slope (within the margin).
  run.Classe(0, run.Pentes[0] * 100, run.Pentes[1] * 100, a);
  // The lower margin brings 20 % into this class's range too, but the class before has taken that
  // triangle, so one arrow is left, at 30 %.
  run.Classe(1, run.Pentes[1] * 100, run.Pentes[2] * 100, b);
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(b.Count(), 1);
  // A slope exactly at the end plus the margin is outside.
  run.NouvelleSerie();
  // The upper comparison is strict, so the slope of 30 % stays out. A new series is needed first
  // because the calls above have used up the triangles.
  run.Classe(0, 0, (run.Pentes[2] - 0.000001) * 100, a);
  EXPECT_EQ(a.Count(), 2);
  // Class 10 takes every steeper one.
  run.NouvelleSerie();
  // Both bounds are at 10 %, yet the slopes of 20 % and 30 % come in. For the tenth class the end
  // is raised by 1 as a ratio, here to 1.100001, as the walk in the next test spells out.
  run.Classe(9, run.Pentes[0] * 100, run.Pentes[0] * 100, a);
  EXPECT_EQ(a.Count(), 3);
}

// Classes large enough to be handed out in several blocks, some overlapping
// (bounds typed freely): each class gets, in slope order, exactly the
// triangles of its range that no earlier class took.
TEST(FlechesClasses, LargeOverlappingClassesHandOutEachTriangleOnceInSlopeOrder) {
  // 400 * 400 cells of two triangles make 320000, so the gentler half is about 160000.
  const std::vector<Tri> tris = RoughTerrain(400, 4000, 9);
  TFlechesPente run(ListOf(tris, geometry::CompareTrianglesPente));
  const std::vector<double>& P = run.Pentes;
  // Slope at a given rank of the ascending list, in percent. Using size - 1 keeps at(1) on the
  // last element. Ranks 0.3 to 0.5 are asked for by the first two classes and must go to the
  // first. The classes from the fourth on have identical bounds, so the fourth empties the range
  // for those after it.
  const auto at = [&](double share) { return P[static_cast<std::size_t>(share * static_cast<double>(P.size() - 1))] * 100; };
  // Class 1 takes the gentler half, class 2 overlaps it, the others follow.
  std::vector<std::pair<double, double>> bounds = {{at(0), at(0.5)}, {at(0.3), at(0.8)}, {at(0.8), at(0.9)}};
  while (bounds.size() < kNbClasses) bounds.push_back({at(0.9), at(1)});
  // The walk's own record of triangles already given, indexed like run.Triangles. It is declared
  // outside the class loop because a triangle taken by one class must stay taken for the later
  // ones. The run is new, so no NouvelleSerie is needed to match this clean start.
  std::vector<std::uint8_t> taken(static_cast<std::size_t>(run.Triangles.Count()), 0);
  std::size_t total = 0;
  for (int k = 0; k < kNbClasses; ++k) {
    SCOPED_TRACE(k);
    const auto [ps, pe] = bounds[static_cast<std::size_t>(k)];
    TFlechesClasse got;
    run.Classe(k, ps, pe, got);
    platform::DoubleVector positions, valeurs, normales;
    // Percent bounds become ratios, widened by the margin on both sides. The extra 1 on the last
    // class opens it to slopes above its stated end.
    const double lo = ps / 100 - 0.000001, hi = pe / 100 + 0.000001 + (k == kNbClasses - 1 ? 1 : 0);
    for (std::int32_t i = 0; i < run.Triangles.Count(); ++i) {
      const geometry::TUnTriangle& t = run.Triangles[i];
      // The list is in ascending slope order, so nothing further on can belong to this class.
      if (t.Pente > hi) break;
      if (!(lo <= t.Pente && t.Pente < hi) || taken[static_cast<std::size_t>(i)]) continue;
      taken[static_cast<std::size_t>(i)] = 1;
      const geometry::TUnPoint3D c = geometry::TriangleCentre(t);
      const geometry::TVecteur3D n = geometry::TriangleNormal(t);
      positions.insert(positions.end(), {c.x, c.y, c.z});
      valeurs.insert(valeurs.end(), {t.Pente0, t.AngRad});
      normales.insert(normales.end(), {n.x, n.y, n.z});
    }
    // Guards the purpose of the test: a first class that came out small would no longer exercise
    // the handing out in several blocks.
    if (k == 0) {
      ASSERT_GT(got.Count(), 100000);
    }
    // Exact equality also checks the order of the arrows. Each arrow takes three positions, two
    // values and three normal components, so one misplaced triangle shows in the arrays.
    ASSERT_EQ(got.Positions, positions);
    ASSERT_EQ(got.Valeurs, valeurs);
    ASSERT_EQ(got.Normales, normales);
    total += static_cast<std::size_t>(got.Count());
  }
  // A triangle of infinite slope fits under no upper bound, not even the raised one of the last
  // class, so it is left out of the expected total.
  EXPECT_EQ(total, static_cast<std::size_t>(std::count_if(run.Triangles.Items().begin(), run.Triangles.Items().end(),
                                                         [](const auto& t) { return std::isfinite(t.Pente); })));
}

// --- Through the dispatcher -------------------------------------------------------------

class FlechesCommand : public InstalledEngine {
 protected:
  // The run in progress is held outside the session, so resetting the session alone would let it
  // pass from one test to the next. It is therefore freed both here and in TearDown.
  void SetUp() override {
    InstalledEngine::SetUp();
    LibereFleches();
    Reg().WriteString(host::SectionKey("fpentes"), "calque", "FLECHES");
  }
  void TearDown() override {
    LibereFleches();
    InstalledEngine::TearDown();
  }
  // Copies the values out, because the next command may replace the session's variant. The variant
  // must hold an array of doubles.
  static std::vector<double> Doubles(const platform::Variant& v) {
    const auto& d = *v.Array()->Doubles();
    return {d.begin(), d.end()};
  }
};

// The plane of a triangle, z = z0 + gx x + gy y, solved by Cramer's rule.
std::array<double, 2> Gradient(const Tri& t) {
  // Both edges from the first vertex must satisfy gx * dx + gy * dy = dz. The determinant is twice
  // the signed plan area, so the triangle must not be vertical or flat to a line in plan. For
  // edges (10, 0, 2) and (0, 10, 0) it is 100, and the gradient is (20 / 100, 0) = (0.2, 0).
  const double ax = t[1][0] - t[0][0], ay = t[1][1] - t[0][1], az = t[1][2] - t[0][2];
  const double bx = t[2][0] - t[0][0], by = t[2][1] - t[0][1], bz = t[2][2] - t[0][2];
  const double det = ax * by - ay * bx;
  return {(az * by - ay * bz) / det, (ax * bz - az * bx) / det};
}

TEST_F(FlechesCommand, EveryArrowOfARealSizedModelFollowsItsTrianglesPlane) {
  const std::vector<Tri> tris = RoughTerrain(100, 1000, 11);
  host::Session().AXPoints = TriangleArray(tris);
  UseBatch();
  host::lance("200");
  ASSERT_EQ(host::Session().resultat, 1);
  // The triangles by centre, to find each arrow's.
  std::vector<std::pair<std::array<double, 2>, std::size_t>> centres;
  for (std::size_t i = 0; i < tris.size(); ++i) {
    const Tri& t = tris[i];
    // Only the plan position serves as the key; the index leads back to the source triangle once
    // the pairs are sorted.
    centres.push_back({{(t[0][0] + t[1][0] + t[2][0]) / 3, (t[0][1] + t[1][1] + t[2][1]) / 3}, i});
  }
  std::sort(centres.begin(), centres.end());
  std::vector<int> arrows(tris.size(), 0);
  for (int k = 0; k < 10; ++k) {
    host::lance("201");
    const std::int32_t n = host::Session().resultat;
    // An empty class leaves the session arrays as they were, so reading them here would take stale
    // values for arrows.
    if (n == 0) continue;
    const std::vector<double> pos = Doubles(host::Session().AXPoints);
    const std::vector<double> val = Doubles(host::Session().AXData);
    const std::vector<double> nor = Doubles(host::Session().AXLignes);
    ASSERT_EQ(pos.size(), 3u * static_cast<std::size_t>(n));
    ASSERT_EQ(val.size(), 2u * static_cast<std::size_t>(n));
    ASSERT_EQ(nor.size(), 3u * static_cast<std::size_t>(n));
    for (std::int32_t a = 0; a < n; ++a) {
      const auto i = static_cast<std::size_t>(a);
      // The search starts at the first centre whose x is not below the arrow's x less the
      // tolerance; the very low y makes it land before any centre sharing that x. It then moves
      // forward until y agrees, and the check on x below catches a walk that went too far.
      auto it = std::lower_bound(centres.begin(), centres.end(),
                                 std::make_pair(std::array<double, 2>{pos[3 * i] - 1e-9, -1e300}, std::size_t{0}));
      while (it != centres.end() && std::fabs(it->first[1] - pos[3 * i + 1]) > 1e-9) ++it;
      ASSERT_NE(it, centres.end());
      ASSERT_NEAR(it->first[0], pos[3 * i], 1e-9);
      ++arrows[it->second];
      const std::array<double, 2> g = Gradient(tris[it->second]);
      const double slope = std::hypot(g[0], g[1]);
      // The stored slope may carry a sign, so its magnitude is compared.
      EXPECT_NEAR(std::fabs(val[2 * i]), slope, 1e-9 * std::max(1.0, slope));
      // The direction: a block drawn pointing along +y and turned by AngRad
      // points down the slope.
      const double ang = val[2 * i + 1];
      // Turning (0, 1) by ang gives (-sin ang, cos ang), and downhill is the gradient reversed and
      // divided by its length. For a gradient of (0.2, 0) that is (-1, 0), hence ang = pi / 2. The
      // division needs a triangle that is not level.
      EXPECT_NEAR(-std::sin(ang), -g[0] / slope, 1e-9);
      EXPECT_NEAR(std::cos(ang), -g[1] / slope, 1e-9);
      // The unit normal is square to the plane.
      const double nx = nor[3 * i], ny = nor[3 * i + 1], nz = nor[3 * i + 2];
      EXPECT_NEAR(std::sqrt(nx * nx + ny * ny + nz * nz), 1, 1e-12);
      // A normal of the plane is proportional to (-gx, -gy, 1), so these sums vanish whichever way
      // the normal points.
      EXPECT_NEAR(nx + g[0] * nz, 0, 1e-9);
      EXPECT_NEAR(ny + g[1] * nz, 0, 1e-9);
    }
  }
  // Counting the entries equal to 1 rules out both a triangle without an arrow and one with two,
  // which a plain total could let cancel out.
  EXPECT_EQ(std::count(arrows.begin(), arrows.end(), 1), static_cast<std::ptrdiff_t>(tris.size()));
  // A marker value shows that the call past the last class leaves AXPoints untouched.
  host::Session().AXPoints = platform::MakeDoubleArray({5});
  host::lance("201");  // after the tenth class
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Doubles(host::Session().AXPoints), std::vector<double>{5});
}

TEST_F(FlechesCommand, AModelOfOneSlopeShowsMessage104AndNoDialog) {
  // The lowest and highest slopes are both 50 %, which leaves no range to divide into classes.
  host::Session().AXPoints = TriangleArray(GridModel(3, 10, [](double x, double) { return 0.5 * x; }));
  UseBatch();
  host::lance("200");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(presenter_->Messages(), std::vector<std::string>{host::GetText(104)});
  EXPECT_EQ(FlechesEnCours(), nullptr);
}

TEST_F(FlechesCommand, TheRestoredDistributionAndPercentWinWhateverTheirOrder) {
  const std::vector<Tri> tris = Planes(Hundred());
  host::Session().AXPoints = TriangleArray(tris);
  TFlechesPente reference(ListOf(tris, geometry::CompareTrianglesPente));
  struct Case {
    const char* pcent;
    std::int32_t used;
  };
  // The stored text is read as a number, so "0.000" counts as 0, and 150 is held to 99.
  for (const Case& c : std::vector<Case>{{"20", 20}, {"0.000", 0}, {"99", 99}, {"150", 99}}) {
    SCOPED_TRACE(c.pcent);
    // Needed in each turn: the confirmed dialog has replaced the model in AXPoints by the class
    // starts.
    host::Session().AXPoints = TriangleArray(tris);
    // Applying the dialog saves the radio states, so those of the previous case are cleared. The
    // writes that follow put the percentage between the two radio values, and the "0" for rbLibre
    // comes last and must not undo rbInterv.
    for (const char* v : {"rbInterv", "rbQuant", "rbLibre"}) Reg().DeleteValue(host::SectionKey("fpentes"), v);
    Reg().WriteString(host::SectionKey("fpentes"), "rbInterv", "1");
    Reg().WriteString(host::SectionKey("fpentes"), "pcent", c.pcent);
    Reg().WriteString(host::SectionKey("fpentes"), "rbLibre", "0");
    bool pcentEnabled = false, boundsEditable = true;
    Script s;
    s.Dialog("frmFlechePente")
        .Call([&](TForm& f) {
          auto& d = dynamic_cast<TfrmFlechePente&>(f);
          pcentEnabled = d.pcent->Enabled();
          // Column 3 holds the class start. EditNode tells whether the cell accepts typing, and
          // the cancel closes any editor before the next click.
          boundsEditable = d.Panneau->TVModeles->EditNode(0, 3);
          d.Panneau->TVModeles->CancelEditNode();
        })
        .Click("btAppliquer");
    Use(std::move(s));
    host::lance("200");
    ASSERT_EQ(host::Session().resultat, 1);
    EXPECT_TRUE(pcentEnabled);
    EXPECT_FALSE(boundsEditable);
    const TRepartition expected = RepartitionIntervalles(reference.Pentes, c.used);
    EXPECT_EQ(Doubles(host::Session().AXPoints), std::vector<double>(expected.Debuts.begin(), expected.Debuts.end()));
    EXPECT_EQ(Doubles(host::Session().AXData), std::vector<double>(expected.Fins.begin(), expected.Fins.end()));
  }
}

TEST_F(FlechesCommand, RadioButtonsAndTheUpDownRecomputeTheClasses) {
  const std::vector<Tri> tris = Planes(Hundred());
  host::Session().AXPoints = TriangleArray(tris);
  TFlechesPente reference(ListOf(tris, geometry::CompareTrianglesPente));
  // Filled by the callbacks while the dialog is open, because the form can no longer be questioned
  // once lance returns.
  std::string useful, pcentText;
  bool libreEditable = false;
  Script s;
  s.Dialog("frmFlechePente")
      .Click("rbInterv")
      .SetText("pcent", "20")
      .Arrow("UpDown1", TUDBtnType::btNext)
      .Call([&](TForm& f) {
        auto& d = dynamic_cast<TfrmFlechePente&>(f);
        pcentText = d.pcent->Text();
        useful = d.pntutile->Caption();
      })
      .Click("rbQuant")
      .Click("rbLibre")
      .Call([&](TForm& f) {
        auto& d = dynamic_cast<TfrmFlechePente&>(f);
        libreEditable = d.Panneau->TVModeles->EditNode(0, 3);
        d.Panneau->TVModeles->CancelEditNode();
        EXPECT_FALSE(d.pcent->Enabled());
      })
      .Click("rbQuant")
      .Click("btAppliquer");
  Use(std::move(s));
  host::lance("200");
  // One step up from 20 gives 21, and the useful slope shown must already follow the new
  // percentage without a further click.
  EXPECT_EQ(pcentText, "21");
  EXPECT_EQ(useful, FormatFixed3(RepartitionIntervalles(reference.Pentes, 21).Debuts[9]) + " %");
  EXPECT_TRUE(libreEditable);
  // The bounds handed back are those of the last button clicked, not of the free or cut-off
  // distributions tried before it.
  const TRepartition q = RepartitionQuantile(reference.Pentes);
  EXPECT_EQ(Doubles(host::Session().AXPoints), std::vector<double>(q.Debuts.begin(), q.Debuts.end()));
  EXPECT_EQ(*Reg().ReadString(host::SectionKey("fpentes"), "rbQuant"), "1");
}

// The bound columns are grey while a distribution computes them and white
// while the user may type them; the other columns keep the grid's colour.
TEST_F(FlechesCommand, TheBoundColumnsAreGreyUnlessTheDistributionIsFree) {
  host::Session().AXPoints = TriangleArray(Planes(Hundred()));
  struct Seen {
    const char* radio;
    platform::vcl::TColor start, end, colour, name;
  };
  std::vector<Seen> seen;
  // The returned callback runs after look has ended, so it copies `radio`; `seen` is taken by
  // reference because it outlives the script.
  const auto look = [&](const char* radio) {
    return [&seen, radio](TForm& f) {
      auto& tree = *dynamic_cast<TfrmFlechePente&>(f).Panneau->TVModeles;
      for (int row : {0, 9}) {
        seen.push_back({radio, tree.GetBackground(row, 3), tree.GetBackground(row, 4), tree.GetBackground(row, 2),
                        tree.GetBackground(row, 0)});
      }
    };
  };
  Script s;
  s.Dialog("frmFlechePente")
      .Click("rbInterv")
      .Call(look("rbInterv"))
      .Click("rbLibre")
      .Call(look("rbLibre"))
      .Click("rbQuant")
      .Call(look("rbQuant"))
      .Click("btAnnule");
  Use(std::move(s));
  host::lance("200");
  // Three buttons times two rows. Without this check a script that stopped early would leave the
  // loop below with too little to compare.
  ASSERT_EQ(seen.size(), 6u);
  for (const Seen& v : seen) {
    SCOPED_TRACE(v.radio);
    const platform::vcl::TColor bound =
        std::string(v.radio) == "rbLibre" ? platform::vcl::clWhite : platform::vcl::clBtnFace;
    EXPECT_EQ(v.start, bound);
    EXPECT_EQ(v.end, bound);
    EXPECT_EQ(v.colour, platform::vcl::clDefault);
    EXPECT_EQ(v.name, platform::vcl::clDefault);
  }
}

TEST_F(FlechesCommand, AnActiveClassThatDoesNotStartBelowItsEndIsRefused) {
  host::Session().AXPoints = TriangleArray(Planes(Hundred()));
  Script s;
  // The free distribution is chosen first because the bounds cannot be typed in the others. The
  // fourth class then starts at 1 + 3 * 9.9 = 30.7 %, so an end of 1 lies below its start.
  s.Dialog("frmFlechePente")
      .Click("rbLibre")
      .EditCell("TVModeles", 3, 4, "1")
      .Click("btAppliquer")
      .Call([](TForm& f) {
        auto& tree = *dynamic_cast<TfrmFlechePente&>(f).Panneau->TVModeles;
        EXPECT_TRUE(tree.IsEditing());
        EXPECT_EQ(tree.EditedNode(), 3);
        // The editor opens on the start cell, column 3, although it was the end in column 4 that
        // was typed.
        EXPECT_EQ(tree.EditedColumn(), 3);
      });
  s.Answer(1);
  Use(std::move(s));
  host::lance("200");
  EXPECT_EQ(presenter_->Messages(), std::vector<std::string>{host::GetText(702)});
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(FlechesEnCours(), nullptr);
}

}  // namespace
