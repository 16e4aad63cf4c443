// The recovery mode page, reached from the first page.

#include <gtest/gtest.h>
#include <windows.h>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaArchiveRepProjDlg.h"
#include "pages/QuendaRecModeDlg.h"
#include "res/resource.h"
#include "tests/pages/GuiHarness.h"
#include "ui/SystemDialogs.h"

using gui_test::IsChecked;
using gui_test::Press;

namespace {

// Creates the first page as the main window, types the path of a freshly made a.zip and presses
// Next in SetUp, so each test starts on the recovery mode page held in m_hwnd. The tests check the
// page's title, owner and default choice. They also check that Next stores the checked mode in the
// app's m_nRecoveryMode, and how closing, keys and About behave, reading message boxes through the
// scripted recorder. TearDown clears the shared busy flag.
class RecModePageTest : public testing::Test {
 protected:
  void SetUp() override {
    m_first.BecomeMainWindow();
    ASSERT_TRUE(m_first.Create(nullptr));
    SetDlgItemTextW(m_first.GetSafeHwnd(), IDC_EDIT_PATH, m_files.MakeFile(L"a.zip").c_str());
    Press(m_first.GetSafeHwnd(), IDC_BTN_NEXT);
    ASSERT_NE(m_first.RecModePage(), nullptr);
    m_hwnd = m_first.RecModePage()->GetSafeHwnd();
  }
  void TearDown() override {
    TheApp().m_bProcessRunning = 0;
    gui_test::TakeQuit();
  }

  gui_test::ScratchFolder m_files;
  gui_test::ScriptedBoxes m_boxes;
  CQuendaArchiveRepProjDlg m_first;
  HWND m_hwnd = nullptr;
};

TEST_F(RecModePageTest, StartsWithStandardModeAndTheTitle) {
  EXPECT_EQ(gui_test::Text(m_hwnd), L"QuendaTools Zip Repair v2.0");
  EXPECT_TRUE(IsChecked(m_hwnd, IDC_RADIO_STANDARD));
  EXPECT_FALSE(IsChecked(m_hwnd, IDC_RADIO_ADVANCED));
  EXPECT_EQ(GetWindow(m_hwnd, GW_OWNER), m_first.GetSafeHwnd());
}

TEST_F(RecModePageTest, NextRecordsTheCheckedMode) {
  struct Case {
    int press;
    int mode;
  };
  // Advanced comes first and Standard second, so each Next must overwrite the mode the one before
  // left: 2, then 1.
  for (const Case& c : {Case{IDC_RADIO_ADVANCED, 2}, Case{IDC_RADIO_STANDARD, 1}}) {
    Press(m_hwnd, c.press);
    // Exactly one radio is checked after each press.
    EXPECT_NE(IsChecked(m_hwnd, IDC_RADIO_STANDARD), IsChecked(m_hwnd, IDC_RADIO_ADVANCED));
    Press(m_hwnd, IDC_BTN_NEXT);
    EXPECT_EQ(TheApp().m_nRecoveryMode, c.mode);
  }
}

TEST_F(RecModePageTest, InformationButtonsChangeNothing) {
  Press(m_hwnd, IDC_RADIO_ADVANCED);
  Press(m_hwnd, IDC_BTN_INFO_STANDARD);
  Press(m_hwnd, IDC_BTN_INFO_ADVANCED);
  EXPECT_TRUE(IsChecked(m_hwnd, IDC_RADIO_ADVANCED));
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
  EXPECT_TRUE(m_boxes.Seen().empty());
}

TEST_F(RecModePageTest, CloseWhileBusyOnlyAsksToWait) {
  // While busy, Cancel raises only the wait box and asks for no quit.
  TheApp().m_bProcessRunning = 1;
  Press(m_hwnd, IDCANCEL);
  ASSERT_EQ(m_boxes.Seen().size(), 1u);
  EXPECT_EQ(m_boxes.Seen()[0].text, L"Please wait for the running process.");
  EXPECT_EQ(m_boxes.Seen()[0].style, 0x40u);
  EXPECT_FALSE(gui_test::TakeQuit());

  TheApp().m_bProcessRunning = 0;
  // When not busy, the queued No answers the close question, which must be the second box.
  m_boxes.Answer(IDNO);
  Press(m_hwnd, IDC_BTN_CORNER_CLOSE);
  ASSERT_EQ(m_boxes.Seen().size(), 2u);
  EXPECT_EQ(m_boxes.Seen()[1].text, L"Do you want to close the application?");
}

TEST_F(RecModePageTest, EnterAndEscapeDoNothing) {
  gui_test::PressKey(m_hwnd, IDC_RADIO_STANDARD, VK_ESCAPE);
  gui_test::PressKey(m_hwnd, IDC_RADIO_STANDARD, VK_RETURN);
  EXPECT_TRUE(m_boxes.Seen().empty());
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
}

TEST_F(RecModePageTest, AboutFromThisPageIsModalToIt) {
  // The menu hook stands in for the help menu and returns ID_HELP_ABOUT as the chosen command.
  ui::SetMenuHook([](HMENU) { return static_cast<UINT>(ID_HELP_ABOUT); });
  bool pageDisabled = false;
  gui_test::ModalScript script({[&](HWND box) {
    // Runs while the About box is up: it records whether the page is disabled, then presses OK.
    pageDisabled = !IsWindowEnabled(m_hwnd);
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  }});
  Press(m_hwnd, IDC_BTN_HELP);
  ui::SetMenuHook(nullptr);
  EXPECT_EQ(script.StepsRun(), 1);
  EXPECT_TRUE(pageDisabled);
  // Once About closes, the page is enabled again.
  EXPECT_TRUE(IsWindowEnabled(m_hwnd));
}

}  // namespace
