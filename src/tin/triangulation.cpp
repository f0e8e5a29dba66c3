#include "tin/triangulation.h"

#include <cmath>

#include <cstdint>
#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "host/utilitaires.h"
#include "platform/engine_error.h"
#include "platform/variant/variant.h"
#include "tin/rapport.h"
#include "ui/progress_bar.h"

namespace vx::tin {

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
  const double flag = a.GetDouble(0);
  // A coordinate that is not a number is refused; so is a flag, rather than
  // be taken as "open".
  if (!std::isfinite(flag)) {
    throw EngineError("step " + std::to_string(code) +
                      ": the closed flag in AXData[0] is not a number (-1 for a closed line, 0 for an open one)");
  }
  return flag == -1.0;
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
  if (ClosedFlag(code)) CloseLine(vertices);
  return vertices;
}

}  // namespace

// --- Run state and steps --------------------------------------------------------

const TTriangulation* CurrentTriangulation() { return State().run.get(); }

void SetTriangulationObserver(TriangulationObserver observer) { State().observer = std::move(observer); }

void LibereTriangulation() { State().run.reset(); }

void Triangule_Init() {
  LibereTriangulation();
  State().run = std::make_unique<TTriangulation>();
}

void AjouteRupture() {
  TTriangulation& run = RequireRun(112);
  GuardedStep([&] { AddBreakLine(run, ReadLine(112)); });
}

void ChargePoints() {
  TTriangulation& run = RequireRun(113);
  GuardedStep([&] {
    TPointList points;
    points.LoadFromVar(host::Session().AXPoints, "AXPoints");
    SetSurveyPoints(run, std::move(points));
  });
}

void FaireContour() {
  TTriangulation& run = RequireRun(114);
  GuardedStep([&] {
    if (!SetOutline(run, ReadLine(114))) host::ShowMessageId(707);
  });
}

void ChargeTrous() {
  TTriangulation& run = RequireRun(115);
  GuardedStep([&] {
    TPointList trous;
    trous.LoadFromVar(host::Session().AXPoints, "AXPoints");
    SetHoles(run, std::move(trous));
  });
}

namespace {

// The build's progress goes to the progress window, its stages to the
// observer of the tests.
class StepObserver final : public ModelObserver {
 public:
  void Stage(const char* name, const ModelState& build) override {
    if (State().observer) State().observer(name, build);
  }
  void Advance() override { ui::StepProgress(); }
  void SetPosition(std::int32_t position) override { ui::SetProgress(position); }
};

// Ends the run early: the progress window closes, the message shows, the
// run is released.
void Abandon(int messageId, std::int32_t resultat) {
  ui::CloseProgress();
  host::ShowMessageId(messageId);
  LibereTriangulation();
  host::Session().resultat = resultat;
}

// work(from, to) over 0..n in a few ranges, one thread each; a range no
// thread can be had for is done by the calling thread.
template <class Work>
void InRanges(std::size_t n, const Work& work) {
  constexpr std::size_t kPerThread = std::size_t{1} << 17;
  const std::size_t threads = std::min<std::size_t>(4, 1 + n / kPerThread);
  const std::size_t share = (n + threads - 1) / threads;
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    const std::size_t from = t * share, to = std::min(n, from + share);
    if (from >= to) continue;
    try {
      helpers.emplace_back([&work, from, to] { work(from, to); });
    } catch (const std::system_error&) {
      work(from, to);
    }
  }
  work(0, std::min(n, share));
  for (std::thread& h : helpers) h.join();
}

