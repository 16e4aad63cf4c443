#include "ui/HoverButton.h"

#include <commctrl.h>

namespace ui {

HoverButton::~HoverButton() {
  if (m_hWnd && IsWindow(m_hWnd)) RemoveWindowSubclass(m_hWnd, &HoverButton::SubclassProc, 0);
  if (m_hWndTooltip && IsWindow(m_hWndTooltip)) ::DestroyWindow(m_hWndTooltip);
}

bool HoverButton::Attach(Dialog& dialog, int id) {
  m_hWnd = dialog.GetDlgItem(id);
  if (!m_hWnd) return false;
  const LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~LONG_PTR{BS_TYPEMASK}) | BS_OWNERDRAW);
  SetWindowSubclass(m_hWnd, &HoverButton::SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
  dialog.RegisterOwnerDrawn(id, this);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  return true;
}

void HoverButton::SetTooltip(const std::wstring& text) {
  m_strTooltip = text;
  if (!m_hWnd) return;
  if (!m_hWndTooltip) {
    m_hWndTooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                    WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetParent(m_hWnd),
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = GetParent(m_hWnd);
  info.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
  info.lpszText = const_cast<wchar_t*>(m_strTooltip.c_str());
  SendMessageW(m_hWndTooltip, m_bToolAdded ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
               reinterpret_cast<LPARAM>(&info));
  m_bToolAdded = true;
}

LRESULT CALLBACK HoverButton::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<HoverButton*>(data);
  switch (message) {
    case WM_MOUSEMOVE:
      if (!self->m_bHot) {
        self->m_bHot = true;
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_MOUSELEAVE:
      self->m_bHot = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_ERASEBKGND:
      return 1;  // the owner draw covers the whole button
    case BM_GETIMAGE:
      if (wParam == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(self->Picture());
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &HoverButton::SubclassProc, 0);
      self->m_hWnd = nullptr;
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace ui
