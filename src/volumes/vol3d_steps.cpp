// The steps of the volume against a plane: a thin layer over CalculVolume
// that reads the model and the plane from the exchange arrays and hands the
// result out, one array per call.
#include <memory>
#include <string>

#include "host/main_unit.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "volumes/vol3d_dlg.h"
#include "volumes/vol3d_steps.h"

namespace vx::volumes {

namespace {

// One result shared by all the steps between calls. curseur is the index of the next polyline to
// hand out and counts only while resultat is set.
struct Vol3dState {
  std::unique_ptr<TResultatVolume> resultat;
  std::int32_t curseur = 0;
};

Vol3dState& State() {
  static Vol3dState state;
  return state;
}

// Values beyond the first needed ones are ignored. With needed = 4 and three values in AXData it
// throws, so no step calculates on a partial plane.
std::vector<double> Coefficients(int code, std::size_t needed) {
  const platform::SafeArray* data = host::Session().AXData.Array();
  const char* what = needed == 1 ? "the altitude of the plane in AXData[0]" : "a, b, c, d of the plane in AXData[0..3]";
  if (!data || data->Count() < needed) {
    throw EngineError("Step " + std::to_string(code) + " of the volume against a plane needs " + what +
                      ", but AXData " +
                      (data ? "holds " + std::to_string(data->Count()) + " values" : std::string("is not an array")));
  }
  std::vector<double> k(needed);
  for (std::size_t i = 0; i < needed; ++i) k[i] = data->GetDouble(i);
  return k;
}

void Calcul(const TPlanReference& plan) {
  // Nothing changes when the plane or the model cannot be read.
  CheckPlan(plan);
  TTriangleList source(geometry::CompareTrianglesXY);
  source.LoadFromVar(host::Session().AXPoints, false);
  // Read again at each calculation; any text other than "1" leaves the intersection lines out.
  const bool lignes = host::ReadSetting(kSectionVolumes, "crelig") == "1";
  auto r = std::make_unique<TResultatVolume>(CalculVolume(source, plan, lignes));
  std::vector<platform::Variant> sommes;
  // The sums are copied while r still owns the result, since the move below leaves it null.
  for (const double v : r->Sommes) sommes.emplace_back(v);
  State().resultat = std::move(r);
  State().curseur = 0;
  // The sums overwrite the plane coefficients in AXData, so the caller must put a plane back
  // before another calculation.
  host::Session().AXData = platform::MakeVarArray(std::move(sommes));
  host::Session().resultat = static_cast<std::int32_t>(State().resultat->Polylignes.size());
}

// The member pointer picks the triangle list that goes to AXPoints. Without a result the answer is
// 0 and AXPoints stays as it was.
void Classe(const TTriangleList TResultatVolume::*classe) {
  const TResultatVolume* r = State().resultat.get();
  if (!r) {
    host::Session().resultat = 0;
    return;
  }
  (r->*classe).SaveToVar(host::Session().AXPoints);
  host::Session().resultat = (r->*classe).Count();
}

}  // namespace

// The pointer is borrowed: the next successful calculation or step 157 destroys what it points to.
const TResultatVolume* VolumeEnCours() { return State().resultat.get(); }

void volume3d_CalculHorizontal() {
  const auto k = Coefficients(151, 1);
  Calcul(TPlanReference::HorizontalAt(k[0]));
}

void volume3d_CalculPlan() {
  const auto k = Coefficients(152, 4);
  Calcul(TPlanReference::Equation(k[0], k[1], k[2], k[3]));
}

// With two polylines, successive calls answer 1, 1, then 0, and the last leaves AXPoints alone.
void volume3d_Polyligne() {
  Vol3dState& s = State();
  if (!s.resultat || s.curseur < 0 || static_cast<std::size_t>(s.curseur) >= s.resultat->Polylignes.size()) {
    host::Session().resultat = 0;
    return;
  }
  s.resultat->Polylignes[static_cast<std::size_t>(s.curseur)].SaveToVar(host::Session().AXPoints);
  host::Session().resultat = 1;
  // Advanced last, so if SaveToVar throws, the next call hands out the same polyline.
  ++s.curseur;
}

void volume3d_Dessous() { Classe(&TResultatVolume::Dessous); }
void volume3d_Dessus() { Classe(&TResultatVolume::Dessus); }
void volume3d_Plats() { Classe(&TResultatVolume::Plats); }

// Afterwards steps 153 to 156 answer 0 until a new calculation succeeds.
void volume3d_Libere() {
  // Freeing plain lists cannot fail here; each goes on its own anyway.
  State().resultat.reset();
  State().curseur = 0;
}

void RegisterVol3d() {
  host::RegisterStep(151, volume3d_CalculHorizontal);
  host::RegisterStep(152, volume3d_CalculPlan);
  host::RegisterStep(153, volume3d_Polyligne);
  host::RegisterStep(154, volume3d_Dessous);
  host::RegisterStep(155, volume3d_Dessus);
  host::RegisterStep(156, volume3d_Plats);
  host::RegisterStep(157, volume3d_Libere);
}

}  // namespace vx::volumes
