#include "ui/Placement.h"

#include <commctrl.h>

namespace ui {

namespace {

// The scope of this thread that waits for a window to centre, if any.
thread_local CenterOwnedWindow* t_pWaiting = nullptr;

// A system dialog may still change its size once it is on show (the file
// dialog takes the size it had last): it is centred again at each change
// until the user moves or sizes it.
LRESULT CALLBACK KeepCentered(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                              DWORD_PTR owner) {
  if (message == WM_ENTERSIZEMOVE || message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, &KeepCentered, id);
  } else if (message == WM_WINDOWPOSCHANGED &&
             !(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOSIZE)) {
    CenterOver(window, reinterpret_cast<HWND>(owner));
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void CenterOver(HWND window, HWND owner) {
  RECT area{}, mine{};
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
    GetWindowRect(owner, &area);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  GetWindowRect(window, &mine);
  const int width = mine.right - mine.left, height = mine.bottom - mine.top;
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CenterOwnedWindow::CenterOwnedWindow(HWND owner) : m_hWndOwner(owner), m_pOuter(t_pWaiting) {
  if (!owner) return;
  m_hHook = SetWindowsHookExW(WH_CBT, &CenterOwnedWindow::OnCbt, nullptr, GetCurrentThreadId());
  if (m_hHook) t_pWaiting = this;
}

CenterOwnedWindow::~CenterOwnedWindow() {
  if (!m_hHook) return;
  UnhookWindowsHookEx(m_hHook);
  t_pWaiting = m_pOuter;
}

LRESULT CALLBACK CenterOwnedWindow::OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  CenterOwnedWindow* self = t_pWaiting;
  if (code == HCBT_ACTIVATE && self && self->m_hWndOwner) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    if (GetWindow(window, GW_OWNER) == self->m_hWndOwner) {
      CenterOver(window, self->m_hWndOwner);
      SetWindowSubclass(window, &KeepCentered, 0, reinterpret_cast<DWORD_PTR>(self->m_hWndOwner));
      // Once: a dialog the user has moved stays where it was put.
      self->m_hWndOwner = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace ui
