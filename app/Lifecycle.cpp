#include "app/QuendaArchiveRepProjApp.h"
#include "scan/SignatureScan.h"

int CQuendaArchiveRepProjApp::ExitInstance() {
  // Our look holds only process-wide brushes, which the system reclaims.
  return 0;
}

BOOL CQuendaArchiveRepProjApp::FindLocalHeaders(std::wstring path) {
  SignatureScanOptions options;
  options.running = &m_bProcessRunning;
  return ::FindLocalHeaders(path, m_arrEntries, options) ? TRUE : FALSE;
}
