#include <stdexcept>
#include <string>
#include <utility>

#include "platform/LocalReceiver.h"

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"QuendaZipRepairLocalReceiver";

ATOM RegisterReceiverClass(WNDPROC procedure) {
  static const ATOM atom = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass);
  }();
  return atom;
}

}  // namespace

LocalReceiver::LocalReceiver(Handler handler) : handler_(std::move(handler)) {
  if (RegisterReceiverClass(&LocalReceiver::WindowProc) == 0) {
    throw std::runtime_error("cannot register the message window class (error " +
                             std::to_string(GetLastError()) + ")");
  }
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) {
    throw std::runtime_error("cannot create the message window (error " +
                             std::to_string(GetLastError()) + ")");
  }
}

LocalReceiver::~LocalReceiver() {
  if (window_ != nullptr) {
    DestroyWindow(window_);
  }
}

NotifyTarget LocalReceiver::Target() { return window_; }

LRESULT CALLBACK LocalReceiver::WindowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<LocalReceiver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message >= WM_USER) {
    return self->handler_(message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace platform
