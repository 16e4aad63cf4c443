#include "ui/Theme.h"

#include <uxtheme.h>

namespace ui::theme {

HBRUSH BackgroundBrush() {
  static HBRUSH brush = CreateSolidBrush(kBackground);
  return brush;
}

HBRUSH FieldBrush() {
  static HBRUSH brush = CreateSolidBrush(kField);
  return brush;
}

void UseClassicDrawing(HWND window) {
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

HBRUSH ControlColor(UINT message, HDC dc) {
  const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, kText);
  SetBkColor(dc, field ? kField : kBackground);
  return field ? FieldBrush() : BackgroundBrush();
}

}  // namespace ui::theme
