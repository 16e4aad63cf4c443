#pragma once
// The output page: where the recovered files go (a folder, or each source
// archive's own folder), and Save, which runs the output stage on a worker
// with two progress bars, a wait label and Stop.
// Application state: reads m_nFileSelection, m_strSourcePath (copied when
// made) and m_nRecoveryMode (at Save); writes m_bProcessRunning; deletes the
// working folder. With several archives it reads the file list page's rows.

#include <windows.h>

#include <string>

#include "pages/OutputStage.h"
#include "pages/WizardPage.h"
#include "ui/Controls.h"
#include "ui/IconButton.h"

class CQuendaSaveFilesDlg : public WizardPage {
 public:
  explicit CQuendaSaveFilesDlg(HWND parent);
  ~CQuendaSaveFilesDlg() override;

 protected:
  BOOL OnInitDialog() override;
  CommandTable Commands() const override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool AnswersDirectly(UINT message) const override;

 private:
  static unsigned WINAPI SaveFilesThread(void* page);
  LRESULT OnZipProgress(WPARAM wParam);
  void OnBrowse();
  void OnOriginalFolder();
  void OnInfo();
  void OnSave();
  // The archives to work on, in order: the one scanned, or the file list
  // page's rows.
  std::vector<std::wstring> ArchivesToSave() const;
  // The destination folder, checked (and created on the user's word); false
  // after telling the user what is wrong.
  bool TakeDestination(std::wstring& folder);
  void ShowRunning(bool running);
  void FinishSave(const OutputSummary& summary);

  ui::ImageButton m_btnSave;
  ui::IconButton m_btnInfo;
  ui::ImageButton m_btnBrowse;
  ui::ProgressCtrl m_progressUpper;
  ui::StaticCtrl m_staticUpper;
  ui::ProgressCtrl m_progressLower;
  ui::StaticCtrl m_staticLower;
  ui::StaticCtrl m_staticWait;
  std::int32_t m_nFileSelection = 0;
  std::wstring m_strArchivePath;
  bool m_bComInitialized = false;
  // What the running Save works on; set on the UI thread before the worker
  // starts and only read by it afterwards.
  OutputJob m_job;
};
