// Cut and fill: the overlay of pairs against figures known in closed form,
// the mended faults of the overlay (polygons measured around their
// outline; a shared edge is a crossing line only where the surfaces meet;
// a vertex on the other triangle's edge does not end the crossing search;
// surfaces that cross over triangles of the same corners are cut),
// the fast pair scan against the literal one bit for bit, the balancing
// loop and its ends, and steps 171 to 179 through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "oracles/cubatures_literal.h"
#include "support/dialog_env.h"
#include "volumes/cubatures.h"
#include "volumes/cubatures_steps.h"
#include "volumes_support.h"

using namespace vx;
using namespace vx::volumes;
using namespace vx::volumes::fixtures;

namespace {

double Rough(double x, double y) { return 50 + 3 * std::sin(x / 7) + 2 * std::cos(y / 5) + 0.01 * x * y; }

double Area3DSum(const TTriangleList& l) {
  double s = 0;
  for (const auto& t : l.Items()) s += geometry::Area3D(t);
  return s;
}

// Prism volume of a model down to z = 0.
double PrismVolume(const TTriangleList& l) {
  double v = 0;
  for (const auto& t : l.Items()) v += geometry::Area2D(t) * (t.Pts[0].z + t.Pts[1].z + t.Pts[2].z) / 3;
  return v;
}

TEST(CubaturesOverlay, IdenticalModelsAreLevelEverywhere) {
  const TTriangleList m = Jittered(12, 60, Rough, 3);
  const TResultatCubatures r = CalculBrut(m, m, true, true);
  const auto& s = r.Passe.Sommes;
  EXPECT_EQ(s[kVolDessusC], 0.0);
  EXPECT_EQ(s[kVolDessousC], 0.0);
  EXPECT_EQ(s[kPlanDessusC] + s[kPlanDessousC], 0.0);
  EXPECT_NEAR(s[kPlanEgalC], 3600, 1e-9 * 3600);
  EXPECT_NEAR(s[kSurfEgalC], Area3DSum(m), 1e-9 * s[kSurfEgalC]);
  EXPECT_EQ(r.Passe.Egal.Count(), m.Count());
}

TEST(CubaturesOverlay, AModelLoweredByOneIsOneMetreUnderEverywhereAndNeverCrossesIt) {
  const TTriangleList m1 = Grid(8, 16, Rough, 0);
  TTriangleList m2 = m1;
  m2.AddZValue(-1);
  // The grid's neighbours share an edge at the same vertex indices: such
  // pairs must not be taken for crossings.
  int sharedEdges = 0;
  for (const auto& A : m1.Items()) {
    for (const auto& B : m2.Items()) {
      int k = 0;
      for (int i = 0; i < 3; ++i) k += geometry::SameXY(A.Pts[static_cast<std::size_t>(i)], B.Pts[static_cast<std::size_t>(i)], 1e-6);
      sharedEdges += k == 2;
    }
  }
  ASSERT_GT(sharedEdges, 0);
  const TResultatCubatures r = CalculBrut(m1, m2, true, false);
  const auto& s = r.Passe.Sommes;
  EXPECT_NEAR(s[kVolDessusC], 256.0, 256 * 1e-12);
  EXPECT_EQ(s[kVolDessousC], 0.0);
  EXPECT_NEAR(s[kPlanDessusC], 256.0, 256 * 1e-12);
  EXPECT_EQ(r.Passe.Segments.Count(), 0);
  EXPECT_TRUE(r.Polylignes.empty());
}

TEST(CubaturesOverlay, APlaneOverAnotherTriangulationIsMeasuredAroundEveryPolygon) {
  // No crossing anywhere, and most overlap polygons have four to six
  // corners: a fan over their x-then-y order would overlap itself.
  const TTriangleList m1 = Grid(5, 10, [](double x, double) { return 100 + x; }, 0);
  const TTriangleList m2 = Grid(7, 10, [](double, double y) { return y; }, 1);
  const TResultatCubatures r = CalculBrut(m1, m2, true, true);
  const auto& s = r.Passe.Sommes;
  EXPECT_NEAR(s[kVolDessusC], 10000, 1e-9 * 10000);  // the integral of 100 + x - y over the square
  EXPECT_EQ(s[kVolDessousC], 0.0);
  EXPECT_NEAR(s[kPlanDessusC], 100, 1e-9 * 100);
  EXPECT_NEAR(s[kSurfDessusC], 100 * std::sqrt(2.0), 1e-9 * 100);
  EXPECT_NEAR(Plan(r.Passe.Dessus), 100, 1e-9 * 100);
  EXPECT_TRUE(r.Polylignes.empty());
}

TEST(CubaturesOverlay, AnOverlapPolygonTakesItsAngularOrder) {
  // A square in shuffled order: counter-clockwise from its lowest point.
  std::vector<TUnPoint3D> pts = {P(1, 1, 0), P(0, 1, 0), P(1, 0, 0), P(0, 0, 0)};
  OrdreAngulaire(pts);
  ASSERT_EQ(pts[0].y, 0.0);
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) EXPECT_EQ(geometry::Orientation(pts[0], pts[i], pts[i + 1]), 1);
}

