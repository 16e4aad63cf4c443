// Time from the scan preview page's start to the end of its run, in each
// mode, against the same engine run with no page (what `ziprepair list`
// does before it prints), on one archive. Prints one line per mode with the
// two times and their ratio.
//
// Usage: gui_preview_bench ARCHIVE [RUNS]

#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/QuendaArchiveRepProjApp.h"
#include "bench/gui/BenchClock.h"
#include "pages/QuendaArchiveRepProjDlg.h"
#include "pages/QuendaFilePreviewDlg.h"
#include "pages/QuendaRecModeDlg.h"
#include "res/resource.h"
#include "scan/SignatureScan.h"
#include "scan/Zip.h"
#include "scan/ZipMessages.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"

namespace {

using bench::Click;
using bench::Now;

// The block scan's reports, kept as the command line keeps them; every
// report counts, progress included: each is one send to the page.
std::size_t g_reported = 0;
std::size_t g_sends = 0;
LRESULT CALLBACK Receiver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ZIP_ENTRY_FOUND || message == WM_ZIP_PROGRESS) ++g_sends;
  if (message == WM_ZIP_ENTRY_FOUND) {
    ++g_reported;
    return 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

double EngineSeconds(const std::wstring& path, int mode, std::size_t* entries) {
  const double start = Now();
  if (mode == 1) {
    HWND receiver = CreateWindowW(L"QzrBenchReceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    g_reported = 0;
    g_sends = 0;
    Zip zip;
    zip.m_hWndNotify = receiver;
    zip.ScanFile(path);
    DestroyWindow(receiver);
    *entries = g_reported;
  } else {
    std::vector<RecoveredEntry> found;
    FindLocalHeaders(path, found);
    *entries = found.size();
  }
  return Now() - start;
}

double PageSeconds(CQuendaArchiveRepProjDlg& first, const std::wstring& path, int mode, int* rows) {
  HWND firstWindow = first.GetSafeHwnd();
  ShowWindow(firstWindow, SW_SHOW);
  SetDlgItemTextW(firstWindow, IDC_EDIT_PATH, path.c_str());
  Click(firstWindow, IDC_BTN_NEXT);
  CQuendaRecModeDlg* recMode = first.RecModePage();
  if (!recMode) return -1;
  Click(recMode->GetSafeHwnd(), mode == 1 ? IDC_RADIO_STANDARD : IDC_RADIO_ADVANCED);
  const double start = Now();
  SendMessageW(GetDlgItem(recMode->GetSafeHwnd(), IDC_BTN_NEXT), BM_CLICK, 0, 0);
  CQuendaFilePreviewDlg* page = recMode->PreviewPage();
  if (!page) return -1;
  page->WaitForWorker();
  const double seconds = Now() - start;
  ui::PumpPending();
  *rows = static_cast<int>(
      SendDlgItemMessageW(page->GetSafeHwnd(), IDC_LIST_ENTRIES, LVM_GETITEMCOUNT, 0, 0));
  return seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_preview_bench ARCHIVE [RUNS]\n");
    return 2;
  }
  const std::wstring path = argv[1];
  const int runs = argc > 2 ? _wtoi(argv[2]) : 3;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSW receiverClass{};
  receiverClass.lpfnWndProc = &Receiver;
  receiverClass.hInstance = GetModuleHandleW(nullptr);
  receiverClass.lpszClassName = L"QzrBenchReceiver";
  RegisterClassW(&receiverClass);
  // Any message (an abort, say) is answered at once and shown on the console.
  ui::SetMessageBoxHook([](const ui::MessageBoxRequest& request) {
    std::fwprintf(stderr, L"message: %ls\n", request.text.c_str());
    return ui::MessageBoxAnswer{IDOK};
  });

  CQuendaArchiveRepProjDlg first;
  if (!first.Create(nullptr)) return 1;
  for (int mode : {1, 2}) {
    double bestEngine = 1e30, bestPage = 1e30;
    std::size_t entries = 0;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
      bestEngine = std::min(bestEngine, EngineSeconds(path, mode, &entries));
      bestPage = std::min(bestPage, PageSeconds(first, path, mode, &rows));
    }
    std::printf("%-8s entries %zu rows %d engine %.3f s page %.3f s ratio %.1f",
                mode == 1 ? "standard" : "advanced", entries, rows, bestEngine, bestPage,
                bestPage / bestEngine);
    // The block scan's reports reach the page one cross-thread send each.
    if (mode == 1) std::printf(" sends %zu", g_sends);
    std::printf("\n");
  }
  return 0;
}
