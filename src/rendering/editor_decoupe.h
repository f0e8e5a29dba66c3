#pragma once
// The in-place editor of the colour grids: the colour index (column 1, a
// whole number from 0 to 256) and the start and end of the row's class
// (columns 3 and 4), which belong to the command using the model.
#include <cstdint>

#include "rendering/editor_props.h"

namespace vx::rendering {

class TDecoupeTarget {
 public:
  virtual ~TDecoupeTarget() = default;
  virtual void SetCouleur(vcl::PVirtualNode row, std::int32_t index) = 0;
  virtual void SetDebut(vcl::PVirtualNode row, double value) = 0;
  virtual void SetFin(vcl::PVirtualNode row, double value) = 0;
  virtual void EditionTerminee() = 0;
};

class TDecoupeEditLink : public TEditLinkBase {
 public:
  TDecoupeEditLink(TDecoupeTarget& target, std::vector<vcl::TComponent*>& retired);

  bool PrepareEdit(vcl::TVirtualStringTree& Tree, vcl::PVirtualNode Node, int Column) override;
  bool EndEdit() override;

 private:
  TDecoupeTarget& target_;
};

}  // namespace vx::rendering
