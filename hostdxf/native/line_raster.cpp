#include "line_raster.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

namespace vx::raster {
namespace {

// A piece of a segment spans at most this many pixels, so that the box of
// pixels looked at around it stays close to the stroke itself.
constexpr double kPiece = 12.0;

// One horizontal band of the canvas [row0, row1), drawn on its own: every
// pixel is changed by one band only, always in the order of the lines, so
// the result does not depend on how many bands there are.
class Band {
 public:
  Band(Canvas canvas, int row0, int row1, double width, float* out)
      : canvas_(canvas), row0_(row0), row1_(row1), out_(out),
        scratch_(static_cast<std::size_t>(row1 - row0) * static_cast<std::size_t>(canvas.cols), 0.0f) {
    reach_ = 0.5 * width + 0.5;
    // A stroke narrower than a pixel covers a pixel it crosses by its width
    // (the area of the pixel inside it); the ramp at its sides is a pixel wide.
    plateau_ = std::min(width, 1.0);
    low_ = row0 - reach_;
    high_ = row1 + reach_;
  }

  void Segment(double ax, double ay, double bx, double by) {
    // Most segments lie in another band: a cheap test first (one that is
    // not finite fails it or the test below).
    if ((ay < low_ && by < low_) || (ay > high_ && by > high_)) return;
    if (!(std::isfinite(ax) && std::isfinite(ay) && std::isfinite(bx) && std::isfinite(by))) return;
    // Only the part of the segment near the band matters: every pixel of
    // the band is nearest that part.
    if (!Clip(ax, ay, bx, by, -reach_, row0_ - reach_, canvas_.cols + reach_, row1_ + reach_)) return;
    const double length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    // Ends so far apart that their difference overflows leave no number to draw with.
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(ax + ay + bx + by)) return;
    const int pieces = std::max(1, static_cast<int>(std::ceil(length / kPiece)));
    double px = ax, py = ay;
    for (int k = 1; k <= pieces; ++k) {
      const double t = static_cast<double>(k) / pieces;
      const double qx = k == pieces ? bx : ax + (bx - ax) * t;
      const double qy = k == pieces ? by : ay + (by - ay) * t;
      Piece(px, py, qx, qy);
      px = qx;
      py = qy;
    }
  }

  // The polyline drawn since the last call is added to the image.
  void EndLine() {
    for (const std::size_t at : touched_) {
      float& o = out_[at];
      o = std::min(1.0f, o + scratch_[at - Offset()]);
      scratch_[at - Offset()] = 0.0f;
    }
    touched_.clear();
  }

 private:
  std::size_t Offset() const { return static_cast<std::size_t>(row0_) * static_cast<std::size_t>(canvas_.cols); }

  // Liang-Barsky: the segment cut to the box; false when nothing is left.
  static bool Clip(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1, double y1) {
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0.0) {
        if (q[i] < 0.0) return false;
        continue;
      }
      const double r = q[i] / p[i];
      if (p[i] < 0.0) {
        if (r > t1) return false;
        t0 = std::max(t0, r);
      } else {
        if (r < t0) return false;
        t1 = std::min(t1, r);
      }
    }
    const double sx = ax, sy = ay;
    ax = sx + t0 * dx;
    ay = sy + t0 * dy;
    bx = sx + t1 * dx;
    by = sy + t1 * dy;
    return true;
  }

  void Piece(double ax, double ay, double bx, double by) {
    const int c0 = std::max(0, static_cast<int>(std::ceil(std::min(ax, bx) - reach_ - 0.5)));
    const int c1 = std::min(canvas_.cols - 1, static_cast<int>(std::floor(std::max(ax, bx) + reach_ - 0.5)));
    const int r0 = std::max(row0_, static_cast<int>(std::ceil(std::min(ay, by) - reach_ - 0.5)));
    const int r1 = std::min(row1_ - 1, static_cast<int>(std::floor(std::max(ay, by) + reach_ - 0.5)));
    if (c0 > c1 || r0 > r1) return;
    const double vx = bx - ax, vy = by - ay;
    // t, the place along the piece nearest a pixel's centre, grows by the
    // same step from one column to the next.
    const double inverse = 1.0 / (vx * vx + vy * vy);
    const double stepT = vx * inverse;
    const double reach2 = reach_ * reach_;
    const auto cols = static_cast<std::size_t>(canvas_.cols);
    for (int r = r0; r <= r1; ++r) {
      const double cy = r + 0.5 - ay;
      const std::size_t rowAt = static_cast<std::size_t>(r - row0_) * cols;
      float* row = scratch_.data() + rowAt;
      double cx = c0 + 0.5 - ax;
      double along = (cx * vx + cy * vy) * inverse;
      for (int c = c0; c <= c1; ++c, cx += 1.0, along += stepT) {
        const double t = along < 0.0 ? 0.0 : along > 1.0 ? 1.0 : along;
        const double ex = cx - t * vx, ey = cy - t * vy;
        const double d2 = ex * ex + ey * ey;
        if (d2 >= reach2) continue;
        const auto cover = static_cast<float>(std::min(reach_ - std::sqrt(d2), plateau_));
        float& s = row[c];
        if (s == 0.0f) touched_.push_back(Offset() + rowAt + static_cast<std::size_t>(c));
        s = std::max(s, cover);
      }
    }
  }

  Canvas canvas_;
  int row0_, row1_;
  float* out_;
  double reach_ = 0.0, plateau_ = 0.0, low_ = 0.0, high_ = 0.0;
  std::vector<float> scratch_;
  std::vector<std::size_t> touched_;
};

