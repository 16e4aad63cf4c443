#pragma once
// The program's dark look: dark surfaces, light text, drawn by us through
// the colour messages and owner-drawn buttons.

#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>

namespace ui::theme {

constexpr COLORREF kBackground = RGB(0x3B, 0x3B, 0x3B);
constexpr COLORREF kField = RGB(0x26, 0x26, 0x26);  // edits and lists
constexpr COLORREF kText = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kDisabledText = RGB(0x8C, 0x8C, 0x8C);
constexpr COLORREF kButtonTop = RGB(0x5A, 0x5A, 0x5A);
constexpr COLORREF kButtonBottom = RGB(0x2E, 0x2E, 0x2E);
constexpr COLORREF kButtonHotTop = RGB(0x7A, 0x6A, 0x3A);
constexpr COLORREF kButtonHotBottom = RGB(0x4A, 0x3C, 0x1C);
constexpr COLORREF kButtonBorder = RGB(0x1A, 0x1A, 0x1A);
constexpr COLORREF kProgressBar = RGB(0xE0, 0xA0, 0x30);

HBRUSH BackgroundBrush();
HBRUSH FieldBrush();

// Under common controls 6 with visual styles, group boxes, check boxes,
// radio buttons and progress bars draw their text and bar in the visual
// style's colours, whatever the colour messages say: these children of the
// window are switched to the classic drawing, which honours the dark look.
void UseClassicDrawing(HWND window);

// Answers the NM_CUSTOMDRAW of a radio button: the circle at the screen's
// scale (the system draws it at a fixed size beside text that grows), then
// the text in the dark look's colours. Any other stage is left to the
// button.
LRESULT DrawRadioButton(const NMCUSTOMDRAW& draw);
bool IsRadioButton(HWND window);

// Answers a WM_CTLCOLOR* message: sets the colours on the control's DC and
// returns the brush to paint its background with.
HBRUSH ControlColor(UINT message, HDC dc);

}  // namespace ui::theme
