#pragma once
// Small icon button (corner buttons, information buttons): the first icon
// while the mouse is over it, the second otherwise (the first always when
// there is no second), no border, and drawn transparent: what lies under it
// in the dialog (the header picture or the dialog's surface) shows around
// the icon.

#include <windows.h>

#include "ui/HoverButton.h"

namespace ui {

class IconButton : public HoverButton {
 public:
  IconButton() = default;
  ~IconButton() override;

  // Icon resources of the program; 0 for "no second icon".
  void SetIcon(int hoverIconId, int otherIconId = 0);
  void DrawBorder(bool draw) { m_bDrawBorder = draw; }
  void DrawTransparent(bool transparent) { m_bTransparent = transparent; }
  // The icon drawn in the given hover state (null when not loaded).
  HICON IconFor(bool hot) const { return hot || !m_hIconOther ? m_hIconHover : m_hIconOther; }
  void Draw(const DRAWITEMSTRUCT& item) override;

 private:
  void PaintBackground(HDC dc, const RECT& rect) const;

  HICON m_hIconHover = nullptr;
  HICON m_hIconOther = nullptr;
  bool m_bDrawBorder = true;
  bool m_bTransparent = false;
};

}  // namespace ui
