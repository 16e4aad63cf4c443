#pragma once
// The screen's scale. The program declares itself system DPI aware in its
// manifest: Windows then leaves its drawing alone, the dialog templates grow
// with the dialog font, and the rest (pictures, lengths given in pixels) is
// ours to scale.

#include <windows.h>

namespace ui {

// Dots per inch of the screen, read once (a system-aware program keeps the
// scale it started with).
int ScreenDpi();
// A length given for 96 DPI, at the screen's scale.
int Scaled(int pixels);
// The scale, in percent, of the pictures to use: the largest that res/art
// draws (100, 125, 150, 200) not above the screen's.
int PictureScale(int dpi);
// One of the program's bitmaps as drawn for the screen's scale: the one
// named B<id>_<percent> when the program has it, else the bitmap `id`; null
// when there is neither.
HBITMAP LoadScaledBitmap(int id);
// Puts the bitmap `id` at the screen's scale into every picture control
// (bitmap static) of the dialog; the controls take the picture's size.
void ScalePictures(HWND dialog, int id);

}  // namespace ui
