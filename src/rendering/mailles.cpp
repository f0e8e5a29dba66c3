#include "rendering/mailles.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine_error.h"
#include "platform/variant/variant.h"
#include "rendering/output_blocks.h"

namespace vx::rendering {

using geometry::TUnPoint3D;
using geometry::TUnTriangle;

namespace {
constexpr double kInfini = std::numeric_limits<double>::infinity();

std::string Number(double v) { return platform::FormatAutomationDouble(v); }
}  // namespace

std::int64_t Arrondi(double v) {
  const double r = std::nearbyint(v);  // the default rounding: halves to even
  if (!(std::fabs(r) < 9e18)) throw EngineError("The mesh spacing gives " + Number(v) + " cells, which is not a count");
  return static_cast<std::int64_t>(r);
}

std::int64_t NbFaces(double Lx, double Ly, double a, double b) {
  if (!(a > 0) || !(b > 0)) return 0;
  const double cx = std::nearbyint(Lx / a), cy = std::nearbyint(Ly / b);
  if (!(cx * cy < 9e18)) return 0;
  return static_cast<std::int64_t>(cx) * static_cast<std::int64_t>(cy);
}

TMaille::TMaille(geometry::TTriangleList triangles, const TUnPoint3D& p0, const TUnPoint3D& p1, const TUnPoint3D& p2)
    : Triangles(geometry::CompareTrianglesXY), P0(p0), P1(p1), P2(p2) {
  if (triangles.Count() == 0) throw EngineError("The mesh needs the model's triangles in AXPoints: there are none");
  if (triangles.Ordering() == geometry::CompareTrianglesXY) {
    Triangles = std::move(triangles);
  } else {
    Triangles.Reserve(static_cast<std::size_t>(triangles.Count()));
    for (const TUnTriangle& t : triangles.Items()) Triangles.Add(t);
  }
  Triangles.Sort();
  Triangles.FindMinZMaxZ(ModeleBas, ModeleHaut);
  Lx = geometry::Distance2D(P0, P1);
  Ly = geometry::Distance2D(P1, P2);
  index_ = std::make_unique<TLocalisationMNT>(Triangles);
}

TResultatMaille TMaille::Calcul(const TParamMaille& p) const {
  if (!(p.a > 0) || !(p.b > 0) || !std::isfinite(p.a) || !std::isfinite(p.b)) {
    throw EngineError("The mesh spacings must be above 0 (X " + Number(p.a) + ", Y " + Number(p.b) + ")");
  }
  if (!std::isfinite(p.f) || !std::isfinite(p.zb)) {
    throw EngineError("The mesh's Z factor and base altitude must be numbers");
  }
  const std::int64_t nx = Arrondi(Lx / p.a) + 1;
  const std::int64_t ny = Arrondi(Ly / p.b) + 1;
  if (nx > kMaxNoeudsMaille || ny > kMaxNoeudsMaille || nx * ny > kMaxNoeudsMaille) {
    throw EngineError("A mesh of " + std::to_string(nx) + " x " + std::to_string(ny) + " nodes is more than " +
                      std::to_string(kMaxNoeudsMaille) + " nodes: choose larger spacings");
  }
  // A side of no plan length has no direction: its step stays 0 (there is
  // one node along it) instead of 0 / 0.
  const double ux = Lx > 0 ? (p.a / Lx) * (P1.x - P0.x) : 0.0;
  const double uy = Lx > 0 ? (p.a / Lx) * (P1.y - P0.y) : 0.0;
  const double vx = Ly > 0 ? (p.b / Ly) * (P2.x - P1.x) : 0.0;
  const double vy = Ly > 0 ? (p.b / Ly) * (P2.y - P1.y) : 0.0;

  TResultatMaille r;
  r.nx = static_cast<std::int32_t>(nx);
  r.ny = static_cast<std::int32_t>(ny);
  detail::SizeOutput(r.Noeuds, static_cast<std::size_t>(nx * ny) * 3);
  // Row starts by repeated addition, then the nodes column by column: the
  // locator keeps the triangles in the order of its cells, column after
  // column, so a column of nodes reads its memory forward. Every node is
  // computed alone, so the order changes nothing.
  std::vector<double> sx(static_cast<std::size_t>(ny)), sy(static_cast<std::size_t>(ny));
  sx[0] = P0.x;
  sy[0] = P0.y;
  for (std::size_t j = 1; j < sx.size(); ++j) {
    sx[j] = sx[j - 1] + vx;
    sy[j] = sy[j - 1] + vy;
  }
  const auto columns = [&](std::size_t from, std::size_t to) {
    for (auto i = static_cast<std::int64_t>(from); i < static_cast<std::int64_t>(to); ++i) {
      for (std::int64_t j = 0; j < ny; ++j) {
        const double x = sx[static_cast<std::size_t>(j)] + static_cast<double>(i) * ux;
        const double y = sy[static_cast<std::size_t>(j)] + static_cast<double>(i) * uy;
        double z = AltitudeMNT(x, y);
        if (z != kInfini) {
          z = ModeleBas + p.f * (z - ModeleBas);
        } else if (p.Socle) {
          z = p.zb;
        }
        double* n = &r.Noeuds[static_cast<std::size_t>(j * nx + i) * 3];
        n[0] = x;
        n[1] = y;
        n[2] = z;
      }
    }
  };
  // Large grids share their columns between the pass threads (about 64k
  // nodes each, in four blocks: columns off the model cost little); each
  // node is written by one thread only, and nothing else is shared but read.
  const std::size_t perColumn = static_cast<std::size_t>(ny);
  const detail::Blocks columnBlocks(static_cast<std::size_t>(nx),
                                    std::max<std::size_t>(1, ((std::size_t{1} << 16) + perColumn - 1) / perColumn), 4);
  columnBlocks.Run([&](std::size_t b) { columns(columnBlocks.From(b), columnBlocks.To(b)); });
  if (ny < 2 || nx < 2) {
    if (ny > 1) r.Bandes.assign(static_cast<std::size_t>(ny - 1), 0);
    return r;
  }
  // The quadrilaterals band by band: blocks of bands count theirs, then
  // write them at their place in the final array, in band order.
  const auto bands = static_cast<std::size_t>(ny - 1), cells = static_cast<std::size_t>(nx - 1);
  r.Bandes.assign(bands, 0);
  const auto node = [&](std::int64_t i, std::int64_t j) { return &r.Noeuds[static_cast<std::size_t>(j * nx + i) * 3]; };
  const auto full = [&](std::int64_t i, std::int64_t j) {
    return node(i, j)[2] != kInfini && node(i + 1, j)[2] != kInfini && node(i + 1, j + 1)[2] != kInfini &&
           node(i, j + 1)[2] != kInfini;
  };
  const detail::Blocks blocks(bands, std::max<std::size_t>(1, ((std::size_t{1} << 16) + cells - 1) / cells));
  std::vector<std::size_t> offsets(blocks.Count() + 1, 0);
  blocks.Run([&](std::size_t b) {
    std::size_t total = 0;
    for (std::size_t j = blocks.From(b); j < blocks.To(b); ++j) {
      std::int32_t count = 0;
      for (std::size_t i = 0; i < cells; ++i) count += full(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j)) ? 1 : 0;
      r.Bandes[j] = count;
      total += static_cast<std::size_t>(count);
    }
    offsets[b + 1] = total;
  });
  for (std::size_t b = 0; b < blocks.Count(); ++b) offsets[b + 1] += offsets[b];
  detail::SizeOutput(r.Quads, offsets.back() * 12);
  blocks.Run([&](std::size_t b) {
    double* at = r.Quads.data() + offsets[b] * 12;
    for (std::size_t j = blocks.From(b); j < blocks.To(b); ++j) {
      const auto jj = static_cast<std::int64_t>(j);
      for (std::int64_t i = 0; i + 1 < nx; ++i) {
        if (!full(i, jj)) continue;
        for (const double* n : {node(i, jj), node(i + 1, jj), node(i + 1, jj + 1), node(i, jj + 1)}) {
          detail::Depot::Ecrit(at, n[0]), detail::Depot::Ecrit(at + 1, n[1]), detail::Depot::Ecrit(at + 2, n[2]);
          at += 3;
        }
      }
    }
    detail::Depot::Fin();
  });
  return r;
}

}  // namespace vx::rendering
