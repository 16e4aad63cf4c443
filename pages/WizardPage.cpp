#include "pages/WizardPage.h"

#include "app/QuendaArchiveRepProjApp.h"
#include "platform/win/WinServices.h"
#include "res/resource.h"
#include "ui/Dpi.h"
#include "ui/MessageBox.h"
#include "ui/SystemDialogs.h"

WizardPage::WizardPage(int templateId, HWND parent, Guards guards)
    : ui::Dialog(templateId, parent), m_guards(guards) {}

WizardPage::~WizardPage() {
  m_worker.WaitPumping();
  if (m_menuHelp) DestroyMenu(m_menuHelp);
}

void WizardPage::Retire() {
  ReleaseNextPages();
  m_worker.WaitPumping();
}

BOOL WizardPage::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ui::ScalePictures(GetSafeHwnd(), IDB_HEADER);
  m_menuHelp = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MENU_HELP));
  m_btnHelp.Attach(*this, IDC_BTN_HELP);
  m_btnHelp.SetMenu(m_menuHelp ? GetSubMenu(m_menuHelp, 0) : nullptr);
  m_btnHelp.SetImage(IDB_HELP, IDB_HELP_HOT);
  m_btnHelp.SetTooltip(L"Help for QuendaTools Zip Recovery");
  SetUpButton(m_btnClose, IDCANCEL, IDB_CLOSE, IDB_CLOSE_HOT, L"Close the application");

  m_btnMinimize.Attach(*this, IDC_BTN_MINIMIZE);
  m_btnMinimize.SetIcon(IDI_MINIMIZE_HOVER, IDI_MINIMIZE);
  m_btnMinimize.DrawBorder(false);
  m_btnMinimize.DrawTransparent(true);
  m_btnMinimize.SetTooltip(L"Minimize the application");
  m_btnCornerClose.Attach(*this, IDC_BTN_CORNER_CLOSE);
  m_btnCornerClose.SetIcon(IDI_CORNER_CLOSE_HOVER, IDI_CORNER_CLOSE);
  m_btnCornerClose.DrawBorder(false);
  m_btnCornerClose.DrawTransparent(true);
  m_btnCornerClose.SetTooltip(L"Close the application");
  return TRUE;
}

ui::Dialog::CommandTable WizardPage::FrameCommands() const {
  using Self = WizardPage;
  static const CommandRow rows[] = {
      {IDCANCEL, BN_CLICKED, On(&Self::OnClose)},
      {IDC_BTN_CORNER_CLOSE, BN_CLICKED, On(&Self::OnClose)},
      {IDC_BTN_HELP, BN_CLICKED, On(&Self::OnHelp)},
      {IDC_BTN_MINIMIZE, BN_CLICKED, On(&Self::OnMinimize)},
      {IDC_BTN_BACK, BN_CLICKED, On(&Self::OnBack)},
      {IDC_BTN_HOME, BN_CLICKED, On(&Self::OnHome)},
      {IDC_BTN_NEXT, BN_CLICKED, On(&Self::OnNextPressed)},
  };
  return Table(rows);
}

void WizardPage::SetUpButton(ui::ImageButton& button, int id, int normalImage, int hotImage,
                             const wchar_t* tooltip) {
  button.Attach(*this, id);
  button.SetImage(normalImage, hotImage);
  button.SetTooltip(tooltip);
}

void WizardPage::SetUpBack() {
  SetUpButton(m_btnBack, IDC_BTN_BACK, IDB_BACK, IDB_BACK_HOT,
              L"Click back button to get on the previous page");
}

void WizardPage::SetUpHome() {
  SetUpButton(m_btnHome, IDC_BTN_HOME, IDB_HOME, IDB_HOME_HOT,
              L"Click home button to get on the home page of the software");
}

void WizardPage::SetUpNext() {
  SetUpButton(m_btnNext, IDC_BTN_NEXT, IDB_NEXT, IDB_NEXT_HOT,
              L"Click next button to continue the application");
}

void WizardPage::SetUpStop(int id, const wchar_t* tooltip) {
  SetUpButton(m_btnStop, id, IDB_STOP, IDB_STOP_HOT, tooltip);
}

bool WizardPage::IsBusy(const wchar_t* text) const {
  if (!text || TheApp().m_bProcessRunning != 1) return false;
  ui::MsgBox(GetSafeHwnd(), text, kAppTitle, MB_OK | MB_ICONINFORMATION);
  return true;
}

void WizardPage::ConfirmStop() {
  if (ui::MsgBox(GetSafeHwnd(), L"Are you sure to stop the running process?", kAppTitle,
                 MB_YESNO | MB_ICONINFORMATION) == IDYES) {
    TheApp().m_bProcessRunning = 0;
  }
}

void WizardPage::OnStop() {
  if (TheApp().m_bProcessRunning == 1) ConfirmStop();
}

void WizardPage::OnClose() {
  if (IsBusy(m_guards.close)) return;
  if (ui::MsgBox(GetSafeHwnd(), L"Do you want to close the application?", kAppTitle,
                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  TheApp().DeleteTempFolder();
  // The product's page is, for now, its own manual.
  ui::ShellOpen(GetSafeHwnd(), platform::ModuleFolder() + kHelpFileName);
  PostMessageW(GetSafeHwnd(), WM_QUIT, 0, 0);
}

void WizardPage::OnHelp() {
  switch (m_btnHelp.m_nMenuResult) {
    case ID_HELP_HELP:
      TheApp().ShowHelp();
      break;
    case ID_HELP_ABOUT:
      TheApp().ShowAbout();
      break;
    default:
      break;
  }
}

void WizardPage::OnMinimize() { ::ShowWindow(GetSafeHwnd(), SW_MINIMIZE); }

void WizardPage::OnBack() {
  if (IsBusy(m_guards.navigation)) return;
  OnBackCleanup();
  ::ShowWindow(GetParentWnd(), SW_SHOW);
  DestroyWindow();
}

void WizardPage::OnHome() {
  if (IsBusy(m_guards.navigation)) return;
  EndDialog(IDOK);
  // The first page is the one at the top of the chain of parents.
  HWND first = GetParentWnd();
  while (first && GetParent(first)) first = GetParent(first);
  if (first) ::ShowWindow(first, SW_SHOW);
}

void WizardPage::OnNextPressed() {
  if (IsBusy(m_guards.navigation)) return;
  OnNext();
}
