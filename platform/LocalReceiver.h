#pragma once
// A receiver of window messages on the calling thread, for code that runs
// an engine and observes its reports itself: a message-only window on
// Windows (the engine runs on the window's own thread, so each send calls
// the handler directly), a plain receiver object elsewhere.

#include <cstdint>
#include <functional>

#include "platform/Notify.h"

namespace platform {

class LocalReceiver {
 public:
  using Handler = std::function<std::intptr_t(std::uint32_t message, std::uintptr_t wParam,
                                              std::intptr_t lParam)>;

  // Throws std::runtime_error when the system cannot create the receiver.
  explicit LocalReceiver(Handler handler);
  ~LocalReceiver();
  LocalReceiver(const LocalReceiver&) = delete;
  LocalReceiver& operator=(const LocalReceiver&) = delete;

  NotifyTarget Target();

 private:
  Handler handler_;
#ifdef _WIN32
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
#else
  class Adapter : public NotifyReceiver {
   public:
    explicit Adapter(LocalReceiver& owner) : owner_(owner) {}
    std::intptr_t OnNotify(std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) override {
      return owner_.handler_(message, wParam, lParam);
    }

   private:
    LocalReceiver& owner_;
  };
  Adapter adapter_{*this};
#endif
};

}  // namespace platform
