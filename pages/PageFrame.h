#pragma once
// What every page of the wizard shares: the Help menu button, the Close
// button, the two corner buttons, the bottom-row buttons with their images
// and tooltips, the close question, Help and About, Minimize and the busy
// guard. A page holds one PageFrame and routes the commands to it.

#include <windows.h>

#include <string>

#include "ui/Dialog.h"
#include "ui/IconButton.h"
#include "ui/ImageButton.h"
#include "ui/MenuButton.h"

class PageFrame {
 public:
  PageFrame() = default;
  ~PageFrame();
  PageFrame(const PageFrame&) = delete;
  PageFrame& operator=(const PageFrame&) = delete;

  // Help menu button (menu 161), Close, and the minimize and corner close
  // buttons.
  void SetUp(ui::Dialog& page);

  // One bottom-row or page button: images (normal, hot) and tooltip.
  static void SetUpButton(ui::Dialog& page, ui::ImageButton& button, int id, int normalImage,
                          int hotImage, const std::wstring& tooltip);

  // Close (2) and corner close (1007): the close question; on Yes the
  // working folder goes, the product's page opens and the quit message is
  // posted to the page.
  void OnClose(HWND page);
  // Help (1004): the command chosen in the menu, if any.
  void OnHelp();
  // Minimize (1005).
  static void OnMinimize(HWND page);
  // True (after telling the user `text`) while a process runs.
  static bool IsBusy(HWND page, const wchar_t* text);

  HMENU m_menuHelp = nullptr;
  ui::MenuButton m_btnHelp;
  ui::ImageButton m_btnClose;
  ui::IconButton m_btnMinimize;
  ui::IconButton m_btnCornerClose;
};