void DrawBand(const double* xy, std::size_t vertices, const std::int64_t* starts, std::size_t lines,
              const double m[6], Band& band) {
  for (std::size_t k = 0; k < lines; ++k) {
    const auto first = static_cast<std::size_t>(std::max<std::int64_t>(starts[k], 0));
    const auto last = std::min(static_cast<std::size_t>(std::max<std::int64_t>(starts[k + 1], 0)), vertices);
    if (last < first + 2) continue;
    double px = m[0] * xy[2 * first] + m[1] * xy[2 * first + 1] + m[2];
    double py = m[3] * xy[2 * first] + m[4] * xy[2 * first + 1] + m[5];
    for (std::size_t v = first + 1; v < last; ++v) {
      const double qx = m[0] * xy[2 * v] + m[1] * xy[2 * v + 1] + m[2];
      const double qy = m[3] * xy[2 * v] + m[4] * xy[2 * v + 1] + m[5];
      band.Segment(px, py, qx, qy);
      px = qx;
      py = qy;
    }
    band.EndLine();
  }
}

}  // namespace

std::vector<float> StrokeCoverage(const double* xy, std::size_t vertices, const std::int64_t* starts,
                                  std::size_t lines, const double affine[6], double width, Canvas canvas) {
  std::vector<float> out(static_cast<std::size_t>(std::max(canvas.rows, 0)) *
                             static_cast<std::size_t>(std::max(canvas.cols, 0)),
                         0.0f);
  if (canvas.rows <= 0 || canvas.cols <= 0 || lines == 0 || !(width > 0) || !std::isfinite(width)) return out;
  // A few bands side by side: each pixel belongs to one, and is changed in
  // the order of the lines whatever the number of bands.
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const int bands = static_cast<int>(std::min<unsigned>({hardware, 4u, static_cast<unsigned>(canvas.rows)}));
  std::vector<Band> parts;
  parts.reserve(static_cast<std::size_t>(bands));
  for (int b = 0; b < bands; ++b) {
    parts.emplace_back(canvas, canvas.rows * b / bands, canvas.rows * (b + 1) / bands, width, out.data());
  }
  if (bands == 1) {
    DrawBand(xy, vertices, starts, lines, affine, parts[0]);
    return out;
  }
  std::vector<std::thread> workers;
  std::vector<std::exception_ptr> failed(parts.size());
  workers.reserve(parts.size());
  std::size_t started = 0;
  try {
    for (; started < parts.size(); ++started) {
      workers.emplace_back([&, b = started] {
        try {
          DrawBand(xy, vertices, starts, lines, affine, parts[b]);
        } catch (...) {
          failed[b] = std::current_exception();
        }
      });
    }
  } catch (const std::system_error&) {
    // No thread to be had: the bands left are drawn here.
  }
  for (std::size_t b = started; b < parts.size(); ++b) {
    try {
      DrawBand(xy, vertices, starts, lines, affine, parts[b]);
    } catch (...) {
      failed[b] = std::current_exception();
    }
  }
  for (auto& w : workers) w.join();
  for (const auto& e : failed) {
    if (e) std::rethrow_exception(e);
  }
  return out;
}

}  // namespace vx::raster
