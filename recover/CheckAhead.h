#pragma once
// Checks the entries of an archive on helper threads, a bounded number ahead
// of the one being written, so that decoding runs on every core while the
// repaired archive is being written. Results are taken in file order.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "recover/EntryCheck.h"

namespace recover {

class CheckAhead {
 public:
  // offsets: the sorted candidate header offsets, each checked against the
  // archive's evidence. running stops the checks.
  CheckAhead(platform::ReadOnlyFile& file, const std::vector<std::uint64_t>& offsets,
             const Evidence& evidence, const std::atomic<std::int32_t>* running);
  ~CheckAhead();  // stops and joins the helpers
  CheckAhead(const CheckAhead&) = delete;
  CheckAhead& operator=(const CheckAhead&) = delete;

  // The check of the entry whose header is offsets[index]; entries before it
  // that were not taken are dropped. While waiting, calls waiting(bytes of
  // that entry read so far) about ten times a second. Throws
  // platform::ReadError when the helper's read failed.
  CheckedEntry Take(std::size_t index, const std::function<void(std::uint64_t)>& waiting);

 private:
  struct Result {
    CheckedEntry entry;
    std::string readError;  // empty unless a read failed
  };
  void Work();
  // Checks the entry at offsets[index], reporting the bytes it reads.
  Result Check(std::size_t index, const std::function<void(std::uint64_t)>& onBytesRead);

  platform::ReadOnlyFile& file_;
  const std::vector<std::uint64_t>& offsets_;
  const Evidence& evidence_;
  const std::atomic<std::int32_t>* running_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextToClaim_ = 0;
  std::size_t firstWanted_ = 0;
  std::map<std::size_t, Result> done_;
  std::map<std::size_t, std::uint64_t> reading_;  // bytes read by entries in progress
  bool quit_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace recover
