// Step 201 of the slope arrows, and the registration of the unit.
#include "host/main_unit.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "rendering/flechepente_dlg.h"

namespace vx::rendering {

namespace {

// Hands out the slope arrows one class per call, from a single state kept for the whole unit. A
// confirmed dialog 200 installs that state with its cursor before the first class; each call of
// step 201 moves the cursor on and puts the class's triangles into the session arrays. The
// registration makes both known to the host.
struct UnitState {
  std::unique_ptr<TEtatFleches> etat;
};

UnitState& State() {
  static UnitState state;
  return state;
}

class FlechesDialog : public host::DialogRun {
 public:
  void Execute() override { FlechePente_DLG(); }
};

// This form only declares the model store: its one edit holds the encoded default model, and the
// persisted name must match the edit's name.
std::unique_ptr<vcl::TForm> StoreDeclaration() {
  TUnModeleCouleur m = NouveauModeleCouleur("Pentes");
  const std::array<std::int32_t, kNbClasses> couleurs = {90, 80, 70, 60, 50, 40, 30, 20, 10, 12};
  for (std::size_t k = 0; k < kNbClasses; ++k) m.LesCouleurs[k].Couleur = couleurs[k];
  auto form = std::make_unique<vcl::TForm>("ModelesCouleur");
  auto* value = form->Add<vcl::TEdit>(form.get(), "Pentes");
  value->SetText(EncodeModeleCouleur(m));
  form->SetPersisted({"Pentes"});
  return form;
}

}  // namespace

TEtatFleches* FlechesEnCours() { return State().etat.get(); }
void InstalleFleches(std::unique_ptr<TEtatFleches> etat) { State().etat = std::move(etat); }
void LibereFleches() { State().etat.reset(); }

void FlechePente_Classe() {
  TEtatFleches* etat = State().etat.get();
  if (!etat) throw EngineError("Step 201 of the slope arrows needs a model confirmed in dialog 200 first");
  // Cleared before the early returns, so that no count from an earlier class is left standing.
  host::Session().resultat = 0;
  // Ten classes: a call after the tenth has none to return.
  if (etat->Curseur >= kNbClasses - 1) return;
  // Moves on before the Actif test, so an inactive class uses up its call. A result of 0 can
  // therefore come before the tenth class.
  ++etat->Curseur;
  if (etat->Curseur == 0) etat->Run->NouvelleSerie();
  const auto k = static_cast<std::size_t>(etat->Curseur);
  if (!etat->Modele.LesCouleurs[k].Actif) return;
  TFlechesClasse out;
  etat->Run->Classe(etat->Curseur, etat->Debuts[k], etat->Fins[k], out);
  const std::int32_t n = out.Count();
  host::Session().resultat = n;
  // The session arrays keep their former contents here; only a result above 0 announces new ones.
  if (n == 0) return;
  // Two triangles give 6 positions, 4 values and 6 normal components.
  host::Session().AXPoints = platform::MakeDoubleArray(std::move(out.Positions));
  host::Session().AXData = platform::MakeDoubleArray(std::move(out.Valeurs));
  host::Session().AXLignes = platform::MakeDoubleArray(std::move(out.Normales));
}

void RegisterFlechePente() {
  host::RegisterStep(201, FlechePente_Classe);
  host::RegisterDialog(200, [](int) { return std::make_unique<FlechesDialog>(); });
  vcl::DeclareForm({"TfrmFlechePente", {kSectionFPentes}, "40_rendering",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmFlechePente>()); },
                    {104, 380, 381, 382, 383, 384, 702}});
  vcl::DeclareForm({"TDesModelesCouleurFP", {std::string(kSectionFPentes) + "\\modeles"}, "40_rendering",
                    StoreDeclaration, {}});
}

}  // namespace vx::rendering
