#include "recover/CheckAhead.h"

#include <algorithm>
#include <chrono>

#include "recover/CentralWitness.h"
#include "recover/LocalHeader.h"

namespace recover {
namespace {

// How many entries the helpers may run ahead of the one taken: enough to keep
// them busy, few enough that the results held stay small.
constexpr std::size_t kWindow = 32;
constexpr unsigned kMaxHelpers = 4;
// Below this an archive is checked on the calling thread: starting helpers
// would cost more than the checks they run ahead.
constexpr std::uint64_t kHelpersFrom = 1024 * 1024;

}  // namespace

CheckAhead::CheckAhead(platform::ReadOnlyFile& file, const std::vector<std::uint64_t>& offsets,
                       const Evidence& evidence, const std::atomic<std::int32_t>* running)
    : file_(file), offsets_(offsets), evidence_(evidence), running_(running) {
  if (file.Length() < kHelpersFrom) return;
  const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxHelpers);
  for (unsigned i = 0; i < helpers; ++i) helpers_.emplace_back([this] { Work(); });
}

CheckAhead::Result CheckAhead::Check(std::size_t index,
                                     const std::function<void(std::uint64_t)>& onBytesRead) {
  Result result;
  try {
    LocalHeader header;
    if (ReadEntryHeader(file_, offsets_[index], evidence_, header, nullptr)) {
      StreamControl control;
      control.running = running_;
      control.onBytesRead = onBytesRead;
      result.entry = CheckEntry(file_, header, evidence_, {}, control);
    }
  } catch (const std::exception& e) {
    result.readError = e.what();
    if (result.readError.empty()) result.readError = "read error";
  }
  return result;
}

CheckAhead::~CheckAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void CheckAhead::Work() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
      const std::size_t next = std::max(nextToClaim_, firstWanted_);
      return quit_ || (next < offsets_.size() && next < firstWanted_ + kWindow);
    });
    if (quit_) return;
    // Entries the consumer has passed over are not worth checking.
    nextToClaim_ = std::max(nextToClaim_, firstWanted_);
    const std::size_t index = nextToClaim_++;
    reading_[index] = 0;
    lock.unlock();

    Result result = Check(index, [this, index](std::uint64_t bytes) {
      std::lock_guard<std::mutex> guard(mutex_);
      reading_[index] += bytes;
    });

    lock.lock();
    reading_.erase(index);
    if (index >= firstWanted_) done_.emplace(index, std::move(result));
    lock.unlock();
    changed_.notify_all();
  }
}

CheckedEntry CheckAhead::Take(std::size_t index,
                              const std::function<void(std::uint64_t)>& waiting) {
  if (helpers_.empty()) {
    std::uint64_t read = 0;
    Result result = Check(index, [&](std::uint64_t bytes) {
      read += bytes;
      if (waiting) waiting(read);
    });
    if (!result.readError.empty()) throw platform::ReadError(offsets_[index], result.readError);
    return std::move(result.entry);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  firstWanted_ = index;
  done_.erase(done_.begin(), done_.lower_bound(index));
  changed_.notify_all();
  for (;;) {
    auto found = done_.find(index);
    if (found != done_.end()) {
      Result result = std::move(found->second);
      done_.erase(found);
      firstWanted_ = index + 1;
      lock.unlock();
      changed_.notify_all();
      if (!result.readError.empty()) throw platform::ReadError(offsets_[index], result.readError);
      return std::move(result.entry);
    }
    if (changed_.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout &&
        waiting) {
      auto progress = reading_.find(index);
      const std::uint64_t bytes = progress == reading_.end() ? 0 : progress->second;
      lock.unlock();
      waiting(bytes);
      lock.lock();
    }
  }
}

}  // namespace recover
