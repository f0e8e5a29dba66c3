#pragma once
// Altitude extremes of a model: the corners at the lowest and at the
// highest altitude, and the lowest, highest, mean and range of the corner
// altitudes (each face counts its three corners).
#include "geometry/fonctions_cao.h"

namespace vx::queries {

using geometry::TPointList;
using geometry::TTriangleList;
using geometry::TUnPoint3D;

struct TZMinMax {
  TPointList Bas;   // corners at the minimum, sorted by x then y, each plan position once
  TPointList Haut;  // the same at the maximum
  double ZMin = 0.0;
  double ZMax = 0.0;
  double Moyenne = 0.0;
  double Ecart = 0.0;
};

// Throws vx::EngineError for a model without faces.
TZMinMax CalculeZMinMax(const TTriangleList& model);

}  // namespace vx::queries
