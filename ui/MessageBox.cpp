/*
 * Builds a message box as an in-memory dialog template and runs it modally, unless a test hook
 * answers the request. ShowBox picks the buttons and the icon from the MB_* style, writes one
 * template item per control, and passes a BoxState to DialogBoxIndirectParamW. At WM_INITDIALOG,
 * BoxProc keeps that pointer in DWLP_USER, sets the icon and calls Layout, which measures the text
 * and places the controls in pixels. A click on a listed button ends the box with that button's id
 * and records the check box.
 */
#include "ui/MessageBox.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "ui/Dpi.h"
#include "ui/Theme.h"

namespace ui {

namespace {

// Guards g_hook. CurrentHook returns a copy, so the hook runs after the mutex is released.
std::mutex g_hookMutex;
MessageBoxHook g_hook;

MessageBoxHook CurrentHook() {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  return g_hook;
}

struct ButtonSpec {
  int id;
  const wchar_t* caption;
};

// Any other type, such as MB_ABORTRETRYIGNORE, falls back to a single OK button. The first entry
// becomes the default button and takes the focus.
std::vector<ButtonSpec> ButtonsFor(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNOCANCEL:
      return {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNO:
      return {{IDYES, L"Yes"}, {IDNO, L"No"}};
    default:
      return {{IDOK, L"OK"}};
  }
}

// Null means no icon: ShowBox then writes no icon item, and Layout starts the text at the margin.
LPCWSTR IconFor(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONINFORMATION:
      return IDI_INFORMATION;
    case MB_ICONQUESTION:
      return IDI_QUESTION;
    case MB_ICONWARNING:
      return IDI_WARNING;
    case MB_ICONERROR:
      return IDI_ERROR;
    default:
      return nullptr;
  }
}

// Writes an in-memory dialog template (DLGTEMPLATE and DLGITEMTEMPLATE
// records, WORD-aligned strings, DWORD-aligned items). The layout is done
// in pixels at WM_INITDIALOG, so positions here are placeholders.
class TemplateWriter {
 public:
  // The four coordinates are x and y of 0 and a width and height of 100. Point size 8 and the face
  // name follow the title because ShowBox passes DS_SETFONT.
  void Dialog(DWORD style, DWORD exStyle, WORD items, const std::wstring& title) {
    Dword(style);
    Dword(exStyle);
    Word(items);
    for (int i = 0; i < 4; ++i) Word(i < 2 ? 0 : 100);
    Word(0);  // no menu
    Word(0);  // standard class
    String(title);
    Word(8);
    String(L"MS Shell Dlg");
  }
  void Item(DWORD style, WORD id, WORD classAtom, const std::wstring& text) {
    // Each DLGITEMTEMPLATE must start on a DWORD boundary, so an odd count of words so far gets
    // one pad word.
    if (m_words.size() % 2) Word(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    for (int i = 0; i < 4; ++i) Word(10);
    Word(id);
    // 0xFFFF says that the next word is a predefined class atom rather than a class name.
    Word(0xFFFF);
    Word(classAtom);
    String(text);
    Word(0);  // no creation data
  }
  // Valid only until the next write, which may reallocate m_words.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

 private:
  void Word(WORD w) { m_words.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void String(const std::wstring& s) {
    for (wchar_t c : s) Word(static_cast<WORD>(c));
    Word(0);
  }
  std::vector<WORD> m_words;  // std::vector storage is DWORD-aligned
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;

// Lives on ShowBox's stack for the whole modal loop. BoxProc reaches it through DWLP_USER and
// writes checked back into it.
struct BoxState {
  const MessageBoxRequest* request;
  std::vector<ButtonSpec> buttons;
  bool checked = false;
};

// The text wraps at Scaled(360) pixels. The client width is the widest of the text row, the button
// row and the check box (its text plus Scaled(24) for the box). The window is centred over a
// visible owner, else over the work area.
void Layout(HWND box, const BoxState& state) {
  HDC dc = GetDC(box);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int margin = Scaled(12);
  const int iconSize = GetSystemMetrics(SM_CXICON);
  const bool hasIcon = IconFor(state.request->style) != nullptr;
  const int textLeft = margin + (hasIcon ? iconSize + margin : 0);
  RECT textRect = {0, 0, Scaled(360), 0};
  DrawTextW(dc, state.request->text.c_str(), -1, &textRect,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SIZE checkSize{};
  if (!state.request->checkText.empty()) {
    GetTextExtentPoint32W(dc, state.request->checkText.c_str(),
                          static_cast<int>(state.request->checkText.size()), &checkSize);
  }
  SelectObject(dc, oldFont);
  ReleaseDC(box, dc);

  const int buttonWidth = Scaled(75), buttonHeight = metrics.tmHeight + Scaled(10);
  const int gap = Scaled(8);
  // For three buttons: 3 * (75 + 8) - 8 = 241 unscaled pixels, with the gap counted only between
  // buttons.
  const int buttonsWidth = static_cast<int>(state.buttons.size()) * (buttonWidth + gap) - gap;
  int clientWidth = textLeft + textRect.right + margin;
  clientWidth = std::max<long>(clientWidth, buttonsWidth + 2 * margin);
  clientWidth =
      std::max<long>(clientWidth, static_cast<int>(checkSize.cx) + Scaled(24) + 2 * margin);
  int y = margin + std::max<long>(textRect.bottom, hasIcon ? iconSize : 0);
  MoveWindow(GetDlgItem(box, kMessageBoxIconId), margin, margin, iconSize, iconSize, FALSE);
  // A text shorter than the icon is centred on it: an icon 32 high and a text 16 high give a top
  // of margin + 8.
  MoveWindow(GetDlgItem(box, kMessageBoxTextId), textLeft,
             margin + std::max<long>(0, (hasIcon ? iconSize : 0) - textRect.bottom) / 2,
             textRect.right, textRect.bottom, FALSE);
  y += margin;
  if (HWND check = GetDlgItem(box, kMessageBoxCheckId)) {
    MoveWindow(check, margin, y, checkSize.cx + Scaled(24), metrics.tmHeight + Scaled(4), FALSE);
    y += metrics.tmHeight + Scaled(4) + margin;
  }
  int x = (clientWidth - buttonsWidth) / 2;
  for (const ButtonSpec& button : state.buttons) {
    MoveWindow(GetDlgItem(box, button.id), x, y, buttonWidth, buttonHeight, FALSE);
    x += buttonWidth + gap;
  }
  RECT window = {0, 0, clientWidth, y + buttonHeight + margin};
  // Turns the client size into the window size from the box's own styles, so the caption and frame
  // are added.
  AdjustWindowRectEx(&window, static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(box, GWL_EXSTYLE)));
  const int width = window.right - window.left, height = window.bottom - window.top;
  RECT area{};
  HWND owner = GetWindow(box, GW_OWNER);
  if (owner && IsWindowVisible(owner)) {
    GetWindowRect(owner, &area);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  SetWindowPos(box, nullptr, (area.left + area.right - width) / 2,
               (area.top + area.bottom - height) / 2, width, height, SWP_NOZORDER);
}

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores it, which is why WM_COMMAND checks it.
  auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<BoxState*>(lParam);
      SetWindowLongPtrW(box, DWLP_USER, lParam);
      if (LPCWSTR icon = IconFor(state->request->style)) {
        SendDlgItemMessageW(box, kMessageBoxIconId, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon)), 0);
      }
      theme::UseClassicDrawing(box);
      Layout(box, *state);
      // Returning FALSE keeps the focus set here on the first, default button.
      SetFocus(GetDlgItem(box, state->buttons.front().id));
      return FALSE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return reinterpret_cast<INT_PTR>(theme::ControlColor(message, reinterpret_cast<HDC>(wParam)));
    case WM_COMMAND: {
      if (!state || HIWORD(wParam) != BN_CLICKED) break;
      int id = LOWORD(wParam);
      bool known = false;
      // Only the ids of this box's own buttons close it. The check box also sends BN_CLICKED and
      // must not close the box.
      for (const ButtonSpec& button : state->buttons) known = known || button.id == id;
      // Escape or the window's close command: as the system's box, only
      // where there is a button to stand for it.
      if (id == IDCANCEL && !known) {
        // With Yes/No, Escape and the close box do nothing. With a lone OK, they answer IDOK.
        if (state->buttons.size() != 1) return TRUE;
        id = state->buttons.front().id;
        known = true;
      }
      if (!known) break;
      // Read here, because the controls are gone once DialogBoxIndirectParamW returns.
      state->checked = IsDlgButtonChecked(box, kMessageBoxCheckId) == BST_CHECKED;
      EndDialog(box, id);
      return TRUE;
    }
    default:
      break;
  }
  return FALSE;
}

MessageBoxAnswer ShowBox(const MessageBoxRequest& request) {
  // A test hook answers without any window being made.
  if (auto hook = CurrentHook()) return hook(request);
  BoxState state{&request, ButtonsFor(request.style)};
  const bool hasIcon = IconFor(request.style) != nullptr;
  const bool hasCheck = !request.checkText.empty();
  TemplateWriter writer;
  writer.Dialog(
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_SETFOREGROUND,
      WS_EX_DLGMODALFRAME | (request.owner ? 0 : WS_EX_TOPMOST),
      static_cast<WORD>(state.buttons.size() + 1 + (hasIcon ? 1 : 0) + (hasCheck ? 1 : 0)),
      request.caption);
  if (hasIcon) writer.Item(SS_ICON, kMessageBoxIconId, kStaticAtom, L"");
  writer.Item(SS_LEFT | SS_NOPREFIX | WS_GROUP, static_cast<WORD>(kMessageBoxTextId), kStaticAtom,
              request.text);
  if (hasCheck) {
    writer.Item(BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kMessageBoxCheckId, kButtonAtom,
                request.checkText);
  }
  bool first = true;
  for (const ButtonSpec& button : state.buttons) {
    writer.Item((first ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON) | WS_TABSTOP,
                static_cast<WORD>(button.id), kButtonAtom, button.caption);
    first = false;
  }
  // Returns the id passed to EndDialog, or -1 when the box could not be created.
  const INT_PTR result =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), writer.Get(), request.owner, &BoxProc,
                              reinterpret_cast<LPARAM>(&state));
  return {static_cast<int>(result), state.checked};
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}

int MsgBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
  return ShowBox({owner, text, caption, style, {}}).button;
}

int MsgBoxWithCheck(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style,
                    const std::wstring& checkText, int* checkResult) {
  const MessageBoxAnswer answer = ShowBox({owner, text, caption, style, checkText});
  if (checkResult) *checkResult = answer.checked ? answer.button : 0;
  return answer.button;
}

}  // namespace ui
