// Every page, the About box and a message box at the display scale this
// program runs at (tests/ship/scaled-layout.sh runs it under Wine at 100,
// 125, 150 and 200%): each control lies inside its window, each text fits
// its control, and the pictures are the ones drawn for the scale.
// QZR_EXPECTED_DPI names the scale the run must be at, so that a setting
// that did not take cannot pass for a scaled run.

#include <gtest/gtest.h>
#include <windows.h>
// needs the declarations of windows.h before it
#include <uxtheme.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/AboutDlg.h"
#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaArchiveRepProjDlg.h"
#include "pages/QuendaFilePreviewDlg.h"
#include "pages/QuendaMultipleFilesDlg.h"
#include "pages/QuendaRecModeDlg.h"
#include "pages/QuendaSaveFilesDlg.h"
#include "res/resource.h"
#include "tests/pages/GuiHarness.h"
#include "ui/Dpi.h"
#include "ui/MessageBox.h"

namespace {

// The sizes res/art draws at 100%.
constexpr int kHeaderHeight = 80;
constexpr int kButtonPicture = 24;
// Space the system leaves between a check box or radio button and its text.
constexpr int kCheckGap = 4;

int AtPictureScale(int pixels) { return pixels * ui::PictureScale(ui::ScreenDpi()) / 100; }

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::string Describe(HWND control) {
  std::wstring text = gui_test::Text(control);
  std::string out = "control " + std::to_string(GetDlgCtrlID(control)) + " \"";
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out + "\"";
}

std::string Corners(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// The size of one line of text in the control's font; with `width`, the
// rectangle the text takes wrapped at that width.
SIZE TextSize(HWND control, const std::wstring& text, int width = 0) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  if (width > 0) {
    RECT rect = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    size = {rect.right, rect.bottom};
  } else {
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

bool IsPicture(HWND control) {
  return ClassOf(control) == L"Static" &&
         (GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}

void CheckHeader(HWND window, HWND header) {
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessageW(header, STM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  EXPECT_EQ(info.bmHeight, AtPictureScale(kHeaderHeight)) << "the header is not drawn at the scale";
  // It spans the page and beyond (the window clips it), but not below the
  // first control under it.
  RECT rect{};
  GetWindowRect(header, &rect);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT other{};
    GetWindowRect(child, &other);
    if (child == header || !IsWindowVisible(child) || other.top < rect.top + 4) continue;
    EXPECT_LE(rect.bottom, other.top) << "the header covers " << Describe(child);
  }
}

void CheckText(HWND control) {
  const std::wstring text = gui_test::Text(control);
  if (text.empty()) return;
  RECT rect{};
  GetClientRect(control, &rect);
  const int width = rect.right, height = rect.bottom;
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  const std::string what = Describe(control);
  if (ClassOf(control) == L"Static") {
    const SIZE wrapped = TextSize(control, text, width);
    EXPECT_LE(wrapped.cx, width) << what << " has a word wider than itself";
    EXPECT_LE(wrapped.cy, height) << what << " is cut at the bottom";
    return;
  }
  if (ClassOf(control) != L"Button") return;
  const SIZE line = TextSize(control, text);
  switch (style & BS_TYPEMASK) {
    case BS_GROUPBOX:
      EXPECT_LE(line.cx + ui::Scaled(16), width) << what << " is cut";
      break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      EXPECT_LE(GetSystemMetrics(SM_CXMENUCHECK) + ui::Scaled(kCheckGap) + line.cx, width)
          << what << " is cut";
      EXPECT_LE(line.cy, height) << what << " is cut at the bottom";
      break;
    case BS_OWNERDRAW:
      // The program's buttons draw their picture left of the caption.
      EXPECT_LE(AtPictureScale(kButtonPicture) + ui::Scaled(4) + line.cx, width)
          << what << " is cut";
      EXPECT_LE(std::max<LONG>(line.cy, AtPictureScale(kButtonPicture)), height)
          << what << " is cut at the bottom";
      break;
    default:
      EXPECT_LE(line.cx + ui::Scaled(6), width) << what << " is cut";
      EXPECT_LE(line.cy, height) << what << " is cut at the bottom";
  }
}

void CheckWindow(HWND window) {
  ASSERT_NE(window, nullptr);
  RECT client{};
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  // A template's position and size are each rounded to pixels on their own,
  // so a control that ends exactly at the window's edge may end one pixel
  // past it.
  InflateRect(&client, 1, 1);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    if (IsPicture(child)) {
      CheckHeader(window, child);
      continue;
    }
    RECT rect{};
    GetWindowRect(child, &rect);
    EXPECT_TRUE(rect.left >= client.left && rect.top >= client.top && rect.right <= client.right &&
                rect.bottom <= client.bottom)
        << Describe(child) << " reaches outside its window: " << Corners(rect) << " in "
        << Corners(client);
    CheckText(child);
    // Under a visual style these would draw in its colours, not the dark look's.
    const std::wstring cls = ClassOf(child);
    if ((cls == L"Button" && (GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) != BS_OWNERDRAW) ||
        cls == L"msctls_progress32") {
      EXPECT_EQ(GetWindowTheme(child), nullptr) << Describe(child) << " keeps the visual style";
    }
  }
}

class ScaledLayoutTest : public testing::Test {
 protected:
  void TearDown() override {
    TheApp().m_bProcessRunning = 0;
    gui_test::TakeQuit();
  }
  gui_test::ScriptedBoxes m_boxes;
};

TEST_F(ScaledLayoutTest, RunsAtTheScaleAsked) {
  const char* expected = std::getenv("QZR_EXPECTED_DPI");
  if (!expected) GTEST_SKIP() << "QZR_EXPECTED_DPI names no scale";
  EXPECT_EQ(ui::ScreenDpi(), std::atoi(expected));
}

TEST_F(ScaledLayoutTest, SourceSelectionPage) {
  CQuendaArchiveRepProjDlg page;
  ASSERT_TRUE(page.Create(nullptr));
  CheckWindow(page.GetSafeHwnd());
}

TEST_F(ScaledLayoutTest, RecoveryModePage) {
  CQuendaRecModeDlg page(nullptr);
  ASSERT_TRUE(page.Create(nullptr));
  CheckWindow(page.GetSafeHwnd());
}

TEST_F(ScaledLayoutTest, ScanPreviewPage) {
  CQuendaFilePreviewDlg page(nullptr);
  ASSERT_TRUE(page.Create(nullptr));
  page.WaitForWorker();
  CheckWindow(page.GetSafeHwnd());
}

TEST_F(ScaledLayoutTest, OutputPage) {
  CQuendaSaveFilesDlg page(nullptr);
  ASSERT_TRUE(page.Create(nullptr));
  CheckWindow(page.GetSafeHwnd());
}

TEST_F(ScaledLayoutTest, FileListPage) {
  CQuendaMultipleFilesDlg page(nullptr);
  ASSERT_TRUE(page.Create(nullptr));
  CheckWindow(page.GetSafeHwnd());
}

TEST_F(ScaledLayoutTest, AboutBox) {
  CQuendaAboutDlg about;
  ASSERT_TRUE(about.Create(nullptr));
  CheckWindow(about.GetSafeHwnd());
}

TEST_F(ScaledLayoutTest, MessageBoxWithACheckBox) {
  // The real box, not the test seam: the seam is set aside for this one.
  ui::SetMessageBoxHook(nullptr);
  bool inspected = false;
  gui_test::ModalScript script({[&](HWND box) {
    CheckWindow(box);
    inspected = true;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
  }});
  int check = 0;
  ui::MsgBoxWithCheck(nullptr,
                      L"The archive C:\\Users\\someone\\Downloads\\holiday photos 2025.zip ends "
                      L"before its central directory. Recover what can be found?",
                      kAppTitle, MB_YESNO | MB_ICONQUESTION, L"Do not ask again", &check);
  EXPECT_TRUE(inspected);
}

}  // namespace
