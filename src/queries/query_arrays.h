#pragma once
// The model as the query steps take it from AXPoints: 9 doubles per
// triangle, and nothing else.
#include <cmath>
#include <string>

#include "geometry/fonctions_cao.h"
#include "platform/engine_error.h"
#include "platform/variant/variant.h"

namespace vx::queries {

// A count that is not a whole number of triangles is refused rather than
// cut short: what the host meant cannot be told.
inline geometry::TTriangleList LoadModel(const platform::Variant& AXPoints, const std::string& step) {
  const platform::SafeArray* a = AXPoints.Array();
  if (!a || a->Count() % 9 != 0) {
    throw EngineError(step + " needs the model's triangles in AXPoints, 9 values per triangle, but AXPoints is " +
                      AXPoints.Describe());
  }
  geometry::TTriangleList model(geometry::CompareTrianglesXY);
  model.LoadFromVar(AXPoints);
  return model;
}

// The point a step starts from: x and y in AXPoints[0] and AXPoints[1],
// both finite.
inline void PickedPoint(const platform::Variant& AXPoints, const std::string& step, double& x, double& y) {
  const platform::SafeArray* pick = AXPoints.Array();
  if (!pick || pick->Count() < 2) {
    throw EngineError(step + " needs the picked point in AXPoints[0] and AXPoints[1], but AXPoints is " +
                      AXPoints.Describe());
  }
  x = pick->GetDouble(0);
  y = pick->GetDouble(1);
  if (!std::isfinite(x) || !std::isfinite(y)) {
    throw EngineError(step + ": the picked point (" + AXPoints.Describe() + ") is not a finite point");
  }
}

}  // namespace vx::queries
