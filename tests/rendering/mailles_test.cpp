// The mesh: grid sizes and spacings, the exaggeration and the base, nodes
// off the model, a grid wholly outside, every node of a real-sized model
// against a barycentric interpolation, and dialog 270.
#include <gtest/gtest.h>

#include <cmath>

#include "dialog_support.h"
#include "display_support.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/utilitaires.h"
#include "oracles/display_literal.h"
#include "platform/engine_error.h"
#include "rendering/mailles_dlg.h"

using namespace vx;
using namespace vx::rendering;
using namespace vx::rendering::fixtures;
using geometry::TUnPoint3D;
using vx::platform::script::Script;
using vx::platform::vcl::TForm;

namespace {

TUnPoint3D Pt(double x, double y) {
  TUnPoint3D p;
  p.x = x;
  p.y = y;
  return p;
}

// [0, 100] x [0, 50] at altitude 100 + x / 10.
std::vector<Tri> Slab() {
  std::vector<Tri> tris;
  for (const Tri& t : GridModel(10, 100, [](double x, double) { return 100 + x / 10; }, false)) {
    bool inside = true;
    for (const auto& p : t) inside &= p[1] <= 50;
    if (inside) tris.push_back(t);
  }
  return tris;
}

TEST(MailleGrid, NodesKeepTheExactSpacingsFromP0) {
  struct Case {
    double a, b;
    std::int32_t nx, ny;
    double lastX;
  };
  TMaille m(ListOf(Slab(), geometry::CompareTrianglesXY), Pt(0, 0), Pt(100, 0), Pt(100, 50));
  for (const Case& c : std::vector<Case>{{10, 10, 11, 6, 100}, {30, 10, 4, 6, 90}, {40, 25, 3, 3, 80}}) {
    SCOPED_TRACE(c.a);
    TParamMaille p;
    p.a = c.a;
    p.b = c.b;
    const TResultatMaille r = m.Calcul(p);
    EXPECT_EQ(r.nx, c.nx);
    EXPECT_EQ(r.ny, c.ny);
    EXPECT_EQ(r.Noeuds[3 * static_cast<std::size_t>(c.nx - 1)], c.lastX);
    EXPECT_EQ(r.NbQuads(), (c.nx - 1) * (c.ny - 1));
  }
  EXPECT_EQ(NbFaces(100, 50, 10, 10), 50);
  EXPECT_EQ(NbFaces(100, 50, 40, 10), 10);  // Round(2.5) = 2
}

TEST(MailleGrid, FactorBaseAndNodesOffTheModel) {
  // A hole of 20 x 20 around (50, 50) in a 100 x 100 model: the node (50, 50)
  // is off the model, the nodes on the hole's edges are on it.
  std::vector<Tri> tris;
  for (const Tri& t : GridModel(10, 100, [](double x, double) { return 100 + x / 10; }, false)) {
    bool inHole = true;
    for (const auto& p : t) inHole &= p[0] >= 40 && p[0] <= 60 && p[1] >= 40 && p[1] <= 60;
    if (!inHole) tris.push_back(t);
  }
  TMaille m(ListOf(tris, geometry::CompareTrianglesXY), Pt(0, 0), Pt(100, 0), Pt(100, 100));
  TParamMaille p;
  p.a = p.b = 10;
  p.f = 2;
  TResultatMaille r = m.Calcul(p);
  EXPECT_EQ(r.NbQuads(), 96);
  std::vector<std::int32_t> bands(10, 10);
  bands[4] = bands[5] = 8;
  EXPECT_EQ(r.Bandes, bands);
  // Factor 2 from the model's low (100): x = 100 is at 110, drawn at 120.
  EXPECT_DOUBLE_EQ(r.Noeuds[3 * 10 + 2], 120);
  p.Socle = true;
  p.zb = 90;
  r = m.Calcul(p);
  EXPECT_EQ(r.NbQuads(), 100);
  EXPECT_EQ(r.Noeuds[3 * (5 * 11 + 5) + 2], 90);
}

TEST(MailleGrid, AGridWhollyOutsideTheModelHasNoQuadrilateral) {
  TMaille m(ListOf(Slab(), geometry::CompareTrianglesXY), Pt(500, 500), Pt(600, 500), Pt(600, 550));
  TParamMaille p;
  p.a = p.b = 10;
  const TResultatMaille r = m.Calcul(p);
  EXPECT_EQ(r.NbQuads(), 0);
  EXPECT_EQ(r.Bandes, std::vector<std::int32_t>(5, 0));
  p.a = 0;
  EXPECT_THROW(m.Calcul(p), EngineError);
  p.a = 1e-5;
  EXPECT_THROW(m.Calcul(p), EngineError);  // 10 million columns
}

TEST(MailleGrid, EveryNodeOfARealSizedModelIsABarycentricInterpolation) {
  const std::vector<Tri> tris = RoughTerrain(100, 1000, 21);
  // Rotated frame, partly off the model.
  TMaille m(ListOf(tris, geometry::CompareTrianglesXY), Pt(-30, 40), Pt(950, -60), Pt(1030, 720));
  TParamMaille p;
  p.a = 7.5;
  p.b = 6.25;
  const TResultatMaille r = m.Calcul(p);
  // The triangles by cells of 20, to find those under a node.
  const double cell = 20;
  const int nc = 52;
  std::vector<std::vector<std::size_t>> cells(static_cast<std::size_t>(nc * nc));
  for (std::size_t i = 0; i < tris.size(); ++i) {
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& q : tris[i]) {
      x0 = std::min(x0, q[0]), x1 = std::max(x1, q[0]), y0 = std::min(y0, q[1]), y1 = std::max(y1, q[1]);
    }
    for (int cy = static_cast<int>(y0 / cell); cy <= static_cast<int>(y1 / cell); ++cy) {
      for (int cx = static_cast<int>(x0 / cell); cx <= static_cast<int>(x1 / cell); ++cx) {
        cells[static_cast<std::size_t>(cy * nc + cx)].push_back(i);
      }
    }
  }
  std::size_t on = 0, off = 0;
  for (std::size_t n = 0; n < r.Noeuds.size(); n += 3) {
    const double x = r.Noeuds[n], y = r.Noeuds[n + 1], z = r.Noeuds[n + 2];
    ASSERT_EQ(z, oracles::AltitudeMNTLiteral(m.Triangles, x, y));
    bool inside = false, matches = false;
    if (x >= 0 && y >= 0 && x < cell * nc && y < cell * nc) {
      for (std::size_t i : cells[static_cast<std::size_t>(static_cast<int>(y / cell) * nc + static_cast<int>(x / cell))]) {
        const Tri& t = tris[i];
        const double det = (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1]);
        const double l1 = ((x - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (y - t[0][1])) / det;
        const double l2 = ((t[1][0] - t[0][0]) * (y - t[0][1]) - (x - t[0][0]) * (t[1][1] - t[0][1])) / det;
        if (l1 < -1e-12 || l2 < -1e-12 || l1 + l2 > 1 + 1e-12) continue;
        inside = true;
        const double zb = t[0][2] + l1 * (t[1][2] - t[0][2]) + l2 * (t[2][2] - t[0][2]);
        matches |= std::fabs(zb - z) <= 1e-9 * std::max(1.0, std::fabs(zb));
      }
    }
    if (std::isinf(z)) {
      EXPECT_FALSE(inside) << x << ", " << y;
      ++off;
    } else {
      EXPECT_TRUE(matches) << x << ", " << y;
      ++on;
    }
  }
  EXPECT_GT(on, 10000u);
  EXPECT_GT(off, 100u);
}

