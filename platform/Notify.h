#pragma once
// The window-message send that the scan engines report through. On Windows a
// target is a window and the send is SendMessageW (synchronous, carried out
// on the window's thread). Elsewhere a target is any object that takes the
// message on the caller's thread.

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

#ifdef _WIN32
using NotifyTarget = HWND;
#else
struct NotifyReceiver {
  virtual ~NotifyReceiver() = default;
  virtual std::intptr_t OnNotify(std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam) = 0;
};
using NotifyTarget = NotifyReceiver*;
#endif

// Sends synchronously and returns the receiver's result; a null target
// receives nothing and yields 0.
std::intptr_t SendNotify(NotifyTarget target, std::uint32_t message, std::uintptr_t wParam,
                         std::intptr_t lParam);

}  // namespace platform
