// The query algorithms on small models where the answer is known, and the
// fast forms against the literal ones on jittered models.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "platform/engine_error.h"
#include "queries/coupes.h"
#include "queries/export_mnt.h"
#include "queries/idptmnt.h"
#include "queries/projection.h"
#include "queries/zminmax.h"
#include "oracles/queries_literal.h"
#include "queries_support.h"

using namespace vx;
using namespace vx::geometry;
using namespace vx::queries;
using namespace vx::queries::fixtures;

namespace {

// Turns a point list into plain arrays, so that whole lists compare with == and no tolerance hides
// a difference in order, count or the last bit.
std::vector<std::array<double, 3>> Pts(const TPointList& l) {
  std::vector<std::array<double, 3>> out;
  for (const auto& p : l.Points()) out.push_back({p.x, p.y, p.z});
  return out;
}

// --- Altitude extremes ------------------------------------------------------------

TEST(ZMinMax, CornersAtTheExtremesOnceEachInXYOrder) {
  // Two faces share the lowest corner (0,0,1); (5,5,1) is a second one.
  const std::vector<Tri> tris = {{{{0, 0, 1}, {10, 0, 4}, {0, 10, 9}}},
                                 {{{0, 0, 1}, {10, 0, 4}, {5, 5, 1}}},
                                 {{{10, 0, 4}, {10, 10, 9}, {5, 5, 1}}}};
  const TZMinMax r = CalculeZMinMax(Load(tris));
  EXPECT_EQ(Pts(r.Bas), (std::vector<std::array<double, 3>>{{0, 0, 1}, {5, 5, 1}}));
  EXPECT_EQ(Pts(r.Haut), (std::vector<std::array<double, 3>>{{0, 10, 9}, {10, 10, 9}}));
  EXPECT_EQ(r.ZMin, 1);
  EXPECT_EQ(r.ZMax, 9);
  // The mean runs over the nine face corners, not the distinct vertices, so a shared corner weighs
  // once per face: 34 / 9 is about 3.78. The five distinct vertices would give 24 / 5 = 4.8.
  EXPECT_DOUBLE_EQ(r.Moyenne, (1 + 4 + 9 + 1 + 4 + 1 + 4 + 9 + 1) / 9.0);
  EXPECT_EQ(r.Ecart, 8);
}

TEST(ZMinMax, FlatModelHasEveryCornerAtBothExtremes) {
  const TZMinMax r = CalculeZMinMax(Load(GridModel(2, 10, [](double, double) { return 3.5; })));
  // Two cells a side make 3 * 3 = 9 vertices. Each is both lowest and highest, so it appears in
  // both lists, but once in each although several faces share it.
  EXPECT_EQ(r.Bas.Count(), 9);
  EXPECT_EQ(r.Haut.Count(), 9);
  EXPECT_EQ(r.Ecart, 0);
}

TEST(ZMinMax, EmptyModelFails) {
  // With no corner there is no minimum to report, so the call throws and does not return made-up
  // extremes.
  EXPECT_THROW(CalculeZMinMax(TTriangleList(CompareTrianglesXY)), EngineError);
}

// --- Point identification -----------------------------------------------------------

TUnTriangle PlaneOf(const Tri& t) {
  // Gives the expected slope and direction for one face on its own. The face is copied out of its
  // one-element list first, and TriangleSlope then fills Pente and AngRad in the copy.
  TTriangleList l = Load({t});
  TUnTriangle r = l[0];
  TriangleSlope(r);
  return r;
}

TEST(IdPtMNT, VertexSharedEdgeLeftOfModelAndFlatTriangle) {
  // A degenerate face (flat in plan) comes first in model order at the
  // shared vertex (0, 0).
  const Tri tilted1 = {{{0, 0, 0}, {10, 0, 5}, {10, 10, 0}}};
  const Tri tilted2 = {{{10, 0, 5}, {20, 0, 8}, {10, 10, 0}}};
  const Tri flat = {{{30, 0, 3}, {40, 0, 3}, {30, 10, 3}}};
  const Tri sliver = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  const TIdPtMNT id(Load({tilted1, tilted2, flat, sliver}));
  // On the vertex: its z and the slope of the first triangle that holds it.
  TIdentification v = id.Query(0, 0);
  EXPECT_EQ(v.Z, 0);
  // Several faces hold this vertex and all give z = 0, so the altitude cannot tell which was
  // chosen. The index is therefore checked against the literal search.
  EXPECT_EQ(v.Triangle, vx::queries::oracles::QueryLiteral(id, 0, 0).Triangle);
  // On the shared edge between tilted1 and tilted2: tilted1 comes first.
  v = id.Query(10, 5);
  EXPECT_DOUBLE_EQ(v.Z, 2.5);
  // Both faces give 2.5 here, so the slope shows which one answered: tilted1 has gradient (0.5,
  // -0.5) and slope 0.707, tilted2 has (0.3, -0.5) and slope 0.583.
  EXPECT_DOUBLE_EQ(v.Pente, PlaneOf(tilted1).Pente);
  EXPECT_DOUBLE_EQ(v.AngRad, PlaneOf(tilted1).AngRad);
  // Left of every triangle.
  EXPECT_EQ(id.Query(-1, 5).Z, kPasDeTriangle);
  EXPECT_EQ(id.Query(-1, 5).Triangle, -1);
  // The horizontal triangle.
  v = id.Query(32, 2);
  // A horizontal face has no uphill direction, so its angle is set to 0 by convention and must not
  // come out as NaN.
  EXPECT_EQ(v.Z, 3);
  EXPECT_EQ(v.Pente, 0);
  EXPECT_EQ(v.AngRad, 0);
}

TEST(IdPtMNT, AltitudeSlopeAndDirectionFromTheTrianglesPlane) {
  const auto tris = GridModel(30, 300, Hills, 0.3, 11);
  const TIdPtMNT id(Load(tris));
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 300);
  for (int k = 0; k < 2000; ++k) {
    const double x = u(rng), y = u(rng);
    const TIdentification r = id.Query(x, y);
    const TIdentification l = vx::queries::oracles::QueryLiteral(id, x, y);
    ASSERT_EQ(r.Triangle, l.Triangle);
    // The index is used on the model just below, so a miss has to stop the test here.
    ASSERT_GE(r.Triangle, 0);
    // The plane through the three corners, solved here from scratch.
    const auto& t = id.Model()[r.Triangle];
    const auto &a = t.Pts[0], &b = t.Pts[1], &c = t.Pts[2];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    // (nx, ny, nz) is the cross product of two edges, that is, the normal of the face. The
    // altitude follows from the plane equation, and the slope is the horizontal part of the normal
    // over the vertical part: a ratio, not an angle.
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    EXPECT_NEAR(r.Z, a.z - (nx * (x - a.x) + ny * (y - a.y)) / nz, 1e-9);
    EXPECT_NEAR(r.Pente, std::hypot(nx, ny) / std::fabs(nz), 1e-12);
    // Level lines run across the gradient.
    const double gx = -nx / nz, gy = -ny / nz;
    // The gradient is (-nx/nz, -ny/nz). AngRad gives the level line, so its unit vector must have
    // a zero dot product with the gradient. This holds for either sense of the line.
    EXPECT_NEAR(std::cos(r.AngRad) * gx + std::sin(r.AngRad) * gy, 0.0, 1e-9);
  }
}

