#include "pages/QuendaSaveFilesDlg.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/Destination.h"
#include "platform/Path.h"
#include "res/resource.h"
#include "scan/ZipMessages.h"
#include "ui/MessageBox.h"
#include "ui/SystemDialogs.h"

namespace {

const wchar_t kWaitText[] = L"Please wait for the running process.";
const wchar_t kInfoText[] =
    L"Select this option to save repaired file in its original file folder.";
const wchar_t kInfoTextAfterClick[] =
    L"Select this option to save repaired data in its original file folder.";
constexpr int kLowerProgressEnd = 1000;

std::wstring ProblemText(DestinationState state, const std::wstring& path) {
  switch (state) {
    case DestinationState::kEmpty:
      return L"Please select the destination folder to save the recovered files.";
    case DestinationState::kMalformed:
      return L"The destination folder is not a valid folder path:\n" + path;
    case DestinationState::kNotFolder:
      return L"The destination is not a folder:\n" + path;
    case DestinationState::kUnwritable:
      return L"The destination folder cannot be written to:\n" + path;
    case DestinationState::kMissing:
    case DestinationState::kUsable:
      break;
  }
  return {};
}

// The rows of a list view, column 0, from the first to the last.
std::vector<std::wstring> ListRows(HWND list) {
  std::vector<std::wstring> rows;
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    std::vector<wchar_t> buffer(1024);
    for (;;) {
      LVITEMW item{};
      item.pszText = buffer.data();
      item.cchTextMax = static_cast<int>(buffer.size());
      const auto length = static_cast<std::size_t>(
          SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
      if (length + 1 < buffer.size()) {
        rows.emplace_back(buffer.data(), length);
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
  }
  return rows;
}

}  // namespace

CQuendaSaveFilesDlg::CQuendaSaveFilesDlg(HWND parent)
    : WizardPage(IDD_SAVE_FILES, parent, {kWaitText, kWaitText}) {
  TheApp().m_bProcessRunning = 0;
  // The folder browser needs COM on this thread, whichever page led here.
  m_bComInitialized = SUCCEEDED(CoInitialize(nullptr));
}

CQuendaSaveFilesDlg::~CQuendaSaveFilesDlg() {
  WaitForWorker();
  DestroyWindow();
  if (m_bComInitialized) CoUninitialize();
}

BOOL CQuendaSaveFilesDlg::OnInitDialog() {
  WizardPage::OnInitDialog();
  SetUpBack();
  SetUpHome();
  ShowDlgItem(IDC_BTN_HOME, true);
  m_btnInfo.Attach(*this, IDC_BTN_INFO_ORIGINAL);
  m_btnInfo.SetIcon(IDI_INFO, IDI_INFO);
  m_btnInfo.DrawBorder(false);
  m_btnInfo.DrawTransparent(true);
  m_btnInfo.SetTooltip(kInfoText);
  SetUpStop(IDC_BTN_SAVE_STOP, L"Click Stop button to stop the running process.");
  SetUpButton(m_btnSave, IDC_BTN_SAVE, IDB_SAVE, IDB_SAVE_HOT,
              L"Click Save button to save repaired file.");
  m_btnBrowse.Attach(*this, IDC_BTN_BROWSE_FOLDER);
  m_btnBrowse.SetTooltip(L"Browse folder to save output file.");

  m_progressUpper.m_hWnd = GetDlgItem(IDC_PROGRESS_UPPER);
  m_progressLower.m_hWnd = GetDlgItem(IDC_PROGRESS_LOWER);
  m_staticUpper.m_hWnd = GetDlgItem(IDC_STATIC_UPPER);
  m_staticLower.m_hWnd = GetDlgItem(IDC_STATIC_LOWER);
  m_staticWait.m_hWnd = GetDlgItem(IDC_STATIC_WAIT);
  m_progressUpper.ApplyTheme();
  m_progressLower.ApplyTheme();
  m_staticWait.ShowWindow(SW_HIDE);
  ShowDlgItem(IDC_BTN_SAVE_STOP, false);
  for (const ui::ProgressCtrl* bar : {&m_progressUpper, &m_progressLower}) {
    bar->SetPos(0);
    bar->ShowWindow(SW_HIDE);
  }
  m_staticUpper.ShowWindow(SW_HIDE);
  m_staticLower.ShowWindow(SW_HIDE);

  CQuendaArchiveRepProjApp& app = TheApp();
  m_nFileSelection = app.m_nFileSelection;
  m_strArchivePath = app.m_strSourcePath;
  app.DeleteTempFolder();
  SetWindowText(kAppTitle);
  return TRUE;
}

ui::Dialog::CommandTable CQuendaSaveFilesDlg::Commands() const {
  using Self = CQuendaSaveFilesDlg;
  static const CommandRow rows[] = {
      {IDC_BTN_SAVE_STOP, BN_CLICKED, On(&Self::OnStop)},
      {IDC_BTN_BROWSE_FOLDER, BN_CLICKED, On(&Self::OnBrowse)},
      {IDC_CHECK_ORIGINAL_FOLDER, BN_CLICKED, On(&Self::OnOriginalFolder)},
      {IDC_BTN_INFO_ORIGINAL, BN_CLICKED, On(&Self::OnInfo)},
      {IDC_BTN_SAVE, BN_CLICKED, On(&Self::OnSave)},
  };
  return Table(rows);
}

bool CQuendaSaveFilesDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  if (message != WM_ZIP_PROGRESS) return false;
  *result = OnZipProgress(wParam);
  return true;
}

bool CQuendaSaveFilesDlg::AnswersDirectly(UINT message) const { return message == WM_ZIP_PROGRESS; }

LRESULT CQuendaSaveFilesDlg::OnZipProgress(WPARAM wParam) {
  const auto position = static_cast<INT_PTR>(wParam);
  if (position > 0) m_progressLower.SetPos(static_cast<int>(position));
  return 1;
}

void CQuendaSaveFilesDlg::OnBrowse() {
  if (IsBusy(L"Please wait while process is running.")) return;
  const std::optional<std::wstring> chosen =
      ui::BrowseForFolder({GetSafeHwnd(), L"Select location to select file(s).",
                           BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE});
  if (!chosen) return;
  const std::wstring path = TrimmedPath(*chosen);
  if (PathIsDirectoryW(path.c_str())) SetDlgItemText(IDC_EDIT_DESTINATION, path);
}

void CQuendaSaveFilesDlg::OnOriginalFolder() {
  const bool original = IsDlgButtonChecked(IDC_CHECK_ORIGINAL_FOLDER);
  EnableDlgItem(IDC_EDIT_DESTINATION, !original);
  EnableDlgItem(IDC_BTN_BROWSE_FOLDER, !original);
}

void CQuendaSaveFilesDlg::OnInfo() { m_btnInfo.SetTooltip(kInfoTextAfterClick); }

std::vector<std::wstring> CQuendaSaveFilesDlg::ArchivesToSave() const {
  if (m_nFileSelection == 1) return {m_strArchivePath};
  if (m_nFileSelection == 2) return ListRows(::GetDlgItem(GetParentWnd(), IDC_LIST_FILES));
  return {};
}

bool CQuendaSaveFilesDlg::TakeDestination(std::wstring& folder) {
  folder = TrimmedPath(GetDlgItemText(IDC_EDIT_DESTINATION));
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  DestinationState state = CheckDestination(folder);
  if (state == DestinationState::kMissing) {
    if (ui::MsgBox(
            GetSafeHwnd(),
            L"The destination folder does not exist:\n" + folder + L"\n\nDo you want to create it?",
            kAppTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      return false;
    }
    if (!CreateDestination(folder)) {
      ui::MsgBox(GetSafeHwnd(), L"The destination folder could not be created:\n" + folder,
                 kAppTitle, MB_OK | MB_ICONINFORMATION);
      return false;
    }
    state = CheckDestination(folder);
  }
  if (state == DestinationState::kUsable) return true;
  ui::MsgBox(GetSafeHwnd(), ProblemText(state, folder), kAppTitle, MB_OK | MB_ICONINFORMATION);
  return false;
}

void CQuendaSaveFilesDlg::OnSave() {
  CQuendaArchiveRepProjApp& app = TheApp();
  if (IsBusy(kWaitText)) return;
  const std::optional<ScanMode> mode = ScanModeFromNumber(app.m_nRecoveryMode);
  OutputJob job;
  job.archives = ArchivesToSave();
  if (!mode || job.archives.empty()) {
    ui::MsgBox(GetSafeHwnd(), L"There is no archive to save.", kAppTitle,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  job.mode = *mode;
  if (!IsDlgButtonChecked(IDC_CHECK_ORIGINAL_FOLDER) && !TakeDestination(job.destination)) return;
  m_job = std::move(job);
  app.m_bProcessRunning = 1;
  m_progressUpper.SetRange32(0, static_cast<int>(m_job.archives.size()));
  m_progressLower.SetRange32(0, kLowerProgressEnd);
  ShowRunning(true);
  if (!m_worker.Start(&CQuendaSaveFilesDlg::SaveFilesThread, this)) {
    app.m_bProcessRunning = 0;
    ShowRunning(false);
    ui::MsgBox(GetSafeHwnd(), L"The recovery process could not be started.", kAppTitle,
               MB_OK | MB_ICONINFORMATION);
  }
}

void CQuendaSaveFilesDlg::ShowRunning(bool running) {
  const int show = running ? SW_SHOW : SW_HIDE;
  ShowDlgItem(IDC_BTN_SAVE, !running);
  ShowDlgItem(IDC_BTN_SAVE_STOP, running);
  m_staticWait.ShowWindow(show);
  for (const ui::ProgressCtrl* bar : {&m_progressUpper, &m_progressLower}) {
    bar->SetPos(0);
    bar->ShowWindow(show);
  }
  m_staticUpper.SetWindowText(L"");
  m_staticLower.SetWindowText(L"");
  m_staticUpper.ShowWindow(show);
  m_staticLower.ShowWindow(show);
  // The destination is fixed once Save is pressed.
  const bool original = IsDlgButtonChecked(IDC_CHECK_ORIGINAL_FOLDER);
  EnableDlgItem(IDC_CHECK_ORIGINAL_FOLDER, !running);
  EnableDlgItem(IDC_EDIT_DESTINATION, !running && !original);
}

unsigned WINAPI CQuendaSaveFilesDlg::SaveFilesThread(void* argument) {
  auto* page = static_cast<CQuendaSaveFilesDlg*>(argument);
  const OutputJob& job = page->m_job;
  const HWND hwnd = page->GetSafeHwnd();
  std::wstring current;
  OutputObserver observer;
  observer.archiveStarted = [&](std::size_t index, std::size_t count, const std::wstring& archive) {
    current = platform::BaseName(archive);
    page->m_progressUpper.SetPos(static_cast<int>(index));
    page->m_staticUpper.SetWindowText(std::to_wstring(index + 1) + L" of " +
                                      std::to_wstring(count) + L": " + current);
  };
  observer.phaseStarted = [&](bool writing) {
    page->m_progressLower.SetPos(0);
    page->m_staticLower.SetWindowText(writing ? (job.mode == ScanMode::kStandard
                                                     ? L"Writing the repaired archive of "
                                                     : L"Extracting the entries of ") +
                                                    current
                                              : L"Looking for the entries of " + current);
  };
  observer.entryStarted = [&](const std::wstring& name) {
    page->m_staticLower.SetWindowText(
        (job.mode == ScanMode::kStandard ? L"Writing " : L"Extracting ") + name);
  };
  observer.progress = [&](int permille) {
    SendMessageW(hwnd, WM_ZIP_PROGRESS, static_cast<WPARAM>(permille), 0);
  };
  const OutputSummary summary = RunOutputStage(job, &TheApp().m_bProcessRunning, observer);
  page->m_progressUpper.SetPos(static_cast<int>(job.archives.size()));
  page->FinishSave(summary);
  return 1;
}

void CQuendaSaveFilesDlg::FinishSave(const OutputSummary& summary) {
  ShowRunning(false);
  TheApp().m_bProcessRunning = 0;
  const std::wstring text = SummaryText(m_job, summary);
  const std::wstring folder = OutputFolder(m_job, summary);
  // Nothing written: there is no folder worth opening.
  if (folder.empty()) {
    ui::MsgBox(GetSafeHwnd(), text, kAppTitle, MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (ui::MsgBox(GetSafeHwnd(), text + L"\nDo you want to open the destination folder?", kAppTitle,
                 MB_YESNO | MB_ICONINFORMATION) == IDYES) {
    ui::ShellOpen(GetSafeHwnd(), folder);
  }
}
