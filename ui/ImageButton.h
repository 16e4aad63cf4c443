#pragma once
// Push button of the program's look: a normal and a hot image from the
// program's bitmaps (magenta is transparent), drawn left of the caption; no
// disabled image, a disabled button draws its normal image and grey text.

#include <windows.h>

#include "ui/HoverButton.h"

namespace ui {

class ImageButton : public HoverButton {
 public:
  ImageButton() = default;
  ~ImageButton() override;

  // Loads the two bitmaps; a hot id of 0, or a missing hot bitmap, falls
  // back to the normal image.
  void SetImage(int normalId, int hotId = 0);
  void Draw(const DRAWITEMSTRUCT& item) override;
  HBITMAP Picture() const override { return m_hNormal; }

 private:
  HBITMAP m_hNormal = nullptr;
  HBITMAP m_hHot = nullptr;
};

// Loads one of the program's bitmaps, as drawn for the screen's scale; null
// when the program has none by that id.
HBITMAP LoadProgramBitmap(int id);
// Draws a bitmap with magenta (255,0,255) left out.
void DrawMaskedBitmap(HDC dc, HBITMAP bitmap, int x, int y);

}  // namespace ui