// --- Point export ------------------------------------------------------------------------

std::string Fixed3(double v) {
  // The number format is passed in by the caller, so the expected lines below depend on this
  // function and not on any setting of the engine.
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", v);
  return b;
}

TEST(ExportMNT, TheExampleAndTwoTrianglesGivingFourLines) {
  TOptionsExport o;
  o.N = o.X = o.Y = o.Z = true;
  o.Separateur = ";";
  // The vertices are numbered after sorting by x and then y, which is why (0,10) becomes number 2
  // although it is the last corner of the face.
  EXPECT_EQ(LignesExport(SommetsExport(Load({{{{0, 0, 10}, {10, 0, 11}, {0, 10, 12}}}})), o, Fixed3),
            (std::vector<std::string>{"1;0.000;0.000;10.000", "2;0.000;10.000;12.000", "3;10.000;0.000;11.000"}));
  const auto two = SommetsExport(Load({{{{0, 0, 1}, {10, 0, 2}, {0, 10, 3}}}, {{{10, 0, 2}, {10, 10, 4}, {0, 10, 3}}}}));
  // Six corners come in, and the two on the shared edge are counted once each, which leaves four.
  EXPECT_EQ(two.Count(), 4);
  o = {};
  o.Z = true;
  o.StartAt = 100;
  // With one column there is no separator, and StartAt has no effect because the number column is
  // off. The altitudes follow the sorted positions (0,0), (0,10), (10,0), (10,10).
  EXPECT_EQ(LignesExport(two, o, Fixed3), (std::vector<std::string>{"1.000", "3.000", "2.000", "4.000"}));
  o.N = true;
  o.Z = false;
  EXPECT_EQ(LignesExport(two, o, Fixed3), (std::vector<std::string>{"100", "101", "102", "103"}));
  o.N = false;
  // With every column off there is still one line per vertex, each of them empty.
  EXPECT_EQ(LignesExport(two, o, Fixed3), (std::vector<std::string>(4, "")));
}