TEST(CubaturesOverlay, AHorizontalTriangleOverASlopeIsCutAlongOneCrossingLine) {
  const TTriangleList m1 = Grid(5, 10, [](double x, double) { return x; }, 0);
  const TTriangleList m2 = List({Tri(P(-20, -20, 5), P(40, -20, 5), P(-20, 40, 5))});
  const TResultatCubatures r = CalculBrut(m1, m2, true, true);
  const auto& s = r.Passe.Sommes;
  EXPECT_NEAR(s[kVolDessusC], 125, 1e-9 * 125);
  EXPECT_NEAR(s[kVolDessousC], 125, 1e-9 * 125);
  EXPECT_NEAR(s[kPlanDessusC], 50, 1e-9 * 50);
  EXPECT_NEAR(s[kPlanDessousC], 50, 1e-9 * 50);
  ASSERT_EQ(r.Polylignes.size(), 1u);
  for (const auto& p : r.Polylignes[0].Points()) {
    EXPECT_NEAR(p.x, 5, 1e-9);
    EXPECT_NEAR(p.z, 5, 1e-9);
  }
  // The pieces lie on model 1, each on its side of the line.
  for (const auto& t : r.Passe.Dessus.Items()) {
    for (const auto& p : t.Pts) EXPECT_GE(p.x, 5 - 1e-9);
  }
  for (const auto& t : r.Passe.Dessous.Items()) {
    for (const auto& p : t.Pts) EXPECT_LE(p.x, 5 + 1e-9);
  }
}

TEST(CubaturesOverlay, SurfacesCrossingInsideTrianglesOfTheSameCornersAreCutToo) {
  // Same triangles in plan (every pair shares its three corners), and an
  // edge of the horizontal model along each edge of the other: the
  // crossing x = 5 runs inside the cells of the middle column.
  const TTriangleList m1 = Grid(3, 10, [](double x, double) { return x; }, 0);
  const TTriangleList m2 = Grid(3, 10, [](double, double) { return 5; }, 0);
  const TResultatCubatures r = CalculBrut(m1, m2, true, false);
  const auto& s = r.Passe.Sommes;
  EXPECT_NEAR(s[kVolDessusC], 125, 1e-9 * 125);
  EXPECT_NEAR(s[kVolDessousC], 125, 1e-9 * 125);
  EXPECT_NEAR(s[kPlanDessusC], 50, 1e-9 * 50);
  ASSERT_EQ(r.Polylignes.size(), 1u);
  for (const auto& p : r.Polylignes[0].Points()) EXPECT_NEAR(p.x, 5, 1e-9);
}

TEST(CubaturesOverlay, FootprintsThatOnlyTouchAddNothing) {
  const TTriangleList m1 = Grid(1, 1, [](double, double) { return 3; });
  for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{{1, 0}, {1, 1}, {0, -1}}) {
    const TTriangleList m2 = Grid(1, 1, [](double, double) { return 0; }, 0, dx, dy);
    const TResultatCubatures r = CalculBrut(m1, m2, true, true);
    for (const double v : r.Passe.Sommes) EXPECT_EQ(v, 0.0) << dx << "," << dy;
  }
}

