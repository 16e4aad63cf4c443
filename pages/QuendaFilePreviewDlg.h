#pragma once
// The scan preview page: scans the one archive chosen on a worker thread and
// lists every entry found, with progress, a wait label and Stop.
// Application state: reads m_nRecoveryMode, m_strSourcePath and the scan range
// m_nScanStartOffset/m_nScanEndOffset; writes m_bProcessRunning and (an
// Advanced run) m_arrEntries; renews the working folder.

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "pages/WizardPage.h"
#include "ui/Controls.h"

class CQuendaSaveFilesDlg;

class CQuendaFilePreviewDlg : public WizardPage {
 public:
  explicit CQuendaFilePreviewDlg(HWND parent);
  ~CQuendaFilePreviewDlg() override;

  // The output page the last Next created, or null.
  CQuendaSaveFilesDlg* SaveFilesPage() const { return m_pSaveFilesDlg.get(); }

 protected:
  BOOL OnInitDialog() override;
  CommandTable Commands() const override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool AnswersDirectly(UINT message) const override;

 private:
  // One row of the Advanced listing, as the worker hands it to the page.
  struct ListedRow {
    std::wstring name, compressed, uncompressed, dateTime;
  };

  void StartScan();
  static unsigned WINAPI StandardScanThread(void* page);
  static unsigned WINAPI AdvancedScanThread(void* page);
  void FinishScan();
  void HoldListPainting(bool hold);
  void OnListRepaintTimer();
  void ScrollToLastRow();
  void ShowFoundCount();
  int SystemIconIndex(const std::wstring& name);
  void AppendRow(const std::wstring& name, const std::wstring& compressed,
                 const std::wstring& uncompressed, const std::wstring* dateTime);
  // Widens the DATE TIME column to a text of a shape not measured before.
  void FitDateColumn(const std::wstring& dateTime);

  LRESULT OnZipEntryFound(WPARAM wParam);
  LRESULT OnZipProgress(WPARAM wParam);
  void OnBackCleanup() override;
  void OnNext() override;
  void ReleaseNextPages() override;

  std::wstring m_strArchivePath;
  ui::ListCtrl m_listEntries;
  ui::ProgressCtrl m_progressScan;
  HIMAGELIST m_hSysImageList = nullptr;
  // The shell's small icon index by lower-cased extension: the lookup is by
  // type alone, and asking the shell for every row cost a registry read a row.
  std::unordered_map<std::wstring, int> m_iconByExtension;
  // The date texts measured for the DATE TIME column, digits made 0: day and
  // month names set the width, the digits of one font are of one width.
  std::unordered_set<std::wstring> m_dateShapes;
  ui::StaticCtrl m_staticWait;
  ui::StaticCtrl m_staticFoundCount;
  ui::StaticCtrl m_staticFoundLabel;
  std::atomic<bool> m_bListHeld{false};
  std::atomic<bool> m_bScrollPending{false};
  std::unique_ptr<CQuendaSaveFilesDlg> m_pSaveFilesDlg;
};
