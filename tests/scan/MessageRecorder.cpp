/*
 * Keeps a copy of each block-scan message that reaches a recorder, and gives tests equality and a
 * readable text for those copies. Receive is the single entry point. On Windows, a message-only
 * window forwards user-range messages to it through the recorder pointer stored in the window's
 * user data; elsewhere, a platform NotifyReceiver forwards every call. Receive records progress
 * and entry messages, answers 0 to any other message, and lowers the shared running flag once
 * stopAfter records exist.
 */
#include "MessageRecorder.h"

#include <sstream>

#include "scan/ZipMessages.h"

bool RecordedMessage::operator==(const RecordedMessage& other) const {
  // Compares every field, including those a message kind leaves at their defaults.
  return message == other.message && progress == other.progress && name == other.name &&
         compressed == other.compressed && uncompressed == other.uncompressed &&
         headerOffset == other.headerOffset;
}

std::string Describe(const RecordedMessage& message) {
  std::ostringstream text;
  if (message.message == WM_ZIP_PROGRESS) {
    text << "progress " << message.progress;
  } else if (message.message == WM_ZIP_ENTRY_FOUND) {
    text << "entry @" << message.headerOffset << " '";
    for (char16_t unit : message.name) {
      if (unit >= 0x20 && unit < 0x7F) {
        text << static_cast<char>(unit);
      } else {
        text << "\\u" << std::hex << static_cast<unsigned>(unit) << std::dec;
      }
    }
    text << "' " << message.compressed << "/" << message.uncompressed;
  } else {
    text << "message " << message.message;
  }
  return text.str();
}

std::intptr_t MessageRecorder::Receive(std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t) {
  RecordedMessage record;
  record.message = message;
  if (message == WM_ZIP_PROGRESS) {
    record.progress = wParam;
  } else if (message == WM_ZIP_ENTRY_FOUND) {
    // For an entry message, wParam carries the address of a ZipEntryNotice, whose fields are
    // copied before Receive returns.
    const auto* notice = reinterpret_cast<const ZipEntryNotice*>(wParam);
    record.name = notice->strFileName;
    record.compressed = notice->nCompressedSize;
    record.uncompressed = notice->nUncompressedSize;
    // Asked while the message is being delivered, so it gives the engine's offset at that moment;
    // it stays 0 when no supplier is set.
    if (headerOffset) record.headerOffset = headerOffset();
  } else {
    return 0;
  }
  messages.push_back(record);
  // A negative stopAfter disables stopping. With stopAfter 2, the flag drops to 0 on the second
  // recorded message; messages answered with 0 above are never counted.
  if (running != nullptr && stopAfter >= 0 && static_cast<long>(messages.size()) >= stopAfter) {
    running->store(0);
  }
  return 1;
}

#ifdef _WIN32

namespace {

const wchar_t kClassName[] = L"QzrTestMessageRecorder";

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The recorder pointer is stored only after CreateWindowExW returns, so messages sent during
  // creation find null and go to the default procedure.
  auto* recorder = reinterpret_cast<MessageRecorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (recorder != nullptr && message >= WM_USER) {
    return recorder->Receive(message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterRecorderClass() {
  // The function-local static registers the class once per process, however many recorders are
  // made.
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecorderProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    return RegisterClassW(&windowClass) != 0;
  }();
  (void)registered;
}

}  // namespace

MessageRecorder::MessageRecorder() {
  RegisterRecorderClass();
  // HWND_MESSAGE as the parent makes a message-only window, which can receive sent messages but is
  // never shown.
  target_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(target_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageRecorder::~MessageRecorder() {
  if (target_ != nullptr) DestroyWindow(target_);
}

#else

struct MessageRecorder::Receiver : platform::NotifyReceiver {
  explicit Receiver(MessageRecorder& owner) : owner(owner) {}
  std::intptr_t OnNotify(std::uint32_t message, std::uintptr_t wParam,
                         std::intptr_t lParam) override {
    return owner.Receive(message, wParam, lParam);
  }
  MessageRecorder& owner;
};

// The receiver keeps a reference to this recorder and its address is the notify target; copying is
// deleted, so that reference cannot be left pointing at a copy's source.
MessageRecorder::MessageRecorder() : receiver_(std::make_unique<Receiver>(*this)) {
  target_ = receiver_.get();
}

MessageRecorder::~MessageRecorder() = default;

#endif
