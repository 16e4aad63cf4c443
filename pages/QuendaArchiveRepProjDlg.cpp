#include "pages/QuendaArchiveRepProjDlg.h"

#include <objbase.h>

#include <algorithm>
#include <cwctype>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaRecModeDlg.h"
#include "platform/VolumeSet.h"
#include "platform/win/WinServices.h"
#include "res/resource.h"
#include "ui/MessageBox.h"
#include "ui/SystemDialogs.h"

namespace {

// A path is accepted when ".zip" occurs anywhere in it, in any case, or it
// names a part of a split set (NAME.z01, NAME.zip.001), which stands for its
// set; and something of that name exists (a folder passes too).
bool IsAcceptedArchivePath(const std::wstring& path) {
  std::wstring lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  const bool named = lower.find(L".zip") != std::wstring::npos ||
                     platform::FindVolumeSet(path).kind != platform::VolumeKind::kSingle;
  return named && platform::PathExists(path);
}

}  // namespace

CQuendaArchiveRepProjDlg::CQuendaArchiveRepProjDlg(HWND parent)
    : WizardPage(IDD_QUENDAARCHIVEREPPROJ_DIALOG, parent, {nullptr, nullptr}),
      m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
  TheApp().m_bProcessRunning = 0;
}

CQuendaArchiveRepProjDlg::~CQuendaArchiveRepProjDlg() {
  // The later pages are owned windows of this one; they go first.
  ReleaseNext(m_pRecModeDlg);
  DestroyWindow();
}

void CQuendaArchiveRepProjDlg::ReleaseNextPages() { ReleaseNext(m_pRecModeDlg); }

BOOL CQuendaArchiveRepProjDlg::OnInitDialog() {
  HWND hwnd = GetSafeHwnd();
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  WizardPage::OnInitDialog();
  SetUpNext();
  m_btnBrowse.Attach(*this, IDC_BTN_BROWSE);
  OnSelectSingle();
  SetWindowText(kAppTitle);
  TheApp().DeleteTempFolder();
  return TRUE;
}

ui::Dialog::CommandTable CQuendaArchiveRepProjDlg::Commands() const {
  using Self = CQuendaArchiveRepProjDlg;
  static const CommandRow rows[] = {
      {IDC_RADIO_SINGLE, BN_CLICKED, On(&Self::OnSelectSingle)},
      {IDC_RADIO_MULTIPLE, BN_CLICKED, On(&Self::OnSelectMultiple)},
      {IDC_BTN_BROWSE, BN_CLICKED, On(&Self::OnBrowse)},
  };
  return Table(rows);
}

bool CQuendaArchiveRepProjDlg::OnMessage(UINT message, WPARAM, LPARAM, LRESULT* result) {
  HWND hwnd = GetSafeHwnd();
  if (message == WM_QUERYDRAGICON) {
    *result = reinterpret_cast<LRESULT>(m_hIcon);
    return true;
  }
  if (message == WM_PAINT && IsIconic(hwnd)) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(hwnd, &rect);
    DrawIcon(dc, (rect.right - rect.left - cx + 1) / 2, (rect.bottom - rect.top - cy + 1) / 2,
             m_hIcon);
    EndPaint(hwnd, &paint);
    *result = 0;
    return true;
  }
  return false;
}

void CQuendaArchiveRepProjDlg::OnSelectSingle() {
  CheckDlgButton(IDC_RADIO_SINGLE, true);
  EnableDlgItem(IDC_EDIT_PATH, true);
  EnableDlgItem(IDC_BTN_BROWSE, true);
  CheckDlgButton(IDC_RADIO_MULTIPLE, false);
}

void CQuendaArchiveRepProjDlg::OnSelectMultiple() {
  CheckDlgButton(IDC_RADIO_SINGLE, false);
  EnableDlgItem(IDC_EDIT_PATH, false);
  EnableDlgItem(IDC_BTN_BROWSE, false);
  CheckDlgButton(IDC_RADIO_MULTIPLE, true);
}

void CQuendaArchiveRepProjDlg::OnBrowse() {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const HRESULT com = CoInitialize(nullptr);
  const std::vector<std::wstring> chosen =
      ui::ShowOpenFileDialog({GetSafeHwnd(), L"Zip File(s) (*.zip)|*.zip||",
                              OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLESIZING, false});
  if (!chosen.empty()) SetDlgItemText(IDC_EDIT_PATH, chosen.front());
  if (SUCCEEDED(com)) CoUninitialize();
  SetCursor(previous);
}

void CQuendaArchiveRepProjDlg::OnNext() {
  CQuendaArchiveRepProjApp& app = TheApp();
  if (IsDlgButtonChecked(IDC_RADIO_SINGLE)) {
    const std::wstring path = GetDlgItemText(IDC_EDIT_PATH);
    if (!IsAcceptedArchivePath(path)) {
      ui::MsgBox(GetSafeHwnd(),
                 L"Please select valid zip file path to continue the recovery process.", kAppTitle,
                 MB_OK | MB_ICONINFORMATION);
      return;
    }
    app.m_nFileSelection = 1;
    app.m_strSourcePath = path;
  }
  if (IsDlgButtonChecked(IDC_RADIO_MULTIPLE)) {
    app.m_nFileSelection = 2;
    app.m_strSourcePath.clear();
  }
  ReplaceNext(m_pRecModeDlg);
}
