#include "pages/QuendaFilePreviewDlg.h"

#include <objbase.h>
#include <shellapi.h>

#include <optional>
#include <string_view>
#include <vector>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaSaveFilesDlg.h"
#include "res/resource.h"
#include "scan/ScanRun.h"
#include "ui/Dpi.h"
#include "ui/MessageBox.h"

namespace {

const wchar_t kWaitText[] = L"Please wait for the running process.";
constexpr int kColumnWidth = 150;
constexpr int kDateColumn = 3;
// Room a list cell leaves beside its text, at 100%.
constexpr int kCellPadding = 16;
constexpr int kStandardProgressEnd = 1000;
// While a run fills the list, the list is repainted on this beat rather than
// after every row: painting per row made long lists many times slower.
constexpr UINT_PTR kListRepaintTimer = 1;
constexpr UINT kListRepaintMs = 250;
// The Advanced listing hands rows to the page in batches, one synchronous
// send each (wParam: std::vector<ListedRow>*, valid during the send): a send
// per list operation cost milliseconds a row.
constexpr UINT kWmAppendRows = WM_APP + 1;
constexpr std::size_t kRowsPerSend = 128;

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

CQuendaFilePreviewDlg::CQuendaFilePreviewDlg(HWND parent)
    : WizardPage(IDD_FILE_PREVIEW, parent, {kWaitText, kWaitText}) {
  TheApp().m_bProcessRunning = 0;
  // The output page's folder browser needs COM on this thread.
  CoInitialize(nullptr);
}

CQuendaFilePreviewDlg::~CQuendaFilePreviewDlg() {
  ReleaseNextPages();
  WaitForWorker();
  DestroyWindow();
}

BOOL CQuendaFilePreviewDlg::OnInitDialog() {
  WizardPage::OnInitDialog();
  SetUpBack();
  SetUpHome();
  SetUpNext();
  ShowDlgItem(IDC_BTN_HOME, true);
  SetUpStop(IDC_BTN_STOP, L"Stop the running process.");
  ShowDlgItem(IDC_BTN_STOP, false);

  m_listEntries.m_hWnd = GetDlgItem(IDC_LIST_ENTRIES);
  m_progressScan.m_hWnd = GetDlgItem(IDC_PROGRESS);
  m_staticWait.m_hWnd = GetDlgItem(IDC_STATIC_WAIT);
  m_staticFoundLabel.m_hWnd = GetDlgItem(IDC_STATIC_COUNT_LABEL);
  m_staticFoundCount.m_hWnd = GetDlgItem(IDC_STATIC_COUNT);
  m_listEntries.ApplyTheme();
  m_progressScan.ApplyTheme();

  m_listEntries.InsertColumn(0, L"FILENAME", LVCFMT_LEFT, kColumnWidth);
  m_listEntries.InsertColumn(1, L"COMPRESSED_SIZE", LVCFMT_LEFT, kColumnWidth);
  m_listEntries.InsertColumn(2, L"UNCOMPRESSED_SIZE", LVCFMT_LEFT, kColumnWidth);
  if (TheApp().m_nRecoveryMode == 2) {
    m_listEntries.InsertColumn(kDateColumn, L"DATE TIME", LVCFMT_LEFT, kColumnWidth);
  }
  m_listEntries.SetExtendedStyle(m_listEntries.GetExtendedStyle() | LVS_EX_GRIDLINES |
                                 LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
  m_progressScan.SetPos(0);
  m_progressScan.ShowWindow(SW_HIDE);
  m_staticWait.ShowWindow(SW_HIDE);

  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring root = std::wstring(windows).substr(0, 3);
  SHFILEINFOW info{};
  m_hSysImageList = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(root.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  m_listEntries.SetImageList(m_hSysImageList, LVSIL_SMALL);

  m_strArchivePath = TheApp().m_strSourcePath;
  SetWindowText(kAppTitle);
  m_staticFoundLabel.ShowWindow(SW_HIDE);
  m_staticFoundCount.ShowWindow(SW_HIDE);
  StartScan();
  return TRUE;
}

ui::Dialog::CommandTable CQuendaFilePreviewDlg::Commands() const {
  using Self = CQuendaFilePreviewDlg;
  static const CommandRow rows[] = {
      {IDC_BTN_STOP, BN_CLICKED, On(&Self::OnStop)},
  };
  return Table(rows);
}

void CQuendaFilePreviewDlg::HoldListPainting(bool hold) {
  m_bListHeld = hold;
  SendMessageW(m_listEntries.m_hWnd, WM_SETREDRAW, hold ? FALSE : TRUE, 0);
  if (hold) {
    SetTimer(GetSafeHwnd(), kListRepaintTimer, kListRepaintMs, nullptr);
  } else {
    if (m_bScrollPending) ScrollToLastRow();
    InvalidateRect(m_listEntries.m_hWnd, nullptr, TRUE);
  }
}

void CQuendaFilePreviewDlg::ScrollToLastRow() {
  m_bScrollPending = false;
  const int rows = m_listEntries.GetItemCount();
  if (rows > 0) m_listEntries.EnsureVisible(rows - 1, false);
}

void CQuendaFilePreviewDlg::OnListRepaintTimer() {
  if (!m_bListHeld) {
    KillTimer(GetSafeHwnd(), kListRepaintTimer);
    return;
  }
  if (m_bScrollPending) ScrollToLastRow();
  SendMessageW(m_listEntries.m_hWnd, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(m_listEntries.m_hWnd, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (m_bListHeld) SendMessageW(m_listEntries.m_hWnd, WM_SETREDRAW, FALSE, 0);
}

bool CQuendaFilePreviewDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  if (message == WM_TIMER && wParam == kListRepaintTimer) {
    OnListRepaintTimer();
    *result = 0;
    return true;
  }
  if (message == kWmAppendRows) {
    for (const ListedRow& row : *reinterpret_cast<const std::vector<ListedRow>*>(wParam)) {
      AppendRow(row.name, row.compressed, row.uncompressed, &row.dateTime);
    }
    *result = 1;
    return true;
  }
  if (message == WM_ZIP_ENTRY_FOUND) {
    *result = OnZipEntryFound(wParam);
    return true;
  }
  if (message == WM_ZIP_PROGRESS) {
    *result = OnZipProgress(wParam);
    return true;
  }
  return false;
}

bool CQuendaFilePreviewDlg::AnswersDirectly(UINT message) const {
  return message == WM_ZIP_ENTRY_FOUND || message == WM_ZIP_PROGRESS || message == kWmAppendRows;
}

void CQuendaFilePreviewDlg::StartScan() {
  CQuendaArchiveRepProjApp& app = TheApp();
  app.DeleteTempFolder();
  app.CreateTempFolder();
  const std::optional<ScanMode> mode = ScanModeFromNumber(app.m_nRecoveryMode);
  if (!mode) return;
  HoldListPainting(true);
  m_worker.Start(*mode == ScanMode::kStandard ? &CQuendaFilePreviewDlg::StandardScanThread
                                              : &CQuendaFilePreviewDlg::AdvancedScanThread,
                 this);
}

int CQuendaFilePreviewDlg::SystemIconIndex(const std::wstring& name) {
  // Everything from the last dot on, so that names the shell tells apart by
  // extension never share a key.
  const std::size_t dot = name.rfind(L'.');
  std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
  if (!extension.empty()) {
    CharLowerBuffW(&extension[0], static_cast<DWORD>(extension.size()));
  }
  const auto known = m_iconByExtension.find(extension);
  if (known != m_iconByExtension.end()) return known->second;
  // By name alone, no file needed: the type decides the icon.
  SHFILEINFOW info{};
  SHGetFileInfoW(
      name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
      SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_SHELLICONSIZE);
  m_iconByExtension.emplace(std::move(extension), info.iIcon);
  return info.iIcon;
}

void CQuendaFilePreviewDlg::AppendRow(const std::wstring& name, const std::wstring& compressed,
                                      const std::wstring& uncompressed,
                                      const std::wstring* dateTime) {
  const int row = m_listEntries.GetItemCount();
  m_listEntries.InsertItem(row, name, SystemIconIndex(name));
  m_listEntries.SetItemText(row, 1, compressed);
  m_listEntries.SetItemText(row, 2, uncompressed);
  if (dateTime) {
    m_listEntries.SetItemText(row, 3, *dateTime);
    FitDateColumn(*dateTime);
  }
}

void CQuendaFilePreviewDlg::FitDateColumn(const std::wstring& dateTime) {
  std::wstring shape = dateTime;
  for (wchar_t& c : shape) {
    if (c >= L'0' && c <= L'9') c = L'0';
  }
  if (!m_dateShapes.insert(shape).second) return;
  const int needed = m_listEntries.GetStringWidth(dateTime) + ui::Scaled(kCellPadding);
  if (needed > m_listEntries.GetColumnWidth(kDateColumn)) {
    m_listEntries.SetColumnWidth(kDateColumn, needed);
  }
}

unsigned WINAPI CQuendaFilePreviewDlg::StandardScanThread(void* argument) {
  auto* page = static_cast<CQuendaFilePreviewDlg*>(argument);
  CQuendaArchiveRepProjApp& app = TheApp();
  const std::wstring path = page->m_strArchivePath;
  page->m_progressScan.ShowWindow(SW_SHOW);
  page->m_progressScan.SetRange32(0, kStandardProgressEnd);
  page->m_progressScan.SetPos(0);
  page->m_staticWait.ShowWindow(SW_SHOW);
  ::ShowWindow(page->m_btnStop.GetSafeHwnd(), SW_SHOW);
  ::ShowWindow(page->m_btnNext.GetSafeHwnd(), SW_HIDE);
  app.m_bProcessRunning = 1;
  ScanRequest request;
  request.running = &app.m_bProcessRunning;
  request.notify = page->GetSafeHwnd();
  request.startOffset = app.m_nScanStartOffset;
  request.endOffset = app.m_nScanEndOffset;
  if (!RunScan(path, ScanMode::kStandard, request).ok) {
    ui::MsgBox(page->GetSafeHwnd(), L"Recovery process aborted.", kAppTitle,
               MB_OK | MB_ICONINFORMATION);
  }
  page->m_progressScan.SetPos(kStandardProgressEnd);
  page->FinishScan();
  page->ShowFoundCount();
  return 1;
}

unsigned WINAPI CQuendaFilePreviewDlg::AdvancedScanThread(void* argument) {
  auto* page = static_cast<CQuendaFilePreviewDlg*>(argument);
  CQuendaArchiveRepProjApp& app = TheApp();
  const std::wstring path = page->m_strArchivePath;
  page->m_staticWait.ShowWindow(SW_SHOW);
  ::ShowWindow(page->m_btnStop.GetSafeHwnd(), SW_SHOW);
  ::ShowWindow(page->m_btnNext.GetSafeHwnd(), SW_HIDE);
  app.m_bProcessRunning = 1;
  if (!app.FindLocalHeaders(path)) {
    page->FinishScan();
    return 0;
  }
  const int count = static_cast<int>(app.m_arrEntries.size());
  if (count >= 1) {
    page->m_progressScan.ShowWindow(SW_SHOW);
    page->m_progressScan.SetRange32(0, count);
    page->m_progressScan.SetPos(0);
    // A Stop during the scan lists what the scan found before it; a Stop
    // during the listing ends the listing with the rows listed so far.
    const bool stoppedInScan = app.m_bProcessRunning == 0;
    std::vector<ListedRow> batch;
    DateTimeTexts dates;
    auto sendBatch = [&](int listed) {
      if (batch.empty()) return;
      SendMessageW(page->GetSafeHwnd(), kWmAppendRows, reinterpret_cast<WPARAM>(&batch), 0);
      batch.clear();
      page->m_progressScan.SetPos(listed);
    };
    int i = 0;
    for (; i < count && (stoppedInScan || app.m_bProcessRunning != 0); ++i) {
      const RecoveredEntry& entry = app.m_arrEntries[static_cast<std::size_t>(i)];
      batch.push_back({Wide(entry.szFileName), std::to_wstring(entry.dwCompressedSize),
                       std::to_wstring(entry.dwUncompressedSize), Wide(dates.Of(entry))});
      if (batch.size() == kRowsPerSend) sendBatch(i + 1);
    }
    sendBatch(i);
    page->m_progressScan.SetPos(count);
  }
  page->FinishScan();
  page->ShowFoundCount();
  return 1;
}

void CQuendaFilePreviewDlg::FinishScan() {
  m_progressScan.SetPos(0);
  m_progressScan.ShowWindow(SW_HIDE);
  m_staticWait.ShowWindow(SW_HIDE);
  ::ShowWindow(m_btnStop.GetSafeHwnd(), SW_HIDE);
  ::ShowWindow(m_btnNext.GetSafeHwnd(), SW_SHOW);
  HoldListPainting(false);
  TheApp().m_bProcessRunning = 0;
}

void CQuendaFilePreviewDlg::ShowFoundCount() {
  const int rows = m_listEntries.GetItemCount();
  if (rows < 1) return;
  m_staticFoundLabel.ShowWindow(SW_SHOW);
  m_staticFoundCount.ShowWindow(SW_SHOW);
  m_staticFoundCount.SetWindowText(std::to_wstring(rows));
}

LRESULT CQuendaFilePreviewDlg::OnZipEntryFound(WPARAM wParam) {
  const auto* notice = reinterpret_cast<const ZipEntryNotice*>(wParam);
  AppendRow(Wide(notice->strFileName), std::to_wstring(notice->nCompressedSize),
            std::to_wstring(notice->nUncompressedSize), nullptr);
  // While painting is held the scroll to the last row waits for the next
  // repaint: scrolling after every row cost more than the scan.
  if (m_bListHeld) {
    m_bScrollPending = true;
  } else {
    ScrollToLastRow();
  }
  return 1;
}

LRESULT CQuendaFilePreviewDlg::OnZipProgress(WPARAM wParam) {
  const auto position = static_cast<INT_PTR>(wParam);
  // A position the bar already shows is not set again: each set repaints it.
  if (position > 0 && position != m_progressScan.GetPos()) {
    m_progressScan.SetPos(static_cast<int>(position));
  }
  return 1;
}

void CQuendaFilePreviewDlg::OnBackCleanup() { m_listEntries.DeleteAllItems(); }

void CQuendaFilePreviewDlg::OnNext() { ReplaceNext(m_pSaveFilesDlg); }

void CQuendaFilePreviewDlg::ReleaseNextPages() { ReleaseNext(m_pSaveFilesDlg); }
