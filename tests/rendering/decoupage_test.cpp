// Colouring by altitude and by slope: the proposed classes, the cutting of
// one triangle between two planes, the classes of a real-sized model
// against an exact clipping and against the literal walk, and steps 192 to
// 194 and dialogs 190 and 191 through the dispatcher.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "dialog_support.h"
#include "display_support.h"
#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/utilitaires.h"
#include "oracles/display_literal.h"
#include "platform/engine_error.h"
#include "rendering/decoupage_dlg.h"

using namespace vx;
using namespace vx::rendering;
using namespace vx::rendering::fixtures;
using vx::platform::script::Script;
using vx::platform::vcl::TForm;

namespace {

// Storage already holding `size` doubles of a NaN no computation gives. The
// classes reuse the storage they are handed and write into it without
// clearing it first, so an element they failed to write keeps this value
// and the comparison with the literal walk finds it.
TPieces Poisoned(std::size_t size) {
  return TPieces(size, std::bit_cast<double>(std::uint64_t{0x7ff4dead0000beefULL}));
}

TEST(ColorationClasses, ExtremesAreRoundedOutwardAndTheTenClassesShareTheirBounds) {
  struct Case {
    bool pente;
    double lo, hi, low, high;
  };
  for (const Case& c : std::vector<Case>{{false, 12.3, 57.8, 12, 58},
                                         {false, -12.3, -3.5, -13, -3},
                                         {false, -5, 20, -6, 21},
                                         {false, -0.5, 0.25, -1, 1},
                                         {true, 0.034, 0.877, 3, 88}}) {
    double low = 0, high = 0;
    if (c.pente) {
      ExtremesPente(c.lo, c.hi, low, high);
    } else {
      ExtremesAltitude(c.lo, c.hi, low, high);
    }
    EXPECT_EQ(low, c.low) << c.lo;
    EXPECT_EQ(high, c.high) << c.hi;
  }
  TBornes d{}, f{};
  ClassesEgales(12, 58, d, f);
  EXPECT_EQ(d[0], 12);
  EXPECT_DOUBLE_EQ(f[0], 16.6);
  EXPECT_DOUBLE_EQ(d[9], 53.4);
  EXPECT_DOUBLE_EQ(f[9], 58);
  for (int k = 0; k + 1 < kNbClasses; ++k) EXPECT_EQ(f[static_cast<std::size_t>(k)], d[static_cast<std::size_t>(k + 1)]);
  ClassesEgales(3, 88, d, f);
  EXPECT_DOUBLE_EQ(f[0] - d[0], 8.5);
}

TColoration Altitudes(const std::vector<Tri>& tris) {
  TColoration c(ListOf(tris, geometry::CompareTrianglesZ), false);
  c.OrdonneSommets();
  return c;
}

TEST(ColorationClasses, ATriangleCutByBothPlanesGivesTheBandBetweenThem) {
  const Tri t = {{{0, 0, 10}, {10, 0, 14}, {0, 10, 18}}};
  TColoration c = Altitudes({t});
  TPieces band;
  c.ClasseAltitude(12, 16, band);
  EXPECT_EQ(NbPieces(band), 3);
  EXPECT_NEAR(PiecesArea(band), ClippedPlanArea(t, 12, 16), 1e-12);
  for (std::size_t i = 2; i < band.size(); i += 3) {
    EXPECT_GE(band[i], 12 - 1e-12);
    EXPECT_LE(band[i], 16 + 1e-12);
  }
  TPieces whole;
  c.ClasseAltitude(8, 20, whole);
  ASSERT_EQ(NbPieces(whole), 1);
  std::vector<std::array<double, 3>> vertices;
  for (std::size_t i = 0; i < 9; i += 3) vertices.push_back({whole[i], whole[i + 1], whole[i + 2]});
  std::sort(vertices.begin(), vertices.end());
  EXPECT_EQ(vertices, (std::vector<std::array<double, 3>>{{0, 0, 10}, {0, 10, 18}, {10, 0, 14}}));
  // Below (class 4 to 8) or above (class 20 to 30): nothing.
  TPieces none;
  c.ClasseAltitude(4, 8, none);
  EXPECT_TRUE(none.empty());
  c.ClasseAltitude(20, 30, none);
  EXPECT_TRUE(none.empty());
}

TEST(ColorationClasses, TrianglesOnABoundGoToOneClassOnly) {
  // One touches the plane 16 from above with its lowest vertex, one lies
  // flat on it: both belong to the class above, none is painted twice.
  const Tri touching = {{{0, 0, 16}, {10, 0, 19}, {0, 10, 18}}};
  const Tri flat = {{{20, 0, 16}, {30, 0, 16}, {20, 10, 16}}};
  TColoration c = Altitudes({touching, flat});
  TPieces below, above;
  c.ClasseAltitude(12, 16, below);
  c.ClasseAltitude(16, 20, above);
  EXPECT_TRUE(below.empty());
  EXPECT_NEAR(PiecesArea(above), 100, 1e-12);
}

TEST(ColorationClasses, ARealSizedModelsClassesAreExactClippingsThatAddUpToTheModel) {
  const std::vector<Tri> tris = RoughTerrain(150, 1500, 7);
  TColoration c = Altitudes(tris);
  std::array<bool, kNbClasses> all{};
  all.fill(true);
  c.Classes(all);
  double modelArea = 0;
  for (const Tri& t : tris) modelArea += PlanArea({{t[0][0], t[0][1]}, {t[1][0], t[1][1]}, {t[2][0], t[2][1]}});
  double total = 0;
  for (int k = 0; k < kNbClasses; ++k) {
    SCOPED_TRACE(k);
    const double zs = c.Debuts[static_cast<std::size_t>(k)], ze = c.Fins[static_cast<std::size_t>(k)];
    TPieces fast, literal;
    c.Classe(k, fast);
    oracles::ClasseAltitudeLiteral(c.Triangles, zs, ze, literal);
    EXPECT_EQ(fast, literal);
    double exact = 0;
    for (const Tri& t : tris) exact += ClippedPlanArea(t, zs, ze);
    const double area = PiecesArea(fast);
    EXPECT_NEAR(area, exact, 1e-9 * modelArea);
    total += area;
  }
  EXPECT_NEAR(total, modelArea, 1e-9 * modelArea);
}

// Classes wide enough to be cut in several blocks, on a smooth model and on
// one whose altitudes are whole metres, where the class planes (whole metres
// too) pass through vertices and pieces flat in plan are dropped: the
// pieces must still be those of the literal walk, in its order.
TEST(ColorationClasses, WideClassesGiveTheLiteralPiecesWhereverPiecesAreDropped) {
  for (const bool wholeMetres : {false, true}) {
    SCOPED_TRACE(wholeMetres ? "whole metres" : "smooth");
    std::vector<Tri> tris = RoughTerrain(400, 4000, 5);
    if (wholeMetres) {
      for (Tri& t : tris) {
        for (auto& p : t) p[2] = std::round(p[2]);
      }
    }
    TColoration c = Altitudes(tris);
    const double half = std::round((c.Haut - c.Bas) / 2);
    for (std::size_t k = 0; k < kNbClasses; ++k) {
      c.Debuts[k] = c.Bas + 2.0 * static_cast<double>(k);
      c.Fins[k] = c.Debuts[k] + half;
    }
    std::array<bool, kNbClasses> all{};
    all.fill(true);
    c.Classes(all);
    std::size_t onPlanes = 0;
    for (int k = 0; k < kNbClasses; ++k) {
      SCOPED_TRACE(k);
      const double zs = c.Debuts[static_cast<std::size_t>(k)], ze = c.Fins[static_cast<std::size_t>(k)];
      TPieces fast = Poisoned(27 * tris.size()), literal;
      c.Classe(k, fast);
      oracles::ClasseAltitudeLiteral(c.Triangles, zs, ze, literal);
      ASSERT_GT(NbPieces(literal), 100000);
      ASSERT_EQ(fast, literal);
      for (const TUnTriangle& t : c.Triangles.Items()) {
        for (const auto& p : t.Pts) onPlanes += p.z == zs || p.z == ze ? 1 : 0;
      }
    }
    if (wholeMetres) {
      EXPECT_GT(onPlanes, 10000u);
    }
  }
}

// The pieces must be the literal walk's to the bit: == would take -0 for
// +0, and a zero coordinate is where a cut written differently shows. The
// model has coordinates at -0, middle vertices as high as the top (whole
// metres), triangles flat in plan, and one far out where the differences
// of coordinates are no longer finite.
TEST(ColorationClasses, PiecesAreTheLiteralWalksBitForBit) {
  std::vector<Tri> tris = RoughTerrain(80, 800, 11);
  for (Tri& t : tris) {
    for (auto& p : t) {
      p[0] -= 400;
      p[1] -= 400;
      if (std::fabs(p[0]) < 6) p[0] = -0.0;
      if (std::fabs(p[1]) < 6) p[1] = p[1] < 0 ? -0.0 : 0.0;
      if (p[0] < 0) p[2] = std::round(p[2]);
    }
  }
  for (int k = 0; k < 40; ++k) {
    const double x = -200 + 10 * k, z = 100 + k;
    tris.push_back({{{x, 5, z}, {x, 5, z + 3}, {x + 4, 9, z + 1}}});  // two vertices on one plan position
    tris.push_back({{{x, -0.0, z}, {x + 3, -0.0, z + 2}, {x + 1, 4, z + 2}}});  // on the axis, top edge level
  }
  tris.push_back({{{-1e300, 0, 110}, {1e300, 0, 111}, {0, 1e300, 112}}});
  TColoration c = Altitudes(tris);
  for (std::size_t k = 0; k < kNbClasses; ++k) {
    c.Debuts[k] = c.Bas + 3.0 * static_cast<double>(k);
    c.Fins[k] = c.Debuts[k] + (k % 2 == 0 ? 4.0 : 19.5);
  }
  std::array<bool, kNbClasses> all{};
  all.fill(true);
  c.Classes(all);
  std::size_t zeros = 0;
  for (int k = 0; k < kNbClasses; ++k) {
    SCOPED_TRACE(k);
    TPieces fast = Poisoned(27 * tris.size()), literal;
    c.Classe(k, fast);
    oracles::ClasseAltitudeLiteral(c.Triangles, c.Debuts[static_cast<std::size_t>(k)],
                                   c.Fins[static_cast<std::size_t>(k)], literal);
    ASSERT_EQ(fast.size(), literal.size());
    ASSERT_GT(literal.size(), 0u);
    EXPECT_EQ(std::memcmp(fast.data(), literal.data(), fast.size() * sizeof(double)), 0);
    for (double v : literal) zeros += v == 0 ? 1 : 0;
  }
  EXPECT_GT(zeros, 1000u);
}

// Classes a user may set by hand: below, above or around the whole model,
// of no height, upside down, bounded by the altitude of a vertex, and a
// thin one above a tall triangle that starts far below it. Each gives the
// literal walk's pieces, whatever part of the sorted list it reaches.
TEST(ColorationClasses, HandSetClassesAnywhereGiveTheLiteralWalk) {
  std::vector<Tri> tris = RoughTerrain(60, 600, 4);
  tris.push_back({{{10, 10, 20}, {30, 10, 400}, {10, 30, 25}}});  // from far below to far above
  TColoration c = Altitudes(tris);
  const double v = c.Triangles[c.Triangles.Count() / 2].Pts[1].z;
  const std::pair<double, double> bounds[kNbClasses] = {
      {c.Bas - 50, c.Bas - 10}, {c.Haut + 10, c.Haut + 50}, {c.Bas - 1, c.Haut + 1}, {130, 130},
      {140, 120},               {v, v + 3},                 {v - 3, v},             {390, 390.5},
      {-1e300, 1e300},          {c.Bas, c.Bas + 0.25}};
  for (std::size_t k = 0; k < kNbClasses; ++k) c.Debuts[k] = bounds[k].first, c.Fins[k] = bounds[k].second;
  std::array<bool, kNbClasses> all{};
  all.fill(true);
  c.Classes(all);
  for (int k = 0; k < kNbClasses; ++k) {
    SCOPED_TRACE(k);
    TPieces fast = Poisoned(27 * tris.size()), literal;
    c.Classe(k, fast);
    oracles::ClasseAltitudeLiteral(c.Triangles, c.Debuts[static_cast<std::size_t>(k)],
                                   c.Fins[static_cast<std::size_t>(k)], literal);
    ASSERT_EQ(fast.size(), literal.size());
    if (!literal.empty()) EXPECT_EQ(std::memcmp(fast.data(), literal.data(), fast.size() * sizeof(double)), 0);
  }
  TPieces tall;
  c.Classe(7, tall);
  EXPECT_EQ(NbPieces(tall), 2);  // only the tall triangle reaches 390
}

TEST(ColorationClasses, SlopeClassesTakeWholeTrianglesAndABoundBelongsToTheClassStartingThere) {
  // Planes z = s * x with slopes 0.10, 0.20 (on the bound 20 %), 0.30.
  std::vector<Tri> tris;
  for (double s : {0.1, 0.2, 0.3}) tris.push_back({{{0, 0, 0}, {10, 0, 10 * s}, {0, 10, 0}}});
  TColoration c(ListOf(tris, geometry::CompareTrianglesPente), true);
  TPieces a, b;
  c.ClassePente(10, 20, a);
  c.ClassePente(20, 30, b);
  EXPECT_EQ(NbPieces(a), 1);
  EXPECT_EQ(NbPieces(b), 1);
  EXPECT_NEAR(std::max({b[2], b[5], b[8]}), 2, 1e-12);  // the 20 % plane
  // Real-sized: every triangle in exactly one class, as the literal walk.
  const std::vector<Tri> big = RoughTerrain(120, 1200, 3);
  TColoration r(ListOf(big, geometry::CompareTrianglesPente), true);
  std::int32_t count = 0;
  for (int k = 0; k < kNbClasses; ++k) {
    TPieces fast = Poisoned(9 * big.size()), literal;
    r.Classe(k, fast);
    oracles::ClassePenteLiteral(r.Triangles, r.Debuts[static_cast<std::size_t>(k)], r.Fins[static_cast<std::size_t>(k)],
                                literal);
    EXPECT_EQ(fast, literal);
    count += NbPieces(fast);
  }
  EXPECT_EQ(count, static_cast<std::int32_t>(big.size()));
}

// --- Through the dispatcher -----------------------------------------------------------

class ColorationCommand : public InstalledEngine {
 protected:
  void SetUp() override {
    InstalledEngine::SetUp();
    LibereColoration();
    host::Session().AXPoints = TriangleArray(GridModel(4, 10, [](double x, double) { return 12.3 + 4.55 * x; }));
    for (const char* s : {"coloration", "coloration2"}) Reg().WriteString(host::SectionKey(s), "calque", "COUL");
  }
  void TearDown() override {
    LibereColoration();
    InstalledEngine::TearDown();
  }
  std::vector<double> Doubles(const platform::Variant& v) {
    const auto& d = *v.Array()->Doubles();
    return {d.begin(), d.end()};
  }
};

TEST_F(ColorationCommand, ConfirmedDialogHandsTheBoundsAndStepsReturnEachClassOnce) {
  const platform::Variant model = host::Session().AXPoints;
  UseBatch();
  host::lance("190");
  ASSERT_EQ(host::Session().resultat, 1);
  const std::vector<double> starts = Doubles(host::Session().AXPoints);
  const std::vector<double> ends = Doubles(host::Session().AXData);
  ASSERT_EQ(starts.size(), 10u);
  EXPECT_EQ(starts[0], 12);
  EXPECT_DOUBLE_EQ(ends[9], 58);
  EXPECT_EQ(*Reg().ReadString(ModelSectionKey("coloration"), "modele"), "Altitudes");
  double area = 0;
  for (int k = 0; k < 10; ++k) {
    host::lance("192");
    if (host::Session().resultat > 0) {
      const std::vector<double> pieces = Doubles(host::Session().AXPoints);
      EXPECT_EQ(pieces.size(), 9u * static_cast<std::size_t>(host::Session().resultat));
      area += PiecesArea(pieces);
    }
  }
  EXPECT_NEAR(area, 100, 1e-9);
  // An eleventh call has no class: nothing, and AXPoints as it was.
  host::Session().AXPoints = platform::MakeDoubleArray({1, 2, 3});
  host::lance("192");
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Doubles(host::Session().AXPoints), (std::vector<double>{1, 2, 3}));
  EXPECT_THROW(host::lance("193"), EngineError);  // the run is by altitude
  host::lance("194");
  EXPECT_THROW(host::lance("192"), EngineError);
}

