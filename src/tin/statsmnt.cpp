/*
 * Measures a triangle model and lays the figures out as a text report. StatsDuMNT makes one pass
 * over the triangles, storing a record per face and adding it to the totals; StatsReportLines then
 * formats that result without going back to the model. Faces keep the model's order from one to
 * the other.
 */
#include "tin/statsmnt.h"

#include <algorithm>
#include <cstdio>

namespace vx::tin {

TStatsMNT StatsDuMNT(const geometry::TTriangleList& model) {
  TStatsMNT s;
  s.faces.reserve(static_cast<std::size_t>(model.Count()));
  // An empty model skips the loop, leaving the extremes at the values TStatsMNT starts with.
  for (const geometry::TUnTriangle& t : model.Items()) {
    s.xmin = std::min(s.xmin, t.Xmin);
    s.ymin = std::min(s.ymin, t.Ymin);
    s.zmin = std::min(s.zmin, t.Zmin);
    s.xmax = std::max(s.xmax, t.Xmax);
    s.ymax = std::max(s.ymax, t.Ymax);
    s.zmax = std::max(s.zmax, t.Zmax);
    TStatFace f;
    f.area2d = geometry::Area2D(t);
    f.area3d = geometry::Area3D(t);
    f.volume = geometry::VolumeAboveLowest(t);
    // The centre is the mean of the corners: altitudes 1, 2 and 6 give 3.
    f.centre.x = (t.Pts[0].x + t.Pts[1].x + t.Pts[2].x) / 3.0;
    f.centre.y = (t.Pts[0].y + t.Pts[1].y + t.Pts[2].y) / 3.0;
    f.centre.z = (t.Pts[0].z + t.Pts[1].z + t.Pts[2].z) / 3.0;
    s.area2d += f.area2d;
    s.area3d += f.area3d;
    s.volume += f.volume;
    s.faces.push_back(f);
  }
  s.count = model.Count();
  return s;
}

namespace {

// Three decimals throughout: 1234.5 becomes "1234.500".
std::string F3(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", v);
  return b;
}

}  // namespace

std::vector<std::string> StatsReportLines(const TStatsMNT& s, const TStatsTexts& t, const std::string& drawingName) {
  const std::string rule(94, '=');
  std::vector<std::string> lines = {rule, t.title, rule, t.drawing + drawingName + ".Dwg", ""};
  lines.push_back(t.faces + std::to_string(s.count));
  lines.push_back(t.low + F3(s.xmin) + "," + F3(s.ymin));
  lines.push_back(t.high + F3(s.xmax) + "," + F3(s.ymax));
  lines.push_back(t.zmin + F3(s.zmin));
  lines.push_back(t.zmax + F3(s.zmax));
  lines.push_back(t.area2d + F3(s.area2d));
  lines.push_back(t.area3d + F3(s.area3d));
  lines.push_back(t.volume + F3(s.volume));
  lines.insert(lines.end(), {"", rule, t.perFace, rule});
  char b[256];
  for (std::size_t i = 0; i < s.faces.size(); ++i) {
    const TStatFace& f = s.faces[i];
    // Faces are numbered from 1. The first four columns take 10 + 3 x 15 = 55 characters, as long
    // as no measure needs more than 15; the centre follows after six spaces, with no fixed width.
    std::snprintf(b, sizeof b, "%10d%15.3f%15.3f%15.3f      %.3f,%.3f,%.3f", static_cast<int>(i + 1), f.area2d,
                  f.area3d, f.volume, f.centre.x, f.centre.y, f.centre.z);
    lines.emplace_back(b);
  }
  lines.push_back(rule);
  return lines;
}

}  // namespace vx::tin
