#include "pages/QuendaRecModeDlg.h"

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaFilePreviewDlg.h"
#include "res/resource.h"

namespace {

const wchar_t kStandardInfo[] =
    L"Select this option to repair corrupt zip file and make new repaired zip file.";
const wchar_t kAdvancedInfo[] =
    L"Select this option to scan corrupt zip file and save extracted files in folder.";

void SetUpInfoButton(ui::Dialog& page, ui::IconButton& button, int id, const wchar_t* tooltip) {
  button.Attach(page, id);
  button.SetIcon(IDI_INFO, IDI_INFO);
  button.DrawBorder(false);
  button.DrawTransparent(true);
  button.SetTooltip(tooltip);
}

}  // namespace

CQuendaRecModeDlg::CQuendaRecModeDlg(HWND parent) : ui::Dialog(IDD_RECOVERY_MODE, parent) {}

CQuendaRecModeDlg::~CQuendaRecModeDlg() {
  m_pPreviewDlg.reset();
  DestroyWindow();
}

BOOL CQuendaRecModeDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  m_frame.SetUp(*this);
  PageFrame::SetUpButton(*this, m_btnBack, IDC_BTN_BACK, IDB_BACK, IDB_BACK_HOT,
                         L"Click back button to get on the previous page");
  SetUpInfoButton(*this, m_btnStandardInfo, IDC_BTN_INFO_STANDARD, kStandardInfo);
  SetUpInfoButton(*this, m_btnAdvancedInfo, IDC_BTN_INFO_ADVANCED, kAdvancedInfo);
  PageFrame::SetUpButton(*this, m_btnNext, IDC_BTN_NEXT, IDB_NEXT, IDB_NEXT_HOT,
                         L"Click next button to continue the application");
  OnStandardMode();
  SetWindowText(kAppTitle);
  return TRUE;
}

ui::Dialog::CommandTable CQuendaRecModeDlg::Commands() const {
  using Self = CQuendaRecModeDlg;
  static const CommandRow rows[] = {
      {IDC_RADIO_STANDARD, BN_CLICKED, On(&Self::OnStandardMode)},
      {IDC_RADIO_ADVANCED, BN_CLICKED, On(&Self::OnAdvancedMode)},
      {IDC_BTN_INFO_STANDARD, BN_CLICKED, On(&Self::OnStandardInfo)},
      {IDC_BTN_INFO_ADVANCED, BN_CLICKED, On(&Self::OnAdvancedInfo)},
      {IDC_BTN_BACK, BN_CLICKED, On(&Self::OnBack)},
      {IDC_BTN_NEXT, BN_CLICKED, On(&Self::OnNext)},
      {IDCANCEL, BN_CLICKED, On(&Self::OnClose)},
      {IDC_BTN_CORNER_CLOSE, BN_CLICKED, On(&Self::OnClose)},
      {IDC_BTN_HELP, BN_CLICKED, On(&Self::OnHelp)},
      {IDC_BTN_MINIMIZE, BN_CLICKED, On(&Self::OnMinimize)},
  };
  return Table(rows);
}

void CQuendaRecModeDlg::OnStandardMode() {
  CheckDlgButton(IDC_RADIO_STANDARD, true);
  CheckDlgButton(IDC_RADIO_ADVANCED, false);
}

void CQuendaRecModeDlg::OnAdvancedMode() {
  CheckDlgButton(IDC_RADIO_STANDARD, false);
  CheckDlgButton(IDC_RADIO_ADVANCED, true);
}

void CQuendaRecModeDlg::OnStandardInfo() { m_btnStandardInfo.SetTooltip(kStandardInfo); }

void CQuendaRecModeDlg::OnAdvancedInfo() { m_btnAdvancedInfo.SetTooltip(kAdvancedInfo); }

void CQuendaRecModeDlg::OnBack() {
  ::ShowWindow(GetParentWnd(), SW_SHOW);
  DestroyWindow();
}

void CQuendaRecModeDlg::OnNext() {
  CQuendaArchiveRepProjApp& app = TheApp();
  if (IsDlgButtonChecked(IDC_RADIO_STANDARD)) app.m_nRecoveryMode = 1;
  if (IsDlgButtonChecked(IDC_RADIO_ADVANCED)) app.m_nRecoveryMode = 2;
  if (app.m_nFileSelection != 1) return;  // the file list page is not part of the wizard yet
  try {
    if (m_pPreviewDlg) {
      // The old page may still be waiting for its worker to finish; no
      // second Next while it does.
      EnableWindow(GetSafeHwnd(), FALSE);
      std::unique_ptr<CQuendaFilePreviewDlg> old = std::move(m_pPreviewDlg);
      old.reset();
      EnableWindow(GetSafeHwnd(), TRUE);
    }
    auto next = std::make_unique<CQuendaFilePreviewDlg>(GetSafeHwnd());
    if (!next->Create(GetSafeHwnd())) return;
    m_pPreviewDlg = std::move(next);
    m_pPreviewDlg->ShowWindow(SW_SHOW);
    ShowWindow(SW_HIDE);
  } catch (...) {
    // A page that cannot be made leaves the wizard where it is.
  }
}

void CQuendaRecModeDlg::OnClose() {
  if (PageFrame::IsBusy(GetSafeHwnd(), L"Please wait for the running process.")) return;
  m_frame.OnClose(GetSafeHwnd());
}

void CQuendaRecModeDlg::OnHelp() { m_frame.OnHelp(); }

void CQuendaRecModeDlg::OnMinimize() { PageFrame::OnMinimize(GetSafeHwnd()); }
