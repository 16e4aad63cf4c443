// The file list page reached through the wizard: adding from the file
// dialog, searching a folder tree, duplicates, Stop, removing, the guards.
// System dialogs are answered through the window layer's seams; the message
// boxes, which workers show too, through a hook that can hold a worker in a
// duplicate message while the test acts on the page.

#include <gtest/gtest.h>
#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/QuendaArchiveRepProjApp.h"
#include "pages/FolderSearch.h"
#include "pages/QuendaArchiveRepProjDlg.h"
#include "pages/QuendaMultipleFilesDlg.h"
#include "pages/QuendaRecModeDlg.h"
#include "pages/QuendaSaveFilesDlg.h"
#include "res/resource.h"
#include "tests/pages/GuiHarness.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"
#include "ui/SystemDialogs.h"

using gui_test::IsVisible;
using gui_test::ItemText;
using gui_test::Press;

namespace {

using Paths = std::vector<std::wstring>;

const wchar_t kDuplicate[] = L"already exist in the list.";
const wchar_t kWaitText[] = L"Please wait while process is running....";
const wchar_t kAddGuard[] = L"Please stop the running process to add file(s) in the list.";
const wchar_t kRemoveGuard[] = L"Please stop the running process to remove file(s) from the list.";

// Answers every message box: duplicate messages (the ones with a check box)
// from one queue, the others from another (IDOK when empty). It can hold
// the worker in its next duplicate message until Release().
class Boxes {
 public:
  Boxes() {
    ui::SetMessageBoxHook([this](const ui::MessageBoxRequest& request) { return Take(request); });
  }
  ~Boxes() {
    Release();
    ui::SetMessageBoxHook(nullptr);
  }
  void Answer(int button) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back({button});
  }
  void AnswerDuplicate(bool tick) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_duplicateAnswers.push_back({IDOK, tick});
  }
  void HoldNextDuplicate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdNext = true;
  }
  // Handles this thread's messages until a worker waits in a held box.
  bool WaitUntilHeld() {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_held) return true;
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      ui::PumpPending();
    }
    return false;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = false;
    m_released.notify_all();
  }
  std::vector<ui::MessageBoxRequest> Seen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }
  Paths Texts() const {
    Paths texts;
    for (const ui::MessageBoxRequest& request : Seen()) texts.push_back(request.text);
    return texts;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.clear();
  }

 private:
  ui::MessageBoxAnswer Take(const ui::MessageBoxRequest& request) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_seen.push_back(request);
    const bool duplicate = !request.checkText.empty();
    if (duplicate && m_holdNext) {
      m_holdNext = false;
      m_held = true;
      m_released.wait(lock, [this] { return !m_held; });
    }
    std::deque<ui::MessageBoxAnswer>& queue = duplicate ? m_duplicateAnswers : m_answers;
    if (queue.empty()) return {IDOK};
    const ui::MessageBoxAnswer answer = queue.front();
    queue.pop_front();
    return answer;
  }

  mutable std::mutex m_mutex;
  std::condition_variable m_released;
  std::deque<ui::MessageBoxAnswer> m_answers;
  std::deque<ui::MessageBoxAnswer> m_duplicateAnswers;
  std::vector<ui::MessageBoxRequest> m_seen;
  bool m_holdNext = false;
  bool m_held = false;
};

Paths ListRows(HWND page) {
  HWND list = GetDlgItem(page, IDC_LIST_FILES);
  Paths rows;
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    wchar_t buffer[1024] = {};
    LVITEMW item{};
    item.pszText = buffer;
    item.cchTextMax = 1024;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    rows.push_back(buffer);
  }
  return rows;
}

void SelectRows(HWND page, std::initializer_list<int> rows) {
  HWND list = GetDlgItem(page, IDC_LIST_FILES);
  for (int row : rows) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  }
}

