#pragma once
// The About box: a small borderless box with the program's name, version
// and copyright, and one OK button.

#include "ui/Dialog.h"
#include "ui/ImageButton.h"

class CQuendaAboutDlg : public ui::Dialog {
 public:
  explicit CQuendaAboutDlg(HWND parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  CommandTable Commands() const override;

 private:
  void OnOK();
  void OnCancel();

  ui::ImageButton m_btnOK;
};
