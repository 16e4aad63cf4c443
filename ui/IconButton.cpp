#include "ui/IconButton.h"

#include "ui/Dpi.h"
#include "ui/Theme.h"

namespace ui {

namespace {

// A small icon at 96 DPI; the icons hold an image for each scale.
constexpr int kIconSize = 16;

int IconSize() { return Scaled(kIconSize); }

HICON LoadProgramIcon(int id) {
  if (id == 0) return nullptr;
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                       IconSize(), IconSize(), 0));
}

// The sibling picture control (a bitmap static) that lies under the button,
// if any.
HWND PictureUnder(HWND button) {
  HWND parent = GetParent(button);
  RECT mine{};
  GetWindowRect(button, &mine);
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (child == button) continue;
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    if (lstrcmpiW(cls, L"Static") != 0) continue;
    if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) continue;
    RECT theirs{}, overlap{};
    GetWindowRect(child, &theirs);
    if (IntersectRect(&overlap, &mine, &theirs)) return child;
  }
  return nullptr;
}

}  // namespace

IconButton::~IconButton() {
  if (m_hIconHover) DestroyIcon(m_hIconHover);
  if (m_hIconOther) DestroyIcon(m_hIconOther);
}

void IconButton::SetIcon(int hoverIconId, int otherIconId) {
  m_hIconHover = LoadProgramIcon(hoverIconId);
  m_hIconOther = LoadProgramIcon(otherIconId);
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void IconButton::PaintBackground(HDC dc, const RECT& rect) const {
  FillRect(dc, &rect, theme::BackgroundBrush());
  if (!m_bTransparent) return;
  HWND picture = PictureUnder(m_hWnd);
  HBITMAP bitmap =
      picture ? reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0))
              : nullptr;
  if (!bitmap) return;
  POINT origin{0, 0};
  MapWindowPoints(m_hWnd, picture, &origin, 1);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, origin.x,
         origin.y, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

void IconButton::Draw(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const RECT& rect = item.rcItem;
  PaintBackground(dc, rect);
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  if (HICON icon = IconFor(IsHot())) {
    const int shift = pressed ? 1 : 0;
    const int size = IconSize();
    DrawIconEx(dc, (rect.left + rect.right - size) / 2 + shift,
               (rect.top + rect.bottom - size) / 2 + shift, icon, size, size, 0, nullptr,
               DI_NORMAL);
  }
  if (m_bDrawBorder) {
    RECT frame = rect;
    DrawEdge(dc, &frame, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
}

}  // namespace ui
