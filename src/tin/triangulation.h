#pragma once
// The triangulation command: steps 111 to 116 build a terrain model from
// points, break lines, an outline and holes.
//
// A run lives from step 111 to step 116 in one process-wide state. Step 116
// cleans and splits the line work, prepares the point set, drives the
// Delaunay engine, writes the log beside the drawing and hands the kept
// triangles back. Every way out of step 116, and every failure of steps 112
// to 116, releases the run, so that nothing of it leaks into the next one.
//
// The line-work stages are those of tin/line_work.h.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "tin/Delaunay2D.h"
#include "tin/line_work.h"

namespace vx::tin {

using geometry::TPointList;
using geometry::TSegmentList;
using geometry::TUnePolyligne;
using geometry::TUnPoint3D;
using geometry::TUnSegment;

// The working state of one run.
struct TTriangulation {
  TSegmentList Ruptures;      // break-line segments
  TPointList Points;          // every point of the model
  TUnePolyligne Contour;      // the outline's vertices
  TSegmentList SegContour;    // outline segments (IsContourSeg)
  TPointList Trous;           // one point inside each hole
  TSegmentList Contraintes;   // the cleaned, split line work to force
  std::vector<std::int32_t> Paires;  // two point numbers per constraint, lower first
  std::string NomDessin;      // drawing name; the log's path once written

  bool FlagRuptures = false;
  bool FlagContour = false;
  bool FlagTrous = false;
  bool FlagPoints = false;

  std::int32_t NbPointsAvant = 0;   // before duplicate removal
  std::int32_t NbPointsApres = 0;   // after duplicate removal
  std::int32_t NbSegments = 0;      // constraint segments
  std::int32_t NbTriangles = 0;     // triangles kept

  Delaunay2D Engine;
};

// The run in progress; nullptr when none (before step 111, after step 116).
const TTriangulation* CurrentTriangulation();

// --- Steps ------------------------------------------------------------------
void Triangule_Init();     // 111
void AjouteRupture();      // 112
void ChargePoints();       // 113
void FaireContour();       // 114 (with the crossing check)
void ChargeTrous();        // 115
void Triangule_Calcul();   // 116
// Releases every part of the run; safe to call at any time.
void LibereTriangulation();

// Registers steps 111 to 116 (and the dialog 100 when it is built).
void RegisterTriangulation();

// Step 116 reports here after each of its stages, with the stage's routine
// name and the run as it stands (tests follow the order of the stages, the
// progress window's position and the lists' validity).
using TriangulationObserver = std::function<void(const char* stage, const TTriangulation& run)>;
void SetTriangulationObserver(TriangulationObserver observer);

// Text of the plain message box shown when a constraint end cannot be found
// among the points.
inline constexpr const char* kErreurInterne1 = "Erreur interne 1 / Intrenal error 1";

}  // namespace vx::tin
