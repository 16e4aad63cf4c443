#include "ui/Theme.h"

namespace ui::theme {

HBRUSH BackgroundBrush() {
  static HBRUSH brush = CreateSolidBrush(kBackground);
  return brush;
}

HBRUSH FieldBrush() {
  static HBRUSH brush = CreateSolidBrush(kField);
  return brush;
}

HBRUSH ControlColor(UINT message, HDC dc) {
  const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, kText);
  SetBkColor(dc, field ? kField : kBackground);
  return field ? FieldBrush() : BackgroundBrush();
}

}  // namespace ui::theme
