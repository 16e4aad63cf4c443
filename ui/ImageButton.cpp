#include "ui/ImageButton.h"

#include "ui/Dpi.h"
#include "ui/Theme.h"

namespace ui {

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr int kImageGap = 4;

void FillGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
  TRIVERTEX vertices[2] = {};
  vertices[0].x = rect.left;
  vertices[0].y = rect.top;
  vertices[0].Red = static_cast<COLOR16>(GetRValue(top) << 8);
  vertices[0].Green = static_cast<COLOR16>(GetGValue(top) << 8);
  vertices[0].Blue = static_cast<COLOR16>(GetBValue(top) << 8);
  vertices[1].x = rect.right;
  vertices[1].y = rect.bottom;
  vertices[1].Red = static_cast<COLOR16>(GetRValue(bottom) << 8);
  vertices[1].Green = static_cast<COLOR16>(GetGValue(bottom) << 8);
  vertices[1].Blue = static_cast<COLOR16>(GetBValue(bottom) << 8);
  GRADIENT_RECT gradient = {0, 1};
  GradientFill(dc, vertices, 2, &gradient, 1, GRADIENT_FILL_RECT_V);
}

}  // namespace

HBITMAP LoadProgramBitmap(int id) { return LoadScaledBitmap(id); }

void DrawMaskedBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  TransparentBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight,
                 kTransparent);
  SelectObject(source, old);
  DeleteDC(source);
}

ImageButton::~ImageButton() {
  if (m_hHot && m_hHot != m_hNormal) DeleteObject(m_hHot);
  if (m_hNormal) DeleteObject(m_hNormal);
}

void ImageButton::SetImage(int normalId, int hotId) {
  m_hNormal = LoadProgramBitmap(normalId);
  m_hHot = hotId ? LoadProgramBitmap(hotId) : nullptr;
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void ImageButton::Draw(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool hot = IsHot() && !disabled;

  FillGradient(dc, rect, hot || pressed ? theme::kButtonHotTop : theme::kButtonTop,
               hot || pressed ? theme::kButtonHotBottom : theme::kButtonBottom);
  HBRUSH border = CreateSolidBrush(theme::kButtonBorder);
  FrameRect(dc, &rect, border);
  DeleteObject(border);

  wchar_t caption[128] = {};
  GetWindowTextW(item.hwndItem, caption, 128);
  HGDIOBJ oldFont =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
  SIZE textSize{};
  GetTextExtentPoint32W(dc, caption, lstrlenW(caption), &textSize);

  HBITMAP image = hot && m_hHot ? m_hHot : m_hNormal;
  BITMAP bitmap{};
  if (image) GetObjectW(image, sizeof(bitmap), &bitmap);
  const int gap = image && caption[0] ? Scaled(kImageGap) : 0;
  const int contentWidth = bitmap.bmWidth + gap + textSize.cx;
  int x = rect.left + (rect.right - rect.left - contentWidth) / 2 + (pressed ? 1 : 0);
  const int shift = pressed ? 1 : 0;
  if (image) {
    DrawMaskedBitmap(dc, image, x,
                     rect.top + (rect.bottom - rect.top - bitmap.bmHeight) / 2 + shift);
    x += bitmap.bmWidth + gap;
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, disabled ? theme::kDisabledText : theme::kText);
  RECT textRect = {x, rect.top + shift, rect.right, rect.bottom + shift};
  DrawTextW(dc, caption, -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = rect;
    InflateRect(&focus, -Scaled(3), -Scaled(3));
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace ui
