#pragma once
// The first page: one archive (typed or picked) or several archives.

#include <memory>

#include "pages/PageFrame.h"
#include "ui/Dialog.h"
#include "ui/ImageButton.h"

class CQuendaRecModeDlg;

class CQuendaArchiveRepProjDlg : public ui::Dialog {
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
  void OnNext();
  void OnClose();
  void OnHelp();
  void OnMinimize();

  HICON m_hIcon;
  PageFrame m_frame;
  ui::ImageButton m_btnNext;
  std::unique_ptr<CQuendaRecModeDlg> m_pRecModeDlg;
};