class FileListPageTest : public testing::Test {
 protected:
  void SetUp() override {
    m_first.BecomeMainWindow();
    ASSERT_TRUE(m_first.Create(nullptr));
    Press(m_first.GetSafeHwnd(), IDC_RADIO_MULTIPLE);
    Press(m_first.GetSafeHwnd(), IDC_BTN_NEXT);
    ASSERT_NE(m_first.RecModePage(), nullptr);
    m_recMode = m_first.RecModePage();
    Press(m_recMode->GetSafeHwnd(), IDC_BTN_NEXT);
    m_page = m_recMode->MultipleFilesPage();
    ASSERT_NE(m_page, nullptr);
    m_hwnd = m_page->GetSafeHwnd();
    ui::SetOpenFileHook([this](const ui::OpenFileRequest& request) {
      m_fileRequests.push_back(request);
      return m_picked;
    });
    ui::SetFolderHook([this](const ui::FolderRequest& request) {
      m_folderRequests.push_back(request);
      return m_folder;
    });
    ui::SetMenuHook([](HMENU) { return 0u; });
  }
  void TearDown() override {
    m_boxes.Release();
    if (m_page) m_page->WaitForWorker();
    ui::SetOpenFileHook(nullptr);
    ui::SetFolderHook(nullptr);
    ui::SetMenuHook(nullptr);
    TheApp().m_bProcessRunning = 0;
    gui_test::TakeQuit();
  }

