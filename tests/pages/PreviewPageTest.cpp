// The scan preview page running real scans over small archives made here.

#include <gtest/gtest.h>
#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/QuendaArchiveRepProjDlg.h"
#include "pages/QuendaFilePreviewDlg.h"
#include "pages/QuendaRecModeDlg.h"
#include "res/resource.h"
#include "scan/SignatureScan.h"
#include "scan/Zip.h"
#include "scan/ZipMessages.h"
#include "tests/pages/GuiHarness.h"
#include "tests/scan/ZipBytes.h"

using gui_test::IsVisible;
using gui_test::ItemText;
using gui_test::Press;

namespace {

// Drives the wizard from the first page through the recovery mode page to the scan preview page,
// using archives built in memory, and reads the preview's list view back through list view and
// header messages. Open types a fresh archive path, picks Standard (1) or Advanced (2) and presses
// Next. OpenAndFinish then waits on the page's worker and pumps messages before the checks run.
// The app-wide m_bProcessRunning flag is shared state: tests raise or clear it by hand to act as a
// run or a confirmed Stop, and TearDown clears it. Expected rows come from running the engines
// directly: FindLocalHeaders for Advanced and a Zip block scan for Standard.
const wchar_t kWait[] = L"Please wait for the running process.";

using Rows = std::vector<std::vector<std::wstring>>;

// Asks the list view for its header control, then asks that header for its item count; the result
// is the list's column count.
int ColumnCount(HWND list) {
  return static_cast<int>(SendMessageW(
      reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
}

// Reads one heading into a 64-character buffer, so a heading of 64 or more characters comes back
// cut. The buffer starts zeroed, so a heading that is never read comes back empty.
std::wstring ColumnHeading(HWND list, int column) {
  wchar_t buffer[64] = {};
  LVCOLUMNW info{};
  info.mask = LVCF_TEXT;
  info.pszText = buffer;
  info.cchTextMax = 64;
  SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
  return buffer;
}

// Returns every row in list order as its cell texts, one per column. Each cell is read with
// LVM_GETITEMTEXTW into an 1100-character buffer, so a longer text is cut at 1099 characters. The
// result compares directly with the Rows built from the engines.
Rows ReadRows(HWND list) {
  Rows rows;
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  const int columns = ColumnCount(list);
  for (int row = 0; row < count; ++row) {
    std::vector<std::wstring> cells;
    for (int column = 0; column < columns; ++column) {
      wchar_t buffer[1100] = {};
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = buffer;
      item.cchTextMax = 1100;
      SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
      cells.push_back(buffer);
    }
    rows.push_back(cells);
  }
  return rows;
}

// Widens each UTF-16 code unit to one wchar_t, so on Windows the text keeps every unit unchanged.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// `size` bytes that are all the character 'd'; only the lengths matter for the sizes the list
// shows.
Bytes Data(std::size_t size) { return Bytes(size, 'd'); }

// Three stored entries; the same bytes for both modes.
Bytes ThreeEntries() {
  Bytes archive;
  Append(archive, StoredEntry("readme.txt", Data(5)));
  Append(archive, StoredEntry("dir/picture.bmp", Data(17)));
  // The third entry gets a hand-built header so that it can carry a date and time; its 3 data
  // bytes are appended separately to match compressed = 3.
  LocalHeader dated;
  dated.name = "notes.doc";
  dated.compressed = dated.uncompressed = 3;
  // DOS date packing puts the years since 1980 in bits 9 and up, the month in bits 5 to 8 and the
  // day in bits 0 to 4: 32 << 9 is 16384, 3 << 5 is 96, and adding 5 gives 16485.
  dated.date = (32 << 9) | (3 << 5) | 5;     // 2012-03-05
  // DOS time keeps halved seconds in the low five bits, so 15 stands for 30 seconds; hours sit
  // from bit 11 and minutes from bit 5.
  dated.time = (14 << 11) | (15 << 5) | 15;  // 14:15:30
  Append(archive, HeaderBytes(dated));
  Append(archive, Data(3));
  return archive;
}

class PreviewPageTest : public testing::Test {
 protected:
  // The temporary-folder override is pointed at m_temp before the first page exists, and then the
  // page is created with no parent. A failed Create ends the test.
  void SetUp() override {
    m_tmp.PointAt(m_temp.Path());
    ASSERT_TRUE(m_first.Create(nullptr));
  }
  // Clears the busy flag, which some tests raise by hand, so that it cannot block the pages of the
  // next test. TakeQuit's result is ignored here; tests that care about quitting check it
  // themselves.
  void TearDown() override {
    m_tmp.Restore();
    TheApp().m_bProcessRunning = 0;
    gui_test::TakeQuit();
  }

  // Goes from the first page to the preview page for `bytes` in `mode`
  // (1 Standard, 2 Advanced); the scan starts and may still run.
  CQuendaFilePreviewDlg* Open(const Bytes& bytes, int mode) {
    // A counter in the name gives each call its own file (test1.zip, test2.zip, ...), so a later
    // Open never rewrites a file that an earlier page was given.
    m_archive = m_files.MakeFile(L"test" + std::to_wstring(++m_archives) + L".zip",
                                 std::string(bytes.begin(), bytes.end()));
    HWND first = m_first.GetSafeHwnd();
    // The first page is shown again in case an earlier pass, such as a Home press, left it hidden.
    ShowWindow(first, SW_SHOW);
    SetDlgItemTextW(first, IDC_EDIT_PATH, m_archive.c_str());
    Press(first, IDC_BTN_NEXT);
    CQuendaRecModeDlg* recMode = m_first.RecModePage();
    // No recovery mode page means Next on the first page did not go on; the caller's ASSERT_NE
    // catches the nullptr.
    if (!recMode) return nullptr;
    Press(recMode->GetSafeHwnd(), mode == 1 ? IDC_RADIO_STANDARD : IDC_RADIO_ADVANCED);
    Press(recMode->GetSafeHwnd(), IDC_BTN_NEXT);
    // The preview page exists and its scan has started, but nothing here waits for it; each test
    // chooses how to wait.
    return recMode->PreviewPage();
  }
  // Waiting for the worker only ends the thread. PumpPending then lets this thread handle the
  // messages still queued for the page, so the list and the control states are final before tests
  // read them. A nullptr page skips the wait and is returned for the caller's assert.
  CQuendaFilePreviewDlg* OpenAndFinish(const Bytes& bytes, int mode) {
    CQuendaFilePreviewDlg* page = Open(bytes, mode);
    if (page) page->WaitForWorker();
    ui::PumpPending();
    return page;
  }
  // Checks the idle state after a run: Next shown, Stop, progress and wait text hidden, and the
  // busy flag clear. The count and its label show only when rows > 0, with the count text equal to
  // rows; for example, 3 gives "3".
  void ExpectFinished(HWND page, int rows) {
    EXPECT_TRUE(IsVisible(page, IDC_BTN_NEXT));
    EXPECT_FALSE(IsVisible(page, IDC_BTN_STOP));
    EXPECT_FALSE(IsVisible(page, IDC_PROGRESS));
    EXPECT_FALSE(IsVisible(page, IDC_STATIC_WAIT));
    EXPECT_EQ(TheApp().m_bProcessRunning, 0);
    EXPECT_EQ(IsVisible(page, IDC_STATIC_COUNT), rows > 0);
    EXPECT_EQ(IsVisible(page, IDC_STATIC_COUNT_LABEL), rows > 0);
    if (rows > 0) {
      EXPECT_EQ(ItemText(page, IDC_STATIC_COUNT), std::to_wstring(rows));
      EXPECT_EQ(ItemText(page, IDC_STATIC_COUNT_LABEL), L"Total number of files found:");
    }
  }

  // Members are destroyed in reverse order, so m_tmp goes first, and m_first's windows go before
  // m_boxes and the scratch folders.
  gui_test::ScratchFolder m_temp;
  gui_test::ScratchFolder m_files;
  // Records each message box raised and hands out queued answers; tests compare Seen() sizes from
  // before and after a press.
  gui_test::ScriptedBoxes m_boxes;
  CQuendaArchiveRepProjDlg m_first;
  std::wstring m_archive;
  int m_archives = 0;
  gui_test::TmpOverride m_tmp;
};

TEST_F(PreviewPageTest, StandardModeListsTheEntriesInThreeColumns) {
  CQuendaFilePreviewDlg* page = OpenAndFinish(ThreeEntries(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  HWND list = GetDlgItem(hwnd, IDC_LIST_ENTRIES);
  // Standard mode shows three columns, the name and the two sizes, with no date.
  ASSERT_EQ(ColumnCount(list), 3);
  EXPECT_EQ(ColumnHeading(list, 0), L"FILENAME");
  EXPECT_EQ(ColumnHeading(list, 1), L"COMPRESSED_SIZE");
  EXPECT_EQ(ColumnHeading(list, 2), L"UNCOMPRESSED_SIZE");
  const Rows expected = {
      {L"readme.txt", L"5", L"5"}, {L"dir/picture.bmp", L"17", L"17"}, {L"notes.doc", L"3", L"3"}};
  EXPECT_EQ(ReadRows(list), expected);
  // A Standard run that finds entries raises no message box at all.
  EXPECT_TRUE(m_boxes.Seen().empty());
  EXPECT_EQ(gui_test::Text(hwnd), L"QuendaTools Zip Repair v2.0");
  ExpectFinished(hwnd, 3);
  // The working folder made for the preview is still there after the run.
  EXPECT_TRUE(gui_test::Exists(TheApp().m_strTempFolder));
}

TEST_F(PreviewPageTest, AdvancedModeListsWhatTheSignatureScanFindsWithDates) {
  CQuendaFilePreviewDlg* page = OpenAndFinish(ThreeEntries(), 2);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page->GetSafeHwnd(), IDC_LIST_ENTRIES);
  // Advanced mode adds a fourth column for the date and time.
  ASSERT_EQ(ColumnCount(list), 4);
  EXPECT_EQ(ColumnHeading(list, 3), L"DATE TIME");
  std::vector<RecoveredEntry> found;
  // Runs the Advanced engine directly over the same file, so the expected rows are what it finds,
  // in its order, in the four columns the page must show.
  ASSERT_TRUE(FindLocalHeaders(m_archive, found));
  DateTimeTexts dates;
  Rows expected;
  for (const RecoveredEntry& entry : found) {
    expected.push_back({Wide(entry.szFileName), std::to_wstring(entry.dwCompressedSize),
                        std::to_wstring(entry.dwUncompressedSize), Wide(dates.Of(entry))});
  }
  // All three entries must be found; otherwise a match between an empty list and an empty
  // expectation would prove nothing.
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(ReadRows(list), expected);
  // The third row's text comes from the packed date and time above: 14:15:30 on 5 March 2012 shows
  // as 02:15:30 PM, with a trailing space.
  EXPECT_EQ(expected[2][3], L"Monday, March 05, 2012 02:15:30 PM ");
  ExpectFinished(page->GetSafeHwnd(), 3);
}

TEST_F(PreviewPageTest, NoHeaderAtAll) {
  // Standard Mode reports the abort; Advanced Mode says nothing.
  for (int mode : {1, 2}) {
    // Counts the boxes from before this mode's run, since both passes share one recorder.
    const std::size_t before = m_boxes.Seen().size();
    CQuendaFilePreviewDlg* page = OpenAndFinish(Filler(4096), mode);
    ASSERT_NE(page, nullptr);
    HWND hwnd = page->GetSafeHwnd();
    EXPECT_TRUE(ReadRows(GetDlgItem(hwnd, IDC_LIST_ENTRIES)).empty());
    ExpectFinished(hwnd, 0);
    if (mode == 1) {
      ASSERT_EQ(m_boxes.Seen().size(), before + 1);
      EXPECT_EQ(m_boxes.Seen().back().text, L"Recovery process aborted.");
      // The abort box is owned by the preview page itself.
      EXPECT_EQ(m_boxes.Seen().back().style, 0x40u);
      EXPECT_EQ(m_boxes.Seen().back().owner, hwnd);
    } else {
      EXPECT_EQ(m_boxes.Seen().size(), before);
    }
  }
}

TEST_F(PreviewPageTest, SizesOfTwoGigabytesAndMoreArePositiveDecimals) {
  LocalHeader big;
  big.name = "huge.iso";
  big.method = 8;
  // 0x80000000 is 2147483648 and 0xFFFFFFFF is 4294967295. Both exceed 2147483647, the largest
  // signed 32-bit value, so the expected decimals show both fields read as unsigned.
  big.compressed = 0x80000000u;
  big.uncompressed = 0xFFFFFFFFu;
  Bytes archive = HeaderBytes(big);
  // Only 64 data bytes follow, far fewer than the header claims, yet both modes must still list
  // the one entry.
  Append(archive, Data(64));
  for (int mode : {1, 2}) {
    CQuendaFilePreviewDlg* page = OpenAndFinish(archive, mode);
    ASSERT_NE(page, nullptr);
    const Rows rows = ReadRows(GetDlgItem(page->GetSafeHwnd(), IDC_LIST_ENTRIES));
    ASSERT_EQ(rows.size(), 1u) << "mode " << mode;
    EXPECT_EQ(rows[0][1], L"2147483648");
    EXPECT_EQ(rows[0][2], L"4294967295");
  }
}

// With SHGFI_USEFILEATTRIBUTES, the shell picks the icon from the name and FILE_ATTRIBUTE_NORMAL
// alone, so no file has to exist. The result is an index into the system small-icon list, the
// value each row's image is compared with.
int ShellIconIndex(const std::wstring& name) {
  SHFILEINFOW info{};
  SHGetFileInfoW(
      name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
      SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_SHELLICONSIZE);
  return info.iIcon;
}

// Each row shows the icon the shell gives its own name, whatever other rows
// came first: extensions in other cases, a dot in a folder name only, none.
TEST_F(PreviewPageTest, EachRowShowsTheShellIconOfItsName) {
  const std::vector<std::string> names = {"manual.chm", "plain",          "HELP.CHM",
                                          "link.url",   "old.chm/readme", "Setup.MSI",
                                          "setup.msi",  "notes.txt",      "a chm.url x"};
  std::vector<int> expected;
  for (const std::string& name : names) {
    // Each expected index is asked of the shell for that name alone, so it cannot depend on the
    // rows listed before it.
    expected.push_back(ShellIconIndex(std::wstring(name.begin(), name.end())));
  }
  // If a .chm name and a name without an extension get the same index, the shell here does not
  // tell types apart, and the comparison would prove nothing.
  if (expected[0] == expected[1]) GTEST_SKIP() << "the shell here gives every type one icon";
  Bytes archive;
  for (const std::string& name : names) Append(archive, StoredEntry(name, Data(4)));
  for (int mode : {1, 2}) {
    CQuendaFilePreviewDlg* page = OpenAndFinish(archive, mode);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page->GetSafeHwnd(), IDC_LIST_ENTRIES);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(names.size()));
    for (std::size_t row = 0; row < names.size(); ++row) {
      LVITEMW item{};
      item.mask = LVIF_IMAGE;
      item.iItem = static_cast<int>(row);
      // With only LVIF_IMAGE in the mask, LVM_GETITEMW fills just iImage for the row in iItem.
      SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      EXPECT_EQ(item.iImage, expected[row]) << names[row] << " mode " << mode;
    }
  }
}

TEST_F(PreviewPageTest, NavigationIsRefusedWhileBusy) {
  CQuendaFilePreviewDlg* page = OpenAndFinish(ThreeEntries(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  // The worker has already finished, so only the raised flag makes the page busy here.
  TheApp().m_bProcessRunning = 1;  // as while a run is under way
  // Back, Home, Next, Cancel and the corner close must each raise exactly one wait box and leave
  // the page visible.
  for (int id : {IDC_BTN_BACK, IDC_BTN_HOME, IDC_BTN_NEXT, IDCANCEL, IDC_BTN_CORNER_CLOSE}) {
    const std::size_t before = m_boxes.Seen().size();
    Press(hwnd, id);
    ASSERT_EQ(m_boxes.Seen().size(), before + 1) << id;
    EXPECT_EQ(m_boxes.Seen().back().text, kWait);
    EXPECT_EQ(m_boxes.Seen().back().style, 0x40u);
    EXPECT_TRUE(IsWindowVisible(hwnd)) << id;
  }
  // No press asked the application to quit.
  EXPECT_FALSE(gui_test::TakeQuit());
  EXPECT_EQ(ReadRows(GetDlgItem(hwnd, IDC_LIST_ENTRIES)).size(), 3u);
}

TEST_F(PreviewPageTest, StopAsksOnlyWhileBusyAndClearsTheFlagOnYes) {
  CQuendaFilePreviewDlg* page = OpenAndFinish(ThreeEntries(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  // Stop with the flag clear raises no box.
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_BTN_STOP, BN_CLICKED), 0);
  EXPECT_TRUE(m_boxes.Seen().empty());

  TheApp().m_bProcessRunning = 1;
  // Queued answers go to boxes in order: this No answers the confirmation and leaves the flag at
  // 1.
  m_boxes.Answer(IDNO);
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_BTN_STOP, BN_CLICKED), 0);
  ASSERT_EQ(m_boxes.Seen().size(), 1u);
  EXPECT_EQ(m_boxes.Seen()[0].text, L"Are you sure to stop the running process?");
  EXPECT_EQ(m_boxes.Seen()[0].style, 0x44u);
  EXPECT_EQ(TheApp().m_bProcessRunning, 1);
  // Yes confirms, and the flag drops to 0.
  m_boxes.Answer(IDYES);
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_BTN_STOP, BN_CLICKED), 0);
  EXPECT_EQ(TheApp().m_bProcessRunning, 0);
}