TEST_F(ColorationCommand, InactiveClassesReturnNothing) {
  TUnModeleCouleur m = NouveauModeleCouleur("Essai");
  m.LesCouleurs[0].Actif = false;
  m.LesCouleurs[4].Actif = false;
  Reg().WriteString(StoreKey("coloration2"), "Essai", EncodeModeleCouleur(m));
  Reg().WriteString(ModelSectionKey("coloration2"), "modele", "Essai");
  // One plane of slope 50 %: low 50, high 51, all in class 1 ([50, 50.1[).
  host::Session().AXPoints = TriangleArray(GridModel(4, 10, [](double x, double) { return 0.5 * x; }));
  UseBatch();
  host::lance("191");
  ASSERT_EQ(host::Session().resultat, 1);
  std::vector<int> counts;
  for (int k = 0; k < 10; ++k) {
    host::Session().AXPoints = platform::MakeDoubleArray({7});
    host::lance("193");
    counts.push_back(host::Session().resultat);
    if (host::Session().resultat == 0) {
      EXPECT_EQ(Doubles(host::Session().AXPoints), std::vector<double>{7});
    }
  }
  EXPECT_EQ(counts, std::vector<int>(10, 0));
  // The same with class 1 active.
  m.LesCouleurs[0].Actif = true;
  Reg().WriteString(StoreKey("coloration2"), "Essai", EncodeModeleCouleur(m));
  host::Session().AXPoints = TriangleArray(GridModel(4, 10, [](double x, double) { return 0.5 * x; }));
  host::lance("191");
  host::lance("193");
  EXPECT_EQ(host::Session().resultat, 32);
}