// Two different irregular models of one square: the classes' plan areas
// add up to the square, and the signed volume to the difference of the two
// models' prism volumes.
TEST(CubaturesOverlay, TwoIrregularModelsOfOneAreaAddUpExactly) {
  const TTriangleList m1 = Jittered(23, 100, Rough, 11);
  const TTriangleList m2 = Jittered(17, 100, [](double x, double y) { return 50 + 0.03 * (x - y); }, 12);
  const TResultatCubatures r = CalculBrut(m1, m2, true, true);
  const auto& s = r.Passe.Sommes;
  EXPECT_NEAR(s[kPlanDessusC] + s[kPlanDessousC] + s[kPlanEgalC], 10000, 1e-9 * 10000);
  const double expected = PrismVolume(m1) - PrismVolume(m2);
  EXPECT_NEAR(s[kVolDessusC] - s[kVolDessousC], expected, 1e-9 * PrismVolume(m1));
  EXPECT_GT(s[kVolDessusC], 0);
  EXPECT_GT(s[kVolDessousC], 0);
  EXPECT_NEAR(Plan(r.Passe.Dessus), s[kPlanDessusC], 1e-9 * 10000);
  EXPECT_NEAR(Plan(r.Passe.Dessous), s[kPlanDessousC], 1e-9 * 10000);
  EXPECT_GT(r.Polylignes.size(), 0u);
  std::string problem;
  EXPECT_TRUE(geometry::ChainingIsValid(r.Passe.Segments.Items(), r.Polylignes, &problem)) << problem;
}

bool Same(const TTriangleList& a, const TTriangleList& b) {
  if (a.Count() != b.Count()) return false;
  for (std::int32_t i = 0; i < a.Count(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (!geometry::IdenticalPoints(a[i].Pts[k], b[i].Pts[k])) return false;
    }
  }
  return true;
}

TEST(CubaturesPairScan, TheFastScanGivesTheLiteralPassBitForBit) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    TTriangleList m1 = Jittered(10 + static_cast<int>(seed), 40, Rough, seed);
    // Over part of the same area only, with triangles of another size.
    TTriangleList m2(geometry::CompareTrianglesXY);
    const TTriangleList other =
        Jittered(7 + 2 * static_cast<int>(seed), 40, [](double x, double y) { return 49 + 0.1 * x - 0.05 * y; }, 100 + seed);
    for (const auto& t : other.Items()) {
      TUnTriangle u = t;
      for (auto& p : u.Pts) p.x += 13.7, p.y -= 5.3;
      geometry::PrepareTriangle(u);
      m2.Add(u);
    }
    m1.Sort();
    m2.Sort();
    TPasseCubature fast, literal;
    fast.Lignes = literal.Lignes = true;
    fast.Couleurs = literal.Couleurs = true;
    const geometry::TrianglePairScan scan(m2);
    PasseRecouvrement(m1, scan, fast);
    oracles::PasseRecouvrementLiteral(m1, m2, literal);
    EXPECT_EQ(std::memcmp(fast.Sommes.data(), literal.Sommes.data(), sizeof fast.Sommes), 0) << seed;
    EXPECT_TRUE(Same(fast.Dessus, literal.Dessus)) << seed;
    EXPECT_TRUE(Same(fast.Dessous, literal.Dessous)) << seed;
    EXPECT_TRUE(Same(fast.Egal, literal.Egal)) << seed;
    ASSERT_EQ(fast.Segments.Count(), literal.Segments.Count()) << seed;
    for (std::int32_t i = 0; i < fast.Segments.Count(); ++i) {
      EXPECT_TRUE(geometry::IdenticalPoints(fast.Segments[i].p1, literal.Segments[i].p1));
      EXPECT_TRUE(geometry::IdenticalPoints(fast.Segments[i].p2, literal.Segments[i].p2));
    }
    EXPECT_GT(fast.Sommes[kVolDessusC] + fast.Sommes[kVolDessousC], 0) << seed;
  }
}

// --- Balancing ------------------------------------------------------------

TTriangleList Flat(int n, double z, int diagonal = 0) {
  return Grid(n, 10, [z](double, double) { return z; }, diagonal);
}

