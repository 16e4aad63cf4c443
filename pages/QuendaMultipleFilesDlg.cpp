#include "pages/QuendaMultipleFilesDlg.h"

#include <io.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/Destination.h"
#include "pages/FolderSearch.h"
#include "pages/QuendaSaveFilesDlg.h"
#include "platform/VolumeSet.h"
#include "platform/win/WinServices.h"
#include "res/resource.h"
#include "ui/MessageBox.h"
#include "ui/SystemDialogs.h"

namespace {

// A part of a split set is listed as its set: by the set's .zip where that
// exists, else by its first part there is, so that a set is one row however
// many of its parts were chosen.
std::wstring SetRowPath(const std::wstring& path) {
  const platform::VolumeSet set = platform::FindVolumeSet(path);
  if (platform::PathExists(set.name)) return set.name;
  for (const std::wstring& part : set.parts) {
    if (platform::PathExists(part)) return part;
  }
  return path;
}

const wchar_t kWaitText[] = L"Please wait while process is running....";
const wchar_t kAddGuardText[] = L"Please stop the running process to add file(s) in the list.";
const wchar_t kRemoveGuardText[] =
    L"Please stop the running process to remove file(s) from the list.";
const wchar_t kNotValidText[] = L"Selected file is not valid.";
const wchar_t kDuplicateText[] = L"already exist in the list.";
constexpr int kColumnWidth = 600;
// The side of the list's images at 100%.
constexpr int kListImageSide = 16;
// The file dialog's file-name buffer, in characters: the folder followed by
// every name chosen in it.
constexpr DWORD kFileNameBufferChars = 26101;
// A worker hands each new row to the page in one synchronous send (wParam:
// const std::wstring*, valid during the send; lParam: candidates handled).
constexpr UINT kWmAppendPath = WM_APP + 1;
// A worker switches the Running state on (wParam 1) or off (wParam 0, lParam
// the bar's final position) in one send.
constexpr UINT kWmRunState = WM_APP + 2;
// While a run fills the list it is repainted on this beat, not per row; the
// bar and the current-file text take the last row's values on the same beat
// (each of them painted itself at once, which cost milliseconds a row).
constexpr UINT_PTR kListRepaintTimer = 1;
constexpr UINT kListRepaintMs = 250;

// A root pick comes back as "C:\\name": one backslash after the colon.
std::wstring SingleRootBackslash(std::wstring path) {
  for (std::size_t at = path.find(L":\\\\"); at != std::wstring::npos;
       at = path.find(L":\\\\", at + 1)) {
    path.erase(at + 1, 1);
  }
  return path;
}

// Shows the wait cursor until the scope ends, whatever path leaves it.
class WaitCursor {
 public:
  WaitCursor() : m_hPrevious(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(m_hPrevious); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR m_hPrevious;
};

}  // namespace

CQuendaMultipleFilesDlg::CQuendaMultipleFilesDlg(HWND parent)
    : WizardPage(IDD_MULTIPLE_FILES, parent, {kWaitText, kWaitText}) {
  TheApp().m_bProcessRunning = 0;
}

CQuendaMultipleFilesDlg::~CQuendaMultipleFilesDlg() {
  ReleaseNextPages();
  WaitForWorker();
  DestroyWindow();
}

BOOL CQuendaMultipleFilesDlg::OnInitDialog() {
  WizardPage::OnInitDialog();
  m_listFiles.m_hWnd = GetDlgItem(IDC_LIST_FILES);
  m_progressFiles.m_hWnd = GetDlgItem(IDC_PROGRESS);
  m_staticCurrentFile.m_hWnd = GetDlgItem(IDC_STATIC_CURRENT_FILE);
  m_staticWait.m_hWnd = GetDlgItem(IDC_STATIC_WAIT);
  m_staticFileCount.m_hWnd = GetDlgItem(IDC_STATIC_COUNT);
  m_staticFileCountLabel.m_hWnd = GetDlgItem(IDC_STATIC_COUNT_LABEL);
  m_listFiles.ApplyTheme();
  m_progressFiles.ApplyTheme();

  m_listFiles.InsertColumn(0, L"File Name", LVCFMT_LEFT, kColumnWidth);
  m_listFiles.SetExtendedStyle(m_listFiles.GetExtendedStyle() | LVS_EX_GRIDLINES |
                               LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
  // The strip is drawn for the screen's scale: its height is the images' side.
  HBITMAP strip = ui::LoadProgramBitmap(IDB_LIST_STRIP);
  BITMAP picture{};
  if (strip) GetObjectW(strip, sizeof(picture), &picture);
  const int side = picture.bmHeight > 0 ? picture.bmHeight : kListImageSide;
  m_imgListFiles = ImageList_Create(side, side, ILC_COLOR16 | ILC_MASK, 1, 0);
  if (strip) {
    // Our pictures leave magenta where the row shows through.
    ImageList_AddMasked(m_imgListFiles, strip, RGB(255, 0, 255));
    DeleteObject(strip);
  }
  m_listFiles.SetImageList(m_imgListFiles, LVSIL_SMALL);

  SetUpNext();
  SetUpHome();
  SetUpBack();
  SetUpStop(IDC_BTN_STOP, L"Stop the running process.");
  SetUpButton(m_btnAddFiles, IDC_BTN_ADD_FILES, IDB_ADD_FILES, IDB_ADD_FILES_HOT,
              L"Add file(s) in the list.");
  SetUpButton(m_btnRemoveFiles, IDC_BTN_REMOVE_FILES, IDB_REMOVE_FILES, IDB_REMOVE_FILES_HOT,
              L"Remove selected file(s) from the list");
  SetUpButton(m_btnRemoveAll, IDC_BTN_REMOVE_ALL, IDB_REMOVE_ALL, IDB_REMOVE_ALL_HOT,
              L"Remove all file(s) from the list");
  SetUpButton(m_btnSearchFiles, IDC_BTN_SEARCH_FILES, IDB_SEARCH_FILES, IDB_SEARCH_FILES_HOT,
              L"Search file(s) in selected folder");

  for (int id : {IDC_STATIC_COUNT_LABEL, IDC_STATIC_COUNT, IDC_STATIC_CURRENT_FILE, IDC_STATIC_WAIT,
                 IDC_PROGRESS, IDC_BTN_STOP}) {
    ShowDlgItem(id, false);
  }
  SetWindowText(kAppTitle);
  TheApp().DeleteTempFolder();
  return TRUE;
}

ui::Dialog::CommandTable CQuendaMultipleFilesDlg::Commands() const {
  using Self = CQuendaMultipleFilesDlg;
  static const CommandRow rows[] = {
      {IDC_BTN_ADD_FILES, BN_CLICKED, On(&Self::OnAddFiles)},
      {IDC_BTN_SEARCH_FILES, BN_CLICKED, On(&Self::OnSearchFiles)},
      {IDC_BTN_REMOVE_FILES, BN_CLICKED, On(&Self::OnRemoveFiles)},
      {IDC_BTN_REMOVE_ALL, BN_CLICKED, On(&Self::OnRemoveAll)},
      {IDC_BTN_STOP, BN_CLICKED, On(&Self::OnStopPressed)},
  };
  return Table(rows);
}

bool CQuendaMultipleFilesDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT* result) {
  if (message == kWmAppendPath) {
    AppendRow(*reinterpret_cast<const std::wstring*>(wParam), static_cast<int>(lParam));
    *result = 1;
    return true;
  }
  if (message == kWmRunState) {
    ShowRunState(wParam != 0, static_cast<int>(lParam));
    *result = 1;
    return true;
  }
  if (message == WM_TIMER && wParam == kListRepaintTimer) {
    OnListRepaintTimer();
    *result = 0;
    return true;
  }
  return false;
}

bool CQuendaMultipleFilesDlg::AnswersDirectly(UINT message) const {
  return message == kWmAppendPath || message == kWmRunState;
}

int CQuendaMultipleFilesDlg::SearchFolder(std::wstring folder, std::wstring extension) {
  FolderSearch search([] { return TheApp().m_bProcessRunning != 0; });
  return search.Search(folder, extension, m_arrFoundFiles, m_nFoundFiles);
}

BOOL CQuendaMultipleFilesDlg::IsNotInList(const std::wstring& path) const {
  return m_listedPaths.Contains(path) ? FALSE : TRUE;
}

bool CQuendaMultipleFilesDlg::AddOnePath(const std::wstring& path, Run& run,
                                         const std::wstring& notValidPrefix) {
  ++run.handled;
  if (IsNotInList(path)) {
    if (TheApp().m_bProcessRunning == 0) return false;
    if (_waccess(path.c_str(), 0) != 0) {
      ui::MsgBox(GetSafeHwnd(), notValidPrefix + kNotValidText, kAppTitle,
                 MB_OK | MB_ICONINFORMATION);
      return true;
    }
    SendMessageW(GetSafeHwnd(), kWmAppendPath, reinterpret_cast<WPARAM>(&path), run.handled);
    return true;
  }
  if (!run.quietDuplicates) {
    int ticked = 0;
    ui::MsgBoxWithCheck(GetSafeHwnd(), path + kDuplicateText, kAppTitle, MB_OK | MB_ICONINFORMATION,
                        L"Do not show again", &ticked);
    run.quietDuplicates = ticked != 0;
  }
  return true;
}

void CQuendaMultipleFilesDlg::EnterRunning() {
  TheApp().m_bProcessRunning = 1;
  SendMessageW(GetSafeHwnd(), kWmRunState, 1, 0);
}

void CQuendaMultipleFilesDlg::LeaveRunning(int endPosition) {
  TheApp().m_bProcessRunning = 0;
  SendMessageW(GetSafeHwnd(), kWmRunState, 0, endPosition);
}

unsigned WINAPI CQuendaMultipleFilesDlg::AddFilesThread(void* argument) {
  auto* page = static_cast<CQuendaMultipleFilesDlg*>(argument);
  const HRESULT com = CoInitialize(nullptr);
  // Owned by the page, so that it opens over the wizard and the page cannot
  // be left under it.
  ui::OpenFileRequest request{page->GetSafeHwnd(), L"ZIP File(s) (*.zip)|*.zip||",
                              OFN_ALLOWMULTISELECT, true};
  request.defaultExtension = L"zip";
  request.bufferChars = kFileNameBufferChars;
  request.onTooLarge = [page] {
    ui::MsgBox(page->GetSafeHwnd(),
               L"The selection is too large for one run of the file dialog. It opens again "
               L"with more room: please select the files once more.",
               kAppTitle, MB_OK | MB_ICONINFORMATION);
  };
  const std::vector<std::wstring> chosen = ui::ShowOpenFileDialog(request);
  if (!chosen.empty()) {
    page->EnterRunning();
    const int count = static_cast<int>(chosen.size());
    page->m_progressFiles.SetRange32(0, count);
    page->m_progressFiles.SetPos(0);
    Run run;
    for (const std::wstring& path : chosen) {
      if (!page->AddOnePath(SetRowPath(SingleRootBackslash(path)), run, std::wstring())) break;
    }
    page->m_progressFiles.SetPos(count);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  page->LeaveRunning(0);
  return 1;
}

unsigned WINAPI CQuendaMultipleFilesDlg::SearchFilesThread(void* argument) {
  auto* page = static_cast<CQuendaMultipleFilesDlg*>(argument);
  const HRESULT com = CoInitialize(nullptr);
  const std::optional<std::wstring> chosen =
      ui::BrowseForFolder({page->GetSafeHwnd(), L"Select folder to search file(s)",
                           BIF_RETURNONLYFSDIRS | BIF_EDITBOX});
  const std::wstring folder = chosen ? TrimmedPath(*chosen) : std::wstring();
  if (folder.empty() || !PathIsDirectoryW(folder.c_str())) {
    if (SUCCEEDED(com)) CoUninitialize();
    return 1;
  }
  page->EnterRunning();
  page->m_progressFiles.SetPos(0);
  const int found = page->SearchFolder(folder, L"zip");
  page->m_progressFiles.SetRange32(0, static_cast<int>(page->m_arrFoundFiles.size()));
  Run run;
  for (const std::wstring& path : page->m_arrFoundFiles) {
    if (!page->AddOnePath(path, run, path)) break;
  }
  page->LeaveRunning(found);
  if (SUCCEEDED(com)) CoUninitialize();
  return 1;
}

void CQuendaMultipleFilesDlg::AppendRow(const std::wstring& path, int handled) {
  const int row = m_listFiles.GetItemCount();
  m_listFiles.InsertItem(row, path, 0);
  m_rowTexts.push_back(path);
  m_listedPaths.Add(path);
  if (m_bListHeld) {
    m_strPendingFile = path;
    m_nPendingPos = handled;
  } else {
    m_progressFiles.SetPos(handled);
    m_staticCurrentFile.SetWindowText(path);
  }
  if (row > 0) {
    m_nScrollTarget = row - 1;
    if (!m_bListHeld) ScrollToPendingRow();
  }
}

void CQuendaMultipleFilesDlg::ShowRunState(bool running, int endPosition) {
  const int shown = running ? SW_SHOW : SW_HIDE;
  const int hidden = running ? SW_HIDE : SW_SHOW;
  if (!running) {
    HoldListPainting(false);
    m_progressFiles.SetPos(endPosition);
    m_progressFiles.ShowWindow(SW_HIDE);
  }
  ::ShowWindow(m_btnStop.GetSafeHwnd(), shown);
  ::ShowWindow(m_btnNext.GetSafeHwnd(), hidden);
  m_staticWait.ShowWindow(shown);
  m_staticCurrentFile.ShowWindow(shown);
  if (running) {
    m_staticFileCountLabel.ShowWindow(SW_HIDE);
    m_staticFileCount.ShowWindow(SW_HIDE);
    m_progressFiles.ShowWindow(SW_SHOW);
    HoldListPainting(true);
  } else {
    UpdateCountPair();
  }
}

void CQuendaMultipleFilesDlg::HoldListPainting(bool hold) {
  if (hold == m_bListHeld) return;
  m_bListHeld = hold;
  SendMessageW(m_listFiles.m_hWnd, WM_SETREDRAW, hold ? FALSE : TRUE, 0);
  if (hold) {
    SetTimer(GetSafeHwnd(), kListRepaintTimer, kListRepaintMs, nullptr);
  } else {
    KillTimer(GetSafeHwnd(), kListRepaintTimer);
    ScrollToPendingRow();
    InvalidateRect(m_listFiles.m_hWnd, nullptr, TRUE);
  }
}

void CQuendaMultipleFilesDlg::OnListRepaintTimer() {
  if (!m_bListHeld) return;
  ScrollToPendingRow();
  SendMessageW(m_listFiles.m_hWnd, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(m_listFiles.m_hWnd, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  SendMessageW(m_listFiles.m_hWnd, WM_SETREDRAW, FALSE, 0);
}

void CQuendaMultipleFilesDlg::ScrollToPendingRow() {
  if (m_nPendingPos >= 0) {
    m_progressFiles.SetPos(m_nPendingPos);
    m_staticCurrentFile.SetWindowText(m_strPendingFile);
    m_nPendingPos = -1;
  }
  if (m_nScrollTarget < 0) return;
  m_listFiles.EnsureVisible(m_nScrollTarget, false);
  m_nScrollTarget = -1;
}

void CQuendaMultipleFilesDlg::UpdateCountPair() {
  const int rows = m_listFiles.GetItemCount();
  if (rows > 0) {
    m_staticFileCount.SetWindowText(std::to_wstring(rows));
    m_staticFileCountLabel.ShowWindow(SW_SHOW);
    m_staticFileCount.ShowWindow(SW_SHOW);
  } else {
    m_staticFileCountLabel.ShowWindow(SW_HIDE);
    m_staticFileCount.ShowWindow(SW_HIDE);
    m_staticFileCount.SetWindowText(std::wstring());
  }
}

bool CQuendaMultipleFilesDlg::RefuseWhileRunning(const wchar_t* text) const {
  if (IsBusy(text)) return true;
  if (!IsWorkerRunning()) return false;
  ui::MsgBox(GetSafeHwnd(), text, kAppTitle, MB_OK | MB_ICONINFORMATION);
  return true;
}

void CQuendaMultipleFilesDlg::OnAddFiles() {
  if (RefuseWhileRunning(kAddGuardText)) return;
  m_worker.Start(&CQuendaMultipleFilesDlg::AddFilesThread, this);
}

void CQuendaMultipleFilesDlg::OnSearchFiles() {
  if (RefuseWhileRunning(kAddGuardText)) return;
  m_nFoundFiles = 0;
  m_arrFoundFiles.clear();
  m_worker.Start(&CQuendaMultipleFilesDlg::SearchFilesThread, this);
}

void CQuendaMultipleFilesDlg::RemoveRow(int row) {
  SendMessageW(m_listFiles.m_hWnd, LVM_DELETEITEM, row, 0);
  m_listedPaths.Remove(m_rowTexts[static_cast<std::size_t>(row)]);
  m_rowTexts.erase(m_rowTexts.begin() + row);
}

void CQuendaMultipleFilesDlg::OnRemoveFiles() {
  if (RefuseWhileRunning(kRemoveGuardText)) return;
  WaitCursor wait;
  if (m_listFiles.GetItemCount() == 0) {
    ui::MsgBox(GetSafeHwnd(), L"No file(s) is present in the list to remove.", kAppTitle,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  auto firstSelected = [this] {
    return static_cast<int>(
        SendMessageW(m_listFiles.m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  };
  int row = firstSelected();
  if (row < 0) {
    ui::MsgBox(GetSafeHwnd(), L"No file(s) selected to remove.", kAppTitle,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  for (; row >= 0; row = firstSelected()) RemoveRow(row);
  const int rows = m_listFiles.GetItemCount();
  if (rows > 0) {
    m_staticFileCount.SetWindowText(std::to_wstring(rows));
  } else {
    m_staticFileCount.ShowWindow(SW_HIDE);
    m_staticFileCount.SetWindowText(std::wstring());
    m_staticFileCountLabel.ShowWindow(SW_HIDE);
  }
}

void CQuendaMultipleFilesDlg::OnRemoveAll() {
  if (RefuseWhileRunning(kRemoveGuardText)) return;
  if (m_listFiles.GetItemCount() < 1) {
    ui::MsgBox(GetSafeHwnd(), L"No file is present in the list to remove", kAppTitle,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  m_listFiles.DeleteAllItems();
  m_rowTexts.clear();
  m_listedPaths.Clear();
  m_arrFoundFiles.clear();
  m_staticFileCount.ShowWindow(SW_HIDE);
  m_staticFileCount.SetWindowText(std::wstring());
  m_staticFileCountLabel.ShowWindow(SW_HIDE);
}

void CQuendaMultipleFilesDlg::OnStopPressed() { ConfirmStop(); }

void CQuendaMultipleFilesDlg::OnNext() {
  if (m_listFiles.GetItemCount() == 0) {
    ui::MsgBox(GetSafeHwnd(), L"Please add file(s) to continue the recovery process.", kAppTitle,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  ReplaceNext(m_pSaveFilesDlg);
}

void CQuendaMultipleFilesDlg::ReleaseNextPages() { ReleaseNext(m_pSaveFilesDlg); }
