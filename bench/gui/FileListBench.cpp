// The file list page's Search files on a prepared folder tree, twice: into an
// empty list (every archive a new row), then again (every archive a
// duplicate; the first message is ticked "Do not show again", so no other
// shows), against the search and existence tests alone in the same
// process. Prints, per tree, the time of each run from the press of Search
// files to the worker's end and the paths handled per second.
//
// Usage: gui_file_list_bench FOLDER...
#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "app/QuendaArchiveRepProjApp.h"
#include "bench/gui/BenchClock.h"
#include "pages/FolderSearch.h"
#include "pages/QuendaMultipleFilesDlg.h"
#include "res/resource.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"
#include "ui/SystemDialogs.h"

namespace {

using bench::Now;

std::atomic<int> g_boxes{0};

double SearchSeconds(CQuendaMultipleFilesDlg& page) {
  const double start = Now();
  SendMessageW(page.GetDlgItem(IDC_BTN_SEARCH_FILES), BM_CLICK, 0, 0);
  page.WaitForWorker();
  const double seconds = Now() - start;
  ui::PumpPending();
  return seconds;
}

// What a run costs without the page: the search and each path's
// existence test, as the worker does them.
double BaselineSeconds(const std::wstring& folder) {
  const double start = Now();
  std::vector<std::wstring> found;
  int count = 0;
  FolderSearch([] { return true; }).Search(folder, L"zip", found, count);
  int missing = 0;
  for (const std::wstring& path : found) missing += _waccess(path.c_str(), 0) != 0;
  const double seconds = Now() - start;
  if (missing) std::fprintf(stderr, "%d paths vanished\n", missing);
  return seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_file_list_bench FOLDER...\n");
    return 2;
  }
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  ui::SetMessageBoxHook([](const ui::MessageBoxRequest& request) {
    ++g_boxes;
    return ui::MessageBoxAnswer{IDOK, !request.checkText.empty()};
  });
  for (int i = 1; i < argc; ++i) {
    const std::wstring folder = argv[i];
    ui::SetFolderHook([folder](const ui::FolderRequest&) { return folder; });
    CQuendaMultipleFilesDlg page(nullptr);
    if (!page.Create(nullptr)) return 1;
    page.ShowWindow(SW_SHOW);
    const double baseline = BaselineSeconds(folder);
    g_boxes = 0;
    const double fresh = SearchSeconds(page);
    const auto rows = page.ListedPaths().size();
    const int freshBoxes = g_boxes.exchange(0);
    const double again = SearchSeconds(page);
    const auto rowsAfter = page.ListedPaths().size();
    std::printf(
        "rows %zu: new %.3f s (%.0f rows/s, %d messages), again %.3f s (%.0f paths/s, %d "
        "messages, %zu rows after); search and existence tests alone %.3f s, new / alone %.1fx\n",
        rows, fresh, rows / fresh, freshBoxes, again, rows / again, g_boxes.load(), rowsAfter,
        baseline, fresh / baseline);
    std::fflush(stdout);
  }
  return 0;
}
