// The first page, driven as the user drives it.

#include <gtest/gtest.h>
#include <windows.h>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaArchiveRepProjDlg.h"
#include "pages/QuendaRecModeDlg.h"
#include "pages/QuendaSaveFilesDlg.h"
#include "platform/win/WinServices.h"
#include "res/resource.h"
#include "tests/pages/GuiHarness.h"
#include "ui/SystemDialogs.h"

using gui_test::IsChecked;
using gui_test::IsEnabled;
using gui_test::IsVisible;
using gui_test::ItemText;
using gui_test::Press;

namespace {

const wchar_t kInvalidPath[] =
    L"Please select valid zip file path to continue the recovery process.";

class SourcePageTest : public testing::Test {
 protected:
  void SetUp() override {
    CQuendaArchiveRepProjApp& app = TheApp();
    app.m_nFileSelection = 7;
    app.m_strSourcePath = L"untouched";
    app.m_strTempFolder.clear();
    m_page.BecomeMainWindow();
    ASSERT_TRUE(m_page.Create(nullptr));
    m_hwnd = m_page.GetSafeHwnd();
    ui::SetShellOpenHook([this](HWND owner, const std::wstring& target) {
      m_opened.push_back({owner, target});
    });
  }
  void TearDown() override {
    ui::SetShellOpenHook(nullptr);
    ui::SetMenuHook(nullptr);
    ui::SetOpenFileHook(nullptr);
    gui_test::TakeQuit();
  }
  void TypePath(const std::wstring& path) { SetDlgItemTextW(m_hwnd, IDC_EDIT_PATH, path.c_str()); }

