#pragma once
// Model point export: the distinct plan positions of a model's vertices,
// written one line per point with an optional running number and any of
// the three coordinates.
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::queries {

using geometry::TPointList;
using geometry::TTriangleList;

struct TOptionsExport {
  bool N = false, X = false, Y = false, Z = false;
  std::int64_t StartAt = 1;
  std::string Separateur = " ";
};

// The separators by their stored item index; an index out of the table
// has none.
const std::vector<std::string>& SeparateursExport();

// The vertices, three per triangle in list order, sorted by x then y;
// of several at one plan position (within 1e-6) the first after sorting
// stays.
TPointList SommetsExport(const TTriangleList& model);

// One line per vertex: the chosen fields, each followed by the separator,
// then the last character removed. n grows for every vertex. `format`
// writes a coordinate.
std::vector<std::string> LignesExport(const TPointList& sommets, const TOptionsExport& o,
                                      std::string (*format)(double));

}  // namespace vx::queries
