/*
 * Implements a drawing surface held in memory, with one colour per pixel in a row-major vector and
 * texts in a separate list. Lines, frames and fills all end in SetPixel, which drops points
 * outside the picture, so callers may draw past the edges. MoveTo and LineTo share a pen position
 * that each call leaves at its target.
 */
#include "platform/vcl/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace vx::platform::vcl {

TBitmap::TBitmap(int width, int height, TColor fill) : BrushColor(fill) { SetSize(width, height); }

void TBitmap::SetSize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // The factors are widened before multiplying, so a large picture does not overflow int.
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), BrushColor);
  texts_.clear();
}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clDefault;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = color;
}

void TBitmap::FillRect(const TRect& r) {
  const int l = std::max(r.Left, 0), t = std::max(r.Top, 0);
  const int rr = std::min(r.Right, width_), b = std::min(r.Bottom, height_);
  for (int y = t; y < b; ++y) {
    for (int x = l; x < rr; ++x) SetPixel(x, y, BrushColor);
  }
  // Only a fill covering the whole picture drops the texts; a partial fill leaves them to be drawn
  // over it.
  if (l == 0 && t == 0 && rr == width_ && b == height_) texts_.clear();
}

// Each side omits its end point, which the next side draws as its start.
void TBitmap::FrameRect(const TRect& r) {
  MoveTo(r.Left, r.Top);
  LineTo(r.Right - 1, r.Top);
  LineTo(r.Right - 1, r.Bottom - 1);
  LineTo(r.Left, r.Bottom - 1);
  LineTo(r.Left, r.Top);
}

void TBitmap::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
}

void TBitmap::LineTo(int x, int y) {
  // Bresenham, clipped pixel by pixel.
  int x0 = penX_, y0 = penY_;
  // From (0,0) to (3,1), err starts at 2 and the pixels are (0,0), (1,0) and (2,1).
  const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  while (x0 != x || y0 != y) {
    SetPixel(x0, y0, PenColor);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  penX_ = x;
  penY_ = y;
}

void TBitmap::TextOut(int x, int y, std::string text) { texts_.push_back({x, y, std::move(text), PenColor}); }

}  // namespace vx::platform::vcl
