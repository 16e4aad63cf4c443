// The output page: a damaged archive taken through the wizard and saved in
// each mode, the destination checks, Stop, the guards and the way back.

#include <gtest/gtest.h>
#include <windows.h>
// needs the declarations of windows.h before it
#include <shlobj.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaArchiveRepProjDlg.h"
#include "pages/QuendaFilePreviewDlg.h"
#include "pages/QuendaMultipleFilesDlg.h"
#include "pages/QuendaRecModeDlg.h"
#include "pages/QuendaSaveFilesDlg.h"
#include "recover/Recovery.h"
#include "res/resource.h"
#include "tests/pages/GuiHarness.h"
#include "tests/recover/RecoverFixtures.h"
#include "ui/SystemDialogs.h"

using gui_test::IsEnabled;
using gui_test::IsVisible;
using gui_test::ItemText;
using gui_test::Press;

namespace fs = std::filesystem;

namespace {

// Takes archives built with the recover fixtures through the whole wizard to the output page,
// saves them, and checks the files written, the message boxes raised and which controls show. Open
// runs the preview scan to its end before pressing Next. Answers queued in m_boxes go to boxes in
// the order they appear, so SaveInto queues No for the end box. The busy flag and the folder,
// shell-open and open-file hooks are shared state, reset in TearDown. SaveForToolsTest and
// SaveSeveralTest reuse the same steps for an external script and for several archives.
const wchar_t kWait[] = L"Please wait for the running process.";

// Entries as an archive cut before its central directory holds them: a
// deflated file, a stored one in a folder, an empty file and a folder entry.
Bytes DamagedArchive() {
  // The entries are joined with nothing after the last one; later checks compare the contents of
  // readme.txt and docs/data.bin byte for byte.
  Bytes archive;
  for (const EntrySpec& layout :
       {EntrySpec{"readme.txt", TextBytes("read me, read me, read me\n"), 8},
        EntrySpec{"docs/", {}, 0}, EntrySpec{"docs/data.bin", NoiseBytes(3000, 7), 0},
        EntrySpec{"empty.txt", {}, 0}}) {
    const Bytes entry = EntryBytes(layout);
    archive.insert(archive.end(), entry.begin(), entry.end());
  }
  return archive;
}

// One large stored entry, so that a save lasts long enough to be stopped.
Bytes LargeArchive() {
  Bytes archive;
  // Eight stored entries of 8 << 20 = 8388608 bytes each, 64 MiB in all, with noise seeded 0 to 7.
  for (int i = 0; i < 8; ++i) {
    const Bytes entry = EntryBytes({"part" + std::to_string(i) + ".bin",
                                    NoiseBytes(8 << 20, static_cast<std::uint32_t>(i)), 0});
    archive.insert(archive.end(), entry.begin(), entry.end());
  }
  return archive;
}

// Reads the last write time with GetFileAttributesExW; if the call fails, the zeroed data is
// returned.
FILETIME WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

class SavePageTest : public testing::Test {
 protected:
  void SetUp() override {
    m_tmp.PointAt(m_temp.Path());
    ASSERT_TRUE(m_first.Create(nullptr));
  }
  // The folder and shell-open hooks are cleared here because some tests install lambdas that
  // capture their own locals by reference, and those locals end with the test.
  void TearDown() override {
    ui::SetFolderHook(nullptr);
    ui::SetShellOpenHook(nullptr);
    m_tmp.Restore();
    TheApp().m_bProcessRunning = 0;
    gui_test::TakeQuit();
  }

  // First page, mode page, scan preview to its end, then Next: the output
  // page for one archive made of `bytes`.
  CQuendaSaveFilesDlg* Open(const Bytes& bytes, int mode) {
    // The name is always damaged.zip. Outputs are therefore damaged_repaired.zip and
    // damaged_repair-report.txt in Standard mode, and a damaged folder with
    // damaged_extract-report.txt in Advanced mode.
    m_archive = m_files.MakeFile(L"damaged.zip", std::string(bytes.begin(), bytes.end()));
    HWND first = m_first.GetSafeHwnd();
    SetDlgItemTextW(first, IDC_EDIT_PATH, m_archive.c_str());
    Press(first, IDC_BTN_NEXT);
    CQuendaRecModeDlg* recMode = m_first.RecModePage();
    if (!recMode) return nullptr;
    Press(recMode->GetSafeHwnd(), mode == 1 ? IDC_RADIO_STANDARD : IDC_RADIO_ADVANCED);
    Press(recMode->GetSafeHwnd(), IDC_BTN_NEXT);
    // m_preview is kept so that tests can look at the preview again after Back.
    m_preview = recMode->PreviewPage();
    if (!m_preview) return nullptr;
    m_preview->WaitForWorker();
    ui::PumpPending();
    Press(m_preview->GetSafeHwnd(), IDC_BTN_NEXT);
    return m_preview->SaveFilesPage();
  }

