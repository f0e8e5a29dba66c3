#pragma once
// Slope arrows: one arrow per triangle of a terrain model, coloured by slope
// class. The triangles are sorted by slope; ten classes are proposed in one
// of three distributions (equal ranges, equal ranges up to a cut-off with a
// last class for the steepest triangles, quantiles); each class then hands
// out, for its triangles, the centre, the signed slope, the slope direction
// and the unit normal.
//
// Class k takes the triangles with ps - 0.000001 <= Pente < pe + 0.000001
// (bounds in percent, read as ratios; class 10 also every steeper one), so
// that a class collapsed to one slope still receives its triangles. A triangle that an earlier class
// of the same run has taken is not taken again: where two classes share a
// bound, the triangles on it get one arrow, in the colour of the first.
#include <array>
#include <cstdint>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "rendering/decoupage.h"

namespace vx::rendering {

using geometry::TTriangleList;

struct TRepartition {
  TBornes Debuts{};  // percent
  TBornes Fins{};    // percent
  double PenteUtile = 0.0;  // percent, shown as the largest useful slope
};

// m sorted slopes P (ratios); low = P[0], high = P[m - 1].
TRepartition RepartitionLibre(double low, double high);
TRepartition RepartitionIntervalles(const std::vector<double>& P, std::int32_t pcent);
TRepartition RepartitionQuantile(const std::vector<double>& P);

// What one class hands out, triangle by triangle in slope order.
struct TFlechesClasse {
  platform::DoubleVector Positions;  // x, y, z of each centre
  platform::DoubleVector Valeurs;    // Pente0, AngRad of each
  platform::DoubleVector Normales;   // x, y, z of each unit normal
  std::int32_t Count() const { return static_cast<std::int32_t>(Positions.size() / 3); }
};

class TFlechesPente {
 public:
  // Takes the model (at least one triangle): slope, centre and unit normal
  // of every triangle, sorted by Pente. Throws vx::EngineError on an empty
  // model. Slopes of triangles standing vertical in plan are infinite: they
  // sort last, are left out of the extremes and get no arrow.
  explicit TFlechesPente(TTriangleList triangles);

  TTriangleList Triangles;
  double PenteBas = 0.0;   // ratio
  double PenteHaut = 0.0;  // ratio
  std::vector<double> Pentes;  // the finite slopes, ascending

  // All finite slopes equal (or none): no classes can be made.
  bool PentesEgales() const { return !(PenteBas < PenteHaut); }

  // Forgets which triangles earlier classes took (a new run of classes).
  void NouvelleSerie();
  // Class k (0 to 9) with bounds ps, pe in percent.
  void Classe(int k, double ps, double pe, TFlechesClasse& out);

 private:
  // Per triangle in list order: Pente, Pente0, AngRad, the centre and the
  // unit normal, packed so that the classes read no triangle record.
  std::vector<double> packed_;
  std::vector<double> pentesListe_;  // Pente of every triangle, in list order
  std::vector<std::uint8_t> pris_;  // bytes, so that blocks of the list mark theirs side by side
};

}  // namespace vx::rendering
