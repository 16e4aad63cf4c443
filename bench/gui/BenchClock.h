#pragma once
// What the GUI benchmark programs share: a clock in seconds and a click that
// handles what follows it.

#include <windows.h>

#include "ui/Dialog.h"

namespace bench {

inline double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline void Click(HWND dialog, int id) {
  SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
  ui::PumpPending();
}

}  // namespace bench