  gui_test::ScratchFolder m_files;
  gui_test::ScriptedBoxes m_boxes;
  CQuendaArchiveRepProjDlg m_page;
  HWND m_hwnd = nullptr;
  std::vector<std::pair<HWND, std::wstring>> m_opened;
};

TEST_F(SourcePageTest, StartsWithSingleFileChosenAndTheControlsInPlace) {
  EXPECT_EQ(gui_test::Text(m_hwnd), L"QuendaTools Zip Repair v2.0");
  for (int id : {1000, 1001, 1002, 1009, 1004, 1008, 2, 1005, 1007}) {
    EXPECT_NE(GetDlgItem(m_hwnd, id), nullptr) << id;
  }
  EXPECT_TRUE(IsChecked(m_hwnd, IDC_RADIO_SINGLE));
  EXPECT_FALSE(IsChecked(m_hwnd, IDC_RADIO_MULTIPLE));
  EXPECT_TRUE(IsEnabled(m_hwnd, IDC_EDIT_PATH));
  EXPECT_TRUE(IsEnabled(m_hwnd, IDC_BTN_BROWSE));
  EXPECT_EQ(ItemText(m_hwnd, IDC_BTN_NEXT), L"Next");
  EXPECT_EQ(ItemText(m_hwnd, IDCANCEL), L"Close");
  EXPECT_EQ(ItemText(m_hwnd, IDC_BTN_HELP), L"Help");
}

TEST_F(SourcePageTest, RadioButtonsExcludeEachOtherAndKeepThePath) {
  TypePath(L"C:\\kept.zip");
  Press(m_hwnd, IDC_RADIO_MULTIPLE);
  EXPECT_FALSE(IsChecked(m_hwnd, IDC_RADIO_SINGLE));
  EXPECT_TRUE(IsChecked(m_hwnd, IDC_RADIO_MULTIPLE));
  EXPECT_FALSE(IsEnabled(m_hwnd, IDC_EDIT_PATH));
  EXPECT_FALSE(IsEnabled(m_hwnd, IDC_BTN_BROWSE));
  Press(m_hwnd, IDC_RADIO_SINGLE);
  EXPECT_TRUE(IsChecked(m_hwnd, IDC_RADIO_SINGLE));
  EXPECT_FALSE(IsChecked(m_hwnd, IDC_RADIO_MULTIPLE));
  EXPECT_TRUE(IsEnabled(m_hwnd, IDC_EDIT_PATH));
  EXPECT_TRUE(IsEnabled(m_hwnd, IDC_BTN_BROWSE));
  EXPECT_EQ(ItemText(m_hwnd, IDC_EDIT_PATH), L"C:\\kept.zip");
}

TEST_F(SourcePageTest, NextRefusesPathsThatAreNotAnExistingZipName) {
  const std::wstring cases[] = {
      L"",
      m_files.MakeFile(L"archive.rar"),
      m_files.Path() + L"missing.zip",
      L" " + m_files.MakeFile(L"spaced.zip"),  // the text is taken as typed
      m_files.MakeFile(L"one.z1"),
      m_files.MakeFile(L"notes.001"),
      m_files.Path() + L"gone.z01",
  };
  for (const std::wstring& path : cases) {
    TypePath(path);
    const std::size_t before = m_boxes.Seen().size();
    Press(m_hwnd, IDC_BTN_NEXT);
    ASSERT_EQ(m_boxes.Seen().size(), before + 1)
        << "path \"" << std::string(path.begin(), path.end()) << "\"";
    const ui::MessageBoxRequest box = m_boxes.Seen().back();
    EXPECT_EQ(box.text, kInvalidPath);
    EXPECT_EQ(box.caption, L"QuendaTools Zip Repair v2.0");
    EXPECT_EQ(box.style, 0x40u);
    EXPECT_EQ(box.owner, m_hwnd);
    EXPECT_EQ(TheApp().m_nFileSelection, 7);
    EXPECT_EQ(TheApp().m_strSourcePath, L"untouched");
    EXPECT_EQ(m_page.RecModePage(), nullptr);
    EXPECT_TRUE(IsWindowVisible(m_hwnd));
  }
}

TEST_F(SourcePageTest, NextAcceptsAnyExistingPathWithZipInItOrAPartOfASplitSet) {
  const std::wstring cases[] = {
      m_files.MakeFile(L"Upper.ZIP"),    m_files.MakeFile(L"old.zip.bak"),
      m_files.MakeFolder(L"folder.zip"), m_files.MakeFile(L"sp.z01"),
      m_files.MakeFile(L"SP2.Z03"),
  };
  for (const std::wstring& path : cases) {
    ShowWindow(m_hwnd, SW_SHOW);
    TypePath(path);
    Press(m_hwnd, IDC_BTN_NEXT);
    EXPECT_TRUE(m_boxes.Seen().empty());
    EXPECT_EQ(TheApp().m_nFileSelection, 1);
    EXPECT_EQ(TheApp().m_strSourcePath, path);
    ASSERT_NE(m_page.RecModePage(), nullptr);
    EXPECT_TRUE(IsWindowVisible(m_page.RecModePage()->GetSafeHwnd()));
    EXPECT_FALSE(IsWindowVisible(m_hwnd));
  }
}

TEST_F(SourcePageTest, MultipleFilesEmptiesTheSourcePathAndTakesNoPath) {
  TypePath(m_files.MakeFile(L"a.zip"));
  Press(m_hwnd, IDC_BTN_NEXT);
  ASSERT_EQ(TheApp().m_nFileSelection, 1);
  ShowWindow(m_hwnd, SW_SHOW);
  Press(m_hwnd, IDC_RADIO_MULTIPLE);
  TypePath(L"");
  Press(m_hwnd, IDC_BTN_NEXT);
  EXPECT_TRUE(m_boxes.Seen().empty());
  EXPECT_EQ(TheApp().m_nFileSelection, 2);
  EXPECT_TRUE(TheApp().m_strSourcePath.empty());
}

TEST_F(SourcePageTest, EachNextBuildsAFreshRecoveryModePage) {
  TypePath(m_files.MakeFile(L"a.zip"));
  Press(m_hwnd, IDC_BTN_NEXT);
  CQuendaRecModeDlg* first = m_page.RecModePage();
  ASSERT_NE(first, nullptr);
  HWND firstWindow = first->GetSafeHwnd();
  Press(firstWindow, IDC_RADIO_ADVANCED);
  Press(firstWindow, IDC_BTN_BACK);
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
  EXPECT_FALSE(IsWindow(firstWindow));
  Press(m_hwnd, IDC_BTN_NEXT);
  ASSERT_NE(m_page.RecModePage(), nullptr);
  HWND second = m_page.RecModePage()->GetSafeHwnd();
  EXPECT_TRUE(IsChecked(second, IDC_RADIO_STANDARD));
  EXPECT_FALSE(IsChecked(second, IDC_RADIO_ADVANCED));
}

TEST_F(SourcePageTest, EnterAndEscapeDoNothing) {
  TypePath(L"not a path");
  for (int id : {IDC_EDIT_PATH, IDC_BTN_NEXT, IDCANCEL}) {
    gui_test::PressKey(m_hwnd, id, VK_RETURN);
    gui_test::PressKey(m_hwnd, id, VK_ESCAPE);
  }
  EXPECT_TRUE(m_boxes.Seen().empty());
  EXPECT_FALSE(gui_test::TakeQuit());
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
}

TEST_F(SourcePageTest, CloseAnsweredNoChangesNothing) {
  for (int id : {IDCANCEL, IDC_BTN_CORNER_CLOSE}) {
    const std::wstring folder = TheApp().CreateTempFolder();
    m_boxes.Answer(IDNO);
    Press(m_hwnd, id);
    ASSERT_FALSE(m_boxes.Seen().empty());
    const ui::MessageBoxRequest box = m_boxes.Seen().back();
    EXPECT_EQ(box.text, L"Do you want to close the application?");
    EXPECT_EQ(box.caption, L"QuendaTools Zip Repair v2.0");
    EXPECT_EQ(box.style, 0x24u);
    EXPECT_EQ(box.owner, m_hwnd);
    EXPECT_TRUE(gui_test::Exists(folder));
    EXPECT_TRUE(m_opened.empty());
    EXPECT_FALSE(gui_test::TakeQuit());
    EXPECT_TRUE(IsWindowVisible(m_hwnd));
  }
  TheApp().DeleteTempFolder();
}

TEST_F(SourcePageTest, CloseAnsweredYesDeletesTheWorkingFolderOpensOurPageAndQuits) {
  for (int id : {IDCANCEL, IDC_BTN_CORNER_CLOSE}) {
    const std::wstring folder = TheApp().CreateTempFolder();
    m_opened.clear();
    m_boxes.Answer(IDYES);
    Press(m_hwnd, id);
    EXPECT_FALSE(gui_test::Exists(folder));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].second, platform::ModuleFolder() + L"QuendaTools Zip Repair.chm");
    EXPECT_TRUE(gui_test::TakeQuit());
  }
}

