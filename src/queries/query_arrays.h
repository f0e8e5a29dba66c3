#pragma once
// The model as the query steps take it from AXPoints: 9 doubles per
// triangle, and nothing else.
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

}  // namespace vx::queries
