// The application object: its start state, the working folder (which must
// never follow a link when it deletes), Help and About.

#include <gtest/gtest.h>
#include <windows.h>
// needs the declarations of windows.h before it
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "app/AboutDlg.h"
#include "app/QuendaArchiveRepProjApp.h"
#include "platform/win/WinServices.h"
#include "res/Version.h"
#include "res/resource.h"
#include "tests/pages/GuiHarness.h"
#include "ui/SystemDialogs.h"

using gui_test::Exists;
using gui_test::ScratchFolder;

namespace {

TEST(AppStateTest, StartsEmpty) {
  CQuendaArchiveRepProjApp app;
  EXPECT_EQ(app.m_bProcessRunning, 0);
  EXPECT_TRUE(app.m_arrEntries.empty());
  EXPECT_EQ(app.m_nFileSelection, 0);
  EXPECT_EQ(app.m_nRecoveryMode, 0);
  EXPECT_TRUE(app.m_strSourcePath.empty());
  EXPECT_EQ(app.m_nScanStartOffset, 0u);
  EXPECT_EQ(app.m_nScanEndOffset, 0u);
  EXPECT_TRUE(app.m_strTempFolder.empty());
}

// Points the user's temporary folder (TMP) at a scratch folder for the
// length of a test.
class WorkingFolderTest : public testing::Test {
 protected:
  void SetUp() override { m_tmp.PointAt(m_temp.Path()); }
  void TearDown() override { m_tmp.Restore(); }
  ScratchFolder m_temp;     // stands for the user's temporary folder
  ScratchFolder m_outside;  // somewhere else the user keeps files
  CQuendaArchiveRepProjApp m_app;