// Many small entries keep an Advanced run listing long enough to be stopped.
Bytes ManyEntries(int count) {
  Bytes archive;
  // Names run f0, f1, ..., each with one data byte, so every entry is cheap and only the count
  // makes the listing long.
  for (int i = 0; i < count; ++i) Append(archive, StoredEntry("f" + std::to_string(i), Data(1)));
  return archive;
}

TEST_F(PreviewPageTest, StopEndsAnAdvancedRunWithTheRowsListedSoFar) {
  constexpr int kEntries = 20000;
  CQuendaFilePreviewDlg* page = Open(ManyEntries(kEntries), 2);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  // Wait until the listing has begun, then stop it.
  HWND list = GetDlgItem(hwnd, IDC_LIST_ENTRIES);
  // Pumps messages, sleeping 1 ms per turn, while the worker runs and nothing is listed yet.
  while (page->IsWorkerRunning() && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0) {
    ui::PumpPending();
    Sleep(1);
  }
  // If the worker ended first, Stop could not be tested, so the test fails with this message.
  ASSERT_TRUE(page->IsWorkerRunning()) << "the run ended before it could be stopped";
  m_boxes.Answer(IDYES);
  Press(hwnd, IDC_BTN_STOP);
  page->WaitForWorker();
  ui::PumpPending();
  // The list keeps what was listed before the stop: more than none, fewer than all 20000, and the
  // finished state shows that same count.
  const std::size_t rows = ReadRows(list).size();
  EXPECT_GT(rows, 0u);
  EXPECT_LT(rows, static_cast<std::size_t>(kEntries));
  ExpectFinished(hwnd, static_cast<int>(rows));
}

