// Repositioning on points (dialog 300, steps 301 to 303): the first
// qualifying point in x-then-y order, the radius bound, coincident points,
// the fast search against the plain scan, and the dialog.
#include <gtest/gtest.h>

#include <array>

#include "oracles/polylines_literal.h"
#include "platform/engine_error.h"
#include "polylines/repositionne_dlg.h"
#include "polylines_support.h"

using namespace vx;
using namespace vx::polylines;
using namespace vx::polylines::fixtures;
using vx::platform::script::Script;

namespace {

class Repos : public PolylinesEngine {
 protected:
  // Writes the radius before step 301, because that step reads it from the registry and keeps it.
  // The reference points travel in AXPoints, the same slot the polyline uses later.
  void Load(const std::string& rayon, const Pts& refs) {
    SetValue("reposition", "rayrech", rayon);
    host::Session().AXPoints = Flat(refs);
    host::lance("301");
  }
  // Overwrites the references in AXPoints with the polyline. That does no harm, since step 301 has
  // already taken them. The step leaves the moved polyline in the same slot and the number of
  // moved vertices in resultat.
  Pts Step302(const Pts& pl) {
    host::Session().AXPoints = Flat(pl);
    host::lance("302");
    return FromVariant(host::Session().AXPoints);
  }
};

TEST_F(Repos, VerticesTakeTheFirstQualifyingPointInOrder) {
  struct Case {
    const char* name;
    const char* rayon;
    Pts refs;
    Pts in;
    Pts out;
    std::int32_t moved;
  };
  // Order beats distance. In the first case the vertex at x 10.2 lies 0.1 from the point at 10.3
  // and 0.2 from the one at 10; both are within 0.5, and it goes to 10 because that comes first in
  // x. Distances are measured in plan, so altitude never rules a point out, except that a point
  // equal to the vertex in x, y and z is skipped.
  const std::vector<Case> cases = {
      {"the first in x order, not the nearest", "0.5", {{10.3, 10, 101}, {10, 10, 100}},
       {{10.2, 10, 0}}, {{10, 10, 100}}, 1},
      {"the distance exactly the radius", "0.5", {{10.5, 10, 100}}, {{10, 10, 0}}, {{10.5, 10, 100}}, 1},
      {"just beyond the radius", "0.5", {{10.5000001, 10, 100}}, {{10, 10, 0}}, {{10, 10, 0}}, 0},
      {"a vertex on a point in 3D is passed over", "0.5", {{10, 10, 5}}, {{10, 10, 5}}, {{10, 10, 5}}, 0},
      {"then it moves to the next point within the radius", "0.5", {{10, 10, 5}, {10.4, 10, 7}},
       {{10, 10, 5}}, {{10.4, 10, 7}}, 1},
      {"same plan position, other altitude", "0.5", {{10, 10, 5}}, {{10, 10, 9}}, {{10, 10, 5}}, 1},
      {"for x equal within 1e-6, y decides", "1", {{0.0000005, 0.5, 2}, {0, 0.2, 1}},
       {{0.3, 0.3, 0}}, {{0, 0.2, 1}}, 1},
      {"nothing near", "0.5", {{0, 0, 0}}, {{5, 5, 5}, {6, 6, 6}}, {{5, 5, 5}, {6, 6, 6}}, 0},
      {"each vertex on its own", "0.5", {{0, 0, 1}, {5, 5, 2}},
       {{0.1, 0, 0}, {2, 2, 0}, {5, 5.2, 0}}, {{0, 0, 1}, {2, 2, 0}, {5, 5, 2}}, 2},
      {"radius 0 takes points equal in plan only", "0.000", {{1, 1, 3}, {1.0000001, 1, 4}},
       {{1, 1, 0}}, {{1, 1, 3}}, 1},
      {"a negative radius counts by its square", "-0.5", {{10.3, 10, 1}}, {{10, 10, 0}}, {{10.3, 10, 1}}, 1},
  };
  for (const Case& c : cases) {
    Load(c.rayon, c.refs);
    EXPECT_EQ(Step302(c.in), c.out) << c.name;
    EXPECT_EQ(host::Session().resultat, c.moved) << c.name;
    // Frees the references so that each case starts from its own load.
    host::lance("303");
  }
}

TEST_F(Repos, TheRadiusIsTheOneStoredAtStep301AndStepsNeedTheLoad) {
  EXPECT_THROW(host::lance("302"), EngineError);
  Load("1", {{0, 0, 9}});
  SetValue("reposition", "rayrech", "0.1");
  // The vertex is 0.5 from the reference: inside the radius 1 read at step 301, outside the 0.1
  // written since. It moves, so step 302 does not read the registry again.
  EXPECT_EQ(Step302({{0.5, 0, 0}}), (Pts{{0, 0, 9}}));
  host::lance("303");
  EXPECT_EQ(RepositionEnCours(), nullptr);
  host::lance("303");  // nothing to free: no error
  EXPECT_THROW(host::lance("302"), EngineError);
  SetValue("reposition", "rayrech", "");
  host::Session().AXPoints = Flat({{0, 0, 0}});
  EXPECT_THROW(host::lance("301"), EngineError);
}

TEST_F(Repos, TheDialogSavesTheKindAndTheRadius) {
  Script s;
  // Checking one kind clears the other, which is why points is expected as 0 below.
  s.Dialog("frmReposition").Check("pointsblocs").SetText("rayrech", "0.25").Click("btAppliquer");
  Run(std::move(s), "300");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Value("reposition", "pointsblocs"), "1");
  EXPECT_EQ(Value("reposition", "points"), "0");
  EXPECT_EQ(Value("reposition", "rayrech"), "0.25000");
  const std::string before = Snapshot();
  Script cancel;
  cancel.Dialog("frmReposition").Check("blocs").Key(platform::vcl::VK_ESCAPE);
  Run(std::move(cancel), "300");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST(ReposOracle, TheGridGivesThePlainScansResult) {
  // The fixed seed makes a failing round repeatable, and the round number is printed with each
  // failure.
  std::mt19937_64 rng(11);
  for (int round = 0; round < 320; ++round) {
    // The 320 rounds use each radius 40 times. The extremes test the squaring: 1e160 and 1e200
    // overflow to infinity, so every distance qualifies, while -0.5 acts as 0.5 because both
    // square to 0.25.
    const double r = std::array{0.0, 0.5, 1.0, 3.0, 1e200, -0.5, 1e-9, 1e160}[round % 8];
    // Half the rounds at survey coordinates.
    const double ox = round % 2 ? 1'000'000.0 : 0.0;
    const double oy = round % 2 ? 2'000'000.0 : 0.0;
    geometry::TPointList refs;
    // From 0 to 299 points, so an empty reference list can occur too.
    const int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) {
      // A lattice of 0.5 so that distances land right on the radius, with
      // duplicates in plan and points closer than 1e-6 in x.
      double x = 0.5 * static_cast<double>(rng() % 12);
      if (rng() % 5 == 0) x += 4e-7;
      refs.AddPoint({ox + x, oy + 0.5 * static_cast<double>(rng() % 12), static_cast<double>(rng() % 3), 0, 0});
    }
    // The fast search receives the points unsorted and the plain radius; the literal scan needs
    // them sorted and the radius already squared.
    TRepositionne fast(refs, r);
    geometry::TPointList sorted = refs;
    sorted.SortByXY();
    geometry::TPointList a, b;
    for (int k = 0; k < 50; ++k) {
      // Vertices run in x from -0.5 to 6.0 while the references stop at 0 and 5.5, so some fall
      // outside the lattice on either side. The braces fix the order of the random draws from left
      // to right.
      const geometry::TUnPoint3D v{ox + 0.5 * static_cast<double>(rng() % 14) - 0.5,
                                   oy + 0.5 * static_cast<double>(rng() % 14), static_cast<double>(rng() % 3), 0, 0};
      a.AddPoint(v);
      b.AddPoint(v);
    }
    // Each side changes its own copy of the polyline, so both the count of moved vertices and the
    // resulting points can be compared.
    EXPECT_EQ(fast.Repositionne(a), oracles::RepositionneLiteral(sorted, r * r, b)) << round;
    EXPECT_EQ(FromList(a), FromList(b)) << round;
  }
}

}  // namespace
