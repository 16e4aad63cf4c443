#include "pages/PageFrame.h"

#include "app/QuendaArchiveRepProjApp.h"
#include "platform/win/WinServices.h"
#include "res/resource.h"
#include "ui/MessageBox.h"
#include "ui/SystemDialogs.h"

PageFrame::~PageFrame() {
  if (m_menuHelp) DestroyMenu(m_menuHelp);
}

void PageFrame::SetUpButton(ui::Dialog& page, ui::ImageButton& button, int id, int normalImage,
                            int hotImage, const std::wstring& tooltip) {
  button.Attach(page, id);
  button.SetImage(normalImage, hotImage);
  button.SetTooltip(tooltip);
}

void PageFrame::SetUp(ui::Dialog& page) {
  m_menuHelp = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MENU_HELP));
  m_btnHelp.Attach(page, IDC_BTN_HELP);
  m_btnHelp.SetMenu(m_menuHelp ? GetSubMenu(m_menuHelp, 0) : nullptr);
  m_btnHelp.SetImage(IDB_HELP, IDB_HELP_HOT);
  m_btnHelp.SetTooltip(L"Help for QuendaTools Zip Recovery");
  SetUpButton(page, m_btnClose, IDCANCEL, IDB_CLOSE, IDB_CLOSE_HOT, L"Close the application");

  m_btnMinimize.Attach(page, IDC_BTN_MINIMIZE);
  m_btnMinimize.SetIcon(IDI_MINIMIZE_HOVER, IDI_MINIMIZE);
  m_btnMinimize.DrawBorder(false);
  m_btnMinimize.DrawTransparent(true);
  m_btnMinimize.SetTooltip(L"Minimize the application");
  m_btnCornerClose.Attach(page, IDC_BTN_CORNER_CLOSE);
  m_btnCornerClose.SetIcon(IDI_CORNER_CLOSE_HOVER, IDI_CORNER_CLOSE);
  m_btnCornerClose.DrawBorder(false);
  m_btnCornerClose.DrawTransparent(true);
  m_btnCornerClose.SetTooltip(L"Close the application");
}

void PageFrame::OnClose(HWND page) {
  if (ui::MsgBox(page, L"Do you want to close the application?", kAppTitle,
                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  TheApp().DeleteTempFolder();
  // The product's page is, for now, its own manual.
  ui::ShellOpen(page, platform::ModuleFolder() + kHelpFileName);
  PostMessageW(page, WM_QUIT, 0, 0);
}

void PageFrame::OnHelp() {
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

void PageFrame::OnMinimize(HWND page) { ShowWindow(page, SW_MINIMIZE); }

bool PageFrame::IsBusy(HWND page, const wchar_t* text) {
  if (TheApp().m_bProcessRunning != 1) return false;
  ui::MsgBox(page, text, kAppTitle, MB_OK | MB_ICONINFORMATION);
  return true;
}