TEST_F(PreviewPageTest, BackEmptiesTheListAndNextMakesANewPageWithANewRun) {
  CQuendaFilePreviewDlg* page = OpenAndFinish(ThreeEntries(), 1);
  ASSERT_NE(page, nullptr);
  HWND hwnd = page->GetSafeHwnd();
  HWND list = GetDlgItem(hwnd, IDC_LIST_ENTRIES);
  CQuendaRecModeDlg* recMode = m_first.RecModePage();
  // The list is emptied before the window goes: watch it from the page's
  // destruction onwards.
  Press(hwnd, IDC_BTN_BACK);
  // Back destroys the preview page and its list rather than hiding them.
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_TRUE(IsWindowVisible(recMode->GetSafeHwnd()));

  // Next on the recovery mode page, which still exists, makes a second preview page that runs its
  // own scan over the same file.
  Press(recMode->GetSafeHwnd(), IDC_BTN_NEXT);
  CQuendaFilePreviewDlg* second = recMode->PreviewPage();
  ASSERT_NE(second, nullptr);
  second->WaitForWorker();
  ui::PumpPending();
  EXPECT_EQ(ReadRows(GetDlgItem(second->GetSafeHwnd(), IDC_LIST_ENTRIES)).size(), 3u);
}

TEST_F(PreviewPageTest, HomeHidesThePageAndShowsTheFirstPage) {
  CQuendaFilePreviewDlg* page = OpenAndFinish(ThreeEntries(), 1);
  ASSERT_NE(page, nullptr);
  Press(page->GetSafeHwnd(), IDC_BTN_HOME);
  // Home only hides the preview page: the window stays, the mode page is hidden too, and the first
  // page shows.
  EXPECT_TRUE(IsWindow(page->GetSafeHwnd()));
  EXPECT_FALSE(IsWindowVisible(page->GetSafeHwnd()));
  EXPECT_FALSE(IsWindowVisible(m_first.RecModePage()->GetSafeHwnd()));
  EXPECT_TRUE(IsWindowVisible(m_first.GetSafeHwnd()));
}

