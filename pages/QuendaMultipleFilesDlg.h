#pragma once
// The file list page: the archives to recover when several were chosen,
// added from the file dialog or found below a folder, each once, on a worker
// with progress and Stop.
// Application state: writes m_bProcessRunning (runs, Stop); deletes the
// working folder when shown. The output page reads the rows (ListedPaths).

#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "pages/FoldedPaths.h"
#include "pages/WizardPage.h"
#include "ui/Controls.h"
#include "ui/ImageButton.h"

class CQuendaSaveFilesDlg;

class CQuendaMultipleFilesDlg : public WizardPage {
 public:
  explicit CQuendaMultipleFilesDlg(HWND parent);
  ~CQuendaMultipleFilesDlg() override;

  // The rows, in list order: the archives to recover.
  std::vector<std::wstring> ListedPaths() const { return m_rowTexts; }
  // The output page the last Next created, or null.
  CQuendaSaveFilesDlg* SaveFilesPage() const { return m_pSaveFilesDlg.get(); }

  // Appends every file below `folder` with that extension to
  // m_arrFoundFiles; returns m_nFoundFiles. Ends early once the busy flag is
  // cleared.
  int SearchFolder(std::wstring folder, std::wstring extension);
  // TRUE when no row equals `path` with A-Z folded.
  BOOL IsNotInList(const std::wstring& path) const;

 protected:
  BOOL OnInitDialog() override;
  CommandTable Commands() const override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool AnswersDirectly(UINT message) const override;

 private:
  // What one Add files or Search files run carries from path to path.
  struct Run {
    int handled = 0;
    bool quietDuplicates = false;
  };

  static unsigned WINAPI AddFilesThread(void* page);
  static unsigned WINAPI SearchFilesThread(void* page);
  // One candidate of a run; false when Stop ends the run.
  bool AddOnePath(const std::wstring& path, Run& run, const std::wstring& notValidPrefix);
  // Worker side: the Running state on, or off with the bar at `endPosition`.
  void EnterRunning();
  void LeaveRunning(int endPosition);

  // User-interface thread side of the worker's messages.
  void AppendRow(const std::wstring& path, int handled);
  void ShowRunState(bool running, int endPosition);
  void HoldListPainting(bool hold);
  void OnListRepaintTimer();
  // The last row's scroll, bar position and current-file text, when pending.
  void ScrollToPendingRow();
  void UpdateCountPair();
  // The guard of the commands that change the list: also while a stopped
  // worker has not yet ended, since it still reads the list and the store.
  bool RefuseWhileRunning(const wchar_t* text) const;
  void RemoveRow(int row);

  void OnAddFiles();
  void OnSearchFiles();
  void OnRemoveFiles();
  void OnRemoveAll();
  void OnStopPressed();
  void OnNext() override;
  void ReleaseNextPages() override;

  ui::ImageButton m_btnAddFiles;
  ui::ImageButton m_btnSearchFiles;
  ui::ImageButton m_btnRemoveFiles;
  ui::ImageButton m_btnRemoveAll;
  // Owned by the list once set (the list does not share its image lists).
  HIMAGELIST m_imgListFiles = nullptr;
  std::unique_ptr<CQuendaSaveFilesDlg> m_pSaveFilesDlg;
  std::vector<std::wstring> m_arrFoundFiles;
  int m_nFoundFiles = 0;
  ui::StaticCtrl m_staticCurrentFile;
  ui::ListCtrl m_listFiles;
  ui::StaticCtrl m_staticWait;
  ui::ProgressCtrl m_progressFiles;
  ui::StaticCtrl m_staticFileCount;
  ui::StaticCtrl m_staticFileCountLabel;
  // The rows' texts and their folded set, changed with the rows on the
  // user-interface thread; workers ask the set.
  std::vector<std::wstring> m_rowTexts;
  FoldedPaths m_listedPaths;
  bool m_bListHeld = false;
  int m_nScrollTarget = -1;
  // The bar position and current-file text of the last row, until the beat.
  int m_nPendingPos = -1;
  std::wstring m_strPendingFile;
};
