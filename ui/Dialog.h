#pragma once
// Dialog base: a window from a dialog template, modal or modeless, with the
// program's look, Enter and Escape made inert, dragging by its surface, and
// commands dispatched through one table per class.

#include <windows.h>

#include <cstddef>
#include <map>
#include <string>

namespace ui {

// A control that draws itself when its dialog receives WM_DRAWITEM.
class OwnerDrawn {
 public:
  virtual ~OwnerDrawn() = default;
  virtual void Draw(const DRAWITEMSTRUCT& item) = 0;
};

class MenuButton;

class Dialog {
 public:
  using Handler = void (Dialog::*)();
  struct CommandRow {
    int id;
    int notification;  // BN_CLICKED for buttons
    Handler handler;
  };
  struct CommandTable {
    const CommandRow* rows = nullptr;
    std::size_t count = 0;
  };
  template <class D>
  static constexpr Handler On(void (D::*handler)()) {
    return static_cast<Handler>(handler);
  }
  template <std::size_t N>
  static constexpr CommandTable Table(const CommandRow (&rows)[N]) {
    return {rows, N};
  }

  Dialog(int templateId, HWND parent);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Creates the window modeless; the template decides whether it shows.
  bool Create(HWND parent);
  // Runs the dialog modally in the program's own loop and destroys its window
  // afterwards. Returns the EndDialog result, or -1 when it could not be
  // created or the quit message ended the loop (which is posted again).
  INT_PTR DoModal();
  // Makes the window, once created, the program's main window.
  void BecomeMainWindow() { m_bMainWindow = true; }
  // Ends a modal run; hides a modeless dialog (its window stays).
  void EndDialog(INT_PTR result);

  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND GetParentWnd() const { return m_hWndParent; }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  void DestroyWindow();
  void ShowWindow(int command) const { ::ShowWindow(m_hWnd, command); }
  void SetWindowText(const std::wstring& text) const { ::SetWindowTextW(m_hWnd, text.c_str()); }
  std::wstring GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const std::wstring& text) const;
  bool IsDlgButtonChecked(int id) const;
  void CheckDlgButton(int id, bool checked) const;
  void EnableDlgItem(int id, bool enabled) const;
  void ShowDlgItem(int id, bool visible) const;

  // Controls that draw themselves or drop a menu register with their dialog.
  void RegisterOwnerDrawn(int id, OwnerDrawn* control) { m_ownerDrawn[id] = control; }
  void RegisterMenuButton(int id, MenuButton* button) { m_menuButtons[id] = button; }

 protected:
  // Base set-up: the dark look for the client area and a full redraw.
  virtual BOOL OnInitDialog();
  virtual CommandTable Commands() const { return {}; }
  // Rows a base class shares with every class built on it; a class's own
  // rows are looked at first.
  virtual CommandTable FrameCommands() const { return {}; }
  // Messages a class handles beyond commands; true when handled, *result
  // being the answer to the sender.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Messages whose OnMessage answer goes straight back to the sender from the
  // window procedure, ahead of the dialog manager. The manager passes every
  // answer through DWLP_MSGRESULT, clearing it before each message and
  // setting it after: two window writes a message, each a server call under
  // Wine, which a worker's stream of sends paid for every message.
  virtual bool AnswersDirectly(UINT) const { return false; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK DirectProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool DispatchCommand(int id, int notification);
  bool DispatchFrom(const CommandTable& table, int id, int notification);

  int m_nTemplateId;
  HWND m_hWndParent;
  HWND m_hWnd = nullptr;
  WNDPROC m_pfnDialogWndProc = nullptr;
  bool m_bMainWindow = false;
  bool m_bModal = false;
  bool m_bModalEnded = false;
  INT_PTR m_nModalResult = 0;
  std::map<int, OwnerDrawn*> m_ownerDrawn;
  std::map<int, MenuButton*> m_menuButtons;

  friend bool IsProgramDialog(HWND hwnd);
};

// True for a window made by Dialog.
bool IsProgramDialog(HWND hwnd);

// The program's main window: the owner of modal boxes given no parent.
HWND MainWindow();
void SetMainWindow(HWND hwnd);
// The window the user works in: the main window's last active popup (the
// page on show), or the main window itself; null before there is one.
HWND WorkingWindow();

// The key filter every message loop of the program applies before dispatch:
// a key-down of Enter or Escape aimed at one of our dialogs becomes a
// key-down of key code 0, so no default button fires and nothing closes.
void PreTranslateMessage(MSG& msg);
// Filter, dialog navigation, translate and dispatch of one message.
void DispatchLoopMessage(MSG& msg);
// Handles every message already queued for this thread; false when the quit
// message was among them (it is posted again for the outer loop).
bool PumpPending();

}  // namespace ui
