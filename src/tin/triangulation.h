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
// The line-work stages are free functions over the geometry types so that
// tests and benchmarks call them directly. Each one that is written here
// faster than its plain form (grids in place of the scans along x, passes
// that only look again at what a pass changed) has that plain form beside
// it in namespace literal, as the reference the fast one is checked
// against: the fast forms give the same lists, bit for bit.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/fonctions_cao.h"
#include "tin/Delaunay2D.h"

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

// --- Line work --------------------------------------------------------------
// One segment per pair of consecutive vertices, completed by InitSegment.
void AddLineSegments(const TPointList& vertices, bool isContour, TSegmentList& into);
// The outline crosses or overlaps itself (segments sorted).
bool ContourSeCroise(const TSegmentList& segContour);
// Drops break-line segments that start on an earlier collinear one.
void SuppDoublonsRuptures(TSegmentList& ruptures);
// Drops break-line segments lying along an outline segment.
void SuppRupturesSurContour(TSegmentList& ruptures, const TSegmentList& segContour);
// Splits the line work at its crossings; each crossing point is appended to
// `points`. The outline segments join in when `segContour` is given.
TSegmentList DecoupeSegments(TSegmentList& ruptures, const TSegmentList* segContour, TPointList& points);
// Drops constraint segments outside the outline.
void FiltreSegmentsContour(TSegmentList& segs, const TUnePolyligne& contour);
// Drops the points lying inside a constraint segment; the others keep their order.
void SuppPointsSurSegments(TPointList& points, const TSegmentList& segs);
// Appends the four corners of a frame one unit outside every point.
void AjouteCadre(TPointList& points);
// The points of the sorted list lie on one line.
bool PointsAlignes(const TPointList& points);
// Number of the point SameXY q within 1e-6 in the sorted list; -1 when none.
std::int32_t ChercheIndexPoint(const TPointList& points, const TUnPoint3D& q);
// Pairs of point numbers of each segment's ends, lower first. False (and
// `pairs` incomplete) when an end is not among the points.
bool IndexeSegments(const TPointList& points, const TSegmentList& segs, std::vector<std::int32_t>& pairs);

// Point P lies strictly inside segment s (the test of SuppPointsSurSegments).
bool PointInsideSegment(const TUnPoint3D& p, const TUnSegment& s);

namespace literal {
// The same stages as plain scans: every pass sorts the whole list again, the
// scans start at the front of the lists. Kept as the reference for the fast
// forms above.
void SuppDoublonsRuptures(TSegmentList& ruptures);
void SuppRupturesSurContour(TSegmentList& ruptures, const TSegmentList& segContour);
// `startIndexSkips`: passes begin at a start index that grows by one each
// pass, as first designed. That loses crossings when a new piece sorts in
// front of it; false gives the mended behaviour, which the fast form has.
TSegmentList DecoupeSegments(TSegmentList& ruptures, const TSegmentList* segContour, TPointList& points,
                             bool startIndexSkips = false);
void FiltreSegmentsContour(TSegmentList& segs, const TUnePolyligne& contour);
// `forwardStart`: the segment start index only moves forward from point to
// point, as first designed; right for points sorted by x only. false scans
// from the first segment for every point, which the fast form reproduces.
void SuppPointsSurSegments(TPointList& points, const TSegmentList& segs, bool forwardStart = false);
}  // namespace literal

// Stable sort by CompareSegments: tied segments keep their order. The order
// the passes of DecoupeSegments keep their list in.
void StableSortSegments(std::vector<TUnSegment>& segs);

}  // namespace vx::tin
