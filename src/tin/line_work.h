#pragma once
// The line work of a terrain model: break lines and the outline as
// segments, cleaned of overlaps, split at their crossings, filtered by the
// outline; the points lying on the result dropped, and the ends of the
// result found among the points.
//
// Each stage gives the lists its plain scan along x would give, bit for bit
// (the scans are kept with the tests, as their reference), at a cost that
// follows what the line work holds rather than the product of its sizes:
// grids in place of the scans, passes that only look again at what the
// previous pass changed.
#include <cstdint>
#include <vector>

#include "geometry/fonctions_cao.h"

namespace vx::tin {

using geometry::TPointList;
using geometry::TSegmentList;
using geometry::TUnePolyligne;
using geometry::TUnPoint3D;
using geometry::TUnSegment;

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
// `ended` (when given) becomes false when the splitting found more
// crossings than its segments can have and was stopped: the result is then
// not the line work split.
TSegmentList DecoupeSegments(TSegmentList& ruptures, const TSegmentList* segContour, TPointList& points,
                             bool* ended = nullptr);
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

// Stable sort by CompareSegments: tied segments keep their order. The order
// the passes of DecoupeSegments keep their list in.
void StableSortSegments(std::vector<TUnSegment>& segs);

}  // namespace vx::tin
