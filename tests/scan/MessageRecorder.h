#pragma once
// A receiver for the block scan's messages that keeps a copy of each, so a
// test can compare what was sent. On Windows it is a message-only window on
// the test's thread, so SendMessageW reaches it directly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Notify.h"

struct RecordedMessage {
  std::uint32_t message = 0;
  std::uintptr_t progress = 0;  // WM_ZIP_PROGRESS only
  std::u16string name;          // WM_ZIP_ENTRY_FOUND only, and the sizes
  std::int64_t compressed = 0;
  std::int64_t uncompressed = 0;
  std::uint64_t headerOffset = 0;

  bool operator==(const RecordedMessage& other) const;
};

std::string Describe(const RecordedMessage& message);

class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  platform::NotifyTarget target() const { return target_; }

  // Called for every message; returns what the receiver answers.
  std::intptr_t Receive(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

  std::vector<RecordedMessage> messages;
  // Supplies the header offset of an entry message while it is being sent.
  std::function<std::uint64_t()> headerOffset;
  // Cleared to 0 once `stopAfter` messages have arrived (when stopAfter >= 0).
  std::atomic<std::int32_t>* running = nullptr;
  long stopAfter = -1;

 private:
  platform::NotifyTarget target_{};
#ifndef _WIN32
  struct Receiver;
  std::unique_ptr<Receiver> receiver_;
#endif
};
