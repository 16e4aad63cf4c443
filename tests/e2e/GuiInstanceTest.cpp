// Starts the real QuendaZipRepair.exe as separate processes: one instance
// at a time, refused with a message, and free again once the first ends.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const wchar_t kTitle[] = L"QuendaTools Zip Repair v2.0";
constexpr int kMessageTextId = 0xFFFF;
constexpr int kMessageIconId = 20;
constexpr DWORD kWaitMs = 30000;

class Process {
 public:
  Process() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring command = L"\"" + std::wstring(QZR_GUI_EXE) + L"\"";
    m_started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &m_info) != FALSE;
  }
  ~Process() {
    if (!m_started) return;
    if (IsRunning()) {
      TerminateProcess(m_info.hProcess, 1);
      WaitForSingleObject(m_info.hProcess, kWaitMs);
    }
    CloseHandle(m_info.hThread);
    CloseHandle(m_info.hProcess);
  }
  bool Started() const { return m_started; }
  DWORD Id() const { return m_info.dwProcessId; }
  bool IsRunning() const { return WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT; }
  bool WaitForExit() const {
    return WaitForSingleObject(m_info.hProcess, kWaitMs) == WAIT_OBJECT_0;
  }

 private:
  bool m_started = false;
  PROCESS_INFORMATION m_info{};
};

std::wstring Text(HWND window) {
  wchar_t buffer[512] = {};
  GetWindowTextW(window, buffer, 512);
  return buffer;
}

struct WindowSearch {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner == search->processId && IsWindowVisible(hwnd)) search->found.push_back(hwnd);
  return TRUE;
}

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
  WindowSearch search{processId, {}};
  EnumWindows(&CollectVisible, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForWindow(const Process& process, const std::function<bool(HWND)>& wanted) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kWaitMs) {
    for (HWND hwnd : VisibleWindowsOf(process.Id())) {
      if (wanted(hwnd)) return hwnd;
    }
    if (!process.IsRunning()) return nullptr;
    Sleep(100);
  }
  return nullptr;
}

bool IsFirstPage(HWND hwnd) {
  if (Text(hwnd) != kTitle) return false;
  for (int id : {1000, 1001, 1002, 1009, 1004, 1008, 2, 1005, 1007}) {
    if (!GetDlgItem(hwnd, id)) return false;
  }
  return true;
}

bool IsRefusal(HWND hwnd) {
  return Text(hwnd) == kTitle && GetDlgItem(hwnd, kMessageTextId) != nullptr &&
         !GetDlgItem(hwnd, 1000);
}

TEST(GuiInstanceTest, SecondInstanceIsRefusedAndTheFirstGoesOn) {
  {
    Process first;
    ASSERT_TRUE(first.Started());
    HWND page = WaitForWindow(first, IsFirstPage);
    ASSERT_NE(page, nullptr) << "the first instance shows no page";

    Process second;
    ASSERT_TRUE(second.Started());
    HWND box = WaitForWindow(second, IsRefusal);
    ASSERT_NE(box, nullptr) << "the second instance shows no message";
    EXPECT_EQ(Text(GetDlgItem(box, kMessageTextId)),
              L"Another instance of application is already running");
    HWND ok = GetDlgItem(box, IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(Text(ok), L"OK");
    EXPECT_EQ(GetDlgItem(box, IDYES), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
    // Which icon it is, the window layer's own test checks: icon handles
    // cannot be compared across processes.
    EXPECT_NE(SendDlgItemMessageW(box, kMessageIconId, STM_GETICON, 0, 0), 0);
    for (HWND hwnd : VisibleWindowsOf(second.Id())) {
      EXPECT_FALSE(IsFirstPage(hwnd)) << "the second instance opened a page";
    }

    SendMessageW(ok, BM_CLICK, 0, 0);
    EXPECT_TRUE(second.WaitForExit());
    EXPECT_TRUE(first.IsRunning());
    EXPECT_TRUE(IsWindowVisible(page));
    EXPECT_TRUE(IsFirstPage(page));
  }
  // With the first instance gone, the mutex is gone too.
  Process again;
  ASSERT_TRUE(again.Started());
  EXPECT_NE(WaitForWindow(again, IsFirstPage), nullptr);
}

}  // namespace
