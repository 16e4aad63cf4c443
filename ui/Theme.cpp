/*
 * Drawing helpers for the dark look: two shared brushes, classic drawing for buttons and progress
 * bars, a custom-drawn radio button, and the answer to the colour messages.
 */
#include "ui/Theme.h"

#include <uxtheme.h>

#include "ui/Dpi.h"

namespace ui::theme {

HBRUSH BackgroundBrush() {
  // Made on the first call and kept for the process, so callers must not delete it.
  static HBRUSH brush = CreateSolidBrush(kBackground);
  return brush;
}

HBRUSH FieldBrush() {
  static HBRUSH brush = CreateSolidBrush(kField);
  return brush;
}

void UseClassicDrawing(HWND window) {
  // Only direct children are visited. Controls inside a child window keep their visual style.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Button") == 0 || lstrcmpiW(cls, L"msctls_progress32") == 0) {
      // A class list no visual style has: Windows and Wine alike then draw
      // the control classic (Wine takes the empty list for "no list").
      SetWindowTheme(child, L" ", L" ");
    }
  }
}

namespace {

// The circle's side and the room between it and the text, at 100%.
constexpr int kRadioSide = 13;
constexpr int kRadioGap = 4;

}  // namespace

bool IsRadioButton(HWND window) {
  wchar_t cls[16] = {};
  GetClassNameW(window, cls, 16);
  if (lstrcmpiW(cls, L"Button") != 0) return false;
  // Check boxes, group boxes and push buttons share the Button class, so the style type decides.
  const LONG_PTR kind = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
  return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

LRESULT DrawRadioButton(const NMCUSTOMDRAW& draw) {
  // The whole button is painted at prepaint, and CDRF_SKIPDEFAULT keeps the system from drawing
  // over it.
  if (draw.dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
  const HWND button = draw.hdr.hwndFrom;
  const HDC dc = draw.hdc;
  const RECT rect = draw.rc;
  FillRect(dc, &rect, BackgroundBrush());
  const int side = Scaled(kRadioSide);
  // A 24-pixel row with a side of 13 puts the circle's top 5 pixels below the row's top.
  const int top = rect.top + (rect.bottom - rect.top - side) / 2;
  RECT circle = {rect.left, top, rect.left + side, top + side};
  const bool enabled = IsWindowEnabled(button) != FALSE;
  const bool pushed = (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  // A field-coloured circle with a light rim, and a light dot when chosen.
  const COLORREF rim = enabled ? kText : kDisabledText;
  HPEN pen = CreatePen(PS_SOLID, Scaled(1), rim);
  HBRUSH face = CreateSolidBrush(pushed ? kBackground : kField);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, face);
  Ellipse(dc, circle.left, circle.top, circle.right, circle.bottom);
  if (SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) {
    HBRUSH dot = CreateSolidBrush(rim);
    SelectObject(dc, dot);
    SelectObject(dc, GetStockObject(NULL_PEN));
    // At a side of 13 the inset is 4, and the dot's box spans six pixels, because Ellipse leaves
    // out the right and bottom edges.
    const int inset = side / 4 + 1;
    Ellipse(dc, circle.left + inset, circle.top + inset, circle.right - inset + 1,
            circle.bottom - inset + 1);
    // The dot brush is swapped out before deletion, because a brush selected into a DC must not be
    // deleted.
    SelectObject(dc, face);
    DeleteObject(dot);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(face);
  DeleteObject(pen);

  wchar_t text[256] = {};
  GetWindowTextW(button, text, 256);
  HGDIOBJ oldFont =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? kText : kDisabledText);
  RECT textRect = {circle.right + Scaled(kRadioGap), rect.top, rect.right, rect.bottom};
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  DrawTextW(dc, text, -1, &textRect, format);
  if (draw.uItemState & CDIS_FOCUS) {
    RECT focus = textRect;
    // DT_CALCRECT ignores DT_VCENTER, so the measured box is centred in the row again below.
    DrawTextW(dc, text, -1, &focus, format | DT_CALCRECT);
    const int height = focus.bottom - focus.top;
    focus.top = rect.top + (rect.bottom - rect.top - height) / 2;
    focus.bottom = focus.top + height;
    InflateRect(&focus, 1, 1);
    DrawFocusRect(dc, &focus);
  }
  SelectObject(dc, oldFont);
  return CDRF_SKIPDEFAULT;
}

HBRUSH ControlColor(UINT message, HDC dc) {
  // Only edits and list boxes get the darker field colours; everything else gets the background.
  const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, kText);
  SetBkColor(dc, field ? kField : kBackground);
  return field ? FieldBrush() : BackgroundBrush();
}

}  // namespace ui::theme
