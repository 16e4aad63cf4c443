#pragma once
// The scan preview page: scans the one archive chosen on a worker thread and
// lists every entry found, with progress, a wait label and Stop.

#include <windows.h>

#include <atomic>
#include <string>
#include <unordered_map>

#include "pages/PageFrame.h"
#include "ui/Controls.h"
#include "ui/Dialog.h"
#include "ui/ImageButton.h"
#include "ui/Thread.h"

class Zip;

class CQuendaFilePreviewDlg : public ui::Dialog {
 public:
  explicit CQuendaFilePreviewDlg(HWND parent);
  // Waits (still handling messages) for a worker that is finishing after a
  // Stop, so that it never writes to a page that is gone.
  ~CQuendaFilePreviewDlg() override;

  // True while the page's worker thread has not returned.
  bool IsScanRunning() const { return m_worker.IsRunning(); }
  // Waits for the worker's end, handling messages meanwhile.
  void WaitForScan() { m_worker.WaitPumping(); }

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

  LRESULT OnZipEntryFound(WPARAM wParam);
  LRESULT OnZipProgress(WPARAM wParam);
  void OnBack();
  void OnHome();
  void OnNext();
  void OnStop();
  void OnClose();
  void OnHelp();
  void OnMinimize();

  PageFrame m_frame;
  ui::ImageButton m_btnBack;
  std::wstring m_strArchivePath;
  Zip* m_pZip = nullptr;
  ui::ListCtrl m_listEntries;
  ui::ProgressCtrl m_progressScan;
  HIMAGELIST m_hSysImageList = nullptr;
  // The shell's small icon index by lower-cased extension: the lookup is by
  // type alone, and asking the shell for every row cost a registry read a row.
  std::unordered_map<std::wstring, int> m_iconByExtension;
  ui::StaticCtrl m_staticWait;
  ui::ImageButton m_btnStop;
  ui::ImageButton m_btnHome;
  ui::ImageButton m_btnNext;
  ui::StaticCtrl m_staticFoundCount;
  ui::StaticCtrl m_staticFoundLabel;
  std::atomic<bool> m_bListHeld{false};
  std::atomic<bool> m_bScrollPending{false};
  ui::WorkerThread m_worker;
};