  // Presses a button that starts a worker and waits for the run's end.
  void Run(int id) {
    Press(m_hwnd, id);
    m_page->WaitForWorker();
    ui::PumpPending();
  }
  void Add(const Paths& picked) {
    m_picked = picked;
    Run(IDC_BTN_ADD_FILES);
  }
  void SearchIn(const std::optional<std::wstring>& folder) {
    m_folder = folder;
    Run(IDC_BTN_SEARCH_FILES);
  }
  void ExpectIdle(int rows) {
    EXPECT_EQ(TheApp().m_bProcessRunning, 0);
    EXPECT_TRUE(IsVisible(m_hwnd, IDC_BTN_NEXT));
    for (int id : {IDC_BTN_STOP, IDC_STATIC_WAIT, IDC_STATIC_CURRENT_FILE, IDC_PROGRESS}) {
      EXPECT_FALSE(IsVisible(m_hwnd, id)) << id;
    }
    EXPECT_EQ(IsVisible(m_hwnd, IDC_STATIC_COUNT), rows > 0);
    EXPECT_EQ(IsVisible(m_hwnd, IDC_STATIC_COUNT_LABEL), rows > 0);
    if (rows > 0) {
      EXPECT_EQ(ItemText(m_hwnd, IDC_STATIC_COUNT), std::to_wstring(rows));
    }
    EXPECT_EQ(ListRows(m_hwnd).size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(m_page->ListedPaths(), ListRows(m_hwnd));
  }
  int ProgressPos() const {
    return static_cast<int>(SendDlgItemMessageW(m_hwnd, IDC_PROGRESS, PBM_GETPOS, 0, 0));
  }
  // The tree of the folder search: five archives among files that are not.
  std::wstring MakeTree() {
    for (const wchar_t* name : {L"A.ZIP", L"b.Zip", L"c.zip.bak", L"zip", L"d"}) {
      m_tree.MakeFile(name);
    }
    m_tree.MakeFolder(L"e.zip");
    m_tree.MakeFile(L"e.zip\\inside.zip");
    m_tree.MakeFolder(L"n1");
    m_tree.MakeFolder(L"n1\\n2");
    m_tree.MakeFile(L"n1\\n2\\low.zip");
    m_tree.MakeFile(L"n1\\mid.ZiP");
    return m_tree.Path().substr(0, m_tree.Path().size() - 1);
  }
  Paths TreeOrder(const std::wstring& root) {
    Paths found;
    int count = 0;
    FolderSearch([] { return true; }).Search(root, L"zip", found, count);
    return found;
  }

  Boxes m_boxes;
  gui_test::ScratchFolder m_files;
  gui_test::ScratchFolder m_tree;
  CQuendaArchiveRepProjDlg m_first;
  CQuendaRecModeDlg* m_recMode = nullptr;
  CQuendaMultipleFilesDlg* m_page = nullptr;
  HWND m_hwnd = nullptr;
  Paths m_picked;
  std::optional<std::wstring> m_folder;
  std::vector<ui::OpenFileRequest> m_fileRequests;
  std::vector<ui::FolderRequest> m_folderRequests;
};

TEST_F(FileListPageTest, StartsIdleWithTheListAndItsButtons) {
  EXPECT_EQ(gui_test::Text(m_hwnd), L"QuendaTools Zip Repair v2.0");
  EXPECT_FALSE(IsWindowVisible(m_recMode->GetSafeHwnd()));
  ExpectIdle(0);
  HWND list = GetDlgItem(m_hwnd, IDC_LIST_FILES);
  wchar_t heading[32] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = heading;
  column.cchTextMax = 32;
  SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  EXPECT_EQ(std::wstring(heading), L"File Name");
  EXPECT_EQ(column.cx, 600);
  const auto extended = static_cast<DWORD>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  const DWORD wanted = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP;
  EXPECT_EQ(extended & wanted, wanted);
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  EXPECT_EQ(ImageList_GetImageCount(images), 5);
  for (int id : {IDC_BTN_ADD_FILES, IDC_BTN_SEARCH_FILES, IDC_BTN_REMOVE_FILES, IDC_BTN_REMOVE_ALL,
                 IDC_BTN_HOME, IDC_BTN_BACK}) {
    EXPECT_TRUE(IsVisible(m_hwnd, id)) << id;
  }
}

TEST_F(FileListPageTest, AddFilesAsksForZipFilesAndListsEachOnce) {
  const Paths five = {m_files.MakeFile(L"one.zip"), m_files.MakeFile(L"two.zip"),
                      m_files.MakeFile(L"three.zip"), m_files.MakeFile(L"four.zip"),
                      m_files.MakeFile(L"five.zip")};
  Add({five[1], five[3]});
  ASSERT_EQ(m_fileRequests.size(), 1u);
  EXPECT_EQ(m_fileRequests[0].owner, m_hwnd);
  EXPECT_EQ(m_fileRequests[0].filter, L"ZIP File(s) (*.zip)|*.zip||");
  EXPECT_EQ(m_fileRequests[0].flags, static_cast<DWORD>(OFN_ALLOWMULTISELECT));
  EXPECT_TRUE(m_fileRequests[0].multiSelect);
  EXPECT_EQ(m_fileRequests[0].defaultExtension, L"zip");
  EXPECT_EQ(m_fileRequests[0].bufferChars, 26101u);
  EXPECT_TRUE(m_boxes.Seen().empty());
  ExpectIdle(2);

  // The second listed file comes back in other letters: still the same file.
  std::wstring fourUpper = five[3];
  CharUpperBuffW(&fourUpper[0], static_cast<DWORD>(fourUpper.size()));
  Add({five[0], five[1], five[2], fourUpper, five[4]});
  const std::vector<ui::MessageBoxRequest> seen = m_boxes.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, five[1] + kDuplicate);
  EXPECT_EQ(seen[1].text, fourUpper + kDuplicate);
  for (const ui::MessageBoxRequest& box : seen) {
    EXPECT_EQ(box.owner, m_hwnd);
    EXPECT_EQ(box.caption, L"QuendaTools Zip Repair v2.0");
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(box.checkText, L"Do not show again");
  }
  EXPECT_EQ(ListRows(m_hwnd), (Paths{five[1], five[3], five[0], five[2], five[4]}));
  ExpectIdle(5);

  // Ticked in the first message: the second stays away, for this run only.
  m_boxes.Forget();
  m_boxes.AnswerDuplicate(true);
  Add(five);
  EXPECT_EQ(m_boxes.Texts(), Paths{five[0] + kDuplicate});
  m_boxes.Forget();
  Add({five[2], five[4]});
  EXPECT_EQ(m_boxes.Texts(), (Paths{five[2] + kDuplicate, five[4] + kDuplicate}));
  ExpectIdle(5);
}

