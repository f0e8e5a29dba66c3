#include "tin/triangulation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/variant/variant.h"
#include "tin/rapport.h"
#include "ui/progress_bar.h"

namespace vx::tin {

using geometry::EqualTol;
using geometry::SameXY;
using geometry::SameXYZ;

namespace {

constexpr const char* kSection = "triangulation";

struct UnitState {
  std::unique_ptr<TTriangulation> run;
  TriangulationObserver observer;
};

UnitState& State() {
  static UnitState state;
  return state;
}

void Report(const char* stage, const TTriangulation& run) {
  if (State().observer) State().observer(stage, run);
}

TTriangulation& RequireRun(int code) {
  if (!State().run) {
    throw EngineError("Step " + std::to_string(code) +
                      " of the triangulation needs a run opened by step 111 first");
  }
  return *State().run;
}

const platform::SafeArray& RequireArray(const platform::Variant& v, const char* what, int code) {
  const platform::SafeArray* a = v.Array();
  if (!a || a->Count() == 0) {
    throw EngineError("Step " + std::to_string(code) + " of the triangulation needs " + what +
                      (a ? ", but the array is empty" : ", but it is not an array"));
  }
  return *a;
}

// AXData[0] = -1 marks a closed polyline.
bool ClosedFlag(int code) {
  const platform::SafeArray& a =
      RequireArray(host::Session().AXData, "the closed flag in AXData[0]", code);
  return a.GetDouble(0) == -1.0;
}

// Runs a step; a failure releases the run before it goes on to the host, so
// that a half-fed run is never completed by later steps.
template <class F>
void GuardedStep(F body) {
  try {
    body();
  } catch (...) {
    LibereTriangulation();
    throw;
  }
}

// The vertices of one line from AXPoints, closed when asked and not closed
// already.
TPointList ReadLine(int code) {
  TPointList vertices;
  vertices.LoadFromVar(host::Session().AXPoints, "AXPoints");
  const bool closed = ClosedFlag(code);
  if (closed && vertices.Count() > 0 && !SameXYZ(vertices.FistPoint(), vertices.LastPoint(), 1e-6)) {
    vertices.AddPoint(vertices.FistPoint());
  }
  return vertices;
}

}  // namespace

// --- Run state and steps --------------------------------------------------------

const TTriangulation* CurrentTriangulation() { return State().run.get(); }

void SetTriangulationObserver(TriangulationObserver observer) { State().observer = std::move(observer); }

void LibereTriangulation() {
  // Each part releases on its own; none of them can fail to.
  std::unique_ptr<TTriangulation> run = std::move(State().run);
  if (run) run->Engine.FreeArrays();
}

void Triangule_Init() {
  LibereTriangulation();
  State().run = std::make_unique<TTriangulation>();
}

void AjouteRupture() {
  TTriangulation& run = RequireRun(112);
  GuardedStep([&] {
    const TPointList vertices = ReadLine(112);
    AddLineSegments(vertices, false, run.Ruptures);
    run.Points.AddPoints2(vertices);
    run.FlagRuptures = true;
  });
}

void ChargePoints() {
  TTriangulation& run = RequireRun(113);
  GuardedStep([&] {
    TPointList points;
    points.LoadFromVar(host::Session().AXPoints, "AXPoints");
    points.SortByXY();
    points.DeleteDuplicate();
    run.Points = std::move(points);
    run.FlagPoints = true;
  });
}

void FaireContour() {
  TTriangulation& run = RequireRun(114);
  GuardedStep([&] {
    TPointList vertices = ReadLine(114);
    TSegmentList segs;
    AddLineSegments(vertices, true, segs);
    segs.SortByXY();
    run.Points.AddPoints2(vertices);
    run.Contour = TUnePolyligne();
    run.Contour.Points = std::move(vertices);
    run.SegContour = std::move(segs);
    run.FlagContour = !ContourSeCroise(run.SegContour);
    if (!run.FlagContour) host::ShowMessageId(707);
  });
}

void ChargeTrous() {
  TTriangulation& run = RequireRun(115);
  GuardedStep([&] {
    TPointList trous;
    trous.LoadFromVar(host::Session().AXPoints, "AXPoints");
    trous.SortByXY();
    trous.DeleteDuplicate();
    run.Trous = std::move(trous);
    run.FlagTrous = true;
  });
}

namespace {

// Ends the run early: the progress window closes, the message shows, the
// run is released.
void Abandon(int messageId, std::int32_t resultat) {
  ui::CloseProgress();
  host::ShowMessageId(messageId);
  LibereTriangulation();
  host::Session().resultat = resultat;
}

void Calcul(TTriangulation& run) {
  host::SessionState& session = host::Session();

  // 1
  ui::OpenProgress(13);
  run.NomDessin = RequireArray(session.AXData, "the drawing's name in AXData[0]", 116).GetString(0);

  // 2
  if (run.FlagRuptures) {
    run.Ruptures.SortByXY();
    ui::StepProgress();
    SuppDoublonsRuptures(run.Ruptures);
    ui::StepProgress();
    Report("SuppDoublonsRuptures", run);
    if (run.FlagContour) {
      SuppRupturesSurContour(run.Ruptures, run.SegContour);
      Report("SuppRupturesSurContour", run);
    }
    ui::StepProgress();
  }
  ui::SetProgress(4);

  // 3
  run.Contraintes = DecoupeSegments(run.Ruptures, run.FlagContour ? &run.SegContour : nullptr, run.Points);
  ui::StepProgress();
  Report("DecoupeSegments", run);

  // 4
  if (run.FlagContour) {
    FiltreSegmentsContour(run.Contraintes, run.Contour);
    Report("FiltreSegmentsContour", run);
  }
  ui::StepProgress();

  // 5
  if (run.Contraintes.Count() > 0) {
    SuppPointsSurSegments(run.Points, run.Contraintes);
    Report("SuppPointsSurSegments", run);
  }
  ui::StepProgress();

  // 6, 7
  if (run.FlagContour) {
    AjouteCadre(run.Points);
    Report("AjouteCadre", run);
  }
  run.Points.SortByXY();
  ui::StepProgress();
  run.NbPointsAvant = run.Points.Count();
  run.Points.DeleteDuplicate();
  ui::StepProgress();
  run.NbPointsApres = run.Points.Count();
  run.NbSegments = run.Contraintes.Count();
  ui::StepProgress();
  Report("DeleteDuplicate", run);

  // 8
  if (run.Points.Count() < 3 || PointsAlignes(run.Points)) {
    Abandon(704, 0);
    return;
  }

  // 9
  if (run.Contraintes.Count() > 0) {
    if (!IndexeSegments(run.Points, run.Contraintes, run.Paires)) {
      // A constraint end that is not among the points leaves the pairs
      // incomplete, and without them no model can be made: the run ends as
      // a failed one.
      ui::CloseProgress();
      host::ShowSimpleMessage(kErreurInterne1);
      LibereTriangulation();
      session.resultat = -1;
      return;
    }
    Report("IndexeSegments", run);
  }
  ui::StepProgress();

  // 10: the engine works near the origin; the list keeps the drawing's
  // coordinates, which go back to the host as they came.
  run.Points.FindMinMax();
  const double dx = run.Points.Xmin;
  const double dy = run.Points.Ymin;

  // 11
  Delaunay2D& engine = run.Engine;
  const std::int32_t n = run.Points.Count();
  engine.AllocateArrays(n);
  {
    auto X = engine.X();
    auto Y = engine.Y();
    auto Z = engine.Z();
    for (std::int32_t i = 0; i < n; ++i) {
      const TUnPoint3D& p = run.Points[i];
      X[static_cast<std::size_t>(i)] = p.x - dx;
      Y[static_cast<std::size_t>(i)] = p.y - dy;
      Z[static_cast<std::size_t>(i)] = p.z;
    }
  }
  engine.Triangulate();
  if (engine.ErrorCode() > 0) {
    Abandon(706, -1);
    return;
  }
  ui::StepProgress();
  Report("Triangulate", run);

  // 12
  if (!run.Paires.empty()) {
    engine.ReorderNeighbours();
    engine.BuildVertexMap();
    const std::size_t pairCount = run.Paires.size() / 2;
    engine.SizeConstraints(static_cast<std::int32_t>(pairCount));
    for (std::size_t k = 0; k < pairCount; ++k) engine.InsertConstraint(run.Paires[2 * k], run.Paires[2 * k + 1]);
    engine.MarkConstraintEdges();
    Report("InsertConstraint", run);
    // Links that no longer agree leave no sound model to cut holes in or to
    // return: the run ends as when the triangulation itself fails. (A
    // constraint the forcing could not finish leaves a sound model without
    // that edge, and the run goes on.)
    if (engine.ErrorCode() == Delaunay2D::kErrorLinks) {
      Abandon(706, -1);
      return;
    }
    if (run.FlagTrous) {
      for (const TUnPoint3D& h : run.Trous.Points()) engine.RemoveHoleAt(h.x - dx, h.y - dy);
      Report("RemoveHoleAt", run);
    }
    if (run.FlagContour) {
      engine.RemoveOutside();
      Report("RemoveOutside", run);
    }
  }
  ui::StepProgress();

  // 13
  if (engine.T() < 0) {
    host::ShowMessageId(706);
    ui::CloseProgress();
    LibereTriangulation();
    return;
  }

  // 14
  Report("CloseProgress", run);
  ui::CloseProgress();
  std::int32_t kept = 0;
  for (std::int32_t t = 0; t <= engine.T(); ++t) {
    if (!engine.Removed(t)) ++kept;
  }
  run.NbTriangles = kept;

  // 15
  TLogTriangulation log;
  log.NomDessin = run.NomDessin;
  log.FlagPoints = run.FlagPoints;
  log.FlagRuptures = run.FlagRuptures;
  log.FlagContour = run.FlagContour;
  log.FlagTrous = run.FlagTrous;
  log.NbPointsAvant = run.NbPointsAvant;
  log.NbSegments = run.NbSegments;
  log.NbPointsApres = run.NbPointsApres;
  log.NbTriangles = run.NbTriangles;
  run.NomDessin = EcritLog(log);
  Report("EcritLog", run);

  // 16
  if (host::ReadSetting(kSection, "cbRapport") == "1" && !AfficheRapport(run.NomDessin)) {
    LibereTriangulation();
    return;
  }

  // 17
  std::vector<double> out;
  out.reserve(9 * static_cast<std::size_t>(kept));
  for (std::int32_t t = 0; t <= engine.T(); ++t) {
    if (engine.Removed(t)) continue;
    for (const std::int32_t v : {engine.V1(t), engine.V2(t), engine.V3(t)}) {
      const TUnPoint3D& p = run.Points[v];
      out.push_back(p.x);
      out.push_back(p.y);
      out.push_back(p.z);
    }
  }
  session.AXPoints = platform::MakeDoubleArray(std::move(out));
  session.resultat = kept;

  // 18
  LibereTriangulation();
}

}  // namespace

void Triangule_Calcul() {
  TTriangulation& run = RequireRun(116);
  try {
    Calcul(run);
  } catch (...) {
    ui::CloseProgress();
    LibereTriangulation();
    throw;
  }
}

void RegisterTriangulation() {
  host::RegisterStep(111, Triangule_Init);
  host::RegisterStep(112, AjouteRupture);
  host::RegisterStep(113, ChargePoints);
  host::RegisterStep(114, FaireContour);
  host::RegisterStep(115, ChargeTrous);
  host::RegisterStep(116, Triangule_Calcul);
}

}  // namespace vx::tin
