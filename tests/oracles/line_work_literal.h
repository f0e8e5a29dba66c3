#pragma once
// The line-work stages as plain scans along x: every pass sorts the whole
// list again, the scans start at the front of the lists. The references the
// stages of tin/line_work.h are checked (and timed) against; written apart
// from them, sharing only the geometry records and the segment sort.
#include "tin/line_work.h"

namespace vx::tin {

namespace literal {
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

}  // namespace vx::tin
