#pragma once
// Contour lines: dialog 180 loads the model and the drawing options, step
// 181 cuts the model at every multiple of one order's interval and chains
// the pieces into polylines, step 182 hands them out one per call, step 183
// frees the run.
//
// A level produced once since the dialog is not produced again, so each
// contour is drawn by the coarsest order that holds it.
//
// The level walk of step 181 is the one of TCourbesNiveau::CalculLiteral
// (every level walks the triangles from the lowest until one starts above
// the level); Calcul gets the same polylines, bit for bit, by sweeping the
// levels upwards with the set of triangles that span the current level, so
// a level only costs the triangles it cuts.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "host/utilitaires.h"
#include "platform/variant/variant.h"
#include "rendering/model_panel.h"
#include "ui/CorvinEdit.h"

namespace vx::rendering {

using geometry::PolylineList;
using geometry::TPointList;
using geometry::TSegmentList;
using geometry::TTriangleList;
using geometry::TUnSegment;
using geometry::TUnTriangle;

// What the dialog leaves for the steps.
struct TOptionsCourbes {
  bool FiltreAlt = false;       // filtalt
  double AltMin = 0.0;          // minalt
  double AltMax = 0.0;          // maxalt
  bool PolyLissees = false;     // entpollis
  bool LissageInterne = false;  // liint
  bool Simplifier = false;      // simplify
  std::int32_t Densite = 8;     // lidens
  double Tolerance = 0.0;       // lgmini
};

// A step 181 call that would walk more levels than this is refused: the
// interval is far too small for the model.
inline constexpr double kMaxNiveaux = 1e6;

// The working state from dialog 180 to step 183.
class TCourbesNiveau {
 public:
  // Takes the triangles (at least one), sorts them by Zmin and finds the
  // model's extent. The triangles are not to be changed afterwards.
  explicit TCourbesNiveau(TTriangleList triangles);

  TTriangleList Triangles{geometry::CompareTrianglesZ};
  double ModeleBas = 0.0;   // smallest Zmin
  double ModeleHaut = 0.0;  // largest Zmax
  TOptionsCourbes Options;
  std::vector<double> NiveauxFaits;  // in processing order
  TSegmentList Segments;             // the level being processed
  PolylineList Resultat;
  std::int32_t Curseur = 0;
  // Told after each level that step 181 processes (benchmarks time levels).
  std::function<void(double niveau)> ApresNiveau;

  // A done level lies within 1e-6 of `niveau`.
  bool NiveauFait(double niveau) const;
  void AjouteNiveauFait(double niveau);

  // Step 181 for one interval; returns the number of polylines. An interval
  // that is not above 0 has no level: the result is emptied and nothing else
  // changes. A non-finite interval, or one that would need more than
  // kMaxNiveaux levels or cannot advance the level, throws vx::EngineError
  // and changes nothing.
  std::int32_t Calcul(double interval);
  // The same by walking the triangles from the first one at every level.
  std::int32_t CalculLiteral(double interval);

 private:
  template <class CutLevel>
  std::int32_t RunLevels(double interval, CutLevel cutLevel);
  void FinishLevel(double niveau);

  std::multiset<double> niveauxTries_;  // NiveauxFaits, sorted, for the lookups
  // The sweep: Zmin, Zmax and the vertices (9 doubles) of the triangles in
  // list order, packed so that a level reads no whole triangle record.
  std::vector<double> zmin_;
  std::vector<double> zmax_;
  std::vector<double> xyz_;
  std::vector<std::int32_t> actifs_;  // triangles spanning the level, in list order
};

// The smallest multiple of `interval` (> 0) that is >= low.
double PremierNiveau(double low, double interval);
// `niveau` lies within 1e-6 of one of `faits`.
bool NiveauFait(const std::vector<double>& faits, double niveau);
// The crossing of a triangle with the plane z = niveau; false when it
// gives no segment.
bool CoupeTriangle(const TUnTriangle& t, double niveau, TUnSegment& seg);
// Quadratic B-spline through the vertices, n + 1 samples per span.
void LissePolyligne(TPointList& pl, std::int32_t n);
// Douglas-Peucker in plan.
void SimplifiePolyligne(TPointList& pl, double tol);

// --- The run of this process ------------------------------------------------
// nullptr outside dialog 180 ... step 183.
TCourbesNiveau* CourbesEnCours();
// What dialog 180 does around its form: load the triangles of AXPoints
// (the previous run is dropped first), then install the run with the
// options the form held when it closed.
std::unique_ptr<TCourbesNiveau> ChargeCourbes(const platform::Variant& AXPoints);
void DemarreCourbes(std::unique_ptr<TCourbesNiveau> run);
void LibereCourbes();

// --- Dialog 180 ------------------------------------------------------------------

class TfrmCourbesNiv : public host::TCommandForm {
 public:
  TfrmCourbesNiv();
  ~TfrmCourbesNiv() override;

  vcl::TGroupBox* GroupBox1 = nullptr;  // " Courbes "
  std::unique_ptr<TPanneauModelesCN> Panneau;
  vcl::TGroupBox* GroupBox2 = nullptr;  // altitude filter
  vcl::TCheckBox* filtalt = nullptr;
  vcl::TLabel* labMin = nullptr;
  ui::TCorvinEdit* minalt = nullptr;
  vcl::TLabel* labMax = nullptr;
  ui::TCorvinEdit* maxalt = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;  // " Type d'entité "
  vcl::TRadioButton* entpol = nullptr;
  vcl::TRadioButton* entpollis = nullptr;
  vcl::TRadioButton* entspl = nullptr;
  vcl::TGroupBox* GroupBox4 = nullptr;  // " Type de Lissage "
  vcl::TRadioButton* lisimp = nullptr;
  vcl::TRadioButton* lispl = nullptr;
  vcl::TRadioButton* liint = nullptr;
  vcl::TLabel* labDens = nullptr;
  vcl::TComboBox* lidens = nullptr;
  vcl::TCheckBox* simplify = nullptr;
  vcl::TLabel* labTol = nullptr;
  ui::TCorvinEdit* lgmini = nullptr;
  vcl::TCheckBox* effcalq = nullptr;

  // The model's extent, shown in the altitude fields when the form opens.
  void SetEtendue(double bas, double haut);
  // The controls as the steps use them.
  TOptionsCourbes Options() const;

 protected:
  void PrepareShow() override;
  bool CheckInputs() override;
  void HandOn() override;
  void FormShow() override;
  void FormKeyDown(vcl::Word& key, vcl::TShiftState shift) override;

 private:
  void Regles();
  double bas_ = 0.0;
  double haut_ = 0.0;
};

// The dialog routine: the model from AXPoints, the form, then the run.
void courbes_DLG(TfrmCourbesNiv& form);

// Steps.
void courbes_Calcul();    // 181
void courbes_Suivante();  // 182
void courbes_Libere();    // 183

// Registers dialogs 180 and 230 and steps 181 to 183.
void RegisterCourbesNiveau();

}  // namespace vx::rendering
