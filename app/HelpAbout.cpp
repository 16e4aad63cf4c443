/*
 * Help opens the compiled manual beside the executable through the shell, or says it is missing;
 * About shows the About box modally, with no parent window.
 */
#include "app/AboutDlg.h"
#include "app/QuendaArchiveRepProjApp.h"
#include "platform/win/WinServices.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"
#include "ui/SystemDialogs.h"

void CQuendaArchiveRepProjApp::ShowHelp() {
  const std::wstring path = platform::ModuleFolder() + kHelpFileName;
  if (!platform::PathExists(path)) {
    // Over the page whose Help was chosen, like every other message.
    ui::MsgBox(ui::WorkingWindow(),
               L"QuendaTools Zip Repair help file not found, please re-install the software.",
               kAppTitle, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The shell opens the manual with the program registered for its type, with no owner window.
  ui::ShellOpen(nullptr, path);
}

void CQuendaArchiveRepProjApp::ShowAbout() {
  CQuendaAboutDlg about;
  about.DoModal();
}
