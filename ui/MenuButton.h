#pragma once
// The Help button: an image button that drops a menu when pressed. After a
// choice it holds the chosen command; a dismissed menu leaves 0. Its own
// command then reaches the dialog as any click does.

#include <windows.h>

#include "ui/ImageButton.h"

namespace ui {

class MenuButton : public ImageButton {
 public:
  MenuButton() = default;
  ~MenuButton() override = default;

  bool Attach(Dialog& dialog, int id);
  // The popup to drop; the caller keeps the menu alive.
  void SetMenu(HMENU popup) { m_hMenu = popup; }
  // Shows the menu under the button and records the command chosen.
  void DropMenu();

  UINT m_nMenuResult = 0;

 private:
  HMENU m_hMenu = nullptr;
};

}  // namespace ui
