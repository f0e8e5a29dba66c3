/*
 * Turns a model into text lines: SommetsExport reduces the triangles to distinct vertices and
 * LignesExport formats them.
 */
#include "queries/export_mnt.h"

namespace vx::queries {

// The order must match the items of the dialog's separe list: index 2 is "Point-virgule" there and
// ";" here.
const std::vector<std::string>& SeparateursExport() {
  static const std::vector<std::string> table = {" ", ",", ";", "#", "|"};
  return table;
}

TPointList SommetsExport(const TTriangleList& model) {
  TPointList pts;
  pts.SetCapacity(3 * model.Count());
  for (const auto& t : model.Items()) {
    for (const auto& p : t.Pts) pts.AddPoint(p);
  }
  pts.SortByXY();
  pts.DeleteDuplicate();
  return pts;
}

std::vector<std::string> LignesExport(const TPointList& sommets, const TOptionsExport& o,
                                      std::string (*format)(double)) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(sommets.Count()));
  std::int64_t n = o.StartAt;
  for (const auto& p : sommets.Points()) {
    std::string line;
    // With N and X chosen, number 5 and ";", the line grows to "5;12.5;" and ends as "5;12.5".
    // Separateur must be one character long, because only one is removed.
    if (o.N) line += std::to_string(n) + o.Separateur;
    if (o.X) line += format(p.x) + o.Separateur;
    if (o.Y) line += format(p.y) + o.Separateur;
    if (o.Z) line += format(p.z) + o.Separateur;
    // The trailing separator; with no field there is nothing to remove.
    if (!line.empty()) line.pop_back();
    lines.push_back(std::move(line));
    ++n;
  }
  return lines;
}

}  // namespace vx::queries