TEST_F(FileListPageTest, AddFilesTellsOfMissingFilesAndFixesRootPaths) {
  const std::wstring missing = m_files.Path() + L"gone.zip";
  // A pick in the root of a drive comes back with two backslashes.
  const std::wstring root = L"C:\\qzr-file-list-root-test.zip";
  HANDLE file = CreateFileW(root.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  Add({missing, L"C:\\\\qzr-file-list-root-test.zip"});
  DeleteFileW(root.c_str());
  ASSERT_EQ(m_boxes.Seen().size(), 1u);
  EXPECT_EQ(m_boxes.Seen()[0].text, L"Selected file is not valid.");
  EXPECT_EQ(m_boxes.Seen()[0].owner, m_hwnd);
  EXPECT_EQ(ListRows(m_hwnd), Paths{root});
  EXPECT_EQ(ProgressPos(), 0);

  // A cancelled dialog leaves list and count as they were.
  Add({});
  ExpectIdle(1);
  EXPECT_EQ(m_fileRequests.size(), 2u);
}

TEST_F(FileListPageTest, SearchListsTheArchivesOfTheTreeOnceEach) {
  const std::wstring root = MakeTree();
  SearchIn(L"  " + root + L"\t");
  ASSERT_EQ(m_folderRequests.size(), 1u);
  EXPECT_EQ(m_folderRequests[0].owner, m_hwnd);
  EXPECT_EQ(m_folderRequests[0].title, L"Select folder to search file(s)");
  EXPECT_EQ(m_folderRequests[0].flags, 0x11u);
  const Paths expected = TreeOrder(root);
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(ListRows(m_hwnd), expected);
  EXPECT_TRUE(m_boxes.Seen().empty());
  EXPECT_EQ(ProgressPos(), 5);
  ExpectIdle(5);

  m_boxes.AnswerDuplicate(true);
  SearchIn(root);
  EXPECT_EQ(m_boxes.Texts(), Paths{expected[0] + kDuplicate});
  ExpectIdle(5);
}

TEST_F(FileListPageTest, SearchWithoutAFolderToSearchStaysIdle) {
  const std::wstring empty = m_files.MakeFolder(L"nothing here");
  m_files.MakeFile(L"nothing here\\readme.txt");
  const std::optional<std::wstring> cases[] = {std::nullopt, m_files.Path() + L"missing",
                                               m_files.MakeFile(L"plain.zip"), empty};
  for (const std::optional<std::wstring>& folder : cases) {
    SearchIn(folder);
    ExpectIdle(0);
    EXPECT_EQ(ProgressPos(), 0);
  }
  EXPECT_TRUE(m_boxes.Seen().empty());
}

TEST_F(FileListPageTest, EveryGuardSpeaksDuringARunAndStopHelpMinimizeAct) {
  const std::wstring root = MakeTree();
  SearchIn(root);
  m_boxes.HoldNextDuplicate();
  m_folder = root;
  Press(m_hwnd, IDC_BTN_SEARCH_FILES);
  ASSERT_TRUE(m_boxes.WaitUntilHeld());
  EXPECT_EQ(TheApp().m_bProcessRunning, 1);
  for (int id : {IDC_BTN_STOP, IDC_STATIC_WAIT, IDC_STATIC_CURRENT_FILE, IDC_PROGRESS}) {
    EXPECT_TRUE(IsVisible(m_hwnd, id)) << id;
  }
  for (int id : {IDC_BTN_NEXT, IDC_STATIC_COUNT, IDC_STATIC_COUNT_LABEL}) {
    EXPECT_FALSE(IsVisible(m_hwnd, id)) << id;
  }
  m_boxes.Forget();
  const struct {
    int id;
    const wchar_t* text;
  } guards[] = {{IDC_BTN_BACK, kWaitText},         {IDC_BTN_NEXT, kWaitText},
                {IDC_BTN_HOME, kWaitText},         {IDCANCEL, kWaitText},
                {IDC_BTN_CORNER_CLOSE, kWaitText}, {IDC_BTN_ADD_FILES, kAddGuard},
                {IDC_BTN_SEARCH_FILES, kAddGuard}, {IDC_BTN_REMOVE_FILES, kRemoveGuard},
                {IDC_BTN_REMOVE_ALL, kRemoveGuard}};
  Paths expectedTexts;
  for (const auto& guard : guards) {
    Press(m_hwnd, guard.id);
    expectedTexts.push_back(guard.text);
  }
  EXPECT_EQ(m_boxes.Texts(), expectedTexts);
  for (const ui::MessageBoxRequest& box : m_boxes.Seen()) EXPECT_EQ(box.owner, m_hwnd);
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
  EXPECT_FALSE(gui_test::TakeQuit());
  EXPECT_EQ(m_fileRequests.size(), 0u);
  EXPECT_EQ(m_folderRequests.size(), 2u);

  m_boxes.Forget();
  Press(m_hwnd, IDC_BTN_HELP);
  EXPECT_TRUE(m_boxes.Seen().empty());
  Press(m_hwnd, IDC_BTN_MINIMIZE);
  EXPECT_TRUE(IsIconic(m_hwnd));
  ShowWindow(m_hwnd, SW_RESTORE);

  m_boxes.Answer(IDYES);
  Press(m_hwnd, IDC_BTN_STOP);
  EXPECT_EQ(m_boxes.Texts(), Paths{L"Are you sure to stop the running process?"});
  EXPECT_EQ(m_boxes.Seen()[0].style, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
  EXPECT_EQ(TheApp().m_bProcessRunning, 0);
  m_boxes.AnswerDuplicate(true);
  m_boxes.Release();
  m_page->WaitForWorker();
  ui::PumpPending();
  ExpectIdle(5);
}

TEST_F(FileListPageTest, StopEndsTheRunAtTheNextNewPathAndNoLeavesItRunning) {
  const std::wstring root = MakeTree();
  const Paths order = TreeOrder(root);
  ASSERT_EQ(order.size(), 5u);
  for (int answer : {IDYES, IDNO}) {
    SearchIn(root);
    // The last archive found is no longer listed; the others are.
    SelectRows(m_hwnd, {4});
    Press(m_hwnd, IDC_BTN_REMOVE_FILES);
    ASSERT_EQ(ListRows(m_hwnd).size(), 4u);
    m_boxes.Forget();
    m_boxes.HoldNextDuplicate();
    m_folder = root;
    Press(m_hwnd, IDC_BTN_SEARCH_FILES);
    ASSERT_TRUE(m_boxes.WaitUntilHeld());
    m_boxes.Answer(answer);
    Press(m_hwnd, IDC_BTN_STOP);
    EXPECT_EQ(TheApp().m_bProcessRunning, answer == IDYES ? 0 : 1);
    m_boxes.Release();
    m_page->WaitForWorker();
    ui::PumpPending();
    // Paths already listed are still reported until the first new one.
    const Paths texts = m_boxes.Texts();
    ASSERT_EQ(texts.size(), 5u) << answer;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(texts[i < 1 ? 0 : i + 1], order[i] + kDuplicate) << answer;
    }
    EXPECT_EQ(texts[1], L"Are you sure to stop the running process?");
    ExpectIdle(answer == IDYES ? 4 : 5);
    EXPECT_EQ(ListRows(m_hwnd).back(), answer == IDYES ? order[3] : order[4]);
    Press(m_hwnd, IDC_BTN_REMOVE_ALL);
  }
}

TEST_F(FileListPageTest, RemoveFilesTakesEverySelectedRowAndKeepsTheOrder) {
  Paths five;
  for (const wchar_t* name : {L"r0.zip", L"r1.zip", L"r2.zip", L"r3.zip", L"r4.zip"}) {
    five.push_back(m_files.MakeFile(name));
  }
  // The wait cursor goes on every way out.
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow);
  Press(m_hwnd, IDC_BTN_REMOVE_FILES);
  EXPECT_EQ(GetCursor(), arrow);
  Add(five);
  SetCursor(arrow);
  Press(m_hwnd, IDC_BTN_REMOVE_FILES);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(m_boxes.Texts(), (Paths{L"No file(s) is present in the list to remove.",
                                    L"No file(s) selected to remove."}));
  SelectRows(m_hwnd, {0, 2, 4});
  Press(m_hwnd, IDC_BTN_REMOVE_FILES);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(ListRows(m_hwnd), (Paths{five[1], five[3]}));
  EXPECT_EQ(ItemText(m_hwnd, IDC_STATIC_COUNT), L"2");
  EXPECT_TRUE(IsVisible(m_hwnd, IDC_STATIC_COUNT));
  // A removed path can be added again; a kept one is still a duplicate.
  m_boxes.Forget();
  Add({five[0], five[1]});
  EXPECT_EQ(m_boxes.Texts(), Paths{five[1] + kDuplicate});
  EXPECT_EQ(ListRows(m_hwnd), (Paths{five[1], five[3], five[0]}));

  SelectRows(m_hwnd, {0, 1, 2});
  Press(m_hwnd, IDC_BTN_REMOVE_FILES);
  ExpectIdle(0);
  EXPECT_EQ(ItemText(m_hwnd, IDC_STATIC_COUNT), L"");
}

