// Slope labels: the indexed query against the plain scan on a real-sized
// model (inside, on vertices and edges, outside), and dialog 210 and steps
// 211 to 213 through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dialog_support.h"
#include "display_support.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/utilitaires.h"
#include "oracles/display_literal.h"
#include "platform/engine_error.h"
#include "rendering/cotapentes_dlg.h"
#include "rendering/mailles.h"

using namespace vx;
using namespace vx::rendering;
using namespace vx::rendering::fixtures;
using vx::platform::script::Script;

namespace {

void ExpectSame(const TPenteEnPoint& a, const TPenteEnPoint& b) {
  EXPECT_EQ(a.Trouve, b.Trouve);
  EXPECT_EQ(a.Z, b.Z);
  EXPECT_EQ(a.Pente, b.Pente);
  EXPECT_EQ(a.AngRad, b.AngRad);
}

TEST(CotaPentesQuery, TheIndexAnswersAsThePlainScanEverywhere) {
  const std::vector<Tri> tris = RoughTerrain(80, 800, 5);
  TCotaPentes run(ListOf(tris, geometry::CompareTrianglesXY));
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-20, 820), w(0, 1);
  std::vector<std::array<double, 2>> queries;
  for (int i = 0; i < 3000; ++i) queries.push_back({u(rng), u(rng)});
  for (std::size_t i = 0; i < tris.size(); i += 7) {
    const Tri& t = tris[i];
    const double s = w(rng);
    queries.push_back({t[0][0], t[0][1]});                                                  // a vertex
    queries.push_back({t[0][0] + s * (t[1][0] - t[0][0]), t[0][1] + s * (t[1][1] - t[0][1])});  // an edge
    queries.push_back({t[0][0] + 4e-7, t[0][1] - 4e-7});  // next to a vertex, within its tolerance
    queries.push_back({t[0][0] + s * (t[1][0] - t[0][0]) + 3e-6, t[0][1] + s * (t[1][1] - t[0][1])});  // near an edge
  }
  int found = 0;
  for (const auto& q : queries) {
    SCOPED_TRACE(testing::Message() << q[0] << ", " << q[1]);
    const TPenteEnPoint fast = run.Point(q[0], q[1]);
    ExpectSame(fast, oracles::CotaPenteLiteral(run.Triangles, q[0], q[1]));
    found += fast.Trouve;
  }
  EXPECT_GT(found, 2000);
  // Outside the border, a point within the edge test's reach of a border
  // edge still gets the border's altitude.
  const TPenteEnPoint border = run.Point(400, -1e-7);
  EXPECT_TRUE(border.Trouve);
  EXPECT_FALSE(run.Point(400, -1e-3).Trouve);
}

TEST(CotaPentesQuery, LongAndOverlappingTrianglesAreFoundInListOrder) {
  // A fine terrain, a fan of long thin triangles over it and beside it
  // (each spans many cells of the index), and a few triangles on top of
  // others: the first in list order must still answer.
  std::vector<Tri> tris = RoughTerrain(40, 400, 2);
  for (int k = 0; k < 12; ++k) {
    const double a = 0.05 + 0.12 * k;
    tris.push_back({{{-50, -50, 90}, {-50 + 900 * std::cos(a), -50 + 900 * std::sin(a), 200},
                     {-50 + 900 * std::cos(a + 0.1), -50 + 900 * std::sin(a + 0.1), 210}}});
  }
  tris.push_back({{{100, 100, 500}, {140, 100, 510}, {100, 140, 520}}});
  TCotaPentes run(ListOf(tris, geometry::CompareTrianglesXY));
  geometry::TUnPoint3D p0, p1, p2;
  p1.x = 1;
  p2.x = p2.y = 1;
  rendering::TMaille mesh(ListOf(tris, geometry::CompareTrianglesXY), p0, p1, p2);
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-80, 900);
  for (int i = 0; i < 4000; ++i) {
    const double x = u(rng), y = u(rng);
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    ExpectSame(run.Point(x, y), oracles::CotaPenteLiteral(run.Triangles, x, y));
    EXPECT_EQ(mesh.AltitudeMNT(x, y), oracles::AltitudeMNTLiteral(mesh.Triangles, x, y));
  }
}

class CotaPentesCommand : public InstalledEngine {
 protected:
  void SetUp() override {
    InstalledEngine::SetUp();
    host::lance("213");
    Reg().WriteString(host::SectionKey("cotapentes"), "calque", "PENTES");
  }
  void TearDown() override {
    host::lance("213");
    InstalledEngine::TearDown();
  }
  static std::vector<double> Doubles(const platform::Variant& v) {
    const auto& d = *v.Array()->Doubles();
    return {d.begin(), d.end()};
  }
  void Query(double x, double y) {
    host::Session().AXPoints = platform::MakeDoubleArray({x, y});
    host::lance("212");
  }
};

TEST_F(CotaPentesCommand, AnswersAltitudeSlopeAndDirectionPerPosition) {
  // Two triangles sharing the diagonal (0, 0)-(10, 10): z = x and z = 2y.
  const std::vector<Tri> tris = {{{{0, 0, 0}, {10, 0, 10}, {10, 10, 10}}}, {{{0, 0, 0}, {10, 10, 20}, {0, 10, 20}}}};
  UseBatch();
  host::lance("210");
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(Doubles(host::Session().AXData), (std::vector<double>{0, 0, 0}));
  host::Session().AXPoints = TriangleArray(tris);
  host::lance("211");
  // Outside first: the slope and direction stay at 0.
  Query(50, 50);
  EXPECT_EQ(Doubles(host::Session().AXData), (std::vector<double>{1e308, 0, 0}));
  Query(8, 2);
  std::vector<double> d = Doubles(host::Session().AXData);
  EXPECT_NEAR(d[0], 8, 1e-12);
  EXPECT_NEAR(d[1], 1, 1e-12);
  Query(2, 8);
  d = Doubles(host::Session().AXData);
  EXPECT_NEAR(d[0], 16, 1e-12);
  EXPECT_NEAR(d[1], 2, 1e-12);
  // Left of every triangle: 1e308, and the last slope kept.
  Query(-5, 5);
  EXPECT_EQ(Doubles(host::Session().AXData), (std::vector<double>{1e308, d[1], d[2]}));
  // On the shared edge the first triangle in XY order answers.
  Query(5, 5);
  d = Doubles(host::Session().AXData);
  TCotaPentes run(ListOf(tris, geometry::CompareTrianglesXY));
  const TPenteEnPoint expected = oracles::CotaPenteLiteral(run.Triangles, 5, 5);
  EXPECT_EQ(d, (std::vector<double>{expected.Z, expected.Pente, expected.AngRad}));
  EXPECT_TRUE(d[0] == 5 || d[0] == 10) << d[0];
  EXPECT_EQ(expected.Pente, run.Triangles[0].Pente);
  host::lance("213");
  EXPECT_THROW(Query(5, 5), EngineError);
}

TEST_F(CotaPentesCommand, TheLabelLayerIsChecked) {
  Reg().WriteString(host::SectionKey("cotapentes"), "calque", "");
  Script s;
  s.Dialog("frmCotaPentes").Click("btAppliquer").SetText("calque", "PENTES").Click("btAppliquer");
  s.Answer(1);
  Use(std::move(s));
  host::lance("210");
  EXPECT_EQ(presenter_->Messages(), std::vector<std::string>{host::GetText(705)});
  EXPECT_EQ(host::Session().resultat, 1);
  EXPECT_EQ(*Reg().ReadString(host::SectionKey("cotapentes"), "calque"), "PENTES");
}

}  // namespace
