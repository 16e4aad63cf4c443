/*
 * Entry point: runs the wizard modally to its end, then returns ExitInstance's code.
 */
#include <windows.h>

#include "app/QuendaArchiveRepProjApp.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  CQuendaArchiveRepProjApp& app = TheApp();
  app.InitInstance();
  return app.ExitInstance();
}
