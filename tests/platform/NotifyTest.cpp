// The synchronous send that the engines report through.

#include <gtest/gtest.h>

#include "platform/Notify.h"

namespace {

#ifdef _WIN32

struct Seen {
  UINT message = 0;
  WPARAM wParam = 0;
  DWORD thread = 0;
};
Seen g_seen;

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) {
    g_seen = {message, wParam, GetCurrentThreadId()};
    return 42;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(SendNotify, ReachesTheWindowAndReturnsItsAnswer) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Record;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QzrNotifyTest";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND window = CreateWindowExW(0, L"QzrNotifyTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(platform::SendNotify(window, WM_USER + 7, 1000, 0), 42);
  EXPECT_EQ(g_seen.wParam, 1000u);
  EXPECT_EQ(g_seen.thread, GetCurrentThreadId());
  DestroyWindow(window);
  EXPECT_EQ(platform::SendNotify(nullptr, WM_USER + 7, 1, 0), 0);
}

#else

struct Receiver : platform::NotifyReceiver {
  std::intptr_t OnNotify(std::uint32_t message, std::uintptr_t wParam,
                         std::intptr_t lParam) override {
    seen.push_back({message, wParam, lParam});
    return 42;
  }
  struct Call {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  std::vector<Call> seen;
};

TEST(SendNotify, ReachesTheReceiverAndReturnsItsAnswer) {
  Receiver receiver;
  EXPECT_EQ(platform::SendNotify(&receiver, 0x497, 1000, 0), 42);
  ASSERT_EQ(receiver.seen.size(), 1u);
  EXPECT_EQ(receiver.seen[0].message, 0x497u);
  EXPECT_EQ(receiver.seen[0].wParam, 1000u);
  EXPECT_EQ(platform::SendNotify(nullptr, 0x497, 1, 0), 0);
}

#endif

}  // namespace
