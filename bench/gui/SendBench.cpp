// Cross-thread SendMessageW round trips per second: the floor under a page
// that a worker reports to by synchronous sends. A worker sends COUNT
// messages to a window of this thread, which waits in GetMessage, or as
// ui::WorkerThread::WaitPumping waits, or waits so and handles each send as
// the scan preview page handles a row (list insert, shell icon by name).
// Prints one line per case and round.
//
// Usage: gui_send_bench [COUNT [ROUNDS [CASE]]]   (CASE 0, 1 or 2: that one only)
#include <windows.h>
// needs windows.h first
#include <commctrl.h>
#include <process.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "ui/Dialog.h"

namespace {

constexpr UINT kProbe = WM_APP + 7;
constexpr UINT kDone = WM_APP + 8;
int g_count = 20000;
HWND g_target = nullptr;
HWND g_list = nullptr;
bool g_rowWork = false;
DWORD g_uiThread = 0;

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int Icon(const wchar_t* name) {
  SHFILEINFOW info{};
  SHGetFileInfoW(
      name, FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
      SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_SHELLICONSIZE);
  return info.iIcon;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kProbe) {
    if (g_rowWork) {
      wchar_t name[64];
      swprintf(name, 64, L"folder%02d/file%05d.txt", static_cast<int>(wParam % 50),
               static_cast<int>(wParam));
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_IMAGE;
      item.iItem = static_cast<int>(SendMessageW(g_list, LVM_GETITEMCOUNT, 0, 0));
      item.pszText = name;
      item.iImage = Icon(name);
      SendMessageW(g_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    return 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

unsigned WINAPI Sender(void*) {
  for (int i = 0; i < g_count; ++i) SendMessageW(g_target, kProbe, static_cast<WPARAM>(i), 0);
  PostThreadMessageW(g_uiThread, kDone, 0, 0);
  return 0;
}

// wait: 0 a GetMessage loop, 1 MsgWaitForMultipleObjects(QS_ALLINPUT) and
// ui::PumpPending as ui::WorkerThread::WaitPumping does.
void Run(const char* label, int wait) {
  SendMessageW(g_list, LVM_DELETEALLITEMS, 0, 0);
  for (MSG old; PeekMessageW(&old, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&old);
  const double start = Now();
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Sender, nullptr, 0, nullptr));
  if (wait == 0) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kDone) DispatchMessageW(&msg);
  } else {
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      ui::PumpPending();
    }
  }
  const double seconds = Now() - start;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  std::printf("sends %-32s %d in %.3f s: %.0f sends/s, %.1f us each\n", label, g_count, seconds,
              g_count / seconds, seconds * 1e6 / g_count);
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  g_uiThread = GetCurrentThreadId();
  if (argc > 1) g_count = _wtoi(argv[1]);
  const int rounds = argc > 2 ? _wtoi(argv[2]) : 1;
  const int only = argc > 3 ? _wtoi(argv[3]) : -1;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSW cls{};
  cls.lpfnWndProc = &Proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"QzrProbe";
  RegisterClassW(&cls);
  g_target = CreateWindowW(L"QzrProbe", L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  g_list = CreateWindowW(WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 400, 300,
                         g_target, nullptr, GetModuleHandleW(nullptr), nullptr);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 150;
  column.pszText = const_cast<wchar_t*>(L"FILENAME");
  SendMessageW(g_list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  SendMessageW(g_list, WM_SETREDRAW, FALSE, 0);
  ui::PumpPending();
  for (int r = 0; r < rounds; ++r) {
    g_rowWork = false;
    if (only < 0 || only == 0) Run("bare, GetMessage", 0);
    if (only < 0 || only == 1) Run("bare, WaitPumping", 1);
    g_rowWork = true;
    if (only < 0 || only == 2) Run("list insert + icon, WaitPumping", 1);
  }
  return 0;
}