TEST_F(ColorationCommand, AnActiveClassThatDoesNotStartBelowItsEndKeepsTheDialogOpenOnItsStartCell) {
  bool editing = false;
  int row = -1, column = -1;
  Script s;
  s.Dialog("frmColTri")
      .CheckNode("TVModeles", 0, false)
      .EditCell("TVModeles", 1, 3, "30")
      .EditCell("TVModeles", 1, 4, "20")
      .Click("btAppliquer")
      .Call([&](TForm& f) {
        auto& tree = *dynamic_cast<TfrmColTri&>(f).Panneau->TVModeles;
        editing = tree.IsEditing();
        row = tree.EditedNode();
        column = tree.EditedColumn();
      });
  s.Answer(1);
  Use(std::move(s));
  const std::string before = Snapshot();
  host::lance("190");
  EXPECT_EQ(presenter_->Messages(), std::vector<std::string>{host::GetText(702)});
  EXPECT_TRUE(editing);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(host::Session().resultat, 0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(ColorationEnCours(), nullptr);
}

TEST_F(ColorationCommand, TheFormShowsTheModesTextsAndExtremes) {
  std::string caption, col3, lowText;
  Script s;
  s.Dialog("frmColTri").Call([&](TForm& f) {
    auto& d = dynamic_cast<TfrmColTri&>(f);
    caption = d.Caption();
    col3 = d.Panneau->TVModeles->Columns()[3].Text;
    lowText = d.amin->Caption();
    EXPECT_TRUE(d.face3d->Checked() != d.solide->Checked());
  });
  Use(std::move(s));
  host::Session().AXPoints = TriangleArray(GridModel(4, 10, [](double x, double) { return 0.5 * x; }));
  host::lance("191");
  EXPECT_EQ(caption, host::GetText(121));
  EXPECT_EQ(col3, host::GetText(115));
  EXPECT_EQ(lowText, "50.000");
}

TEST_F(ColorationCommand, AModelWithoutTrianglesStopsBeforeTheForm) {
  host::Session().AXPoints = platform::MakeDoubleArray({});
  UseBatch();
  EXPECT_THROW(host::lance("190"), EngineError);
}

}  // namespace