TEST_F(FileListPageTest, EmptyListRefusesRemovalAndNext) {
  Press(m_hwnd, IDC_BTN_REMOVE_ALL);
  Press(m_hwnd, IDC_BTN_REMOVE_FILES);
  Press(m_hwnd, IDC_BTN_NEXT);
  EXPECT_EQ(m_boxes.Texts(), (Paths{L"No file is present in the list to remove",
                                    L"No file(s) is present in the list to remove.",
                                    L"Please add file(s) to continue the recovery process."}));
  for (const ui::MessageBoxRequest& box : m_boxes.Seen()) {
    EXPECT_EQ(box.owner, m_hwnd);
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  }
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
  EXPECT_EQ(m_page->SaveFilesPage(), nullptr);
}

TEST_F(FileListPageTest, RemoveAllEmptiesTheListAndNextOpensTheOutputPage) {
  const Paths two = {m_files.MakeFile(L"x.zip"), m_files.MakeFile(L"y.zip")};
  Add(two);
  Press(m_hwnd, IDC_BTN_REMOVE_ALL);
  ExpectIdle(0);
  EXPECT_EQ(ItemText(m_hwnd, IDC_STATIC_COUNT), L"");
  Add(two);
  EXPECT_TRUE(m_boxes.Seen().empty()) << "Remove All left paths in the duplicate check";
  Press(m_hwnd, IDC_BTN_NEXT);
  ASSERT_NE(m_page->SaveFilesPage(), nullptr);
  EXPECT_TRUE(IsWindowVisible(m_page->SaveFilesPage()->GetSafeHwnd()));
  EXPECT_FALSE(IsWindowVisible(m_hwnd));
  EXPECT_EQ(ListRows(m_hwnd), two);
}

TEST_F(FileListPageTest, BackShowsTheRecoveryModePageAndNextBuildsAnEmptyPage) {
  Add({m_files.MakeFile(L"kept.zip")});
  Press(m_hwnd, IDC_BTN_BACK);
  EXPECT_TRUE(IsWindowVisible(m_recMode->GetSafeHwnd()));
  EXPECT_FALSE(IsWindow(m_hwnd));
  Press(m_recMode->GetSafeHwnd(), IDC_BTN_NEXT);
  m_page = m_recMode->MultipleFilesPage();
  ASSERT_NE(m_page, nullptr);
  m_hwnd = m_page->GetSafeHwnd();
  ExpectIdle(0);
  Press(m_hwnd, IDC_BTN_HOME);
  EXPECT_TRUE(IsWindowVisible(m_first.GetSafeHwnd()));
  EXPECT_FALSE(IsWindowVisible(m_hwnd));
}

}  // namespace