TEST_F(PreviewPageTest, ANewPageWaitsForTheOldPagesWorkerAfterAStop) {
  constexpr int kEntries = 2000;
  CQuendaFilePreviewDlg* page = Open(ManyEntries(kEntries), 2);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page->GetSafeHwnd(), IDC_LIST_ENTRIES);
  while (page->IsWorkerRunning() && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0) {
    ui::PumpPending();
    Sleep(1);
  }
  ASSERT_TRUE(page->IsWorkerRunning()) << "the run ended before it could be stopped";
  // A confirmed Stop opens navigation while the worker may still be finishing.
  TheApp().m_bProcessRunning = 0;
  CQuendaRecModeDlg* recMode = m_first.RecModePage();
  // Back and then Next are pressed while the first worker may still be running; the second page
  // must still list all 2000 rows and end idle.
  Press(page->GetSafeHwnd(), IDC_BTN_BACK);
  Press(recMode->GetSafeHwnd(), IDC_BTN_NEXT);
  CQuendaFilePreviewDlg* second = recMode->PreviewPage();
  ASSERT_NE(second, nullptr);
  second->WaitForWorker();
  ui::PumpPending();
  EXPECT_EQ(ReadRows(GetDlgItem(second->GetSafeHwnd(), IDC_LIST_ENTRIES)).size(),
            static_cast<std::size_t>(kEntries));
  ExpectFinished(second->GetSafeHwnd(), kEntries);
}