TEST(CubaturesBalancing, TwoParallelPlanesTwoApartMeetWithinTheTolerance) {
  const TToleranceEquilibre tol{0.01, false};
  // Model 2 under model 1: it rises until model 1 is above by at most 0.01.
  const TResultatCubatures up = CalculEquilibre(Flat(4, 2), Flat(3, 0, 1), false, false, tol);
  EXPECT_TRUE(up.Equilibre);
  EXPECT_GT(up.Passe.Diff(), 0);
  EXPECT_LE(up.Passe.Diff(), 0.01);
  EXPECT_NEAR(up.Decalage, 2, 0.01 / 100);
  EXPECT_LE(up.PassesReelles, 4);
  // Model 2 over model 1: the halving steps approach it from above and diff
  // never turns positive; the loop ends once the step no longer moves the
  // model, with the two planes level.
  const TResultatCubatures down = CalculEquilibre(Flat(4, 0), Flat(3, 2, 1), false, false, tol);
  EXPECT_TRUE(down.Equilibre);
  EXPECT_LE(std::fabs(down.Passe.Diff()), 0.01);
  EXPECT_NEAR(down.Decalage, -2, 1e-6);
  EXPECT_LE(down.Iterations, kMaxIterationsEquilibre);
}

TEST(CubaturesBalancing, TheLoopEndsOnModelsThatCannotBeMoved) {
  const TToleranceEquilibre tol{0.01, false};
  const TTriangleList m = Jittered(8, 10, Rough, 5);
  const TResultatCubatures same = CalculEquilibre(m, m, false, false, tol);
  EXPECT_TRUE(same.Equilibre);  // diff stays 0: nothing better exists
  EXPECT_EQ(same.Decalage, 0.0);
  EXPECT_EQ(same.Passe.Diff(), 0.0);

  TTriangleList far = Flat(2, 0);
  far.AddZValue(0);
  TTriangleList apart(geometry::CompareTrianglesXY);
  for (auto t : far.Items()) {
    for (auto& p : t.Pts) p.x += 100;
    geometry::PrepareTriangle(t);
    apart.Add(t);
  }
  const TResultatCubatures none = CalculEquilibre(Flat(2, 5), apart, false, false, tol);
  EXPECT_FALSE(none.Equilibre);
  EXPECT_EQ(none.Decalage, 0.0);
  EXPECT_EQ(none.PassesReelles, 1);

  const TResultatCubatures empty = CalculEquilibre(Flat(2, 5), TTriangleList(geometry::CompareTrianglesXY), false,
                                                   false, tol);
  EXPECT_FALSE(empty.Equilibre);
}

TEST(CubaturesBalancing, TheBalancedResultIsThatOfTheShiftedModelAndMeetsAPercentTolerance) {
  const TTriangleList m1 = Jittered(20, 100, Rough, 21);
  const TTriangleList m2 = Jittered(15, 100, [](double x, double) { return 40 + 0.05 * x; }, 22);
  for (const TToleranceEquilibre tol : {TToleranceEquilibre{0.01, false}, TToleranceEquilibre{0.5, true}}) {
    const TResultatCubatures r = CalculEquilibre(m1, m2, true, true, tol);
    ASSERT_TRUE(r.Equilibre);
    const double diff = r.Passe.Diff();
    EXPECT_GT(diff, 0) << r.PassesReelles << " passes, " << r.Iterations << " moves, tolerance " << tol.edDiff;
    EXPECT_LE(diff, tol.Pour(r.Passe.Sommes[kVolDessusC]));
    EXPECT_LE(r.PassesReelles, 4);
    TTriangleList shifted = m2;
    shifted.AddZValue(r.Decalage);
    const TResultatCubatures raw = CalculBrut(m1, shifted, true, true);
    for (int i = 0; i < 8; ++i) {
      EXPECT_NEAR(raw.Passe.Sommes[static_cast<std::size_t>(i)], r.Passe.Sommes[static_cast<std::size_t>(i)],
                  1e-6 * (1 + r.Passe.Sommes[static_cast<std::size_t>(i)]))
          << i;
    }
    EXPECT_EQ(raw.Polylignes.size(), r.Polylignes.size());
  }
}

// --- Steps ------------------------------------------------------------------

