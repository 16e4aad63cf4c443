#pragma once
// What the owner-drawn buttons share: the button is bound to a template
// control by id, forced to owner-draw, tracks whether the mouse is over it
// (TrackMouseEvent with TME_LEAVE) and carries one tooltip.

#include <windows.h>

#include <string>

#include "ui/Dialog.h"

namespace ui {

class HoverButton : public OwnerDrawn {
 public:
  HoverButton() = default;
  ~HoverButton() override;
  HoverButton(const HoverButton&) = delete;
  HoverButton& operator=(const HoverButton&) = delete;

  // Binds the control `id` of the dialog; false when the dialog has none.
  bool Attach(Dialog& dialog, int id);
  HWND GetSafeHwnd() const { return m_hWnd; }
  void SetTooltip(const std::wstring& text);
  bool IsHot() const { return m_bHot; }
  // The picture drawn at rest, answered to BM_GETIMAGE as the system's
  // buttons answer it; none here.
  virtual HBITMAP Picture() const { return nullptr; }

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data);

 protected:
  HWND m_hWnd = nullptr;

 private:
  HWND m_hWndTooltip = nullptr;
  std::wstring m_strTooltip;
  bool m_bHot = false;
  bool m_bToolAdded = false;
};

}  // namespace ui