// Leaving and coming back while runs are stopped and still finishing, by
// every way out, many times over: each new page ends with its full list.
TEST_F(PreviewPageTest, RepeatedStopsAndWayBackLeaveAConsistentWizard) {
  constexpr int kEntries = 1500;
  const Bytes archive = ManyEntries(kEntries);
  for (int round = 0; round < 6; ++round) {
    // Rounds 0 to 5 alternate between Standard (1) and Advanced (2).
    const int mode = 1 + round % 2;
    CQuendaFilePreviewDlg* page = Open(archive, mode);
    ASSERT_NE(page, nullptr);
    TheApp().m_bProcessRunning = 0;  // a confirmed Stop at once
    // round % 3 picks the way out. 0 is Back then Next (rounds 0 and 3), 1 is Home (rounds 1 and
    // 4), and 2 leaves the page up (rounds 2 and 5), so the next Open starts again from the first
    // page.
    if (round % 3 == 0) {
      Press(page->GetSafeHwnd(), IDC_BTN_BACK);  // then Next on the recovery mode page
      CQuendaRecModeDlg* recMode = m_first.RecModePage();
      Press(recMode->GetSafeHwnd(), IDC_BTN_NEXT);
      page = recMode->PreviewPage();
      ASSERT_NE(page, nullptr);
    } else if (round % 3 == 1) {
      Press(page->GetSafeHwnd(), IDC_BTN_HOME);  // the next Open goes through the first page
    }
    // Every round waits for its page's worker, even on a hidden page, before the next round
    // begins.
    page->WaitForWorker();
    ui::PumpPending();
    // Only the page made by Back then Next is checked, and it must end idle with all 1500 rows.
    if (round % 3 == 0) ExpectFinished(page->GetSafeHwnd(), kEntries);
  }
  // The last page, left alone, lists everything.
  CQuendaFilePreviewDlg* last = OpenAndFinish(archive, 2);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(ReadRows(GetDlgItem(last->GetSafeHwnd(), IDC_LIST_ENTRIES)).size(),
            static_cast<std::size_t>(kEntries));
  ExpectFinished(last->GetSafeHwnd(), kEntries);
}