// A model reaching so far that no grid of its boxes can be laid (one stray
// triangle 1e300 away): the terrain itself still has its altitudes, those
// of the plain scan.
TEST(MailleGrid, AModelTooWideForTheIndexStillAnswersAsThePlainScan) {
  std::vector<Tri> tris = RoughTerrain(30, 300, 8);
  tris.push_back({{{1e300, 0, 50}, {1e300, 1e299, 60}, {9e299, 0, 70}}});
  TMaille m(ListOf(tris, geometry::CompareTrianglesXY), Pt(0, 0), Pt(300, 0), Pt(300, 300));
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-10, 310);
  std::size_t on = 0;
  for (int i = 0; i < 2000; ++i) {
    const double x = u(rng), y = u(rng);
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    const double z = m.AltitudeMNT(x, y);
    ASSERT_EQ(z, oracles::AltitudeMNTLiteral(m.Triangles, x, y));
    on += std::isfinite(z) ? 1 : 0;
  }
  EXPECT_GT(on, 1500u);
}

// A grid of half a million nodes, rotated and partly off a model with a
// hole, is cut in several bands of rows: the quadrilaterals must be those
// of the nodes taken cell by cell, row after row, and each band's count
// the number of its whole cells.
TEST(MailleGrid, ALargeGridsQuadrilateralsAreItsWholeCellsRowAfterRow) {
  std::vector<Tri> tris;
  for (const Tri& t : RoughTerrain(60, 600, 4)) {
    bool inHole = true;
    for (const auto& q : t) inHole &= std::hypot(q[0] - 300, q[1] - 250) < 90;
    if (!inHole) tris.push_back(t);
  }
  TMaille m(ListOf(tris, geometry::CompareTrianglesXY), Pt(-20, 30), Pt(560, -40), Pt(640, 580));
  TParamMaille p;
  p.a = 0.8;
  p.b = 0.9;
  const TResultatMaille r = m.Calcul(p);
  ASSERT_GT(static_cast<std::int64_t>(r.nx) * r.ny, 400000);
  platform::DoubleVector quads;
  std::vector<std::int32_t> bands(static_cast<std::size_t>(r.ny - 1), 0);
  const auto node = [&](std::int32_t i, std::int32_t j) {
    return &r.Noeuds[3 * (static_cast<std::size_t>(j) * static_cast<std::size_t>(r.nx) + static_cast<std::size_t>(i))];
  };
  for (std::int32_t j = 0; j + 1 < r.ny; ++j) {
    for (std::int32_t i = 0; i + 1 < r.nx; ++i) {
      const double* q[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
      bool whole = true;
      for (const double* n : q) whole &= std::isfinite(n[2]);
      if (!whole) continue;
      for (const double* n : q) quads.insert(quads.end(), n, n + 3);
      ++bands[static_cast<std::size_t>(j)];
    }
  }
  EXPECT_EQ(r.Bandes, bands);
  ASSERT_EQ(r.Quads.size(), quads.size());
  EXPECT_TRUE(r.Quads == quads);
  // Some cells are left out (the hole, the frame's corners off the model).
  EXPECT_LT(quads.size(), 12 * static_cast<std::size_t>(r.nx - 1) * static_cast<std::size_t>(r.ny - 1));
  EXPECT_GT(quads.size(), 0u);
}

class MailleCommand : public InstalledEngine {
 protected:
  void SetUp() override {
    InstalledEngine::SetUp();
    Reg().WriteString(host::SectionKey("mailles"), "calque", "MAILLE");
    host::Session().AXPoints = TriangleArray(Slab());
    host::Session().AXData = platform::MakeDoubleArray({0, 0, 0, 100, 0, 0, 100, 50, 0});
  }
};

TEST_F(MailleCommand, ConfirmingReturnsTheQuadrilateralsAndTheBandCounts) {
  UseBatch();
  host::lance("270");
  ASSERT_EQ(host::Session().resultat, 1);
  const auto& quads = *host::Session().AXPoints.Array()->Doubles();
  EXPECT_EQ(quads.size(), 50u * 12);
  const std::vector<std::int32_t>& bands = *host::Session().AXData.Array()->Ints();
  EXPECT_EQ(bands, (std::vector<std::int32_t>{10, 10, 10, 10, 10, 0, 0}));
  // The first quadrilateral, in node order (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1).
  EXPECT_EQ(std::vector<double>(quads.begin(), quads.begin() + 12),
            (std::vector<double>{0, 0, 100, 10, 0, 101, 10, 10, 101, 0, 10, 100}));
}

TEST_F(MailleCommand, TheFormShowsTheFaceCountAndRefusesABaseNotBelowTheModel) {
  // Model low 100.5.
  std::vector<Tri> tris = Slab();
  for (Tri& t : tris) {
    for (auto& p : t) p[2] += 0.5;
  }
  host::Session().AXPoints = TriangleArray(tris);
  std::string shown, afterUp, base;
  bool focused = false;
  Script s;
  s.Dialog("frmMaille")
      .Call([&](TForm& f) { shown = dynamic_cast<TfrmMaille&>(f).taille2->Caption(); })
      .Arrow("m2xupd", platform::vcl::TUDBtnType::btNext)
      .Call([&](TForm& f) {
        auto& d = dynamic_cast<TfrmMaille&>(f);
        afterUp = d.m2x->Text() + " " + d.taille2->Caption();
      })
      .Check("socle")
      .SetText("altsoc", "100.5")
      .Click("btAppliquer")
      .Call([&](TForm& f) {
        auto& d = dynamic_cast<TfrmMaille&>(f);
        focused = d.ActiveControl() == d.altsoc;
      })
      .Click("BitBtn2")
      .Call([&](TForm& f) { base = dynamic_cast<TfrmMaille&>(f).altsoc->Text(); })
      .Click("btAnnule");
  s.Answer(1);
  Use(std::move(s));
  const platform::Variant before = host::Session().AXData;
  host::lance("270");
  EXPECT_EQ(shown, "50");
  EXPECT_EQ(afterUp, "10.500 50");  // Round(9.52) x Round(5)
  EXPECT_EQ(presenter_->Messages(), std::vector<std::string>{host::GetText(708)});
  EXPECT_TRUE(focused);
  EXPECT_EQ(base, "99.500");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(host::Session().AXData, before);
}

TEST_F(MailleCommand, AFrameOfFewerThanThreePointsStopsBeforeTheForm) {
  host::Session().AXData = platform::MakeDoubleArray({0, 0, 0, 100, 0, 0});
  UseBatch();
  EXPECT_THROW(host::lance("270"), EngineError);
}

}  // namespace
