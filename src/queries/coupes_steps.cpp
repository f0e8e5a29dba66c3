// Command 260 and step 261: the section is computed from the model and the
// line, shown, and drawn as the drawing dialog asks; the section stays in
// place until step 261.
#include <memory>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "queries/query_arrays.h"
#include "queries/coupes_dlg.h"

namespace vx::queries {

namespace {

// Shown instead of a preview that would have nothing to show.

struct Section {
  TTriangleList model{geometry::CompareTrianglesXY};
  TPointList ligne;
  TProfil profil;
};

std::unique_ptr<Section>& Current() {
  static std::unique_ptr<Section> s;
  return s;
}

class CoupeRun : public host::DialogRun {
 public:
  void Execute() override { dessineCoupe_Calc(*preview_, *insere_); }

 private:
  std::unique_ptr<TfrmCoupe> preview_ = vcl::CreateForm<TfrmCoupe>();
  std::unique_ptr<TfrmInsereCoupe> insere_ = vcl::CreateForm<TfrmInsereCoupe>();
};

}  // namespace

const TProfil* CoupeEnCours() { return Current() ? &Current()->profil : nullptr; }

void dessineCoupe_Calc(TfrmCoupe& preview, TfrmInsereCoupe& insere) {
  auto& s = host::Session();
  auto section = std::make_unique<Section>();
  section->model = LoadModel(s.AXPoints, "Command 260");
  section->model.SortByXY();
  section->ligne.LoadFromVar(s.AXData, "AXData");
  if (section->ligne.Count() == 0) throw EngineError("command 260: AXData holds no point of the section line");
  const TUnPoint3D debut = section->ligne.FistPoint(), fin = section->ligne.LastPoint();
  Current() = std::move(section);
  Section& c = *Current();
  s.resultat = 0;
  if (geometry::SameXY(debut, fin, 1e-6)) {
    host::ShowMessageId(276);  // the line has no length in plan
    return;
  }
  c.profil = CalculeProfil(c.model, debut, fin);
  // Only the two ends were added: the line neither crosses an edge nor
  // has an end on the model.
  if (c.profil.DebutHors && c.profil.FinHors && c.profil.Points.Count() <= 2) {
    host::ShowMessageId(277);  // the line crosses no triangle
    return;
  }
  preview.Prepare(c.profil, insere);
  if (preview.ShowModal() != vcl::mrOk) {
    s.resultat = 0;
    return;
  }
  const TDonneesDessin& d = preview.Donnees();
  s.AXPoints = platform::MakeDoubleArray(d.Points);
  std::vector<platform::Variant> data(d.Data.begin(), d.Data.end());
  s.AXData = platform::MakeVarArray(std::move(data));
  s.resultat = 1;
}

void Coupe_Libere() { Current().reset(); }

void RegisterCoupes() {
  host::RegisterDialog(260, [](int) { return std::make_unique<CoupeRun>(); });
  host::RegisterStep(261, Coupe_Libere);
  vcl::DeclareForm({"TfrmCoupe", {}, "60_queries",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmCoupe>()); },
                    {276, 277}});
  vcl::DeclareForm({"TfrmInsereCoupe", {"insercoupe"}, "60_queries",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmInsereCoupe>()); }, {}});
}

}  // namespace vx::queries
