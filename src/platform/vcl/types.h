#pragma once
// Small value types of the form model: modal results, key codes, colours,
// alignment and layout choices. They carry the toolkit's meanings (a modal
// result of 2 is a cancel, key 27 is Esc) so that dialog code reads the way
// the dialogs are described.
#include <cstdint>
#include <functional>

namespace vx::platform::vcl {

class TComponent;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

using Word = std::uint16_t;
constexpr Word VK_BACK = 8;
constexpr Word VK_TAB = 9;
constexpr Word VK_RETURN = 13;
constexpr Word VK_ESCAPE = 27;
constexpr Word VK_SPACE = 32;
constexpr Word VK_PRIOR = 33;
constexpr Word VK_NEXT = 34;
constexpr Word VK_END = 35;
constexpr Word VK_HOME = 36;
constexpr Word VK_LEFT = 37;
constexpr Word VK_UP = 38;
constexpr Word VK_RIGHT = 39;
constexpr Word VK_DOWN = 40;
constexpr Word VK_DELETE = 46;
constexpr Word VK_F1 = 112;
constexpr Word VK_F2 = 113;

using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;

// Colours as the toolkit stores them: 0x00BBGGRR. clDefault leaves the
// presenter's own colour for the control.
using TColor = std::int32_t;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGrayText = 0x808080;
// The face of buttons and of cells that show a value the user cannot edit.
constexpr TColor clBtnFace = 0xF0F0F0;
constexpr TColor RGBColor(int r, int g, int b) { return (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF); }
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// How a container places its children. Absolute uses each child's bounds
// (and Align); Column and Row stack them in creation order, which is how
// most dialogs are declared.
enum class TLayout { Absolute, Column, Row };

enum class TCursor { crDefault, crHandPoint, crCross };

enum class TBorderStyle { bsSizeable, bsDialog, bsSingle, bsToolWindow, bsSizeToolWin, bsNone };
enum class TPosition { poDesigned, poScreenCenter, poOwnerFormCenter };
enum class TFormStyle { fsNormal, fsStayOnTop };
// Which window owns a form while it is shown: the active window of the
// calling thread (command dialogs), or the desktop (top-level, as the
// message dialog is).
enum class TOwnerMode { ActiveWindow, Desktop };

using TNotifyEvent = std::function<void(TComponent& Sender)>;
using TKeyEvent = std::function<void(TComponent& Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TComponent& Sender, char& Key)>;
using TMouseMoveEvent = std::function<void(TComponent& Sender, TShiftState Shift, int X, int Y)>;
using TCloseQueryEvent = std::function<void(TComponent& Sender, bool& CanClose)>;

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

}  // namespace vx::platform::vcl
