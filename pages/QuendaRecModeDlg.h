#pragma once
// The second page: Standard Mode or Advanced Mode.
// Application state: reads m_nFileSelection; writes m_nRecoveryMode (Next).

#include <memory>

#include "pages/WizardPage.h"
#include "ui/IconButton.h"

class CQuendaFilePreviewDlg;
class CQuendaMultipleFilesDlg;

class CQuendaRecModeDlg : public WizardPage {
 public:
  explicit CQuendaRecModeDlg(HWND parent);
  ~CQuendaRecModeDlg() override;

  // The scan preview page the last Next created, or null.
  CQuendaFilePreviewDlg* PreviewPage() const { return m_pPreviewDlg.get(); }
  // The file list page the last Next created, or null.
  CQuendaMultipleFilesDlg* MultipleFilesPage() const { return m_pMultipleFilesDlg.get(); }

 protected:
  BOOL OnInitDialog() override;
  CommandTable Commands() const override;

 private:
  void OnStandardMode();
  void OnAdvancedMode();
  void OnStandardInfo();
  void OnAdvancedInfo();
  void OnNext() override;
  void ReleaseNextPages() override;

  ui::IconButton m_btnStandardInfo;
  ui::IconButton m_btnAdvancedInfo;
  std::unique_ptr<CQuendaFilePreviewDlg> m_pPreviewDlg;
  std::unique_ptr<CQuendaMultipleFilesDlg> m_pMultipleFilesDlg;
};