TEST_F(SourcePageTest, HelpMenuChoices) {
  UINT choice = 0;
  ui::SetMenuHook([&](HMENU popup) {
    EXPECT_EQ(GetMenuItemID(popup, 0), static_cast<UINT>(ID_HELP_HELP));
    EXPECT_EQ(GetMenuItemID(popup, 1), static_cast<UINT>(ID_HELP_ABOUT));
    return choice;
  });
  choice = 0;  // dismissed
  Press(m_hwnd, IDC_BTN_HELP);
  EXPECT_TRUE(m_boxes.Seen().empty());

  choice = ID_HELP_HELP;  // the test program's folder has no manual
  Press(m_hwnd, IDC_BTN_HELP);
  ASSERT_EQ(m_boxes.Seen().size(), 1u);
  EXPECT_EQ(m_boxes.Seen()[0].text,
            L"QuendaTools Zip Repair help file not found, please re-install the software.");
  EXPECT_EQ(m_boxes.Seen()[0].owner, m_hwnd);

  choice = ID_HELP_ABOUT;
  bool pageDisabled = false;
  gui_test::ModalScript script({[&](HWND box) {
    pageDisabled = !IsWindowEnabled(m_hwnd);
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  }});
  Press(m_hwnd, IDC_BTN_HELP);
  EXPECT_EQ(script.StepsRun(), 1);
  EXPECT_TRUE(pageDisabled);
  EXPECT_TRUE(IsWindowEnabled(m_hwnd));
}

TEST_F(SourcePageTest, BrowseAsksForZipFilesAndTakesOnlyAChoice) {
  std::vector<ui::OpenFileRequest> requests;
  std::vector<std::wstring> answer = {L"C:\\picked\\Chosen.zip"};
  ui::SetOpenFileHook([&](const ui::OpenFileRequest& request) {
    requests.push_back(request);
    return answer;
  });
  TypePath(L"typed");
  Press(m_hwnd, IDC_BTN_BROWSE);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].owner, m_hwnd);
  EXPECT_EQ(requests[0].filter, L"Zip File(s) (*.zip)|*.zip||");
  EXPECT_EQ(requests[0].flags,
            static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLESIZING));
  EXPECT_FALSE(requests[0].multiSelect);
  EXPECT_EQ(ItemText(m_hwnd, IDC_EDIT_PATH), L"C:\\picked\\Chosen.zip");

  answer.clear();  // cancelled
  Press(m_hwnd, IDC_BTN_BROWSE);
  EXPECT_EQ(ItemText(m_hwnd, IDC_EDIT_PATH), L"C:\\picked\\Chosen.zip");
}

// The real dialog, not the test seam: it belongs to the page and opens
// over its middle.
TEST_F(SourcePageTest, TheFileDialogOpensOverThePage) {
  RECT page{}, dialog{};
  GetWindowRect(m_hwnd, &page);
  HWND owner = nullptr;
  gui_test::ModalScript script({[&](HWND box) {
    GetWindowRect(box, &dialog);
    owner = GetWindow(box, GW_OWNER);
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  }});
  Press(m_hwnd, IDC_BTN_BROWSE);
  ASSERT_EQ(script.StepsRun(), 1);
  EXPECT_EQ(owner, m_hwnd);
  EXPECT_NEAR((dialog.left + dialog.right) / 2, (page.left + page.right) / 2, 1);
  EXPECT_NEAR((dialog.top + dialog.bottom) / 2, (page.top + page.bottom) / 2, 1);
}

TEST_F(SourcePageTest, TheBrowseButtonIsDrawnLikeTheOutputPages) {
  CQuendaSaveFilesDlg output(nullptr);
  ASSERT_TRUE(output.Create(nullptr));
  auto kind = [](HWND button) { return GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK; };
  EXPECT_EQ(kind(GetDlgItem(m_hwnd, IDC_BTN_BROWSE)), BS_OWNERDRAW);
  EXPECT_EQ(kind(GetDlgItem(output.GetSafeHwnd(), IDC_BTN_BROWSE_FOLDER)), BS_OWNERDRAW);
}

TEST_F(SourcePageTest, MinimizeAndDragBySurface) {
  RECT rect;
  GetWindowRect(m_hwnd, &rect);
  EXPECT_EQ(SendMessageW(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM(rect.left + 200, rect.top + 150)),
            HTCAPTION);
  Press(m_hwnd, IDC_BTN_MINIMIZE);
  EXPECT_TRUE(IsIconic(m_hwnd));
}

}  // namespace