 private:
  gui_test::TmpOverride m_tmp;
};

TEST_F(WorkingFolderTest, CreateGivesTheSamePathUnderTheTemporaryFolder) {
  const std::wstring first = m_app.CreateTempFolder();
  EXPECT_EQ(first, m_temp.Path() + L"zipTmpQnd\\");
  EXPECT_EQ(m_app.m_strTempFolder, first);
  EXPECT_TRUE(Exists(first));
  EXPECT_EQ(m_app.CreateTempFolder(), first);
}

TEST_F(WorkingFolderTest, DeleteBeforeCreateTouchesNothing) {
  const std::wstring leftOver = m_temp.MakeFolder(L"zipTmpQnd");
  m_temp.MakeFile(L"zipTmpQnd\\old.bin");
  m_app.DeleteTempFolder();
  EXPECT_TRUE(Exists(leftOver + L"\\old.bin"));
}

TEST_F(WorkingFolderTest, DeleteRemovesNestedContentAndKeepsThePathForNextTime) {
  const std::wstring folder = m_app.CreateTempFolder();
  m_temp.MakeFolder(L"zipTmpQnd\\a");
  m_temp.MakeFolder(L"zipTmpQnd\\a\\b");
  m_temp.MakeFolder(L"zipTmpQnd\\a\\b\\c");
  m_temp.MakeFile(L"zipTmpQnd\\a\\b\\c\\deep.txt");
  m_temp.MakeFile(L"zipTmpQnd\\top.txt");
  m_app.DeleteTempFolder();
  EXPECT_FALSE(Exists(folder));
  EXPECT_EQ(m_app.m_strTempFolder, folder);
}

TEST_F(WorkingFolderTest, ReadOnlyFileSurvivesWithItsFoldersUntilItCanGo) {
  const std::wstring folder = m_app.CreateTempFolder();
  m_temp.MakeFolder(L"zipTmpQnd\\sub");
  const std::wstring locked = m_temp.MakeFile(L"zipTmpQnd\\sub\\locked.txt");
  const std::wstring loose = m_temp.MakeFile(L"zipTmpQnd\\loose.txt");
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  m_app.DeleteTempFolder();
  EXPECT_TRUE(Exists(locked));
  EXPECT_FALSE(Exists(loose));
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
  m_app.DeleteTempFolder();
  EXPECT_FALSE(Exists(folder));
}

TEST_F(WorkingFolderTest, DeleteFolderContentsKeepsTheFolderItself) {
  const std::wstring folder = m_outside.MakeFolder(L"box");
  m_outside.MakeFile(L"box\\one.txt");
  m_outside.MakeFolder(L"box\\inner");
  m_app.DeleteFolderContents(folder);
  EXPECT_TRUE(Exists(folder));
  EXPECT_FALSE(Exists(folder + L"\\one.txt"));
  EXPECT_FALSE(Exists(folder + L"\\inner"));
}

// A mount-point reparse record (a junction), laid out as the file system
// takes it: tag, data length, reserved, then the substitute and print names.
std::vector<BYTE> JunctionRecord(const std::wstring& target) {
  const std::wstring substitute = L"\\??\\" + target;
  const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const WORD pathBufferBytes = static_cast<WORD>(substituteBytes + 2 * sizeof(wchar_t));
  const WORD dataLength = static_cast<WORD>(4 * sizeof(WORD) + pathBufferBytes);
  std::vector<BYTE> record(8 + dataLength, 0);
  auto put16 = [&](std::size_t at, WORD value) {
    record[at] = static_cast<BYTE>(value);
    record[at + 1] = static_cast<BYTE>(value >> 8);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  put16(0, LOWORD(tag));
  put16(2, HIWORD(tag));
  put16(4, dataLength);
  put16(8, 0);                                                      // substitute offset
  put16(10, substituteBytes);                                       // substitute length
  put16(12, static_cast<WORD>(substituteBytes + sizeof(wchar_t)));  // print offset
  put16(14, 0);                                                     // print length
  std::memcpy(&record[16], substitute.data(), substituteBytes);
  return record;
}

// Makes `link` a link to the folder `target`: a directory symbolic link, or
// else a junction. False where the system makes neither.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  auto isLink = [&] {
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  };
  if (CreateSymbolicLinkW(
          link.c_str(), target.c_str(),
          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      isLink()) {
    return true;
  }
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::wstring absolute = target;
  if (absolute.size() > 3 && absolute.back() == L'\\') absolute.pop_back();
  std::vector<BYTE> record = JunctionRecord(absolute);
  DWORD returned = 0;
  const BOOL made =
      DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, record.data(),
                      static_cast<DWORD>(record.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(handle);
  if (!made || !isLink()) {
    RemoveDirectoryW(link.c_str());
    return false;
  }
  return true;
}

TEST_F(WorkingFolderTest, LinkInsideIsRemovedAndItsTargetLeftAlone) {
  const std::wstring precious = m_outside.MakeFile(L"precious.txt");
  const std::wstring folder = m_app.CreateTempFolder();
  if (!MakeFolderLink(folder + L"link", m_outside.Path())) {
    GTEST_SKIP() << "this system makes neither directory symbolic links nor junctions";
  }
  m_app.DeleteTempFolder();
  EXPECT_TRUE(Exists(precious));
  EXPECT_FALSE(Exists(folder + L"link"));
  EXPECT_FALSE(Exists(folder));
}

TEST_F(WorkingFolderTest, WorkingFolderThatIsALinkIsRemovedAsALink) {
  const std::wstring precious = m_outside.MakeFile(L"precious.txt");
  if (!MakeFolderLink(m_temp.Path() + L"zipTmpQnd", m_outside.Path())) {
    GTEST_SKIP() << "this system makes neither directory symbolic links nor junctions";
  }
  m_app.CreateTempFolder();
  m_app.DeleteTempFolder();
  EXPECT_TRUE(Exists(precious));
  EXPECT_FALSE(Exists(m_temp.Path() + L"zipTmpQnd"));
}

class HelpTest : public testing::Test {
 protected:
  void SetUp() override {
    ui::SetShellOpenHook([this](HWND owner, const std::wstring& target) {
      m_opened.push_back({owner, target});
    });
  }
  void TearDown() override { ui::SetShellOpenHook(nullptr); }
  std::vector<std::pair<HWND, std::wstring>> m_opened;
  gui_test::ScriptedBoxes m_boxes;
};

TEST_F(HelpTest, MissingHelpFileIsReported) {
  const std::wstring helpFile = platform::ModuleFolder() + L"QuendaTools Zip Repair.chm";
  ASSERT_FALSE(Exists(helpFile)) << "the test program's folder holds no manual";
  TheApp().ShowHelp();
  ASSERT_EQ(m_boxes.Seen().size(), 1u);
  const ui::MessageBoxRequest box = m_boxes.Seen()[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text,
            L"QuendaTools Zip Repair help file not found, please re-install the software.");
  EXPECT_EQ(box.caption, L"QuendaTools Zip Repair v2.0");
  EXPECT_EQ(box.style, 0x40u);
  EXPECT_TRUE(m_opened.empty());
}

TEST_F(HelpTest, PresentHelpFileIsOpenedByTheShell) {
  const std::wstring helpFile = platform::ModuleFolder() + L"QuendaTools Zip Repair.chm";
  HANDLE file = CreateFileW(helpFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  TheApp().ShowHelp();
  DeleteFileW(helpFile.c_str());
  EXPECT_TRUE(m_boxes.Seen().empty());
  ASSERT_EQ(m_opened.size(), 1u);
  EXPECT_EQ(m_opened[0].second, helpFile);
}

TEST(AboutTest, EnterAndEscapeLeaveItOpenOkClosesIt) {
  bool openAfterKeys = false;
  gui_test::ModalScript script({
      [](HWND box) {
        HWND ok = GetDlgItem(box, IDOK);
        SetFocus(ok);
        PostMessageW(ok, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(ok, WM_KEYDOWN, VK_ESCAPE, 1);
      },
      [&](HWND box) {
        openAfterKeys = IsWindowVisible(box) != FALSE;
        SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
      },
  });
  CQuendaAboutDlg about;
  EXPECT_EQ(about.DoModal(), IDOK);
  EXPECT_EQ(script.StepsRun(), 2);
  EXPECT_TRUE(openAfterKeys);
}

TEST(AboutTest, ShowsTheBuildsVersionAndItsOkButtonWithNoWindowText) {
  std::wstring title = L"unread";
  std::wstring okText, product, version, copyright;
  gui_test::ModalScript script({[&](HWND box) {
    title = gui_test::Text(box);
    okText = gui_test::ItemText(box, IDOK);
    product = gui_test::ItemText(box, IDC_ABOUT_PRODUCT);
    version = gui_test::ItemText(box, IDC_ABOUT_VERSION);
    copyright = gui_test::ItemText(box, IDC_ABOUT_COPYRIGHT);
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  }});
  TheApp().ShowAbout();
  EXPECT_EQ(title, L"");
  EXPECT_EQ(okText, L"OK");
  EXPECT_EQ(product, L"QuendaTools Zip Repair");
  EXPECT_EQ(version, L"Version " QZR_VERSION_TEXT);
  EXPECT_EQ(copyright.rfind(L"Copyright (C) ", 0), 0u) << copyright;
}

}  // namespace
