// Time of the output page's Save, from the press to the end of its run, in
// one mode, against the same output stage run with no page in the same
// program (what `ziprepair repair` or `extract` does after parsing its
// command line). Each run writes into a new empty folder below OUT_DIR.
// Prints the two best times and their ratio.
//
// Usage: gui_save_bench ARCHIVE OUT_DIR standard|advanced [RUNS]

#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/QuendaArchiveRepProjApp.h"
#include "bench/gui/BenchClock.h"
#include "pages/OutputStage.h"
#include "pages/QuendaArchiveRepProjDlg.h"
#include "pages/QuendaFilePreviewDlg.h"
#include "pages/QuendaRecModeDlg.h"
#include "pages/QuendaSaveFilesDlg.h"
#include "res/resource.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"

namespace {

using bench::Click;
using bench::Now;

std::wstring FreshFolder(const std::wstring& parent, const std::wstring& name) {
  const std::wstring folder = parent + L"\\" + name;
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// The wizard from the first page to the output page of one archive.
CQuendaSaveFilesDlg* OpenSavePage(CQuendaArchiveRepProjDlg& first, const std::wstring& archive,
                                  int mode) {
  SetDlgItemTextW(first.GetSafeHwnd(), IDC_EDIT_PATH, archive.c_str());
  Click(first.GetSafeHwnd(), IDC_BTN_NEXT);
  CQuendaRecModeDlg* recMode = first.RecModePage();
  if (!recMode) return nullptr;
  Click(recMode->GetSafeHwnd(), mode == 1 ? IDC_RADIO_STANDARD : IDC_RADIO_ADVANCED);
  Click(recMode->GetSafeHwnd(), IDC_BTN_NEXT);
  CQuendaFilePreviewDlg* preview = recMode->PreviewPage();
  if (!preview) return nullptr;
  preview->WaitForWorker();
  ui::PumpPending();
  Click(preview->GetSafeHwnd(), IDC_BTN_NEXT);
  return preview->SaveFilesPage();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: gui_save_bench ARCHIVE OUT_DIR standard|advanced [RUNS]\n");
    return 2;
  }
  const std::wstring archive = argv[1];
  const std::wstring out = argv[2];
  const int mode = std::wstring(argv[3]) == L"advanced" ? 2 : 1;
  const int runs = argc > 4 ? _wtoi(argv[4]) : 3;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // The end message is answered No; any other is shown on the console.
  ui::SetMessageBoxHook([](const ui::MessageBoxRequest& request) {
    if (request.style & MB_YESNO) return ui::MessageBoxAnswer{IDNO};
    std::fwprintf(stderr, L"message: %ls\n", request.text.c_str());
    return ui::MessageBoxAnswer{IDOK};
  });

  CQuendaArchiveRepProjDlg first;
  if (!first.Create(nullptr)) return 1;
  CQuendaSaveFilesDlg* page = OpenSavePage(first, archive, mode);
  if (!page) return 1;
  double bestPage = 1e30, bestStage = 1e30;
  OutputSummary summary;
  for (int run = 0; run < runs; ++run) {
    OutputJob job{{archive},
                  mode == 1 ? ScanMode::kStandard : ScanMode::kAdvanced,
                  FreshFolder(out, L"stage-" + std::to_wstring(run))};
    double start = Now();
    summary = RunOutputStage(job, nullptr, {});
    bestStage = std::min(bestStage, Now() - start);

    const std::wstring folder = FreshFolder(out, L"page-" + std::to_wstring(run));
    SetDlgItemTextW(page->GetSafeHwnd(), IDC_EDIT_DESTINATION, folder.c_str());
    start = Now();
    SendMessageW(GetDlgItem(page->GetSafeHwnd(), IDC_BTN_SAVE), BM_CLICK, 0, 0);
    page->WaitForWorker();
    bestPage = std::min(bestPage, Now() - start);
    ui::PumpPending();
  }
  std::printf("%s verified %zu damaged %zu stage %.3f s page %.3f s ratio %.2f\n",
              mode == 1 ? "standard" : "advanced", summary.verified, summary.damaged, bestStage,
              bestPage, bestPage / bestStage);
  return 0;
}
