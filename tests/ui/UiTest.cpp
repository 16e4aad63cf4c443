// The window layer on its own: the message box as a screen reader sees it,
// the key filter, the icon pair, and waiting for a worker that sends to the
// waiting thread.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "res/resource.h"
#include "tests/pages/GuiHarness.h"
#include "ui/Dialog.h"
#include "ui/IconButton.h"
#include "ui/MessageBox.h"
#include "ui/Thread.h"

using gui_test::ModalScript;
using gui_test::Text;

namespace {

// Everything Read gathers from an open box, so one script step can capture it and the assertions
// can run after the modal call returns.
struct BoxContents {
  std::wstring caption, text;
  std::vector<std::pair<int, std::wstring>> buttons;
  HICON icon = nullptr;
  bool hasCheck = false;
};

// Buttons are looked up by id in the fixed order OK, Cancel, Yes, No, so a Yes/No box always
// yields Yes then No whatever their places on screen. Ids the box lacks are skipped.
BoxContents Read(HWND box) {
  BoxContents contents;
  contents.caption = Text(box);
  contents.text = gui_test::ItemText(box, ui::kMessageBoxTextId);
  contents.icon =
      reinterpret_cast<HICON>(SendDlgItemMessageW(box, ui::kMessageBoxIconId, STM_GETICON, 0, 0));
  contents.hasCheck = GetDlgItem(box, ui::kMessageBoxCheckId) != nullptr;
  for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
    if (HWND button = GetDlgItem(box, id)) contents.buttons.push_back({id, Text(button)});
  }
  return contents;
}

TEST(MessageBoxTest, PlainBoxShowsTextIconAndStandardButtons) {
  struct Case {
    UINT style;
    std::vector<std::pair<int, std::wstring>> buttons;
    int press;
    LPCWSTR icon;
  };
  // `press` is the button each script clicks and the result MsgBox must return. `icon` is compared
  // with the shared system handle from LoadIconW(nullptr, ...), so the box must show that exact
  // icon.
  const Case cases[] = {
      {MB_OK | MB_ICONINFORMATION, {{IDOK, L"OK"}}, IDOK, IDI_INFORMATION},
      {MB_YESNO | MB_ICONQUESTION, {{IDYES, L"Yes"}, {IDNO, L"No"}}, IDNO, IDI_QUESTION},
      {MB_YESNO | MB_ICONINFORMATION, {{IDYES, L"Yes"}, {IDNO, L"No"}}, IDYES, IDI_INFORMATION},
  };
  for (const Case& c : cases) {
    BoxContents seen;
    // The step runs once the box is open: it reads first, because the click closes the box and
    // lets MsgBox return.
    ModalScript script({[&](HWND box) {
      seen = Read(box);
      SendMessageW(GetDlgItem(box, c.press), BM_CLICK, 0, 0);
    }});
    const int result = ui::MsgBox(nullptr, L"Some text.", L"Caption", c.style);
    EXPECT_EQ(result, c.press) << "style " << c.style;
    EXPECT_EQ(seen.caption, L"Caption");
    EXPECT_EQ(seen.text, L"Some text.");
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, c.icon));
    EXPECT_FALSE(seen.hasCheck);
    EXPECT_EQ(seen.buttons, c.buttons);
  }
}