TEST(ExportMNT, OnePlanPositionKeepsTheVertexThatSortsFirst) {
  const auto pts = SommetsExport(Load({{{{0, 0, 1}, {10, 0, 2}, {0, 10, 3}}}, {{{0, 0, 7}, {-10, 0, 2}, {0, -10, 3}}}}));
  // The faces meet at (0,0) with altitudes 1 and 7. Duplicates are judged on x and y alone, so six
  // corners give five points.
  ASSERT_EQ(pts.Count(), 5);
  int at0 = 0;
  for (const auto& p : pts.Points()) at0 += p.x == 0 && p.y == 0;
  EXPECT_EQ(at0, 1);
}

// --- Draping -------------------------------------------------------------------------------

TEST(Projection, EdgeCasesOfTheCrossings) {
  // The unit square split along its diagonal (0,0)-(10,10), plus a second
  // square to its right.
  const auto model = GridModel(2, 20, [](double x, double y) { return x + 2 * y; });
  const TProjection p(Load(model), false);
  // Along a model edge from end to end: nothing inserted.
  EXPECT_EQ(p.Crossings({0, 0, 0}, {10, 0, 0}).Count(), 0);
  // Through the vertex (10, 10) where six edges meet: one point there.
  const TPointList v = p.Crossings({5, 12, 0}, {15, 8, 0});
  ASSERT_EQ(v.Count(), 1);
  EXPECT_EQ(Pts(v)[0], (std::array<double, 3>{10, 10, 30}));
  // Every crossing lies on a model edge.
  const TDrape d = p.Drape(std::vector<TUnPoint3D>{{1, 2, 0}, {19, 17, 0}, {3, 18, 0}});
  EXPECT_FALSE(d.SommetHors);
  for (const auto& q : d.Points.Points()) EXPECT_DOUBLE_EQ(q.z, q.x + 2 * q.y);
}

TEST(Projection, VerticesOnlyClosedLinesAndVerticesOffTheModel) {
  const auto model = GridModel(4, 40, Hills);
  const TProjection only(Load(model), true);
  const std::vector<TUnPoint3D> line = {{1, 1, 0}, {12, 30, 0}, {35, 4, 0}, {20, 20, 0}};
  // In vertices-only mode four vertices in give four points out, each on the model and with no
  // crossing added.
  EXPECT_EQ(only.Drape(line).Points.Count(), 4);
  const TProjection all(Load(model), false);
  std::vector<TUnPoint3D> closed = line;
  closed.push_back(line[0]);
  const TDrape c = all.Drape(closed);
  // The line comes in with its first vertex repeated at the end, but the draped result does not
  // repeat it. A caller that wants a closed shape has to close it itself.
  EXPECT_FALSE(geometry::SameXY(c.Points.FistPoint(), c.Points.LastPoint(), 1e-6));
  // A line running off the model: its off vertex is dropped, its crossings stay.
  const TDrape off = all.Drape(std::vector<TUnPoint3D>{{5, 5, 0}, {60, 5, 0}});
  EXPECT_TRUE(off.SommetHors);
  EXPECT_EQ(off.Points.Count(), 1 + 4 + 4 - 1);  // start, 4 verticals and 4 diagonals, less the border edge's end
  const TDrape none = all.Drape(std::vector<TUnPoint3D>{{-5, -5, 0}, {-1, -9, 0}});
  // Nothing of this line touches the model, so the result is empty. SommetHors is what tells the
  // caller why.
  EXPECT_TRUE(none.SommetHors);
  EXPECT_EQ(none.Points.Count(), 0);
}

