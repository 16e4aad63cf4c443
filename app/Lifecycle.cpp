#include "app/QuendaArchiveRepProjApp.h"
#include "scan/ScanRun.h"

int CQuendaArchiveRepProjApp::ExitInstance() {
  // Our look holds only process-wide brushes, which the system reclaims.
  return 0;
}

BOOL CQuendaArchiveRepProjApp::FindLocalHeaders(std::wstring path) {
  ScanRequest request;
  request.running = &m_bProcessRunning;
  request.entries = &m_arrEntries;
  return RunScan(path, ScanMode::kAdvanced, request).ok ? TRUE : FALSE;
}