TEST(MessageBoxTest, EscapeClosesAnOkBoxButNotAYesNoBox) {
  bool stillOpen = false;
  // The first step posts IDCANCEL, the command Escape sends. The second step finds the box still
  // open only if the Yes/No box ignored it, and then Yes ends it.
  ModalScript yesNo({[](HWND box) { PostMessageW(box, WM_COMMAND, IDCANCEL, 0); },
                     [&](HWND box) {
                       stillOpen = IsWindowVisible(box) != FALSE;
                       SendMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
                     }});
  EXPECT_EQ(ui::MsgBox(nullptr, L"Stop?", L"T", MB_YESNO | MB_ICONINFORMATION), IDYES);
  EXPECT_TRUE(stillOpen);

  // With OK alone, the posted Cancel must close the box by itself, and the result is still IDOK.
  ModalScript ok({[](HWND box) { PostMessageW(box, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(ui::MsgBox(nullptr, L"Note.", L"T", MB_OK | MB_ICONINFORMATION), IDOK);
}

TEST(MessageBoxTest, CheckBoxReportsTheClosingButtonOnlyWhenTicked) {
  for (bool tick : {true, false}) {
    BoxContents seen;
    std::wstring checkText;
    ModalScript script({[&](HWND box) {
      seen = Read(box);
      checkText = gui_test::ItemText(box, ui::kMessageBoxCheckId);
      // The tick happens before OK. checkResult starts at -1, so a call that never writes it fails
      // both cases: ticked must give IDOK and unticked must give 0.
      if (tick) SendMessageW(GetDlgItem(box, ui::kMessageBoxCheckId), BM_CLICK, 0, 0);
      SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }});
    int checkResult = -1;
    const int result =
        ui::MsgBoxWithCheck(nullptr, L"a.zipalready exist in the list.", L"Title",
                            MB_OK | MB_ICONINFORMATION, L"Do not show again", &checkResult);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(checkResult, tick ? IDOK : 0);
    EXPECT_TRUE(seen.hasCheck);
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_INFORMATION));
    EXPECT_EQ(checkText, L"Do not show again");
    EXPECT_EQ(seen.text, L"a.zipalready exist in the list.");
  }
}

// A dialog of the program with nothing but the base behaviour.
class PlainDialog : public ui::Dialog {
 public:
  // The About template serves only as a program dialog with an OK button.
  PlainDialog() : ui::Dialog(IDD_ABOUTBOX, nullptr) {}
};

TEST(KeyFilterTest, EnterAndEscapeBecomeKeyZeroOnlyForProgramDialogs) {
  PlainDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  HWND button = dialog.GetDlgItem(IDOK);
  // A window outside any program dialog, whose keys the filter must leave alone.
  HWND stranger =
      CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    HWND target;
    UINT message;
    WPARAM key;
    WPARAM expected;
  };
  // Only key-downs of Enter and Escape aimed at a program dialog or its controls are turned into
  // key 0. Tab, key-ups and keys for the stranger keep their wParam.
  const Case cases[] = {
      {button, WM_KEYDOWN, VK_RETURN, 0},
      {button, WM_KEYDOWN, VK_ESCAPE, 0},
      {dialog.GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0},
      {button, WM_KEYDOWN, VK_TAB, VK_TAB},
      {button, WM_KEYUP, VK_RETURN, VK_RETURN},
      {stranger, WM_KEYDOWN, VK_RETURN, VK_RETURN},
  };
  for (const Case& c : cases) {
    MSG msg{c.target, c.message, c.key, 0, 0, {}};
    ui::PreTranslateMessage(msg);
    EXPECT_EQ(msg.wParam, c.expected) << "key " << c.key << " message " << c.message;
  }
  DestroyWindow(stranger);
}

TEST(DialogTest, SurfaceAnswersTheHitTestAsCaption) {
  PlainDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  RECT rect;
  GetWindowRect(dialog.GetSafeHwnd(), &rect);
  // WM_NCHITTEST takes screen coordinates, so the point is 5 pixels in from the window's top-left
  // corner.
  const LRESULT hit =
      SendMessageW(dialog.GetSafeHwnd(), WM_NCHITTEST, 0, MAKELPARAM(rect.left + 5, rect.top + 5));
  EXPECT_EQ(hit, HTCAPTION);
}

TEST(IconButtonTest, FirstIconWhileHoveredSecondOtherwiseFirstAlwaysWithoutSecond) {
  ui::IconButton pair;
  // The first icon is the hovered one: IconFor(true) gives it and IconFor(false) the second.
  pair.SetIcon(IDI_MINIMIZE_HOVER, IDI_MINIMIZE);
  ASSERT_NE(pair.IconFor(true), nullptr);
  ASSERT_NE(pair.IconFor(false), nullptr);
  EXPECT_NE(pair.IconFor(true), pair.IconFor(false));

  ui::IconButton single;
  // With one icon, both states return that same handle.
  single.SetIcon(IDI_INFO);
  ASSERT_NE(single.IconFor(true), nullptr);
  EXPECT_EQ(single.IconFor(false), single.IconFor(true));
}

// `sends` is atomic because the worker increments it while the test thread reads it after the
// wait.
struct Job {
  HWND target;
  std::atomic<int> sends{0};
};

unsigned WINAPI SendTwentyTimes(void* argument) {
  auto* job = static_cast<Job*>(argument);
  for (int i = 0; i < 20; ++i) {
    // Sent across threads, this blocks until the dialog's thread handles WM_SETTEXT.
    SendMessageW(job->target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"step"));
    ++job->sends;
  }
  return 0;
}

// A worker that reports by synchronous sends to a window of the waiting
// thread: the wait must serve the sends or both threads would hang.
TEST(WorkerThreadTest, WaitServesTheWorkersSends) {
  PlainDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  Job job{dialog.GetSafeHwnd()};
  ui::WorkerThread worker;
  ASSERT_TRUE(worker.Start(&SendTwentyTimes, &job));
  // Only a wait that dispatches incoming sends lets the worker finish. After it, the thread has
  // ended, all 20 sends completed, and the title is the last text set.
  worker.WaitPumping();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(job.sends, 20);
  EXPECT_EQ(Text(dialog.GetSafeHwnd()), L"step");
}

}  // namespace
