#pragma once
// The application object: the state every page and worker shares, the
// working folder, help and about, and the start-up of the wizard.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/RecoveredEntry.h"

// Caption of every message box and window text of every page.
extern const wchar_t kAppTitle[];
// Registry key the settings would live under; nothing is stored there.
extern const wchar_t kRegistryKey[];
// Name of the single-instance mutex, in the namespace shared by all users.
extern const wchar_t kInstanceMutexName[];
// The working folder's name inside the user's temporary folder.
extern const wchar_t kTempFolderName[];
// The compiled manual, looked for beside the executable.
extern const wchar_t kHelpFileName[];

class CQuendaArchiveRepProjApp {
 public:
  CQuendaArchiveRepProjApp() = default;
  CQuendaArchiveRepProjApp(const CQuendaArchiveRepProjApp&) = delete;
  CQuendaArchiveRepProjApp& operator=(const CQuendaArchiveRepProjApp&) = delete;

  // Start-up: controls, look, the single-instance refusal, then the first
  // page run modally. Always FALSE: there is no message loop after it.
  BOOL InitInstance();
  int ExitInstance();

  // Working folder.
  std::wstring CreateTempFolder();
  void DeleteTempFolder();
  void DeleteFolderContents(std::wstring folder);

  // Help and About.
  void ShowHelp();
  void ShowAbout();

  // Signature scan of the archive into m_arrEntries; stops early when
  // m_bProcessRunning is cleared.
  BOOL FindLocalHeaders(std::wstring path);

  std::atomic<std::int32_t> m_bProcessRunning{0};
  std::vector<RecoveredEntry> m_arrEntries;
  std::int32_t m_nFileSelection = 0;
  std::int32_t m_nRecoveryMode = 0;
  std::wstring m_strSourcePath;
  std::uint64_t m_nScanStartOffset = 0;
  std::uint64_t m_nScanEndOffset = 0;
  std::wstring m_strTempFolder;
};

// The program's one application object.
CQuendaArchiveRepProjApp& TheApp();

// Whether the single-instance mutex already existed when this process made it.
bool AnotherInstanceRunning();
