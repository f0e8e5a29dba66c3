/*
 * Answers plan positions with altitude, slope and slope direction: the constructor prepares the
 * model and its locator, and each query turns the located index into a full answer.
 */
#include "queries/idptmnt.h"

namespace vx::queries {

namespace {
constexpr geometry::TLocatorScan kScan{0.0, false};
}

TIdPtMNT::TIdPtMNT(TTriangleList model) : model_(std::move(model)) {
  for (auto& t : model_.Items()) geometry::TriangleSlope(t);
  // Must precede the locator, whose indices are used on model_ in this order.
  model_.SortByXY();
  locator_ = std::make_unique<geometry::TPointLocator>(model_, kScan);
}

TIdentification TIdPtMNT::Answer(std::int32_t index, double z) const {
  TIdentification r;
  if (index < 0) return r;
  const auto& t = model_[index];
  r.Triangle = index;
  r.Z = z;
  r.Pente = t.Pente;
  r.AngRad = t.AngRad;
  return r;
}

TIdentification TIdPtMNT::Query(double x, double y) const {
  double z = 0.0;
  const std::int32_t i = locator_->Locate(x, y, z);
  return Answer(i, z);
}

}  // namespace vx::queries
