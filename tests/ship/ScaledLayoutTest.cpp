// Every page, the About box and a message box at the display scale this
// program runs at (tests/ship/scaled-layout.sh runs it under Wine at 100,
// 125, 150 and 200%): each control lies inside its window, each text fits
// its control, and the pictures are the ones drawn for the scale.
// QZR_EXPECTED_DPI names the scale the run must be at, so that a setting
// that did not take cannot pass for a scaled run.

#include <gtest/gtest.h>
#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdint>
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
#include "tests/scan/ZipBytes.h"
#include "ui/Dpi.h"
#include "ui/MessageBox.h"

namespace {

// The sizes res/art draws at 100%.
constexpr int kHeaderHeight = 80;
constexpr int kButtonPicture = 24;
constexpr int kSmallButtonPicture = 20;  // the About box's OK
// Space the system leaves between a check box or radio button and its text.
constexpr int kCheckGap = 4;
// The side of a check box's box (and a radio button's circle) at 100%.
constexpr int kGlyphSide = 13;
// The side of a list row's small picture at 100%.
constexpr int kRowPicture = 16;
// Room a list cell needs beside its text, at 100%.
constexpr int kCellPadding = 12;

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

// The box or circle a check box or radio button draws left of its text, as
// drawn: the first run of columns from the left that differ from the
// control's background, and the rows they cover.
SIZE GlyphSize(HWND control) {
  RECT rect{};
  GetClientRect(control, &rect);
  const int width = rect.right, height = rect.bottom;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  auto at = [&](int x, int y) { return pixels[y * width + x] & 0xFFFFFF; };
  const std::uint32_t background = at(width - 1, 0);
  auto columnDrawn = [&](int x, int* top, int* bottom) {
    bool drawn = false;
    for (int y = 0; y < height; ++y) {
      if (at(x, y) == background) continue;
      *top = drawn ? std::min(*top, y) : y;
      *bottom = drawn ? std::max(*bottom, y) : y;
      drawn = true;
    }
    return drawn;
  };
  SIZE size{};
  int x = 0, top = height, bottom = -1;
  while (x < width && !columnDrawn(x, &top, &bottom)) ++x;
  const int left = x;
  int rowTop = height, rowBottom = -1;
  for (int t = 0, b = 0; x < width && columnDrawn(x, &t, &b); ++x) {
    rowTop = std::min(rowTop, t);
    rowBottom = std::max(rowBottom, b);
  }
  size.cx = x - left;
  size.cy = rowBottom >= rowTop ? rowBottom - rowTop + 1 : 0;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return size;
}

// Shown with its window: a page made for the test need not be on screen.
bool Shown(HWND control) { return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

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
    if (child == header || !Shown(child) || other.top < rect.top + 4) continue;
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
    case BS_AUTORADIOBUTTON: {
      const SIZE glyph = GlyphSize(control);
      EXPECT_GE(glyph.cx, ui::Scaled(kGlyphSide) - 1) << what << " has its box drawn small";
      EXPECT_GE(glyph.cy, ui::Scaled(kGlyphSide) - 1) << what << " has its box drawn small";
      EXPECT_LE(glyph.cx + ui::Scaled(kCheckGap) + line.cx, width) << what << " is cut";
      EXPECT_LE(std::max(line.cy, glyph.cy), height) << what << " is cut at the bottom";
      break;
    }
    case BS_OWNERDRAW: {
      // The program's buttons draw their picture, drawn for the scale, left
      // of the caption.
      SIZE picture{};
      if (auto* image =
              reinterpret_cast<HBITMAP>(SendMessageW(control, BM_GETIMAGE, IMAGE_BITMAP, 0))) {
        BITMAP info{};
        GetObjectW(image, sizeof(info), &info);
        picture = {info.bmWidth, info.bmHeight};
        EXPECT_TRUE(picture.cy == AtPictureScale(kButtonPicture) ||
                    picture.cy == AtPictureScale(kSmallButtonPicture))
            << what << " has a picture of " << picture.cy << " pixels";
      }
      EXPECT_LE(picture.cx + (picture.cx ? ui::Scaled(4) : 0) + line.cx, width)
          << what << " is cut";
      EXPECT_LE(std::max(line.cy, picture.cy), height) << what << " is cut at the bottom";
      break;
    }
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
    // What a page shows only while it is busy (a wait label, Stop) must fit
    // as well as what it shows at rest.
    if (!Shown(child)) {
      CheckText(child);
      continue;
    }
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
  // The rows' pictures are drawn at the scale, whole, like the scan preview's.
  HWND list = GetDlgItem(page.GetSafeHwnd(), IDC_LIST_FILES);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(
      reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0)), &cx,
      &cy));
  EXPECT_EQ(cx, AtPictureScale(kRowPicture));
  EXPECT_EQ(cy, AtPictureScale(kRowPicture));
}

TEST_F(ScaledLayoutTest, AdvancedListShowsEveryColumnWhole) {
  // One entry with a date whose day and month names are long.
  LocalHeader header;
  header.name = "a.txt";
  header.date = static_cast<std::uint16_t>(((2026 - 1980) << 9) | (9 << 5) | 30);
  header.time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
  header.compressed = header.uncompressed = 1;
  Bytes bytes = HeaderBytes(header);
  bytes.push_back('x');
  TempFile archive(bytes);
  CQuendaArchiveRepProjApp& app = TheApp();
  const std::int32_t mode = app.m_nRecoveryMode;
  app.m_strSourcePath = archive.path();
  app.m_nRecoveryMode = 2;
  CQuendaFilePreviewDlg page(nullptr);
  const bool created = page.Create(nullptr);
  page.WaitForWorker();
  ui::PumpPending();
  app.m_nRecoveryMode = mode;
  app.m_strSourcePath.clear();
  ASSERT_TRUE(created);
  CheckWindow(page.GetSafeHwnd());
  HWND list = GetDlgItem(page.GetSafeHwnd(), IDC_LIST_ENTRIES);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
  int smallIcon = 0, ignored = 0;
  ImageList_GetIconSize(
      reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0)),
      &smallIcon, &ignored);
  for (int column = 0; column < 4; ++column) {
    wchar_t text[256] = {};
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = 256;
    SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
    const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
    auto fits = [&](const std::wstring& shown, int beside) {
      const int needed = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                       reinterpret_cast<LPARAM>(shown.c_str()))) +
                         beside + ui::Scaled(kCellPadding);
      EXPECT_LE(needed, width) << "column " << column << " cuts \""
                               << std::string(shown.begin(), shown.end()) << "\"";
    };
    fits(text, 0);
    wchar_t cell[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = cell;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    fits(cell, column == 0 ? smallIcon : 0);
  }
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