TEST(Projection, FastFormsGiveTheLiteralResults) {
  const auto model = GridModel(20, 200, Hills, 0.35, 9);
  const TProjection p(Load(model), false);
  std::mt19937 rng(13);
  // The range goes 10 past the 200-wide model on each side, so some vertices fall off it and
  // crossings at the border are covered.
  std::uniform_real_distribution<double> u(-10, 210);
  for (int k = 0; k < 150; ++k) {
    std::vector<TUnPoint3D> line;
    const int n = 2 + k % 6;
    for (int i = 0; i < n; ++i) line.push_back({u(rng), u(rng), 0});
    // Every fifth line is closed. One that is also a multiple of seven is replaced by the
    // edge-following line below.
    if (k % 5 == 0) line.push_back(line[0]);
    // Along model edges and through vertices too.
    if (k % 7 == 0) {
      const auto& t = model[static_cast<std::size_t>(k)];
      const auto& w = model[static_cast<std::size_t>(k + 3)];
      line = {{t[0][0], t[0][1], 0}, {t[1][0], t[1][1], 0}, {w[2][0], w[2][1], 0}};
    }
    const TDrape a = p.Drape(line), b = vx::queries::oracles::DrapeLiteral(p, line);
    // Order, count and every coordinate have to match exactly. The fast form may skip faces but
    // not compute a crossing differently.
    ASSERT_EQ(Pts(a.Points), Pts(b.Points)) << k;
    ASSERT_EQ(a.SommetHors, b.SommetHors);
  }
}

// --- Cross-sections --------------------------------------------------------------------------

TEST(Coupes, ProfileEndsOnAndOffTheModel) {
  TTriangleList m = Load(GridModel(4, 40, [](double x, double y) { return x + y; }));
  // The profile functions are given a list already sorted by x and y, as in every test of this
  // group.
  m.SortByXY();
  TProfil p = CalculeProfil(m, {5, 5, 0}, {35, 25, 0});
  EXPECT_FALSE(p.DebutHors);
  EXPECT_FALSE(p.FinHors);
  for (const auto& q : p.Points.Points()) EXPECT_NEAR(q.z, q.x + q.y, 1e-12);
  p = CalculeProfil(m, {5, 5, 0}, {55, 25, 0});
  EXPECT_FALSE(p.DebutHors);
  EXPECT_TRUE(p.FinHors);
  // Unlike draping, a section keeps its end point when it lies off the model and raises FinHors,
  // so the profile covers the full length asked for.
  EXPECT_EQ(p.Points.LastPoint().x, 55);
  // Off the model, the end takes the altitude of the last crossing.
  EXPECT_EQ(p.Points.LastPoint().z, p.Points[p.Points.Count() - 2].z);
  // A start on a vertex gives one profile point there.
  p = CalculeProfil(m, {10, 10, 0}, {30, 15, 0});
  EXPECT_EQ(p.Points[0].x, 10);
  // The edges meeting at this vertex would each report a crossing at the start, so a second point
  // at x = 10 would mean they were not merged.
  EXPECT_NE(p.Points[1].x, 10);
}

TEST(Coupes, FastProfileIsTheLiteralOne) {
  TTriangleList m = Load(GridModel(20, 200, Hills, 0.3, 4));
  m.SortByXY();
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-20, 220);
  // The end points may fall up to 20 outside the model, so the flags for a start or an end off the
  // model are compared as well as the points.
  for (int k = 0; k < 100; ++k) {
    const TUnPoint3D s{u(rng), u(rng), 0}, e{u(rng), u(rng), 0};
    const TProfil a = CalculeProfil(m, s, e), b = vx::queries::oracles::CalculeProfilLiteral(m, s, e);
    ASSERT_EQ(Pts(a.Points), Pts(b.Points));
    ASSERT_EQ(a.DebutHors, b.DebutHors);
    ASSERT_EQ(a.FinHors, b.FinHors);
  }
}

TEST(Coupes, PreviewOpensAtTheFittingExaggeration) {
  // From x = 1 to x = 19 the altitude climbs from 50 to 950 over a length of 18, far too steep to
  // fit at true scale. The fitting factor V is below 1 and the preview opens at it, with the finer
  // resolution of 1000.
  TTriangleList steep = Load(GridModel(2, 20, [](double x, double) { return 50 * x; }));
  steep.SortByXY();
  TProfil p = CalculeProfil(steep, {1, 5, 0}, {19, 5, 0});
  TApercu a = PrepareApercu(p, ChiffresCoupe(p.Points));
  EXPECT_LT(a.V, 1);
  EXPECT_EQ(a.Resolution, 1000);
  EXPECT_EQ(a.Position, 10);
  EXPECT_EQ(a.Exageration, a.V);
  EXPECT_EQ(a.Maximum, Rnd(a.V * 1000));
  // Here the rise is 18 over a length of 1800, so more than true scale would fit. The preview
  // still opens at 1, and Position stands 100 below Maximum, which at a resolution of 100 is
  // exactly one unit.
  TTriangleList gentle = Load(GridModel(2, 2000, [](double x, double) { return 0.01 * x; }));
  gentle.SortByXY();
  p = CalculeProfil(gentle, {100, 500, 0}, {1900, 500, 0});
  a = PrepareApercu(p, ChiffresCoupe(p.Points));
  EXPECT_GE(a.V, 1);
  EXPECT_EQ(a.Resolution, 100);
  EXPECT_EQ(a.Exageration, 1);
  EXPECT_EQ(a.Position, a.Maximum - 100);
  // Level: no range to fit, opens at 1.
  TTriangleList level = Load(GridModel(2, 20, [](double, double) { return 7; }));
  level.SortByXY();
  p = CalculeProfil(level, {1, 5, 0}, {19, 5, 0});
  a = PrepareApercu(p, ChiffresCoupe(p.Points));
  EXPECT_EQ(a.V, 1);
  EXPECT_EQ(a.Exageration, 1);
}