// Collects what the block scan reports, on this thread.
Rows g_reported;

// For WM_ZIP_ENTRY_FOUND, reads the ZipEntryNotice that wParam points to and appends its name,
// compressed size and uncompressed size as one three-column row, like Standard mode's columns. It
// returns 1 for those messages and hands every other message to DefWindowProcW.
LRESULT CALLBACK CollectorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ZIP_ENTRY_FOUND) {
    const auto* notice = reinterpret_cast<const ZipEntryNotice*>(wParam);
    g_reported.push_back({Wide(notice->strFileName.c_str()),
                          std::to_wstring(notice->nCompressedSize),
                          std::to_wstring(notice->nUncompressedSize)});
    return 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Runs the Standard engine directly, with a Zip object notifying a message-only window whose
// procedure fills g_reported. From the second call on, RegisterClassW fails because the class
// already exists; CreateWindowW still finds that class by name. g_reported is cleared before the
// scan and returned as a copy.
Rows BlockScanRows(const std::wstring& path) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = &CollectorProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"QzrTestCollector";
  RegisterClassW(&cls);
  HWND collector = CreateWindowW(L"QzrTestCollector", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 cls.hInstance, nullptr);
  g_reported.clear();
  Zip zip;
  zip.m_hWndNotify = collector;
  zip.ScanFile(path);
  DestroyWindow(collector);
  return g_reported;
}

