/*
 * Registers the button with its dialog and drops its menu just below the button's lower left
 * corner, storing the chosen command.
 */
#include "ui/MenuButton.h"

#include "ui/SystemDialogs.h"

namespace ui {

bool MenuButton::Attach(Dialog& dialog, int id) {
  if (!ImageButton::Attach(dialog, id)) return false;
  dialog.RegisterMenuButton(id, this);
  return true;
}

void MenuButton::DropMenu() {
  // Reset first, so that an early return reads as a dismissed menu.
  m_nMenuResult = 0;
  if (!m_hMenu || !m_hWnd) return;
  RECT rect{};
  GetWindowRect(m_hWnd, &rect);
  m_nMenuResult = TrackMenu(GetParent(m_hWnd), m_hMenu, POINT{rect.left, rect.bottom});
}

}  // namespace ui
