#include "ui/Dpi.h"

#include <commctrl.h>

#include <string>

namespace ui {

namespace {

constexpr int kBaseDpi = 96;
// The scales res/art/draw.sh draws bitmaps at, largest first.
constexpr int kPictureScales[] = {200, 150, 125};

// Frees a picture we gave a picture control when the control goes: the
// control is first given none, so it cannot free or draw it afterwards.
LRESULT CALLBACK OwnedPictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR picture) {
  if (message == WM_NCDESTROY) {
    SendMessageW(hwnd, STM_SETIMAGE, IMAGE_BITMAP, 0);
    DeleteObject(reinterpret_cast<HGDIOBJ>(picture));
    RemoveWindowSubclass(hwnd, &OwnedPictureProc, id);
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

int ScreenDpi() {
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kBaseDpi;
    if (screen) ReleaseDC(nullptr, screen);
    return value > 0 ? value : kBaseDpi;
  }();
  return dpi;
}

int Scaled(int pixels) { return MulDiv(pixels, ScreenDpi(), kBaseDpi); }

int PictureScale(int dpi) {
  for (int scale : kPictureScales) {
    if (dpi * 100 >= scale * kBaseDpi) return scale;
  }
  return 100;
}

HBITMAP LoadScaledBitmap(int id) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  const int scale = PictureScale(ScreenDpi());
  if (scale != 100) {
    const std::wstring name = L"B" + std::to_wstring(id) + L"_" + std::to_wstring(scale);
    if (HANDLE bitmap = LoadImageW(module, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)) {
      return static_cast<HBITMAP>(bitmap);
    }
  }
  return static_cast<HBITMAP>(
      LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

void ScalePictures(HWND dialog, int id) {
  if (PictureScale(ScreenDpi()) == 100) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    if (lstrcmpiW(cls, L"Static") != 0) continue;
    if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) continue;
    HBITMAP bitmap = LoadScaledBitmap(id);
    if (!bitmap) return;
    // A picture control frees no picture handed to it or back from it: the
    // one the template gave it is ours now, and the new one is freed when the
    // control goes.
    HGDIOBJ old = reinterpret_cast<HGDIOBJ>(
        SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (old && old != bitmap) DeleteObject(old);
    SetWindowSubclass(child, &OwnedPictureProc, 0, reinterpret_cast<DWORD_PTR>(bitmap));
  }
}

}  // namespace ui
