// The steps of the cut and fill: load the two models, run the overlay (raw
// or balanced) with the options of section "cubatures", hand the pieces
// and the crossing lines out one array per call.
#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "ui/progress_bar.h"
#include "volumes/cubatures_dlg.h"
#include "volumes/cubatures_steps.h"

namespace vx::volumes {

namespace {

// What the steps leave for one another between calls. The two load steps fill the models, a
// computation takes them and fills resultat, and the remaining steps read resultat until it is
// released. curseur is the index of the next polyline to hand out.
struct CubaturesState {
  std::unique_ptr<TTriangleList> modele1;
  std::unique_ptr<TTriangleList> modele2;
  std::unique_ptr<TResultatCubatures> resultat;
  std::int32_t curseur = 0;
};

CubaturesState& State() {
  // Created on first use and shared by all the steps of this command.
  static CubaturesState state;
  return state;
}

std::unique_ptr<TTriangleList> Charge() {
  auto list = std::make_unique<TTriangleList>(geometry::CompareTrianglesXY);
  list->LoadFromVar(host::Session().AXPoints, false);
  return list;
}

double Tolerance() {
  std::string text = host::ReadSetting(kSectionCubatures, "edDiff");
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t b = 0;
  while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  double v = 0;
  // from_chars ignores the locale and skips no blanks, hence the trimming above. The decimal
  // separator is a point: "0,01" stops at the comma and is refused.
  const auto res = std::from_chars(text.data() + b, text.data() + text.size(), v);
  // The whole text has to be a number: an empty value, trailing characters as in "0.01m" and the
  // "inf" or "nan" that from_chars accepts all end in the error.
  if (b == text.size() || res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) {
    throw EngineError("Cut and fill: the balancing tolerance (value \"edDiff\" of section \"cubatures\") is \"" +
                      text + "\", which is not a number");
  }
  return v;
}

// The progress window advances once per triangle of model 1; it is
// repainted about a thousand times a pass, not a million.
struct Progression {
  std::int32_t total = 0, faits = 0, lot = 1, affiches = 0;
  TProgressionCubature observateur;
  // The callbacks capture this, so the object must stay in place while the observer is in use;
  // Calcul keeps it as a local for the whole computation.
  Progression() {
    observateur.Ouvre = [this](std::int32_t n) {
      total = n;
      faits = affiches = 0;
      // For 250000 triangles lot is 250, which gives 1000 repaints; under 2000 triangles it is 1
      // and each triangle repaints.
      lot = std::max<std::int32_t>(1, n / 1000);
      ui::OpenProgress(n);
    };
    observateur.Avance = [this] {
      ++faits;
      // The second test makes the bar reach its end when total is not a multiple of lot.
      if (faits - affiches >= lot || faits == total) {
        ui::SetProgress(faits);
        affiches = faits;
      }
    };
    observateur.Ferme = [] { ui::CloseProgress(); };
  }
};

// Common body of steps 173 and 174. Both models must have been loaded since the last computation;
// otherwise it reports 0 and leaves AXData and any earlier result alone.
void Calcul(bool equilibre) {
  CubaturesState& s = State();
  if (!s.modele1 || !s.modele2) {
    host::Session().resultat = 0;
    return;
  }
  // The models are consumed by the computation whatever its outcome.
  std::unique_ptr<TTriangleList> m1 = std::move(s.modele1);
  std::unique_ptr<TTriangleList> m2 = std::move(s.modele2);
  const bool lignes = host::ReadSetting(kSectionCubatures, "crelig") == "1";
  const bool couleurs = host::ReadSetting(kSectionCubatures, "crecol") == "1";
  Progression progression;
  TResultatCubatures r;
  if (equilibre) {
    TToleranceEquilibre tol;
    // Read only when balancing, so an unreadable tolerance does not stop a raw computation.
    tol.edDiff = Tolerance();
    tol.pourcent = host::ReadSetting(kSectionCubatures, "cbType") == "1";
    r = CalculEquilibre(std::move(*m1), std::move(*m2), lignes, couleurs, tol, &progression.observateur);
  } else {
    r = CalculBrut(std::move(*m1), std::move(*m2), lignes, couleurs, &progression.observateur);
  }
  std::vector<platform::Variant> sommes;
  // The figures are copied out before r is moved into the state; the shift Decalage always comes
  // last, after the sums.
  for (const double v : r.Passe.Sommes) sommes.emplace_back(v);
  sommes.emplace_back(r.Decalage);
  s.resultat = std::make_unique<TResultatCubatures>(std::move(r));
  s.curseur = 0;
  host::Session().AXData = platform::MakeVarArray(std::move(sommes));
  // Tells the caller how many polylines step 178 can hand out.
  host::Session().resultat = static_cast<std::int32_t>(s.resultat->Polylignes.size());
  // Only a warning: the result is already stored and can still be read.
  if (equilibre && !s.resultat->Equilibre) host::ShowMessageId(5170);
}

// The pointer to member selects which triangle list of the result goes out, so the three class
// steps share this code. Without a result the count is 0 and AXPoints is not touched.
void Classe(const TTriangleList TPasseCubature::*classe) {
  const TResultatCubatures* r = State().resultat.get();
  if (!r) {
    host::Session().resultat = 0;
    return;
  }
  (r->Passe.*classe).SaveToVar(host::Session().AXPoints);
  host::Session().resultat = (r->Passe.*classe).Count();
}

}  // namespace

// The pointer is borrowed: the next computation that succeeds, or step 179, destroys what it
// points to.
const TResultatCubatures* CubaturesEnCours() { return State().resultat.get(); }

void cubatures_LoadTriangles1() {
  // A model that fails to load leaves none behind, never the previous one.
  State().modele1.reset();
  State().modele1 = Charge();
}
void cubatures_LoadTriangles2() {
  State().modele2.reset();
  State().modele2 = Charge();
}
void cubatures_CalculBrut() { Calcul(false); }
void cubatures_Equilibre() { Calcul(true); }
void cubatures_Dessous() { Classe(&TPasseCubature::Dessous); }
void cubatures_Dessus() { Classe(&TPasseCubature::Dessus); }
void cubatures_Egal() { Classe(&TPasseCubature::Egal); }

void cubatures_Polyligne() {
  CubaturesState& s = State();
  // With three polylines, calls one to three set resultat to 1 and the fourth sets 0; the cursor
  // then stays at the end until a new computation resets it.
  if (!s.resultat || s.curseur < 0 || static_cast<std::size_t>(s.curseur) >= s.resultat->Polylignes.size()) {
    host::Session().resultat = 0;
    return;
  }
  s.resultat->Polylignes[static_cast<std::size_t>(s.curseur)].SaveToVar(host::Session().AXPoints);
  host::Session().resultat = 1;
  ++s.curseur;
}

// Frees the result and rewinds the cursor; models loaded but not yet computed are kept.
void cubatures_Libere() {
  State().resultat.reset();
  State().curseur = 0;
}

void RegisterCubatures() {
  host::RegisterStep(171, cubatures_LoadTriangles1);
  host::RegisterStep(172, cubatures_LoadTriangles2);
  host::RegisterStep(173, cubatures_CalculBrut);
  host::RegisterStep(174, cubatures_Equilibre);
  host::RegisterStep(175, cubatures_Dessous);
  host::RegisterStep(176, cubatures_Dessus);
  host::RegisterStep(177, cubatures_Egal);
  host::RegisterStep(178, cubatures_Polyligne);
  host::RegisterStep(179, cubatures_Libere);
}

}  // namespace vx::volumes
