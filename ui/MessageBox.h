#pragma once
// Every message to the user. A box of the program's own look built like the
// system's message box (an icon, a static text, push buttons "OK", "Yes",
// "No" with the standard ids), so screen readers read it as one; optionally
// with a "Do not show again"-style check box. A test installs a hook that
// records each request and answers it.

#include <windows.h>

#include <functional>
#include <string>

namespace ui {

struct MessageBoxRequest {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT style;              // MB_* button and icon flags
  std::wstring checkText;  // empty: no check box
};

struct MessageBoxAnswer {
  int button;            // IDOK, IDYES, IDNO ...
  bool checked = false;  // the check box was ticked when the box closed
};

using MessageBoxHook = std::function<MessageBoxAnswer(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Shows the box and returns the button pressed.
int MsgBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style);

// The same with a check box; *checkResult receives the id of the closing
// button when the box was ticked, else 0.
int MsgBoxWithCheck(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style,
                    const std::wstring& checkText, int* checkResult);

// Control ids inside the box, as the system's message box has them.
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr int kMessageBoxIconId = 20;
constexpr int kMessageBoxCheckId = 1100;

}  // namespace ui
