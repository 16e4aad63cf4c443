#pragma once
// The second page: Standard Mode or Advanced Mode.

#include <memory>

#include "pages/PageFrame.h"
#include "ui/Dialog.h"
#include "ui/IconButton.h"
#include "ui/ImageButton.h"

class CQuendaFilePreviewDlg;

class CQuendaRecModeDlg : public ui::Dialog {
 public:
  explicit CQuendaRecModeDlg(HWND parent);
  ~CQuendaRecModeDlg() override;

  // The scan preview page the last Next created, or null.
  CQuendaFilePreviewDlg* PreviewPage() const { return m_pPreviewDlg.get(); }

 protected:
  BOOL OnInitDialog() override;
  CommandTable Commands() const override;

 private:
  void OnStandardMode();
  void OnAdvancedMode();
  void OnStandardInfo();
  void OnAdvancedInfo();
  void OnBack();
  void OnNext();
  void OnClose();
  void OnHelp();
  void OnMinimize();

  PageFrame m_frame;
  ui::ImageButton m_btnBack;
  ui::ImageButton m_btnNext;
  ui::IconButton m_btnStandardInfo;
  ui::IconButton m_btnAdvancedInfo;
  std::unique_ptr<CQuendaFilePreviewDlg> m_pPreviewDlg;
};