class CubaturesSteps : public test::ScriptedDialogTest {
 protected:
  void SetUp() override {
    host::ResetSession();
    cubatures_Libere();
    Install(test::Languages::French);
    UseBatch();
    host::PrepareDialogContext();
    host::WriteSetting("cubatures", "crelig", "1");
    host::WriteSetting("cubatures", "crecol", "1");
  }
  void TearDown() override {
    cubatures_Libere();
    test::ScriptedDialogTest::TearDown();
  }
  void Load(const TTriangleList& m1, const TTriangleList& m2) {
    host::Session().AXPoints = Array(m1);
    host::lance("171");
    host::Session().AXPoints = Array(m2);
    host::lance("172");
  }
  static std::vector<double> Data() {
    std::vector<double> v;
    const auto* a = host::Session().AXData.Array();
    for (std::size_t i = 0; a && i < a->Count(); ++i) v.push_back(a->GetDouble(i));
    return v;
  }
};

TEST_F(CubaturesSteps, ARawRunHandsOutTheFiguresPiecesAndLinesThenNeedsNewModels) {
  Load(Grid(5, 10, [](double x, double) { return x; }), List({Tri(P(-20, -20, 5), P(40, -20, 5), P(-20, 40, 5))}));
  host::lance("173");
  EXPECT_EQ(host::Session().resultat, 1);
  const auto d = Data();
  ASSERT_EQ(d.size(), 9u);
  EXPECT_NEAR(d[0], 125, 1e-9);
  EXPECT_NEAR(d[1], 125, 1e-9);
  EXPECT_EQ(d[8], 0.0);
  int pieces = 0;
  for (const char* code : {"175", "176", "177"}) {
    host::lance(code);
    pieces += host::Session().resultat;
    EXPECT_EQ(platform::ReadFlatPoints(host::Session().AXPoints, "AXPoints").size(),
              9u * static_cast<std::size_t>(host::Session().resultat));
  }
  EXPECT_GT(pieces, 0);
  host::lance("178");
  EXPECT_EQ(host::Session().resultat, 1);
  host::lance("178");
  EXPECT_EQ(host::Session().resultat, 0);
  // The models were consumed: a new computation has nothing to work on and
  // leaves the arrays as they are.
  const auto data = host::Session().AXData;
  host::lance("173");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(host::Session().AXData, data);
  host::lance("179");
  for (const char* code : {"175", "176", "177", "178"}) {
    host::Session().resultat = 3;
    host::lance(code);
    EXPECT_EQ(host::Session().resultat, 0) << code;
  }
}

TEST_F(CubaturesSteps, WithoutColouringThePieceStepsGiveNothing) {
  host::WriteSetting("cubatures", "crecol", "0");
  Load(Flat(2, 1), Flat(2, 0));
  host::lance("173");
  host::lance("176");
  EXPECT_EQ(host::Session().resultat, 0);
}

TEST_F(CubaturesSteps, BalancingReportsTheShiftAndSaysWhenItCouldNotBalance) {
  host::WriteSetting("cubatures", "edDiff", "0.01");
  host::WriteSetting("cubatures", "cbType", "0");
  Load(Flat(4, 2), Flat(3, 0, 1));
  host::lance("174");
  auto d = Data();
  EXPECT_NEAR(d[8], 2, 1e-4);
  EXPECT_GT(d[0] - d[1], 0);
  EXPECT_LE(d[0] - d[1], 0.01);
  EXPECT_TRUE(presenter_->Messages().empty());

  TTriangleList apart(geometry::CompareTrianglesXY);
  const TTriangleList flat = Flat(2, 0);
  for (auto t : flat.Items()) {
    for (auto& p : t.Pts) p.x += 100;
    geometry::PrepareTriangle(t);
    apart.Add(t);
  }
  Load(Flat(2, 3), apart);
  host::lance("174");
  d = Data();
  EXPECT_EQ(d[8], 0.0);
  EXPECT_EQ(presenter_->Messages(), std::vector<std::string>{host::GetText(5170)});
}

TEST_F(CubaturesSteps, AnUnreadableToleranceOrModelIsAClearError) {
  host::WriteSetting("cubatures", "edDiff", "0,01");
  Load(Flat(2, 1), Flat(2, 0));
  EXPECT_THROW(host::lance("174"), std::exception);
  // A model that fails to load leaves no model behind.
  host::Session().AXPoints = Array(Flat(2, 1));
  host::lance("171");
  host::Session().AXPoints = platform::MakeDoubleArray({0, 0, 0, 1, 0, std::nan(""), 0, 1, 0});
  EXPECT_THROW(host::lance("172"), std::exception);
  host::lance("173");
  EXPECT_EQ(host::Session().resultat, 0);
}

}  // namespace
