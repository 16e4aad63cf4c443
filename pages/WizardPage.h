#pragma once
// What every page of the wizard shares: the Help menu button, Close, the two
// corner buttons, the bottom-row buttons with their images and tooltips, the
// close question, Help and About, Minimize, the busy guard, Back, Home, the
// stop question, the page's worker, and the replacing of the page its Next
// opens. A page lists only its own command rows and says what Next does.

#include <windows.h>

#include <memory>
#include <utility>

#include "ui/Dialog.h"
#include "ui/IconButton.h"
#include "ui/ImageButton.h"
#include "ui/MenuButton.h"
#include "ui/Thread.h"

class WizardPage : public ui::Dialog {
 public:
  // The busy texts of the page's guards; null where the page has no guard.
  struct Guards {
    const wchar_t* close;       // Close and corner close
    const wchar_t* navigation;  // Back, Home and Next
  };

  WizardPage(int templateId, HWND parent, Guards guards);
  ~WizardPage() override;

  // True while the page's worker thread has not returned.
  bool IsWorkerRunning() const { return m_worker.IsRunning(); }
  // Waits for the worker's end, handling messages meanwhile, so that a
  // worker finishing after a Stop never writes to a page that is gone.
  void WaitForWorker() { m_worker.WaitPumping(); }

 protected:
  // The base set-up, then Help, Close and the two corner buttons.
  BOOL OnInitDialog() override;
  CommandTable FrameCommands() const override;

  // A bottom-row or page button: images (normal, hot) and tooltip.
  void SetUpButton(ui::ImageButton& button, int id, int normalImage, int hotImage,
                   const wchar_t* tooltip);
  void SetUpBack();
  void SetUpHome();
  void SetUpNext();
  void SetUpStop(int id, const wchar_t* tooltip);

  // Next, after the navigation guard: the page's checks and its next page.
  virtual void OnNext() {}
  // Back, after the guard and before the page's window goes.
  virtual void OnBackCleanup() {}
  // Waits for the workers of the pages this one owns; each page that owns
  // a next page releases it here.
  virtual void ReleaseNextPages() {}

  // True (after telling the user `text`) while a process runs.
  bool IsBusy(const wchar_t* text) const;
  // The stop question; on Yes the busy flag is cleared. Always asks.
  void ConfirmStop();
  // Stop of a page whose stop question is asked only while a process runs.
  void OnStop();
  void OnClose();

  // Next's steps: the page the slot holds goes (its workers waited for),
  // a new one is made with this page as parent, shown, and this page hidden.
  // A page that cannot be made leaves the wizard where it is.
  template <class Page>
  void ReplaceNext(std::unique_ptr<Page>& slot) {
    try {
      // No second Next while the pages that go wait for their workers.
      EnableWindow(GetSafeHwnd(), FALSE);
      ReleaseNext(slot);
      EnableWindow(GetSafeHwnd(), TRUE);
      auto next = std::make_unique<Page>(GetSafeHwnd());
      if (!next->Create(GetSafeHwnd())) return;
      slot = std::move(next);
      slot->ShowWindow(SW_SHOW);
      ShowWindow(SW_HIDE);
    } catch (...) {
      EnableWindow(GetSafeHwnd(), TRUE);
    }
  }
  template <class Page>
  static void ReleaseNext(std::unique_ptr<Page>& slot) {
    if (!slot) return;
    std::unique_ptr<Page> old = std::move(slot);
    old->Retire();
  }

  ui::WorkerThread m_worker;
  HMENU m_menuHelp = nullptr;
  ui::MenuButton m_btnHelp;
  ui::ImageButton m_btnClose;
  ui::ImageButton m_btnBack;
  ui::ImageButton m_btnHome;
  ui::ImageButton m_btnNext;
  ui::ImageButton m_btnStop;
  ui::IconButton m_btnMinimize;
  ui::IconButton m_btnCornerClose;

 private:
  void Retire();
  void OnHelp();
  void OnMinimize();
  void OnBack();
  void OnHome();
  void OnNextPressed();

  Guards m_guards;
};