// x, y, z of the three corners of each triangle, for AXPoints. The array
// is the largest of the run (nine doubles a triangle, two triangles a
// point), so what it does not need goes first: the points' other fields
// (only x, y, z are kept, in a packed copy) and the host's input array,
// which the result replaces. Ranges of triangles are filled by a few
// threads; each value is a copy, so the array is the same whoever fills it.
platform::DoubleVector TriangleCoordinates(ModelResult& model) {
  const std::size_t points = static_cast<std::size_t>(model.Points.Count());
  std::vector<double> xyz(3 * points);
  for (std::size_t i = 0; i < points; ++i) {
    const TUnPoint3D& p = model.Points[static_cast<std::int32_t>(i)];
    xyz[3 * i] = p.x;
    xyz[3 * i + 1] = p.y;
    xyz[3 * i + 2] = p.z;
  }
  model.Points = TPointList();
  host::Session().AXPoints = platform::Variant();
  const std::vector<std::int32_t>& corners = model.Triangles;
  const std::size_t n = corners.size();
  platform::DoubleVector out;
  out.reserve(3 * n);
  // The fresh pages are faulted in by the threads first (only zeros are
  // written, where no element lives yet), so that the system's zeroing of
  // them is shared out too.
  char* fresh = reinterpret_cast<char*>(out.data());
  const std::size_t pages = 3 * n * sizeof(double) / 4096;
  InRanges(pages, [fresh](std::size_t from, std::size_t to) {
    for (std::size_t page = from; page < to; ++page) static_cast<volatile char*>(fresh)[page * 4096] = 0;
  });
  out.resize(3 * n);
  InRanges(n, [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const double* p = &xyz[3 * static_cast<std::size_t>(corners[k])];
      out[3 * k] = p[0];
      out[3 * k + 1] = p[1];
      out[3 * k + 2] = p[2];
    }
  });
  return out;
}

void Calcul(TTriangulation& run) {
  host::SessionState& session = host::Session();

  ui::OpenProgress(13);
  run.NomDessin = RequireArray(session.AXData, "the drawing's name in AXData[0]", 116).GetString(0);

  // The log tells what was asked for; the build takes the run's lists.
  TLogTriangulation log;
  log.FlagPoints = run.FlagPoints;
  log.FlagRuptures = run.FlagRuptures;
  log.FlagContour = run.FlagContour;
  log.FlagTrous = run.FlagTrous;
  StepObserver observer;
  ModelResult model = BuildModel(std::move(static_cast<ModelInput&>(run)), &observer);
  switch (model.Error) {
    case ModelError::kNone:
      break;
    case ModelError::kTooFewPoints:
      Abandon(704, 0);
      return;
    case ModelError::kConstraintEndMissing:
      // The pairs cannot be completed, and without them no model can be
      // made: the run ends as a failed one.
      ui::CloseProgress();
      host::ShowSimpleMessage(kErreurInterne1);
      LibereTriangulation();
      session.resultat = -1;
      return;
    case ModelError::kTriangulation:
    case ModelError::kLinks:
      Abandon(706, -1);
      return;
    case ModelError::kCoordinateRange:
      Abandon(716, -1);
      return;
    case ModelError::kLineWorkUnbounded:
      Abandon(717, -1);
      return;
    case ModelError::kNoTriangle:
      host::ShowMessageId(706);
      ui::CloseProgress();
      LibereTriangulation();
      return;
  }

  ui::CloseProgress();
  // A model returned incomplete says so: a point left out is a lost survey
  // point, a break line not forced is a triangle across it.
  if (const std::string notice = OmissionNotice(model.Omitted); !notice.empty()) {
    host::MessageBox(notice, {"Ok"}, host::IDI_EXCLAMATION);
  }

  log.NomDessin = run.NomDessin;
  log.NbPointsAvant = model.NbPointsAvant;
  log.NbSegments = model.NbSegments;
  log.NbPointsApres = model.NbPointsApres;
  log.NbTriangles = model.NbTriangles;
  run.NomDessin = EcritLog(log);

  if (host::ReadSetting(kSection, "cbRapport") == "1" && !AfficheRapport(run.NomDessin)) {
    LibereTriangulation();
    return;
  }

  session.AXPoints = platform::MakeDoubleArray(TriangleCoordinates(model));
  session.resultat = model.NbTriangles;

  LibereTriangulation();
}

}  // namespace

std::string OmissionNotice(const ModelOmissions& omitted) {
  std::string notice;
  if (omitted.PointsLeftOut > 0) notice = host::GetText(710) + std::to_string(omitted.PointsLeftOut);
  if (omitted.ForcingCutShort) {
    if (!notice.empty()) notice += "\n";
    notice += host::GetText(712);
  }
  return notice;
}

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
