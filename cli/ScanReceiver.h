#pragma once
// The receiving end of the block scan's messages for a program without a
// user interface: a message-only window on Windows (the scan runs on the
// window's own thread, so each send calls the handler directly), a plain
// receiver object elsewhere.

#include <cstdint>
#include <functional>

#include "platform/Notify.h"

namespace cli {

class ScanReceiver {
 public:
  using Handler = std::function<std::intptr_t(std::uint32_t message, std::uintptr_t wParam,
                                              std::intptr_t lParam)>;

  // Throws std::runtime_error when the system cannot create the receiver.
  explicit ScanReceiver(Handler handler);
  ~ScanReceiver();
  ScanReceiver(const ScanReceiver&) = delete;
  ScanReceiver& operator=(const ScanReceiver&) = delete;

  platform::NotifyTarget Target();

 private:
  Handler handler_;
#ifdef _WIN32
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
#else
  class Adapter : public platform::NotifyReceiver {
   public:
    explicit Adapter(ScanReceiver& owner) : owner_(owner) {}
    std::intptr_t OnNotify(std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) override {
      return owner_.handler_(message, wParam, lParam);
    }

   private:
    ScanReceiver& owner_;
  };
  Adapter adapter_{*this};
#endif
};

}  // namespace cli
