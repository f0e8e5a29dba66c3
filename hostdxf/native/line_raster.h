#pragma once
// Antialiased strokes of many polylines into a coverage image, for the
// picture of a large drawing: the model's face edges and its contours are
// millions of vertices, which a general-purpose rasteriser strokes far more
// slowly than their few pixels need. Free of Python: the native module
// wraps it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::raster {

// Where the strokes go: an image of `rows` x `cols` pixels, row 0 at the
// top; x runs right and y down in pixel units, the centre of pixel (row r,
// column c) being (c + 0.5, r + 0.5).
struct Canvas {
  int rows = 0;
  int cols = 0;
};

// The coverage (0 to 1) of each pixel by the polylines `xy[starts[k]]` to
// `xy[starts[k + 1] - 1]` (pairs of doubles, in drawing units), taken to
// pixels by x' = a x + b y + c, y' = d x + e y + f (`affine` = a..f),
// stroked `width` pixels wide with round joins and caps. Within one
// polyline a pixel takes the stroke's coverage once, however many of its
// segments pass it; the coverages of separate polylines add up to at most
// 1, as a filled path's winding does. A segment with a coordinate that is
// not finite is left out. The result is row-major, `canvas.rows` x
// `canvas.cols`.
std::vector<float> StrokeCoverage(const double* xy, std::size_t vertices, const std::int64_t* starts,
                                  std::size_t lines, const double affine[6], double width, Canvas canvas);

}  // namespace vx::raster
