// Step 81: the figures of the model, the face centres and the report file.
#include <memory>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/textfile.h"
#include "platform/vcl/declarations.h"
#include "tin/statsmnt.h"
#include "tin/statsmnt_dlg.h"

namespace vx::tin {

namespace {

// The form is created with the run and destroyed with it, so its controls outlive Execute.
class StatsRun : public host::DialogRun {
 public:
  void Execute() override { statsDuMNT_DLG(*form_); }

 private:
  std::unique_ptr<TfrmStats> form_ = vcl::CreateForm<TfrmStats>();
};

}  // namespace

// Reads the faces from AXPoints, then reuses both exchange arrays for the results, so the model
// must be loaded before anything is stored back.
void statsDuMNT_calcul() {
  auto& s = host::Session();
  const platform::SafeArray* a = s.AXPoints.Array();
  // Three corners of x, y, z make 9 values: 18 are two faces, 20 are refused. An empty array
  // passes, since 0 % 9 is 0.
  if (!a || a->Count() % 9 != 0) {
    throw EngineError("Step 81 needs the model's faces in AXPoints, 9 values per face, but AXPoints is " +
                      s.AXPoints.Describe());
  }
  geometry::TTriangleList model(geometry::CompareTrianglesXY);
  model.LoadFromVar(s.AXPoints);
  const TStatsMNT st = StatsDuMNT(model);
  const StatsNames& names = StatsState();
  if (host::ReadSetting("stats", "ecritfic") == "1") {
    // The name comes from HandOn through the shared state, and is empty again after StatsLibere.
    if (names.report.empty()) throw EngineError("Step 81: no report file was chosen in dialog 80");
    const TStatsTexts t{host::GetText(5086), host::GetText(5087), host::GetText(5077), host::GetText(5078),
                        host::GetText(5079), host::GetText(5080), host::GetText(5081), host::GetText(5082),
                        host::GetText(5083), host::GetText(5084), host::GetText(5088)};
    // Written before the exchange arrays change, so an exception here leaves the host's input as
    // it was.
    platform::WriteTextFileAtomic(names.report, StatsReportLines(st, t, names.drawing));
  }
  // Slot 0 holds the report name even when no file was written, slot 1 the count, 2 to 7 the
  // extents, 8 to 10 the areas and the volume.
  s.AXData = platform::MakeVarArray({names.report, st.count, st.xmin, st.ymin, st.xmax, st.ymax, st.zmin, st.zmax,
                                     st.area2d, st.area3d, st.volume});
  geometry::TDesPoints3D c;
  // The centres follow the order of st.faces, which ties each one to its face, and replace the
  // faces in AXPoints.
  for (const TStatFace& f : st.faces) c.Items.push_back(f.centre);
  c.Sauve(s.AXPoints);
}

void RegisterStatsMNT() {
  host::RegisterDialog(80, [](int) { return std::make_unique<StatsRun>(); });
  host::RegisterStep(81, statsDuMNT_calcul);
  // The ids cover the texts used by the dialog and by the step's report; a new text needs its id
  // here as well.
  vcl::DeclareForm({"TfrmStats", {"stats"}, "30_tin", [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmStats>()); },
                    {711, 718, 719, 5077, 5078, 5079, 5080, 5081, 5082, 5083, 5084, 5086, 5087, 5088}});
  vcl::DeclareInstalledSection({"30_tin", "stats", {{"calque1", "MNT"}, {"calque", "NUMEROS"}, {"httxt", "1.00000"}}});
}

}  // namespace vx::tin
