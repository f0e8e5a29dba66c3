#pragma once
// Figures of a model: its faces, extents, plan and surface areas and the
// volume above each face's lowest corner; per face the same with its
// centre, and the report file that lists them.
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::tin {

struct TStatFace {
  double area2d = 0.0, area3d = 0.0, volume = 0.0;
  geometry::TUnPoint3D centre;
};

struct TStatsMNT {
  std::int32_t count = 0;
  double xmin = 1e99, ymin = 1e99, xmax = -1e99, ymax = -1e99, zmin = 1e99, zmax = -1e99;
  double area2d = 0.0, area3d = 0.0, volume = 0.0;
  std::vector<TStatFace> faces;  // in the order of the model
};

// Faces in the order received.
TStatsMNT StatsDuMNT(const geometry::TTriangleList& model);

// The texts the report is made of (language file ids 5077 to 5088).
struct TStatsTexts {
  std::string title;      // 5086
  std::string drawing;    // 5087
  std::string faces;      // 5077
  std::string low;        // 5078
  std::string high;       // 5079
  std::string zmin;       // 5080
  std::string zmax;       // 5081
  std::string area2d;     // 5082
  std::string area3d;     // 5083
  std::string volume;     // 5084
  std::string perFace;    // 5088
};

std::vector<std::string> StatsReportLines(const TStatsMNT& stats, const TStatsTexts& texts,
                                          const std::string& drawingName);

}  // namespace vx::tin
