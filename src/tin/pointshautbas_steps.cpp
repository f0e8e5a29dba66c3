// Step 131: the summits in AXPoints, the pits in AXData.
#include <memory>

#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/vcl/declarations.h"
#include "tin/pointshautbas.h"
#include "tin/pointshautbas_dlg.h"

namespace vx::tin {

namespace {

class PointsHBRun : public host::DialogRun {
 public:
  void Execute() override { PointsHB_DLG(*form_); }

 private:
  // Created with the run, so every run the factory in RegisterPointsHB makes has a form of its
  // own, destroyed with it.
  std::unique_ptr<TfrmPointsHB> form_ = vcl::CreateForm<TfrmPointsHB>();
};

}  // namespace

// AXPoints serves as input and output: the face corners are loaded from it first, then the summits
// are saved in their place.
void PointsHB_Calcul() {
  auto& s = host::Session();
  geometry::TDesPoints3D corners;
  corners.InitListe(s.AXPoints);
  // Any value other than "1", an absent one included, searches the whole model instead of the
  // extreme altitudes alone.
  const TPointsHautBas r = PointsHB(corners.Items, host::ReadSetting("pthautbas", "minmaxonly") == "1");
  geometry::TDesPoints3D out;
  out.Items = r.hauts;
  out.Sauve(s.AXPoints);
  out.Items = r.bas;
  out.Sauve(s.AXData);
}

void RegisterPointsHB() {
  host::RegisterDialog(130, [](int) { return std::make_unique<PointsHBRun>(); });
  host::RegisterStep(131, PointsHB_Calcul);
  vcl::DeclareForm({"TfrmPointsHB", {"pthautbas"}, "30_tin",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmPointsHB>()); }, {}});
  // Keys are the control names of TfrmPointsHB, under the section name its constructor passes on.
  vcl::DeclareInstalledSection({"30_tin", "pthautbas",
                                {{"calque1", "MNT"}, {"chhaut", "1"}, {"calquehaut", "POINTS_HAUTS"}, {"coulhaut", "1"},
                                 {"chbas", "1"}, {"calquebas", "POINTS_BAS"}, {"coulbas", "5"}}});
}

}  // namespace vx::tin
