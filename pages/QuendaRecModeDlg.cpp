#include "pages/QuendaRecModeDlg.h"

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaFilePreviewDlg.h"
#include "pages/QuendaMultipleFilesDlg.h"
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

CQuendaRecModeDlg::CQuendaRecModeDlg(HWND parent)
    : WizardPage(IDD_RECOVERY_MODE, parent, {L"Please wait for the running process.", nullptr}) {}

CQuendaRecModeDlg::~CQuendaRecModeDlg() {
  ReleaseNextPages();
  DestroyWindow();
}

void CQuendaRecModeDlg::ReleaseNextPages() {
  ReleaseNext(m_pPreviewDlg);
  ReleaseNext(m_pMultipleFilesDlg);
}

BOOL CQuendaRecModeDlg::OnInitDialog() {
  WizardPage::OnInitDialog();
  SetUpBack();
  SetUpInfoButton(*this, m_btnStandardInfo, IDC_BTN_INFO_STANDARD, kStandardInfo);
  SetUpInfoButton(*this, m_btnAdvancedInfo, IDC_BTN_INFO_ADVANCED, kAdvancedInfo);
  SetUpNext();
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

void CQuendaRecModeDlg::OnNext() {
  CQuendaArchiveRepProjApp& app = TheApp();
  if (IsDlgButtonChecked(IDC_RADIO_STANDARD)) app.m_nRecoveryMode = 1;
  if (IsDlgButtonChecked(IDC_RADIO_ADVANCED)) app.m_nRecoveryMode = 2;
  if (app.m_nFileSelection == 1) ReplaceNext(m_pPreviewDlg);
  if (app.m_nFileSelection == 2) ReplaceNext(m_pMultipleFilesDlg);
}
