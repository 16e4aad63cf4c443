#pragma once
// One read at a time on a thread of its own, so that the next stretch of a
// file is copied in while the caller searches the stretch before it: on two
// cores the copy and the search overlap instead of taking turns. A read the
// caller turns out not to need is waited for and dropped, never used; its
// failure is the caller's only when it takes the bytes.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/ReadOnlyFile.h"

class ReadAhead {
 public:
  explicit ReadAhead(platform::ReadOnlyFile& file);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading size bytes at offset into destination, which the caller
  // leaves alone until Take or Drop. False when no read can be started (one
  // is in flight, or the thread could not be started): read it yourself.
  bool Post(std::uint64_t offset, unsigned char* destination, std::size_t size);
  bool Posted() const { return posted_; }

  // Waits for the posted read and returns how many bytes it delivered, or
  // throws what the read threw.
  std::size_t Take();
  // Waits for the posted read, if any, and forgets it.
  void Drop();

 private:
  void Work();
  std::size_t Wait();

  platform::ReadOnlyFile& file_;
  std::thread thread_;
  bool threadTried_ = false;
  bool posted_ = false;  // as the caller sees it: posted and not yet taken

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t offset_ = 0;
  unsigned char* destination_ = nullptr;
  std::size_t size_ = 0;
  bool pending_ = false;  // posted and not yet done, as the thread sees it
  bool quit_ = false;
  std::size_t delivered_ = 0;
  std::exception_ptr failure_;
};
