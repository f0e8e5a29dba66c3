// Volume against a plane: the classification and cut of single triangles,
// the sums on whole models against the signed integral they must add up
// to, the crossing lines, and steps 151 to 157 through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>

#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "support/dialog_env.h"
#include "volumes/vol3d.h"
#include "volumes/vol3d_steps.h"
#include "volumes_support.h"

using namespace vx;
using namespace vx::volumes;
using namespace vx::volumes::fixtures;

namespace {

// Compares CalculVolume with figures worked out by hand or by a separate integral, first on single
// triangles and then on grids. Each call takes a triangle list, a plane and a flag for lines, and
// returns triangle classes, segments, polylines and an array of sums indexed by the k constants.
// The last group drives the same computation through host::lance: AXPoints and AXData carry the
// input, resultat and the same two fields carry the output. Those steps share a kept result, so
// 151 or 152 must run before 153 to 156 have something to give.
struct Classes {
  int dessous, dessus, plats, segments;
};

// The order of the four values must match both the fields of Classes and the expected column of
// the case table.
Classes Count(const TResultatVolume& r) {
  return {r.Dessous.Count(), r.Dessus.Count(), r.Plats.Count(), r.Segments.Count()};
}

// A lone vertex on one side gives one piece there and two on the other, because the four-sided
// remainder is split into two triangles. The limits are not symmetric: a lowest vertex at Z leaves
// the triangle whole, while a highest vertex at Z still has it cut, as {2, 1, 0, 1}.
TEST(Vol3dTriangle, EachTriangleGoesToItsClassOrIsCut) {
  const double Z = 10.0;
  const struct Case {
    const char* what;
    TUnTriangle t;
    Classes expected;
  } cases[] = {
      {"wholly above", Tri(P(0, 0, 11), P(4, 0, 12), P(0, 4, 13)), {0, 1, 0, 0}},
      {"wholly below", Tri(P(0, 0, 1), P(4, 0, 2), P(0, 4, 3)), {1, 0, 0, 0}},
      {"flat at Z within 1e-5", Tri(P(0, 0, Z), P(4, 0, Z + 9e-6), P(0, 4, Z - 9e-6)), {0, 0, 1, 0}},
      {"lowest vertex exactly at Z", Tri(P(0, 0, Z), P(4, 0, 12), P(0, 4, 13)), {0, 1, 0, 0}},
      {"lowest vertex just within 1e-5 under Z", Tri(P(0, 0, Z - 9e-6), P(4, 0, 12), P(0, 4, 13)), {0, 1, 0, 0}},
      {"lowest vertex alone under Z", Tri(P(0, 0, Z - 1), P(4, 0, Z + 1), P(0, 4, Z + 1)), {1, 2, 0, 1}},
      {"highest vertex alone over Z", Tri(P(0, 0, Z - 1), P(4, 0, Z - 1), P(0, 4, Z + 1)), {2, 1, 0, 1}},
      {"highest vertex exactly at Z", Tri(P(0, 0, Z - 1), P(4, 0, Z - 2), P(0, 4, Z)), {2, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    const TResultatVolume r = CalculVolume(List({c.t}), TPlanReference::HorizontalAt(Z), true);
    const Classes got = Count(r);
    EXPECT_EQ(got.dessous, c.expected.dessous) << c.what;
    EXPECT_EQ(got.dessus, c.expected.dessus) << c.what;
    EXPECT_EQ(got.plats, c.expected.plats) << c.what;
    EXPECT_EQ(got.segments, c.expected.segments) << c.what;
    // Cut or not, the classes cover the triangle's plan area.
    const double total = r.Sommes[kSurfPlanDessous] + r.Sommes[kSurfPlanDessus] + r.Sommes[kSurfPlanPlat];
    // This also holds for the highest vertex exactly at Z, where both crossing points fall on that
    // vertex and the upper piece has no plan area.
    EXPECT_NEAR(total, geometry::Area2D(c.t), 1e-12) << c.what;
  }
}

// The crossing points are (2, 0, 10) and (0, 2, 10), so the low corner has plan area 2 out of 8
// and the rest has 6.
TEST(Vol3dTriangle, TheLoneLowVertexCutsOffAQuarterAndTheVolumesAreExact) {
  // Crossing points at the midpoints of the two edges from the low vertex.
  const TUnTriangle t = Tri(P(0, 0, 9), P(4, 0, 11), P(0, 4, 11));
  const TResultatVolume r = CalculVolume(List({t}), TPlanReference::HorizontalAt(10), false);
  EXPECT_DOUBLE_EQ(r.Sommes[kSurfPlanDessous], 8.0 / 4);
  EXPECT_DOUBLE_EQ(r.Sommes[kSurfPlanDessus], 8.0 * 3 / 4);
  // Below: a pyramid of base 2 and depth 1 -> 2/3. Above: the prism of the
  // whole triangle to z = 10 minus the signed part below.
  EXPECT_NEAR(r.Sommes[kVolDessous], 2.0 / 3, 1e-12);
  // The mean height of the vertices is 31/3, so the signed volume over z = 10 is 8 · 1/3 = 8/3.
  // With 2/3 below, the volume above has to be 10/3.
  EXPECT_NEAR(r.Sommes[kVolDessus] - r.Sommes[kVolDessous], 8.0 * (31.0 / 3 - 10), 1e-12);
  // The bounds have no tolerance: a crossing point that rounding left even slightly over 10 in a
  // lower piece would fail here, and likewise one under 10 in an upper piece.
  for (const TUnTriangle& piece : r.Dessous.Items()) {
    for (const auto& p : piece.Pts) EXPECT_LE(p.z, 10.0);
  }
  for (const TUnTriangle& piece : r.Dessus.Items()) {
    for (const auto& p : piece.Pts) EXPECT_GE(p.z, 10.0);
  }
}

// All three vertices lie at the tolerance itself, and the triangle must still count as flat.
TEST(Vol3dTriangle, AFlatTriangleAtZHasAtMostTheToleranceAsVolume) {
  const TUnTriangle t = Tri(P(0, 0, 10 + 1e-5), P(4, 0, 10 + 1e-5), P(0, 4, 10 + 1e-5));
  const TResultatVolume r = CalculVolume(List({t}), TPlanReference::HorizontalAt(10), false);
  ASSERT_EQ(r.Plats.Count(), 1);
  // 10 + 1e-5 is rounded when stored, so the height recovered by subtraction can differ from 1e-5
  // by a tiny relative amount. The factor 1 + 1e-9 leaves room for that.
  EXPECT_LE(r.Sommes[kVolPlat], 1e-5 * 8 * (1 + 1e-9));
  EXPECT_DOUBLE_EQ(r.Sommes[kSurfPlanPlat], 8);
}

// Both calls measure against z = 0, once as a horizontal plane and once as an equation. The
// triangle is listed in Dessus both times, but only the horizontal form adds its area of 1e-6 and
// its volume of 5 · 1e-6 to the sums.
TEST(Vol3dTriangle, TheSliverFilterBelongsToTheInclinedPlaneOnly) {
  // Plan area 1e-6, 5 above z = 0.
  const TUnTriangle sliver = Tri(P(0, 0, 5), P(1, 0, 5), P(0, 2e-6, 5));
  const TResultatVolume h = CalculVolume(List({sliver}), TPlanReference::HorizontalAt(0), false);
  const TResultatVolume e = CalculVolume(List({sliver}), TPlanReference::Equation(0, 0, 1, 0), false);
  ASSERT_EQ(h.Dessus.Count(), 1);
  ASSERT_EQ(e.Dessus.Count(), 1);
  EXPECT_NEAR(h.Sommes[kSurfPlanDessus], 1e-6, 1e-18);
  EXPECT_NEAR(h.Sommes[kVolDessus], 5e-6, 1e-17);
  EXPECT_EQ(e.Sommes[kSurfPlanDessus], 0.0);
  EXPECT_EQ(e.Sommes[kSurfDessus], 0.0);
  EXPECT_EQ(e.Sommes[kVolDessus], 0.0);
}

// At the three vertices s is 1, -4 and 1, so only the second one is on the negative side.
TEST(Vol3dTriangle, TheInclinedCutFollowsTheSignOfTheLoneVertex) {
  // Plane z = x: s = -x + z. Vertex (4, 0, 0) alone under it.
  const TPlanReference plan = TPlanReference::Equation(-1, 0, 1, 0);
  const TUnTriangle t = Tri(P(0, 0, 1), P(4, 0, 0), P(0, 4, 1));
  const TResultatVolume r = CalculVolume(List({t}), plan, true);
  EXPECT_EQ(r.Dessous.Count(), 1);
  EXPECT_EQ(r.Dessus.Count(), 2);
  // The edges are crossed a fifth of the way towards the low vertex, at (0.8, 0, 0.8) and (0.8,
  // 3.2, 0.8).
  ASSERT_EQ(r.Segments.Count(), 1);
  // The crossing points lie on the plane, z interpolated.
  for (const auto& p : {r.Segments[0].p1, r.Segments[0].p2}) EXPECT_NEAR(p.z, p.x, 1e-12);
  // The upper side of the plane z = x is its non-negative side; with the
  // coefficients negated the classes swap.
  const TResultatVolume swapped = CalculVolume(List({t}), TPlanReference::Equation(1, 0, -1, 0), false);
  EXPECT_EQ(swapped.Dessous.Count(), 2);
  EXPECT_EQ(swapped.Dessus.Count(), 1);
  // Negating the coefficients keeps the plane and changes only which side is called upper, so the
  // volume moves unchanged from one class to the other.
  EXPECT_DOUBLE_EQ(swapped.Sommes[kVolDessous], r.Sommes[kVolDessus]);
}

TEST(Vol3dPlane, PlanesThatCannotBeMeasuredAgainstAreRefused) {
  // The triangle is a valid one that other tests measure, so the exception can only come from the
  // plane.
  const TTriangleList m = List({Tri(P(0, 0, 1), P(4, 0, 0), P(0, 4, 1))});
  const double inf = std::numeric_limits<double>::infinity();
  const TPlanReference bad[] = {
      TPlanReference::Equation(1, 0, 0, -2),  // vertical
      TPlanReference::Equation(0, 0, 0, 0),
      TPlanReference::Equation(std::nan(""), 0, 1, 0),
      TPlanReference::Equation(0, 0, 1, inf),
      TPlanReference::HorizontalAt(inf),
      TPlanReference::HorizontalAt(std::nan("")),
  };
  // An equation with c = 0 gives no single height over a point x, y, so there is nothing to
  // measure against. NaN and infinity are refused in both forms of plane.
  for (const auto& p : bad) EXPECT_THROW(CalculVolume(m, p, true), EngineError);
}

// The signed sum V(above) - V(below) is the integral of z - zPlane over the
// model, and the plan areas add up to the model's: on a rough model both
// hold whatever the cut.
TEST(Vol3dModel, TheClassesAddUpToTheModelOnHorizontalAndInclinedPlanes) {
  // The model has 30 × 30 cells of side 10, with heights between 80 and 120, and the fixed seed
  // gives the same model on each run. The third plane below is the second one multiplied by -2:
  // same surface, opposite sides.
  const TTriangleList m = Jittered(30, 300, [](double x, double y) { return 100 + 20 * std::sin(x / 40) * std::cos(y / 55); }, 4);
  const struct {
    const char* what;
    TPlanReference plan;
    std::function<double(double, double)> zp;
  } planes[] = {
      {"horizontal", TPlanReference::HorizontalAt(103.25), [](double, double) { return 103.25; }},
      {"inclined", TPlanReference::Equation(-0.02, 0.01, 1, -98), [](double x, double y) { return 98 + 0.02 * x - 0.01 * y; }},
      {"inclined, c not 1", TPlanReference::Equation(0.04, -0.02, -2, 196), [](double x, double y) { return 98 + 0.02 * x - 0.01 * y; }},
  };
  double area = 0, signedVolume = 0;
  for (const auto& p : planes) {
    // The totals start again for each plane, since the loop over the triangles adds to them.
    area = signedVolume = 0;
    for (const TUnTriangle& t : m.Items()) {
      const double s = geometry::Area2D(t);
      area += s;
      double h = 0;
      for (const auto& v : t.Pts) h += v.z - p.zp(v.x, v.y);
      // The height over the plane is linear inside a triangle, so its integral is the plan area
      // times the mean of the three vertex heights. No cutting is needed, which keeps this figure
      // independent of the code under test.
      signedVolume += s * h / 3;
    }
    const TResultatVolume r = CalculVolume(m, p.plan, true);
    // With a negative c the upper class holds what lies under the plane, so the difference changes
    // sign.
    const double sign = p.plan.Horizontal || p.plan.c > 0 ? 1 : -1;
    EXPECT_NEAR(r.Sommes[kSurfPlanDessous] + r.Sommes[kSurfPlanDessus] + r.Sommes[kSurfPlanPlat], area, 1e-9 * area)
        << p.what;
    EXPECT_NEAR(sign * (r.Sommes[kVolDessus] - r.Sommes[kVolDessous]), signedVolume, 1e-9 * std::fabs(signedVolume))
        << p.what;
    // Both volumes must be positive, which shows that the plane really passes through the model
    // and that the sums above were tested on cut triangles.
    EXPECT_GT(r.Sommes[kVolDessus], 0) << p.what;
    EXPECT_GT(r.Sommes[kVolDessous], 0) << p.what;
    EXPECT_GT(r.Polylignes.size(), 0u) << p.what;
    std::string problem;
    EXPECT_TRUE(geometry::ChainingIsValid(r.Segments.Items(), r.Polylignes, &problem)) << p.what << ": " << problem;
    for (const auto& pl : r.Polylignes) {
      for (const auto& v : pl.Points()) EXPECT_NEAR(v.z, p.zp(v.x, v.y), 1e-9) << p.what;
    }
  }
}

// The segments run from (0, 2) to (2, 2) and from (2, 2) to (4, 2). The shared point must be
// merged, which leaves three points on one line.
TEST(Vol3dModel, TwoTrianglesSharingACrossingEdgeGiveOnePolyline) {
  const TTriangleList m = List({Tri(P(0, 0, 0), P(4, 0, 0), P(0, 4, 4)), Tri(P(4, 0, 0), P(4, 4, 4), P(0, 4, 4))});
  const TResultatVolume r = CalculVolume(m, TPlanReference::HorizontalAt(2), true);
  ASSERT_EQ(r.Polylignes.size(), 1u);
  EXPECT_EQ(r.Polylignes[0].Count(), 3);
}

// --- Steps --------------------------------------------------------------------

class Vol3dSteps : public test::ScriptedDialogTest {
 protected:
  // The kept volume is released here and again in TearDown, so that no test starts with the result
  // of another.
  void SetUp() override {
    host::ResetSession();
    volume3d_Libere();
    Install(test::Languages::French);
    UseBatch();
    host::PrepareDialogContext();
  }
  void TearDown() override {
    volume3d_Libere();
    test::ScriptedDialogTest::TearDown();
  }
  // Gives an empty vector when AXData holds no array, so that a size check fails cleanly instead
  // of a null pointer being read.
  static std::vector<double> Data() {
    std::vector<double> v;
    const auto* a = host::Session().AXData.Array();
    for (std::size_t i = 0; a && i < a->Count(); ++i) v.push_back(a->GetDouble(i));
    return v;
  }
  // The surface z = x over an 8 × 8 square, in cells of side 2. A level of 3 therefore passes
  // through the middle of a column of cells.
  const TTriangleList model_ = Grid(4, 8, [](double x, double) { return x; });
};

TEST_F(Vol3dSteps, AHorizontalRunHandsOutTheFiguresThePolylinesAndTheClasses) {
  host::WriteSetting("volumes", "crelig", "1");
  host::Session().AXPoints = Array(model_);
  host::Session().AXData = platform::MakeVarArray({3.0});
  host::lance("151");
  const std::int32_t lines = host::Session().resultat;
  // Step 151 leaves the number of polylines in resultat, and step 153 then hands them out one at a
  // time.
  EXPECT_EQ(lines, 1);
  const auto d = Data();
  ASSERT_EQ(d.size(), 9u);
  EXPECT_NEAR(d[kSurfPlanDessous], 24, 1e-12);
  EXPECT_NEAR(d[kSurfPlanDessus], 40, 1e-12);
  EXPECT_NEAR(d[kVolDessous], 8 * 4.5, 1e-9);   // 8 wide, depth 3: 8·3²/2
  EXPECT_NEAR(d[kVolDessus], 8 * 12.5, 1e-9);  // 8·5²/2
  host::lance("153");
  EXPECT_EQ(host::Session().resultat, 1);
  const auto line = platform::ReadFlatPoints(host::Session().AXPoints, "AXPoints");
  for (std::size_t i = 0; i < line.size(); i += 3) {
    EXPECT_NEAR(line[i], 3, 1e-12);
    EXPECT_EQ(line[i + 2], 3);
  }
  // Once the only line has been given, further calls must keep answering 0 and not start again.
  for (int i = 0; i < 3; ++i) {
    host::lance("153");
    EXPECT_EQ(host::Session().resultat, 0);
  }
  const auto before = host::Session().AXPoints;
  host::lance("156");
  EXPECT_EQ(host::Session().resultat, 0);
  host::lance("154");
  const std::int32_t below = host::Session().resultat;
  EXPECT_GT(below, 0);
  // Each triangle takes nine numbers, three coordinates for each of three vertices.
  EXPECT_EQ(platform::ReadFlatPoints(host::Session().AXPoints, "AXPoints").size(), 9u * below);
  host::lance("157");
  host::Session().AXPoints = before;
  for (const char* code : {"153", "154", "155", "156"}) {
    // The 7 is a marker: it proves that the step itself writes the 0. After 157 there is nothing
    // to hand out, and AXPoints must stay as the caller left it.
    host::Session().resultat = 7;
    host::lance(code);
    EXPECT_EQ(host::Session().resultat, 0) << code;
    EXPECT_EQ(host::Session().AXPoints, before) << code;
  }
}

TEST_F(Vol3dSteps, WithoutLinesWantedTheRunHasNoPolyline) {
  host::WriteSetting("volumes", "crelig", "0");
  host::Session().AXPoints = Array(model_);
  host::Session().AXData = platform::MakeVarArray({-0.0, 1.0, -1.0, 3.0});  // z = -3 + 0·x ... a plane z = y - 3
  // The coefficients 0, 1, -1, 3 describe z = y + 3, which meets the model along x = y + 3. The 0
  // therefore comes from the crelig setting and not from a plane that misses the model.
  host::lance("152");
  EXPECT_EQ(host::Session().resultat, 0);
  host::lance("153");
  EXPECT_EQ(host::Session().resultat, 0);
}

TEST_F(Vol3dSteps, ARefusedPlaneOrModelChangesNothing) {
  host::WriteSetting("volumes", "crelig", "1");
  host::Session().AXPoints = Array(model_);
  host::Session().AXData = platform::MakeVarArray({3.0});
  host::lance("151");
  // The address serves as the identity of the kept result: a refused run must neither release it
  // nor put another in its place.
  const TResultatVolume* first = VolumeEnCours();
  ASSERT_NE(first, nullptr);
  const struct {
    const char* code;
    platform::Variant data;
    bool badModel;
  } refused[] = {
      {"152", platform::MakeVarArray({1.0, 0.0, 0.0, -2.0}), false},  // vertical plane
      {"152", platform::MakeVarArray({1.0, 0.0, 1.0}), false},        // three coefficients
      {"151", platform::MakeVarArray({std::numeric_limits<double>::infinity()}), false},
      {"151", platform::Variant(), false},
      {"151", platform::MakeVarArray({3.0}), true},
  };
  // The good run is not repeated between cases, so the first result has to survive all the
  // refusals in turn.
  for (const auto& c : refused) {
    host::Session().AXData = c.data;
    // The NaN is the height of the second vertex; the plane in that case is valid, so it is the
    // model that gets refused.
    host::Session().AXPoints = c.badModel ? platform::MakeDoubleArray({0, 0, 0, 1, 0, std::nan(""), 0, 1, 0})
                                          : Array(model_);
    EXPECT_THROW(host::lance(c.code), std::exception) << c.code;
    EXPECT_EQ(VolumeEnCours(), first) << c.code;
  }
}

// An empty array is accepted, unlike a bad one: the nine sums are written as zeros and the later
// step finds no triangles.
TEST_F(Vol3dSteps, AnEmptyModelMeasuresNothing) {
  host::Session().AXPoints = platform::MakeDoubleArray({});
  host::Session().AXData = platform::MakeVarArray({3.0});
  host::lance("151");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Data(), std::vector<double>(9, 0.0));
  host::lance("155");
  EXPECT_EQ(host::Session().resultat, 0);
}

}  // namespace
