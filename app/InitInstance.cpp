// Start-up of the wizard; part of the program itself (not of the library the
// tests link) because it runs the first page.

#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaArchiveRepProjDlg.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"

BOOL CQuendaArchiveRepProjApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);

  // The dark look needs no set-up beyond its brushes, made on first use, and
  // no settings are kept under kRegistryKey.

  if (AnotherInstanceRunning()) {
    ui::MsgBox(nullptr, L"Another instance of application is already running", kAppTitle,
               MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }

  CQuendaArchiveRepProjDlg dlg;
  dlg.BecomeMainWindow();
  dlg.DoModal();
  return FALSE;
}
