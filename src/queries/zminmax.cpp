/*
 * Gathers the extreme corners and the altitude statistics in one pass over the faces, after a
 * first search for the two extremes.
 */
#include "queries/zminmax.h"

#include "platform/engine_error.h"

namespace vx::queries {

TZMinMax CalculeZMinMax(const TTriangleList& model) {
  // Refused up front, as the mean below divides by the face count.
  if (model.Count() == 0) throw EngineError("altitude extremes: the model holds no face");
  TZMinMax r;
  model.FindMinZMaxZ(r.ZMin, r.ZMax);
  double sum = 0.0;
  for (const auto& t : model.Items()) {
    for (const TUnPoint3D& p : t.Pts) {
      if (p.z == r.ZMin) r.Bas.AddPoint(p);
      if (p.z == r.ZMax) r.Haut.AddPoint(p);
      sum += p.z;
    }
  }
  r.Moyenne = sum / (3.0 * model.Count());
  r.Ecart = r.ZMax - r.ZMin;
  // A corner shared by several faces was added once for each.
  for (TPointList* l : {&r.Bas, &r.Haut}) {
    l->SortByXY();
    l->DeleteDuplicate();
  }
  return r;
}

}  // namespace vx::queries
