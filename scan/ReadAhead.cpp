#include "scan/ReadAhead.h"

#include <system_error>
#include <utility>

ReadAhead::ReadAhead(platform::ReadOnlyFile& file) : file_(file) {}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool ReadAhead::Post(std::uint64_t offset, unsigned char* destination, std::size_t size) {
  if (posted_) return false;
  if (!threadTried_) {
    threadTried_ = true;
    try {
      thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      // Without a thread every read is the caller's own, as before.
    }
  }
  if (!thread_.joinable()) return false;
  posted_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    offset_ = offset;
    destination_ = destination;
    size_ = size;
    pending_ = true;
    delivered_ = 0;
    failure_ = nullptr;
  }
  changed_.notify_all();
  return true;
}

std::size_t ReadAhead::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  posted_ = false;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return delivered_;
}

std::size_t ReadAhead::Take() { return Wait(); }

void ReadAhead::Drop() {
  if (!posted_) return;
  try {
    Wait();
  } catch (...) {
    // The bytes are not wanted, so neither is the reason they are missing.
  }
}

void ReadAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || pending_; });
    if (quit_) return;
    const std::uint64_t offset = offset_;
    unsigned char* destination = destination_;
    const std::size_t size = size_;
    lock.unlock();
    std::size_t delivered = 0;
    std::exception_ptr failure;
    try {
      delivered = file_.ReadAt(offset, destination, size);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    delivered_ = delivered;
    failure_ = failure;
    pending_ = false;
    changed_.notify_all();
  }
}
