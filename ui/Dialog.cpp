#include "ui/Dialog.h"

#include "ui/MenuButton.h"
#include "ui/Placement.h"
#include "ui/Theme.h"

namespace ui {

namespace {

HWND g_hWndMain = nullptr;

}  // namespace

HWND MainWindow() { return g_hWndMain; }
void SetMainWindow(HWND hwnd) { g_hWndMain = hwnd; }
HWND WorkingWindow() { return g_hWndMain ? GetLastActivePopup(g_hWndMain) : nullptr; }

Dialog::Dialog(int templateId, HWND parent) : m_nTemplateId(templateId), m_hWndParent(parent) {}

Dialog::~Dialog() { DestroyWindow(); }

bool Dialog::Create(HWND parent) {
  m_hWndParent = parent;
  HWND hwnd = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nTemplateId), parent,
                                 &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd) return false;
  m_pfnDialogWndProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Dialog::DirectProc)));
  return true;
}

INT_PTR Dialog::DoModal() {
  // Without a parent the box belongs to the window the user is working in:
  // the main window's last active popup (the page on show), or the main
  // window itself.
  HWND owner = m_hWndParent;
  if (!owner) owner = WorkingWindow();
  if (!Create(owner)) return -1;
  CenterOver(m_hWnd, owner);
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  ::ShowWindow(m_hWnd, SW_SHOW);
  m_bModal = true;
  m_bModalEnded = false;
  m_nModalResult = -1;
  MSG msg;
  while (!m_bModalEnded && m_hWnd) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    DispatchLoopMessage(msg);
  }
  m_bModal = false;
  if (disableOwner) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  DestroyWindow();
  return m_nModalResult;
}

void Dialog::EndDialog(INT_PTR result) {
  if (m_bModal) {
    m_nModalResult = result;
    m_bModalEnded = true;
  }
  if (m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
}

void Dialog::DestroyWindow() {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
}

std::wstring Dialog::GetDlgItemText(int id) const {
  HWND item = GetDlgItem(id);
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item, &text[0], static_cast<int>(text.size()))));
  return text;
}

void Dialog::SetDlgItemText(int id, const std::wstring& text) const {
  ::SetDlgItemTextW(m_hWnd, id, text.c_str());
}

bool Dialog::IsDlgButtonChecked(int id) const {
  return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

void Dialog::CheckDlgButton(int id, bool checked) const {
  ::CheckDlgButton(m_hWnd, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Dialog::EnableDlgItem(int id, bool enabled) const { EnableWindow(GetDlgItem(id), enabled); }

void Dialog::ShowDlgItem(int id, bool visible) const {
  ::ShowWindow(GetDlgItem(id), visible ? SW_SHOW : SW_HIDE);
}

BOOL Dialog::OnInitDialog() {
  theme::UseClassicDrawing(m_hWnd);
  RedrawWindow(m_hWnd, nullptr, nullptr,
               RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
  return TRUE;
}

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

bool Dialog::DispatchCommand(int id, int notification) {
  return DispatchFrom(Commands(), id, notification) ||
         DispatchFrom(FrameCommands(), id, notification);
}

bool Dialog::DispatchFrom(const CommandTable& table, int id, int notification) {
  for (std::size_t i = 0; i < table.count; ++i) {
    const CommandRow& row = table.rows[i];
    if (row.id == id && row.notification == notification) {
      (this->*row.handler)();
      return true;
    }
  }
  return false;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* self;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->m_hWnd = hwnd;
    if (self->m_bMainWindow) SetMainWindow(hwnd);
  } else {
    self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  if (!self) return FALSE;
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->m_hWnd = nullptr;
    if (g_hWndMain == hwnd) g_hWndMain = nullptr;
    return FALSE;
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK Dialog::DirectProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self || !self->m_pfnDialogWndProc) return DefDlgProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  if (self->AnswersDirectly(message) && self->OnMessage(message, wParam, lParam, &result)) {
    return result;
  }
  return CallWindowProcW(self->m_pfnDialogWndProc, hwnd, message, wParam, lParam);
}

INT_PTR Dialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return reinterpret_cast<INT_PTR>(theme::ControlColor(message, reinterpret_cast<HDC>(wParam)));
    case WM_NCHITTEST:
      // The surface drags the window: whatever the default answer, the
      // answer is the caption.
      DefWindowProcW(m_hWnd, message, wParam, lParam);
      SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, HTCAPTION);
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code != static_cast<UINT>(NM_CUSTOMDRAW) ||
          !theme::IsRadioButton(header->hwndFrom)) {
        break;
      }
      SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT,
                        theme::DrawRadioButton(*reinterpret_cast<const NMCUSTOMDRAW*>(lParam)));
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto it = m_ownerDrawn.find(static_cast<int>(wParam));
      if (it == m_ownerDrawn.end()) break;
      it->second->Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int notification = HIWORD(wParam);
      if (notification == BN_CLICKED) {
        auto it = m_menuButtons.find(id);
        if (it != m_menuButtons.end()) it->second->DropMenu();
      }
      if (DispatchCommand(id, notification)) return TRUE;
      break;
    }
    default:
      break;
  }
  LRESULT result = 0;
  if (OnMessage(message, wParam, lParam, &result)) {
    SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
  }
  return FALSE;
}

bool IsProgramDialog(HWND hwnd) {
  return hwnd &&
         reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC)) == &Dialog::DialogProc;
}

void PreTranslateMessage(MSG& msg) {
  if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE)) return;
  if (IsProgramDialog(GetAncestor(msg.hwnd, GA_ROOT))) msg.wParam = 0;
}

void DispatchLoopMessage(MSG& msg) {
  PreTranslateMessage(msg);
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (IsProgramDialog(root) && IsDialogMessageW(root, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    DispatchLoopMessage(msg);
  }
  return true;
}

}  // namespace ui
