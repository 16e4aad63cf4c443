#pragma once
// Where the program's boxes and the system's dialogs open: over the middle of
// the window that owns them, so that they never open far from the wizard.

#include <windows.h>

namespace ui {

// Moves `window` over the middle of `owner` when the owner is on show, else
// into the middle of the work area.
void CenterOver(HWND window, HWND owner);

// While it lives, the first window of this thread that `owner` owns is
// centred over it as it becomes active, and again whenever its size changes
// until the user moves or sizes it: the system's dialogs place themselves.
class CenterOwnedWindow {
 public:
  explicit CenterOwnedWindow(HWND owner);
  ~CenterOwnedWindow();
  CenterOwnedWindow(const CenterOwnedWindow&) = delete;
  CenterOwnedWindow& operator=(const CenterOwnedWindow&) = delete;

 private:
  static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam);
  HWND m_hWndOwner;
  HHOOK m_hHook = nullptr;
  CenterOwnedWindow* m_pOuter;
};

}  // namespace ui
