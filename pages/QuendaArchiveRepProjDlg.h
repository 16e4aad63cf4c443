#pragma once
// The first page: one archive (typed or picked) or several archives.
// Application state: writes m_nFileSelection and m_strSourcePath (Next),
// m_bProcessRunning (cleared when made); deletes the working folder.

#include <memory>

#include "pages/WizardPage.h"

class CQuendaRecModeDlg;

class CQuendaArchiveRepProjDlg : public WizardPage {
 public:
  explicit CQuendaArchiveRepProjDlg(HWND parent = nullptr);
  ~CQuendaArchiveRepProjDlg() override;

  // The recovery mode page the last Next created, or null.
  CQuendaRecModeDlg* RecModePage() const { return m_pRecModeDlg.get(); }

 protected:
  BOOL OnInitDialog() override;
  CommandTable Commands() const override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void OnSelectSingle();
  void OnSelectMultiple();
  void OnBrowse();
  void OnNext() override;
  void ReleaseNextPages() override;

  HICON m_hIcon;
  // The "...." browse button, drawn like the output page's.
  ui::ImageButton m_btnBrowse;
  std::unique_ptr<CQuendaRecModeDlg> m_pRecModeDlg;
};
