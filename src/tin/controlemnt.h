#pragma once
// Faulty faces of a model: faces that coincide with or overlap another one,
// faces with a small plan area, faces steeper than a limit.
#include <string>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::tin {

struct TControleOptions {
  bool superpose = false;
  bool surfmin = false;
  double surfminval = 0.0;  // square drawing units
  bool pentemax = false;
  double pentemaxval = 0.0;  // a ratio (percent / 100)
};

// Handles by fault. A face is listed once per later partner it coincides
// with or overlaps (in the model's XY order), and may be in several groups.
struct TControleResult {
  std::vector<std::string> coinciding, small, steep, overlapping;
};

// Any edge of one strictly crosses an edge of the other, or a corner of one
// lies strictly inside the other.
bool TrianglesOverlap(const geometry::TUnTriangle& t1, const geometry::TUnTriangle& t2);

// `model` must be sorted by CompareTrianglesXY.
TControleResult ControleMNT(const geometry::TTriangleList& model, const TControleOptions& options);

}  // namespace vx::tin
