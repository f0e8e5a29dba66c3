#pragma once
// A picture the program draws into (a section preview, an icon): pixels
// plus a pen and a brush, with the few drawing operations the dialogs use.
// Texts are kept as items that presenters draw over the pixels in their
// own font.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/types.h"

namespace vx::platform::vcl {

struct TCanvasText {
  int X = 0;
  int Y = 0;
  std::string Text;
  TColor Color = clBlack;
};

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, TColor fill = clWhite);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Clears to the brush colour.
  void SetSize(int width, int height);

  TColor PenColor = clBlack;
  TColor BrushColor = clWhite;

  TColor Pixel(int x, int y) const;  // clDefault outside the picture
  void SetPixel(int x, int y, TColor color);
  void FillRect(const TRect& r);  // with the brush, right and bottom excluded
  void FrameRect(const TRect& r);  // with the pen
  void MoveTo(int x, int y);
  void LineTo(int x, int y);  // with the pen; the end point is not drawn
  void TextOut(int x, int y, std::string text);
  const std::vector<TCanvasText>& Texts() const { return texts_; }
  // Pixels as 0x00BBGGRR, row after row.
  const std::vector<TColor>& Pixels() const { return pixels_; }

 private:
  int width_ = 0, height_ = 0;
  int penX_ = 0, penY_ = 0;
  std::vector<TColor> pixels_;
  std::vector<TCanvasText> texts_;
};

}  // namespace vx::platform::vcl