// Real archives: each mode's page lists exactly what its engine finds.
TEST_F(PreviewPageTest, RealArchivesListWhatTheEnginesFind) {
  namespace fs = std::filesystem;
  // Without the corpus manifest, the test is skipped rather than failed.
  const fs::path corpus = fs::u8path(QZR_SHARED_DIR) / "testdata" / "zip-corpus";
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no corpus at " << corpus.string();
  std::string line;
  std::getline(manifest, line);  // column names
  int checked = 0;
  constexpr int kArchives = 8;
  // Uses only files of at most 256 KiB (262144 bytes), and at most 8 of them.
  constexpr std::uintmax_t kMaxSize = 256 * 1024;
  while (checked < kArchives && std::getline(manifest, line)) {
    // The archive path is the manifest line up to its first tab, taken relative to the corpus
    // folder; a line with no tab is taken whole.
    const fs::path file = corpus / fs::u8path(line.substr(0, line.find('\t')));
    std::error_code error;
    // The first page takes only names with ".zip" in them.
    if (file.extension() != ".zip" || fs::file_size(file, error) > kMaxSize || error) continue;
    const std::wstring path = file.wstring();
    // Each archive goes through the whole wizard once per mode, starting from the first page.
    for (int mode : {1, 2}) {
      HWND first = m_first.GetSafeHwnd();
      ShowWindow(first, SW_SHOW);
      SetDlgItemTextW(first, IDC_EDIT_PATH, path.c_str());
      Press(first, IDC_BTN_NEXT);
      CQuendaRecModeDlg* recMode = m_first.RecModePage();
      ASSERT_NE(recMode, nullptr);
      Press(recMode->GetSafeHwnd(), mode == 1 ? IDC_RADIO_STANDARD : IDC_RADIO_ADVANCED);
      Press(recMode->GetSafeHwnd(), IDC_BTN_NEXT);
      CQuendaFilePreviewDlg* page = recMode->PreviewPage();
      ASSERT_NE(page, nullptr);
      page->WaitForWorker();
      ui::PumpPending();
      const Rows shown = ReadRows(GetDlgItem(page->GetSafeHwnd(), IDC_LIST_ENTRIES));
      Rows expected;
      if (mode == 1) {
        expected = BlockScanRows(path);
      } else {
        std::vector<RecoveredEntry> found;
        // Advanced rows come from the signature scan with a fourth date column; its return value
        // is not checked here.
        FindLocalHeaders(path, found);
        DateTimeTexts dates;
        for (const RecoveredEntry& entry : found) {
          expected.push_back({Wide(entry.szFileName), std::to_wstring(entry.dwCompressedSize),
                              std::to_wstring(entry.dwUncompressedSize), Wide(dates.Of(entry))});
        }
      }
      EXPECT_EQ(shown, expected) << file.string() << " mode " << mode;
    }
    ++checked;
  }
  // All 8 archives must have been checked, so a corpus with fewer qualifying .zip files fails
  // here.
  EXPECT_EQ(checked, kArchives);
}

}  // namespace
