#include "app/AboutDlg.h"

#include "res/Version.h"
#include "res/resource.h"

CQuendaAboutDlg::CQuendaAboutDlg(HWND parent) : ui::Dialog(IDD_ABOUTBOX, parent) {}

BOOL CQuendaAboutDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // Which version this is, for whoever asks for support; the texts come
  // from the build's one version number.
  SetDlgItemText(IDC_ABOUT_PRODUCT, L"" QZR_PRODUCT_NAME);
  SetDlgItemText(IDC_ABOUT_VERSION, L"Version " QZR_VERSION_TEXT);
  SetDlgItemText(IDC_ABOUT_COPYRIGHT, L"" QZR_COPYRIGHT);
  m_btnOK.Attach(*this, IDOK);
  m_btnOK.SetTooltip(L"OK");
  m_btnOK.SetImage(IDB_CHECK);
  return TRUE;
}

ui::Dialog::CommandTable CQuendaAboutDlg::Commands() const {
  // Enter and Escape never reach here (the key filter); the window's own
  // close command does, as IDCANCEL.
  static const CommandRow rows[] = {
      {IDOK, BN_CLICKED, On(&CQuendaAboutDlg::OnOK)},
      {IDCANCEL, BN_CLICKED, On(&CQuendaAboutDlg::OnCancel)},
  };
  return Table(rows);
}

void CQuendaAboutDlg::OnOK() { EndDialog(IDOK); }

void CQuendaAboutDlg::OnCancel() { EndDialog(IDCANCEL); }