TEST(Coupes, PreviewIsWhiteOnBlackWithRedEndsOffTheModel) {
  TTriangleList m = Load(GridModel(4, 40, [](double x, double y) { return 0.3 * x + 0.1 * y; }));
  m.SortByXY();
  const auto count = [](const platform::vcl::TBitmap& b, platform::vcl::TColor c) {
    return std::count(b.Pixels().begin(), b.Pixels().end(), c);
  };
  const platform::vcl::TColor red = platform::vcl::RGBColor(255, 0, 0);
  platform::vcl::TBitmap image;
  TProfil inside = CalculeProfil(m, {5, 5, 0}, {35, 25, 0});
  TApercu a = PrepareApercu(inside, ChiffresCoupe(inside.Points));
  DessineApercu(a, a.Exageration + 0.001, true, image);
  EXPECT_EQ(image.Width(), 450);
  EXPECT_EQ(count(image, red), 0);
  EXPECT_GT(count(image, platform::vcl::clWhite), 400);
  // The two counts must add up to all 157500 pixels of the 450 by 350 image, so no third colour or
  // blended shade is allowed.
  EXPECT_EQ(count(image, platform::vcl::clBlack) + count(image, platform::vcl::clWhite), 450 * 350);
  // This section ends at x = 60 on a model that stops at x = 40, so its last stretch has no ground
  // below it and is drawn in red.
  TProfil out = CalculeProfil(m, {5, 5, 0}, {60, 25, 0});
  a = PrepareApercu(out, ChiffresCoupe(out.Points));
  DessineApercu(a, a.Exageration + 0.001, false, image);
  EXPECT_GT(count(image, red), 50);
  // The red segment is the last one: every red pixel lies right of the
  // last crossing's column.
  for (int x = 0; x < static_cast<int>(a.X[a.X.size() - 2]); ++x) {
    for (int y = 0; y < 350; ++y) ASSERT_NE(image.Pixel(x, y), red) << x << "," << y;
  }
}

TEST(Coupes, DrawingDataKeepsPointsAtLeastDistMiniApart) {
  TTriangleList m = Load(GridModel(4, 40, [](double x, double y) { return x + y; }));
  m.SortByXY();
  const TProfil p = CalculeProfil(m, {5, 5, 0}, {35, 25, 0});
  const auto n = static_cast<std::size_t>(p.Points.Count());
  // The arguments are echoed in Data after its first value: minimum spacing 0, horizontal scale 2,
  // vertical scale 10, base altitude 8. Two values per kept point follow. With spacing 0 every
  // profile point is kept.
  TDonneesDessin d = DonneesDessin(p, 0, 2, 10, 8);
  EXPECT_EQ(d.Points.size(), 3 * n);
  EXPECT_EQ(d.Data.size(), 5 + 2 * n);
  EXPECT_EQ(std::vector<double>(d.Data.begin(), d.Data.begin() + 5), (std::vector<double>{0, 0, 2, 10, 8}));
  EXPECT_EQ(d.Points[3], 2 * Distance2D(p.Points[0], p.Points[1]));
  // The base is taken off before scaling: the start of the section, at altitude 10, would be drawn
  // at (10 - 8) * 10 = 20.
  EXPECT_EQ(d.Points[4], (p.Points[1].z - 8) * 10);
  // The section is about 36 long, so a spacing of 1000 leaves the first point alone, with its
  // three coordinates.
  d = DonneesDessin(p, 1000, 1, 1, 0);
  EXPECT_EQ(d.Points.size(), 3u);
  d = DonneesDessin(p, 5, 1, 1, 0);
  // After the five leading values, the second value of each pair is the distance along the
  // section: indexes 6, 8, 10 and so on. The loop starts at 8 so that every point has a
  // predecessor to compare with.
  for (std::size_t i = 5 + 3; i < d.Data.size(); i += 2) EXPECT_GE(d.Data[i] - d.Data[i - 2], 5);
}

}  // namespace

