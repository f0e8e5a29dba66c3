#pragma once
// Building a terrain model: points, break lines, an outline and holes in;
// the kept triangles, the counts of the log and what was left out on the
// way, out. The stages run in a fixed order (line work, point set, the
// Delaunay engine, the constraints, holes and outside) and report to an
// optional observer: each stage by name with the state as it stands, and
// the 13 steps of progress the triangulation command shows.
//
// Nothing here reads the exchange arrays, the settings or the texts, shows
// anything or writes a file: the triangulation command does that around
// BuildModel, and tests and benchmarks call it directly.
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "tin/Delaunay2D.h"
#include "tin/line_work.h"

namespace vx::tin {

// What a model is built from, in the form the feeding functions below leave
// it (those are what the command's steps 112 to 115 do).
struct ModelInput {
  TSegmentList Ruptures;      // break-line segments
  TPointList Points;          // every point of the model
  TUnePolyligne Contour;      // the outline's vertices
  TSegmentList SegContour;    // outline segments (IsContourSeg), sorted
  TPointList Trous;           // one point inside each hole, sorted, no duplicates

  bool FlagRuptures = false;  // break lines were given
  bool FlagContour = false;   // an outline was given and accepted
  bool FlagTrous = false;     // hole points were given
  bool FlagPoints = false;    // survey points were given
};

// The order of TPointList::SortByXY, ties and all (the same sort making
// the same comparisons), with less memory traffic when few points move: the
// sort moves small keys, and each point that moves then moves once.
void SortPointsByXY(TPointList& points);
// The same order again, for a large list in any order, with the halves of
// large partitions sorted by more threads.
void SortSurveyByXY(TPointList& points);

// Appends the first vertex again when the line does not end on it already
// (SameXYZ within 1e-6): a closed polyline.
void CloseLine(TPointList& vertices);
// A break line: one segment per edge; its vertices join the points.
void AddBreakLine(ModelInput& input, const TPointList& vertices);
// The survey points, sorted and without duplicates, replace every point
// given before (the vertices of earlier lines included; their segments stay).
void SetSurveyPoints(ModelInput& input, TPointList points);
// The outline, its vertices joining the points. False, and no outline, when
// it crosses or overlaps itself; its vertices stay as points all the same.
bool SetOutline(ModelInput& input, TPointList vertices);
// One point inside each hole, sorted and without duplicates.
void SetHoles(ModelInput& input, TPointList points);

// What was left out of the model, and why.
struct ModelOmissions {
  std::int32_t DuplicateBreakLines = 0;   // break-line segments on an earlier collinear one
  std::int32_t BreakLinesOnOutline = 0;   // break-line segments along the outline
  std::int32_t PiecesOutside = 0;         // line-work pieces outside the outline
  std::int32_t PointsOnLines = 0;         // points inside a constraint segment
  std::int32_t DuplicatePoints = 0;       // points SameXY an earlier one
  std::int32_t PointsLeftOut = 0;         // points the engine could not place
  bool ForcingCutShort = false;           // the forcing ran out of its budget: constraints may be missing
  std::int32_t ConstraintsMissing = 0;    // constraint pairs that are not edges (nor chains of edges) of the model
};

// The state of a build as its stages leave it: the input, the line work to
// force, the engine. Observers see it after each stage.
struct ModelState : ModelInput {
  explicit ModelState(ModelInput input) : ModelInput(std::move(input)) {}

  TSegmentList Contraintes;           // the cleaned, split line work to force
  std::vector<std::int32_t> Paires;   // two point numbers per constraint, lower first
  std::int32_t Crossings = 0;         // crossing points the split added
  std::int32_t NbPointsAvant = 0;     // before duplicate removal
  std::int32_t NbPointsApres = 0;     // after duplicate removal
  std::int32_t NbSegments = 0;        // constraint segments
  std::int32_t NbTriangles = 0;       // triangles kept
  ModelOmissions Omitted;
  Delaunay2D Engine;                  // works on the points moved by (-Xmin, -Ymin)
};

class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  // After the stage of that routine name, with the state as it stands.
  virtual void Stage(const char* /*name*/, const ModelState& /*state*/) {}
  // One step of progress further, out of 13.
  virtual void Advance() {}
  // Progress set to `position` out of 13.
  virtual void SetPosition(std::int32_t /*position*/) {}
};

enum class ModelError {
  kNone,
  kTooFewPoints,          // fewer than 3 points, or all on one line
  kConstraintEndMissing,  // a constraint end is not among the points
  kTriangulation,         // the engine failed to triangulate
  kLinks,                 // neighbour links broken after the constraints
  kNoTriangle,            // nothing left of the model
  kCoordinateRange,       // a coordinate or altitude beyond kMaxCoordinate: the tolerances cannot serve it
  kLineWorkUnbounded,     // the splitting of the line work did not converge and was stopped
};

// The largest coordinate magnitude a model is built from. The tolerances
// are absolute (1e-6 for coincident points): below 2^30 a double still
// resolves that tolerance in eight steps or more; beyond it, points 1e-6
// apart cannot be told from coincident ones, and far beyond, the products
// of the crossing tests overflow.
inline constexpr double kMaxCoordinate = 1e9;

struct ModelResult {
  ModelError Error = ModelError::kNone;
  // The model's points, sorted by SortByXY, in the drawing's coordinates.
  TPointList Points;
  // Three point numbers per kept triangle (V1, V2, V3, counter-clockwise in
  // plan), triangles in increasing number. Empty unless Error is kNone.
  std::vector<std::int32_t> Triangles;
  // The constraint segments forced into the model.
  TSegmentList Contraintes;
  std::int32_t Crossings = 0;
  std::int32_t NbPointsAvant = 0;
  std::int32_t NbPointsApres = 0;
  std::int32_t NbSegments = 0;
  std::int32_t NbTriangles = 0;
  ModelOmissions Omitted;
};

// Builds the model. Failures of the kinds above come back in Error; input
// the engine refuses (coincident neighbours, coordinates that are not
// finite) throws vx::EngineError.
ModelResult BuildModel(ModelInput input, ModelObserver* observer = nullptr);

}  // namespace vx::tin
