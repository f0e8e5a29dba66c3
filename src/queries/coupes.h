#pragma once
// Terrain cross-sections: the profile of a model along a straight line (its
// crossings with the triangle edges, with their altitudes), the section's
// key figures, the preview picture at a vertical exaggeration, and the
// scaled points the host draws.
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "platform/vcl/canvas.h"

namespace vx::queries {

using geometry::TPointList;
using geometry::TTriangleList;
using geometry::TUnPoint3D;

struct TProfil {
  TPointList Points;
  bool DebutHors = true;  // no triangle under the start
  bool FinHors = true;    // no triangle under the end
};

// `model` is sorted by CompareTrianglesXY. The triangles whose boxes cannot
// meet the line are passed over; the others are taken in model order.
TProfil CalculeProfil(const TTriangleList& model, const TUnPoint3D& debut, const TUnPoint3D& fin);
// The profile over the triangles the filters admit: `crossing` for the
// crossings with the line, `altitude` for the altitudes of its ends.
using TTriangleFilter = std::function<bool(const geometry::TUnTriangle&)>;
TProfil CalculeProfilOver(const TTriangleList& model, const TUnPoint3D& debut, const TUnPoint3D& fin,
                          const TTriangleFilter& crossing, const TTriangleFilter& altitude);

struct TChiffresCoupe {
  double AltMin = 0.0;
  double AltMax = 0.0;
  double L2D = 0.0;
  double L3D = 0.0;
};
TChiffresCoupe ChiffresCoupe(const TPointList& profil);

// Nearest integer, halves to the even one.
std::int64_t Rnd(double v);

// The preview picture's geometry and its slider.
inline constexpr int kApercuLargeur = 450;
inline constexpr int kApercuHauteur = 350;

struct TApercu {
  std::vector<std::int64_t> X;
  std::vector<std::int64_t> Y;  // kept x100
  std::int64_t YMin = 0, YMax = 0;
  double V = 1.0;  // the fitting exaggeration
  int Resolution = 100;
  int Maximum = 100;
  int Position = 0;
  double Exageration = 1.0;
  bool DebutHors = false, FinHors = false;
};

// A profile of at least two points with a plan length. A level profile
// (no altitude range) has no fitting exaggeration and opens at 1, as a
// nearly level one does.
TApercu PrepareApercu(const TProfil& profil, const TChiffresCoupe& chiffres);
// One segment of the preview's polyline, in pixels.
struct TTraitApercu {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Rouge = false;
};
// Black picture, the profile in white, its first (last) segment in red
// when the start (end) lies off the model. `f` is the exaggeration drawn.
// Returns the segments drawn.
std::vector<TTraitApercu> DessineApercu(const TApercu& a, double f, bool centrer, platform::vcl::TBitmap& image);

struct TDonneesDessin {
  std::vector<double> Points;  // x, y, 0 per retained point
  std::vector<double> Data;    // 5 header values, then z, d per retained point
};
TDonneesDessin DonneesDessin(const TProfil& profil, double distMini, double pc0, double pc1, double pc2);

}  // namespace vx::queries