  // Save into `folder` and wait for the end; the end message is answered No.
  void SaveInto(CQuendaSaveFilesDlg* page, const std::wstring& folder) {
    SetDlgItemTextW(page->GetSafeHwnd(), IDC_EDIT_DESTINATION, folder.c_str());
    // Queued before Save so it answers the end box, which on Yes would open the destination in the
    // shell.
    m_boxes.Answer(IDNO);
    Press(page->GetSafeHwnd(), IDC_BTN_SAVE);
    page->WaitForWorker();
    ui::PumpPending();
  }

  // Idle means Save shown, with the stop button, the wait text, both progress bars and both
  // progress labels hidden, and the busy flag clear.
  void ExpectIdle(HWND page) {
    EXPECT_TRUE(IsVisible(page, IDC_BTN_SAVE));
    for (int id : {IDC_BTN_SAVE_STOP, IDC_STATIC_WAIT, IDC_PROGRESS_UPPER, IDC_PROGRESS_LOWER,
                   IDC_STATIC_UPPER, IDC_STATIC_LOWER}) {
      EXPECT_FALSE(IsVisible(page, id)) << id;
    }
    EXPECT_EQ(TheApp().m_bProcessRunning, 0);
  }

  gui_test::ScratchFolder m_temp;
  gui_test::ScratchFolder m_files;
  // m_out receives outputs, while m_files holds the sources, so a save beside the archive lands in
  // m_files.
  gui_test::ScratchFolder m_out;
  gui_test::ScriptedBoxes m_boxes;
  CQuendaArchiveRepProjDlg m_first;
  CQuendaFilePreviewDlg* m_preview = nullptr;
  std::wstring m_archive;
  gui_test::TmpOverride m_tmp;
};

TEST_F(SavePageTest, StartsChoosingWithTheTitle) {
  // A working folder is made first so that its removal on reaching the page can be seen.
  TheApp().CreateTempFolder();
  CQuendaSaveFilesDlg* page = Open(DamagedArchive(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  EXPECT_EQ(gui_test::Text(hwnd), L"QuendaTools Zip Repair v2.0");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(IsWindowVisible(m_preview->GetSafeHwnd()));
  EXPECT_TRUE(IsVisible(hwnd, IDC_BTN_HOME));
  EXPECT_FALSE(gui_test::IsChecked(hwnd, IDC_CHECK_ORIGINAL_FOLDER));
  ExpectIdle(hwnd);
  // Reaching the page deletes the working folder the preview made.
  EXPECT_FALSE(gui_test::Exists(TheApp().m_strTempFolder));
}

TEST_F(SavePageTest, StandardModeWritesARepairedArchiveThatVerifies) {
  CQuendaSaveFilesDlg* page = Open(DamagedArchive(), 1);
  ASSERT_NE(page, nullptr);
  // The source's write time is taken before the save, to compare with after it.
  const FILETIME before = WriteTime(m_archive);
  SaveInto(page, m_out.Path());
  ExpectIdle(page->GetSafeHwnd());

  const fs::path repaired = fs::path(m_out.Path()) / "damaged_repaired.zip";
  ASSERT_TRUE(fs::exists(repaired));
  EXPECT_TRUE(fs::exists(fs::path(m_out.Path()) / "damaged_repair-report.txt"));
  // The recovery stage's own verification of what was written.
  TempDir check;
  // The recovery stage reads the repaired archive back from its signature offsets into a fresh
  // TempDir. Every entry must verify, and the extracted files must match the originals.
  const recover::ArchiveReport again = recover::ExtractArchive(
      repaired.wstring(), SignatureOffsets(ReadBytes(repaired)), check.path().wstring());
  EXPECT_TRUE(again.AllVerified()) << again.error;
  const std::map<std::string, std::string> tree = Tree(check.path() / "damaged_repaired");
  EXPECT_EQ(tree.at("readme.txt"), "read me, read me, read me\n");
  const Bytes noise = NoiseBytes(3000, 7);
  EXPECT_EQ(tree.at("docs/data.bin"), std::string(noise.begin(), noise.end()));

  // The source is only read.
  EXPECT_EQ(ReadBytes(m_archive), DamagedArchive());
  EXPECT_TRUE(SameTime(before, WriteTime(m_archive)));

  const std::vector<ui::MessageBoxRequest> seen = m_boxes.Seen();
  ASSERT_FALSE(seen.empty());
  // The end box asks Yes or No and names both the verified entries and the destination path.
  EXPECT_EQ(seen.back().style, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
  EXPECT_NE(seen.back().text.find(L"Entries verified: "), std::wstring::npos);
  EXPECT_NE(seen.back().text.find(m_out.Path()), std::wstring::npos);
}

TEST_F(SavePageTest, AdvancedModeExtractsTheFilesByteForByte) {
  CQuendaSaveFilesDlg* page = Open(DamagedArchive(), 2);
  ASSERT_NE(page, nullptr);
  SaveInto(page, m_out.Path());
  // Advanced mode writes a folder named after the archive's stem under the destination.
  const std::map<std::string, std::string> tree = Tree(fs::path(m_out.Path()) / "damaged");
  EXPECT_EQ(tree.at("readme.txt"), "read me, read me, read me\n");
  const Bytes noise = NoiseBytes(3000, 7);
  EXPECT_EQ(tree.at("docs/data.bin"), std::string(noise.begin(), noise.end()));
  // Also what the signature scan passes over: empty files and folders.
  EXPECT_EQ(tree.count("empty.txt"), 1u);
  EXPECT_EQ(tree.count("docs"), 1u);
  EXPECT_TRUE(fs::exists(fs::path(m_out.Path()) / "damaged_extract-report.txt"));
}

TEST_F(SavePageTest, TheEndMessageOpensTheDestinationOnYes) {
  CQuendaSaveFilesDlg* page = Open(DamagedArchive(), 1);
  ASSERT_NE(page, nullptr);
  std::vector<std::wstring> opened;
  // Records the target the end message would open, instead of opening it.
  ui::SetShellOpenHook([&](HWND, const std::wstring& target) { opened.push_back(target); });
  SetDlgItemTextW(page->GetSafeHwnd(), IDC_EDIT_DESTINATION, m_out.Path().c_str());
  m_boxes.Answer(IDYES);
  Press(page->GetSafeHwnd(), IDC_BTN_SAVE);
  page->WaitForWorker();
  ui::PumpPending();
  // Yes opens the destination folder exactly once.
  EXPECT_EQ(opened, std::vector<std::wstring>{m_out.Path()});
}

TEST_F(SavePageTest, OriginalFolderGreysTheDestinationAndSavesBesideTheArchive) {
  CQuendaSaveFilesDlg* page = Open(DamagedArchive(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  // The box must keep this typed destination while it is greyed and give it back when unchecked.
  SetDlgItemTextW(hwnd, IDC_EDIT_DESTINATION, L"C:\\kept");
  Press(hwnd, IDC_CHECK_ORIGINAL_FOLDER);
  EXPECT_FALSE(IsEnabled(hwnd, IDC_EDIT_DESTINATION));
  EXPECT_FALSE(IsEnabled(hwnd, IDC_BTN_BROWSE_FOLDER));
  EXPECT_EQ(ItemText(hwnd, IDC_EDIT_DESTINATION), L"C:\\kept");
  m_boxes.Answer(IDNO);
  Press(hwnd, IDC_BTN_SAVE);
  page->WaitForWorker();
  ui::PumpPending();
  // With the box on, the output sits beside the source in m_files, not at C:\kept.
  EXPECT_TRUE(fs::exists(fs::path(m_files.Path()) / "damaged_repaired.zip"));
  EXPECT_FALSE(IsEnabled(hwnd, IDC_EDIT_DESTINATION));
  Press(hwnd, IDC_CHECK_ORIGINAL_FOLDER);
  EXPECT_TRUE(IsEnabled(hwnd, IDC_EDIT_DESTINATION));
  EXPECT_TRUE(IsEnabled(hwnd, IDC_BTN_BROWSE_FOLDER));
  EXPECT_EQ(ItemText(hwnd, IDC_EDIT_DESTINATION), L"C:\\kept");
}

TEST_F(SavePageTest, ADestinationThatCannotTakeTheOutputIsRefusedBeforeAnythingStarts) {
  CQuendaSaveFilesDlg* page = Open(DamagedArchive(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  const std::wstring file = m_out.MakeFile(L"a file");
  struct Case {
    std::wstring destination;
    std::wstring message;
  };
  // Four refusals: text of only spaces counts as no destination, then a relative path, a character
  // Windows forbids in names, and an existing file. The messages for the last three end with the
  // destination as typed.
  const Case cases[] = {
      {L"   ", L"Please select the destination folder to save the recovered files."},
      {L"relative\\folder",
       L"The destination folder is not a valid folder path:\nrelative\\folder"},
      {L"C:\\a|b", L"The destination folder is not a valid folder path:\nC:\\a|b"},
      {file, L"The destination is not a folder:\n" + file},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(hwnd, IDC_EDIT_DESTINATION, c.destination.c_str());
    const std::size_t before = m_boxes.Seen().size();
    Press(hwnd, IDC_BTN_SAVE);
    ASSERT_EQ(m_boxes.Seen().size(), before + 1) << c.destination;
    EXPECT_EQ(m_boxes.Seen().back().text, c.message);
    EXPECT_EQ(m_boxes.Seen().back().style, 0x40u);
    EXPECT_FALSE(page->IsWorkerRunning());
    ExpectIdle(hwnd);
  }
  // Nothing but the test's own file.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_out.Path()), fs::directory_iterator()), 1);
}

TEST_F(SavePageTest, AMissingFolderIsCreatedOnlyAfterYes) {
  CQuendaSaveFilesDlg* page = Open(DamagedArchive(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  // Path() is joined with no separator, so it already ends in one; this names two missing levels,
  // new and new\deeper.
  const std::wstring missing = m_out.Path() + L"new\\deeper";
  SetDlgItemTextW(hwnd, IDC_EDIT_DESTINATION, missing.c_str());
  // No to the create question: nothing is made and no worker starts.
  m_boxes.Answer(IDNO);
  Press(hwnd, IDC_BTN_SAVE);
  EXPECT_EQ(m_boxes.Seen().back().text, L"The destination folder does not exist:\n" + missing +
                                            L"\n\nDo you want to create it?");
  EXPECT_EQ(m_boxes.Seen().back().style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_FALSE(gui_test::Exists(missing));
  EXPECT_FALSE(page->IsWorkerRunning());

  // Two answers queue: Yes for the create question, then No for the end box.
  m_boxes.Answer(IDYES);
  m_boxes.Answer(IDNO);
  Press(hwnd, IDC_BTN_SAVE);
  page->WaitForWorker();
  ui::PumpPending();
  EXPECT_TRUE(fs::exists(fs::path(missing) / "damaged_repaired.zip"));

  // A folder that cannot be made (no such drive) is said so; nothing runs.
  const std::wstring unmakeable = L"Q:\\nowhere";
  SetDlgItemTextW(hwnd, IDC_EDIT_DESTINATION, unmakeable.c_str());
  // Yes to the create question, but creation fails, so the next box says so and no save starts.
  m_boxes.Answer(IDYES);
  Press(hwnd, IDC_BTN_SAVE);
  EXPECT_EQ(m_boxes.Seen().back().text,
            L"The destination folder could not be created:\n" + unmakeable);
  EXPECT_FALSE(page->IsWorkerRunning());
  ExpectIdle(hwnd);
}

TEST_F(SavePageTest, GuardsDuringARunAndStopLeavesNoOutputUnderAFinalName) {
  // No answers are queued, and the large archive keeps the save running while the guards are
  // tried.
  CQuendaSaveFilesDlg* page = Open(LargeArchive(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  SetDlgItemTextW(hwnd, IDC_EDIT_DESTINATION, m_out.Path().c_str());
  Press(hwnd, IDC_BTN_SAVE);
  // The worker must still be running here; if the save ended first, the test cannot go on.
  ASSERT_TRUE(page->IsWorkerRunning()) << "the save ended before it could be stopped";
  EXPECT_EQ(TheApp().m_bProcessRunning, 1);
  EXPECT_TRUE(IsVisible(hwnd, IDC_BTN_SAVE_STOP));
  EXPECT_FALSE(IsVisible(hwnd, IDC_BTN_SAVE));
  EXPECT_TRUE(IsVisible(hwnd, IDC_STATIC_WAIT));
  EXPECT_TRUE(IsVisible(hwnd, IDC_PROGRESS_UPPER));
  EXPECT_TRUE(IsVisible(hwnd, IDC_PROGRESS_LOWER));

  struct Guard {
    int id;
    const wchar_t* text;
  };
  // The four ways out share the wait text, and Browse gets its own wording; each press raises
  // exactly one box, and the page stays up.
  for (const Guard& g : {Guard{IDC_BTN_BACK, kWait}, Guard{IDC_BTN_HOME, kWait},
                         Guard{IDCANCEL, kWait}, Guard{IDC_BTN_CORNER_CLOSE, kWait},
                         Guard{IDC_BTN_BROWSE_FOLDER, L"Please wait while process is running."}}) {
    const std::size_t before = m_boxes.Seen().size();
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(g.id, BN_CLICKED), 0);
    ASSERT_EQ(m_boxes.Seen().size(), before + 1) << g.id;
    EXPECT_EQ(m_boxes.Seen().back().text, g.text);
    EXPECT_EQ(m_boxes.Seen().back().style, 0x40u);
  }
  EXPECT_TRUE(IsWindowVisible(hwnd));

  // Stop answered No goes on; Yes ends the run between blocks.
  m_boxes.Answer(IDNO);
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_BTN_SAVE_STOP, BN_CLICKED), 0);
  EXPECT_EQ(TheApp().m_bProcessRunning, 1);
  m_boxes.Answer(IDYES);
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_BTN_SAVE_STOP, BN_CLICKED), 0);
  // Right after Yes, the last box is still the Yes/No confirmation.
  EXPECT_EQ(m_boxes.Seen().back().text, L"Are you sure to stop the running process?");
  EXPECT_EQ(m_boxes.Seen().back().style, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
  // Queued for the box that reports the stop once the worker ends.
  m_boxes.Answer(IDNO);
  page->WaitForWorker();
  ui::PumpPending();
  ExpectIdle(hwnd);
  EXPECT_NE(m_boxes.Seen().back().text.find(L"stopped"), std::wstring::npos);
  // No repaired archive exists under its final name after a stop.
  EXPECT_FALSE(fs::exists(fs::path(m_out.Path()) / "damaged_repaired.zip"));
  // Stop with nothing running asks nothing.
  const std::size_t before = m_boxes.Seen().size();
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_BTN_SAVE_STOP, BN_CLICKED), 0);
  EXPECT_EQ(m_boxes.Seen().size(), before);
  // The source keeps its full size.
  EXPECT_EQ(ReadBytes(m_archive).size(), LargeArchive().size());
}

TEST_F(SavePageTest, BrowseTakesAnExistingFolderTrimmedAndNothingElse) {
  CQuendaSaveFilesDlg* page = Open(DamagedArchive(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  std::vector<ui::FolderRequest> requests;
  std::optional<std::wstring> answer;
  // Stands in for the folder dialog: records each request and returns the current answer, where
  // nullopt means cancelled.
  ui::SetFolderHook([&](const ui::FolderRequest& request) {
    requests.push_back(request);
    return answer;
  });
  SetDlgItemTextW(hwnd, IDC_EDIT_DESTINATION, L"before");
  // The scratch path without its last character, the trailing separator; the trimmed choice must
  // come back in exactly this form.
  const std::wstring folder = m_out.Path().substr(0, m_out.Path().size() - 1);
  struct Case {
    std::optional<std::wstring> chosen;
    std::wstring shown;
  };
  // Cancel and a folder that does not exist both leave "before". An existing folder padded with a
  // space, a tab and two spaces comes back trimmed.
  for (const Case& c : {Case{std::nullopt, L"before"}, Case{L"C:\\no such folder", L"before"},
                        Case{L" \t" + folder + L"  ", folder}}) {
    answer = c.chosen;
    Press(hwnd, IDC_BTN_BROWSE_FOLDER);
    EXPECT_EQ(ItemText(hwnd, IDC_EDIT_DESTINATION), c.shown);
  }
  // The hook ran on all three presses. The first request is owned by the page and asks for
  // file-system folders, with an edit box, in the new style.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].owner, hwnd);
  EXPECT_EQ(requests[0].title, L"Select location to select file(s).");
  EXPECT_EQ(requests[0].flags,
            static_cast<UINT>(BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE));
}

TEST_F(SavePageTest, BackShowsThePreviewWithItsListAndHomeTheFirstPage) {
  CQuendaSaveFilesDlg* page = Open(DamagedArchive(), 1);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(m_preview->GetSafeHwnd(), IDC_LIST_ENTRIES);
  const LRESULT rows = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  EXPECT_GT(rows, 0);
  // Back destroys the save page, and the preview reappears with its list unchanged.
  Press(page->GetSafeHwnd(), IDC_BTN_BACK);
  EXPECT_EQ(page->GetSafeHwnd(), nullptr);
  EXPECT_TRUE(IsWindowVisible(m_preview->GetSafeHwnd()));
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), rows);

  Press(m_preview->GetSafeHwnd(), IDC_BTN_NEXT);
  page = m_preview->SaveFilesPage();
  ASSERT_NE(page, nullptr);
  // Home hides the new save page and shows the first page.
  Press(page->GetSafeHwnd(), IDC_BTN_HOME);
  EXPECT_FALSE(IsWindowVisible(page->GetSafeHwnd()));
  EXPECT_TRUE(IsWindowVisible(m_first.GetSafeHwnd()));
}

}  // namespace

namespace {

// Leaves the wizard's output of both modes, the damaged source and the files
// it holds in the folder QZR_SAVE_OUTPUT names, for tests/e2e/save-tools.sh
// to judge with other programs' ZIP readers. Skipped without it.
class SaveForToolsTest : public SavePageTest {};

// Writes the same files and contents that DamagedArchive holds, as the reference tree for the
// script; docs is a folder, and empty.txt has no bytes.
void WriteTree(const fs::path& root) {
  fs::create_directories(root / "docs");
  WriteBytes(root / "readme.txt", TextBytes("read me, read me, read me\n"));
  WriteBytes(root / "docs" / "data.bin", NoiseBytes(3000, 7));
  WriteBytes(root / "empty.txt", {});
}

TEST_F(SaveForToolsTest, LeavesBothModesOutputForTheScript) {
  const wchar_t* folder = _wgetenv(L"QZR_SAVE_OUTPUT");
  if (!folder) GTEST_SKIP() << "QZR_SAVE_OUTPUT names no folder";
  const fs::path root(folder);
  WriteTree(root / "expected");
  // Each mode saves into its own subfolder, and Home between the passes lets the next Open start
  // from the first page.
  for (const auto& [mode, name] : {std::pair{1, L"standard"}, std::pair{2, L"advanced"}}) {
    CQuendaSaveFilesDlg* page = Open(DamagedArchive(), mode);
    ASSERT_NE(page, nullptr);
    fs::create_directories(root / name);
    SaveInto(page, (root / name).wstring());
    Press(page->GetSafeHwnd(), IDC_BTN_HOME);
  }
  // The damaged source is written beside the outputs for the script.
  WriteBytes(root / "damaged.zip", DamagedArchive());
}

}  // namespace

namespace {

// Several archives in two folders, listed on the file list page, saved
// with the original-folder box on and off.
class SaveSeveralTest : public testing::Test {
 protected:
  void SetUp() override {
    m_tmp.PointAt(m_temp.Path());
    ASSERT_TRUE(m_first.Create(nullptr));
    // Three archives, all holding DamagedArchive; the two named a.zip sit in different folders,
    // and folder two also holds b.zip.
    m_archives = {m_files.MakeFolder(L"one") + L"\\a.zip", m_files.MakeFolder(L"two") + L"\\b.zip",
                  m_files.Path() + L"two\\a.zip"};
    for (const std::wstring& archive : m_archives) WriteBytes(archive, DamagedArchive());
    // The open-file hook answers every request with all three paths, which Add Files then lists.
    ui::SetOpenFileHook([this](const ui::OpenFileRequest&) { return m_archives; });
  }
  void TearDown() override {
    ui::SetOpenFileHook(nullptr);
    m_tmp.Restore();
    TheApp().m_bProcessRunning = 0;
    gui_test::TakeQuit();
  }

  // Takes the multiple-files route: the multiple radio on the first page, a mode, then the file
  // list page, where Add Files runs a worker that is waited for before Next.
  CQuendaSaveFilesDlg* Open(int mode) {
    HWND first = m_first.GetSafeHwnd();
    Press(first, IDC_RADIO_MULTIPLE);
    Press(first, IDC_BTN_NEXT);
    CQuendaRecModeDlg* recMode = m_first.RecModePage();
    if (!recMode) return nullptr;
    Press(recMode->GetSafeHwnd(), mode == 1 ? IDC_RADIO_STANDARD : IDC_RADIO_ADVANCED);
    Press(recMode->GetSafeHwnd(), IDC_BTN_NEXT);
    m_list = recMode->MultipleFilesPage();
    if (!m_list) return nullptr;
    Press(m_list->GetSafeHwnd(), IDC_BTN_ADD_FILES);
    m_list->WaitForWorker();
    ui::PumpPending();
    Press(m_list->GetSafeHwnd(), IDC_BTN_NEXT);
    return m_list->SaveFilesPage();
  }
  void Save(CQuendaSaveFilesDlg* page) {
    m_boxes.Answer(IDNO);
    Press(page->GetSafeHwnd(), IDC_BTN_SAVE);
    page->WaitForWorker();
    ui::PumpPending();
  }

  gui_test::ScratchFolder m_temp;
  gui_test::ScratchFolder m_files;
  gui_test::ScratchFolder m_out;
  gui_test::ScriptedBoxes m_boxes;
  CQuendaArchiveRepProjDlg m_first;
  CQuendaMultipleFilesDlg* m_list = nullptr;
  std::vector<std::wstring> m_archives;
  gui_test::TmpOverride m_tmp;
};

TEST_F(SaveSeveralTest, IntoOneFolderNoOutputReplacesAnother) {
  CQuendaSaveFilesDlg* page = Open(1);
  ASSERT_NE(page, nullptr);
  SetDlgItemTextW(page->GetSafeHwnd(), IDC_EDIT_DESTINATION, m_out.Path().c_str());
  Save(page);
  const fs::path out(m_out.Path());
  // Both a.zip outputs go into one folder, so the second becomes a_repaired (2).zip instead of
  // replacing the first.
  for (const char* name : {"a_repaired.zip", "b_repaired.zip", "a_repaired (2).zip"}) {
    EXPECT_TRUE(fs::exists(out / name)) << name;
  }
  EXPECT_NE(m_boxes.Seen().back().text.find(L"Repaired 3 of 3 archive(s)."), std::wstring::npos);
  // Back shows the file list as it was left.
  Press(page->GetSafeHwnd(), IDC_BTN_BACK);
  EXPECT_TRUE(IsWindowVisible(m_list->GetSafeHwnd()));
  // The list still holds the three paths in the order the hook gave them.
  EXPECT_EQ(m_list->ListedPaths(), m_archives);
}

TEST_F(SaveSeveralTest, BesideEachArchiveWithTheOriginalFolderBox) {
  CQuendaSaveFilesDlg* page = Open(2);
  ASSERT_NE(page, nullptr);
  Press(page->GetSafeHwnd(), IDC_CHECK_ORIGINAL_FOLDER);
  Save(page);
  const fs::path files(m_files.Path());
  // Advanced mode with the box on extracts each archive into a folder named after its stem beside
  // it; the two a.zip sources sit in different folders, so their outputs do not clash.
  for (const fs::path& folder : {files / "one" / "a", files / "two" / "b", files / "two" / "a"}) {
    EXPECT_EQ(Tree(folder).at("readme.txt"), "read me, read me, read me\n") << folder;
  }
  // Nothing was written to m_out, which was never given as the destination.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_out.Path()), fs::directory_iterator()), 0);
}

}  // namespace
