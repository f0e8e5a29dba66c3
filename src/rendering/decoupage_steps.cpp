// Steps 192 to 194 of the colouring, and the registration of the unit.
#include "host/main_unit.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "platform/vcl/declarations.h"
#include "rendering/decoupage_dlg.h"
#include "rendering/renommerModele.h"

namespace vx::rendering {

namespace {

struct UnitState {
  std::unique_ptr<TEtatColoration> etat;
};

// The local static is created on the first call and holds a single state, shared by both modes:
// confirming one dialog replaces what the other left.
UnitState& State() {
  static UnitState state;
  return state;
}

// Moves the cursor on by one class and hands out its triangles. The cursor starts at -1, so the
// first call gives class 0 and the tenth gives class 9.
void ClasseSuivante(int code, bool pente) {
  TEtatColoration* etat = State().etat.get();
  if (!etat) {
    throw EngineError("Step " + std::to_string(code) + " of the colouring needs a model confirmed in dialog " +
                      (pente ? "191" : "190") + " first (and not yet released by step 194)");
  }
  // Checked before the cursor moves or resultat changes, so calling the wrong step does not use up
  // a class.
  if (etat->Run->Pente != pente) {
    throw EngineError("Step " + std::to_string(code) + " gives the classes " + (pente ? "by slope" : "by altitude") +
                      ", but the last colouring dialog was " + (etat->Run->Pente ? "191 (by slope)" : "190 (by altitude)"));
  }
  // Set before the early returns below, which then report no triangles.
  host::Session().resultat = 0;
  // There are ten classes: a call after the tenth has none to return and
  // leaves the cursor where it is.
  if (etat->Curseur >= kNbClasses - 1) return;
  ++etat->Curseur;
  const auto k = static_cast<std::size_t>(etat->Curseur);
  // The cursor has already moved, so an inactive class still uses up one call. Classe also
  // requires a class that was active when Classes ran.
  if (!etat->Modele.LesCouleurs[k].Actif) return;
  TPieces pieces;
  etat->Run->Classe(etat->Curseur, pieces);
  // Counted before the move below takes the storage away: 18 doubles make 2 triangles.
  const std::int32_t n = NbPieces(pieces);
  host::Session().resultat = n;
  // With no triangle AXPoints keeps its previous content, so the host has to read resultat first.
  if (n > 0) host::Session().AXPoints = platform::MakeDoubleArray(std::move(pieces));
}

class ColorationDialog : public host::DialogRun {
 public:
  explicit ColorationDialog(bool mode) : mode_(mode) {}
  void Execute() override { coloration_DLG(mode_); }

 private:
  bool mode_;
};

// The installation's colour models, declared like forms so that the shipped
// defaults are checked against the models the code describes.
std::unique_ptr<vcl::TForm> StoreDeclaration(const char* name, const std::array<std::int32_t, kNbClasses>& couleurs) {
  // The model becomes the encoded text of one edit that bears its name, and SetPersisted makes
  // that edit the form's stored value. Colours are given in class order, lowest class first.
  TUnModeleCouleur m = NouveauModeleCouleur(name);
  for (std::size_t k = 0; k < kNbClasses; ++k) m.LesCouleurs[k].Couleur = couleurs[k];
  auto form = std::make_unique<vcl::TForm>("ModelesCouleur");
  auto* value = form->Add<vcl::TEdit>(form.get(), name);
  value->SetText(EncodeModeleCouleur(m));
  form->SetPersisted({name});
  return form;
}

}  // namespace

// The pointer is not owned by the caller and stops being valid at the next InstalleColoration or
// LibereColoration.
TEtatColoration* ColorationEnCours() { return State().etat.get(); }
void InstalleColoration(std::unique_ptr<TEtatColoration> etat) { State().etat = std::move(etat); }
// Does nothing when no state is held, so coloration_DLG can call it at every start and step 194
// can be repeated.
void LibereColoration() { State().etat.reset(); }

void coloration_Altitude() { ClasseSuivante(192, false); }
void coloration_Pente() { ClasseSuivante(193, true); }
void coloration_Libere() { LibereColoration(); }

void RegisterColoration() {
  host::RegisterStep(192, coloration_Altitude);
  host::RegisterStep(193, coloration_Pente);
  host::RegisterStep(194, coloration_Libere);
  host::RegisterDialog(190, [](int) { return std::make_unique<ColorationDialog>(false); });
  host::RegisterDialog(191, [](int) { return std::make_unique<ColorationDialog>(true); });
  // The same form class is declared twice, under two names, because each mode keeps its choices in
  // its own section.
  vcl::DeclareForm({"TfrmColTri", {kSectionColoration}, "40_rendering",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmColTri>(false)); },
                    {102, 103, 110, 111, 702}});
  vcl::DeclareForm({"TfrmColTri2", {kSectionColoration2}, "40_rendering",
                    [] { return std::unique_ptr<vcl::TForm>(vcl::CreateForm<TfrmColTri>(true)); }, {115, 116}});
  // Low to high: blue through green and yellow to brown and red.
  vcl::DeclareForm({"TDesModelesCouleur", {std::string(kSectionColoration) + "\\modeles"}, "40_rendering",
                    [] { return StoreDeclaration("Altitudes", {150, 140, 130, 110, 90, 70, 50, 40, 30, 14}); }, {}});
  // Gentle to steep: greens to reds.
  vcl::DeclareForm({"TDesModelesCouleur2", {std::string(kSectionColoration2) + "\\modeles"}, "40_rendering",
                    [] { return StoreDeclaration("Pentes", {90, 80, 70, 60, 50, 40, 30, 20, 10, 12}); }, {}});
}

}  // namespace vx::rendering
