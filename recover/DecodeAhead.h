#pragma once
// Checks and decodes the entries of an archive on helper threads, a bounded
// number ahead of the one being written, so that decoding runs on every core
// while the repaired archive or the extracted files are written in file order
// on the calling thread.
//
// What a helper's check hands its output is held as it comes (a helper ahead
// of the entry taken waits once too much is held, and the entry taken streams
// through a small queue, so a big entry is never held whole) and handed to the
// taker's output, in the same calls and order, when the entry is taken. The
// archive's search budget is not spent ahead: a helper searches on a copy of
// what is left, and the taker charges what the check spent, or checks the
// entry again itself when what is left no longer covers it, so an entry
// comes out as a check in file order would have left it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "recover/EntryCheck.h"
#include "recover/StoredCopy.h"

namespace recover {

class DecodeAhead {
 public:
  // offsets: the sorted candidate header offsets, each checked against the
  // archive's evidence. writes(header): whether that entry's check has an
  // output (its taker must then pass one with write, restart and keep set).
  // keepsStored: a check without output keeps the stored data it reads, for
  // Take to hand on.
  DecodeAhead(platform::ReadOnlyFile& file, const std::vector<std::uint64_t>& offsets,
              const Evidence& evidence, const std::atomic<std::int32_t>* running,
              std::function<bool(const LocalHeader&)> writes, bool keepsStored = false);
  ~DecodeAhead();  // drops what is held, stops and joins the helpers
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The check of the entry whose header, read from offsets[index], is
  // header, its bytes handed to output; entries before it that were not
  // taken are dropped. While waiting, calls waiting(bytes of that entry read
  // so far) about ten times a second. Without helpers (a small archive) the
  // entry is checked here, under control. Throws platform::ReadError when a
  // helper's read failed, and whatever output throws. With keepsStored, copy
  // receives the stored data the check read.
  CheckedEntry Take(std::size_t index, const LocalHeader& header, const EntryOutput& output,
                    const StreamControl& control, const std::function<void(std::uint64_t)>& waiting,
                    StoredCopy* copy = nullptr);

 private:
  // Grows a piece without zeroing it: the room a stored read is given in a
  // piece is filled by the read.
  template <typename T>
  struct Unzeroed : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = Unzeroed<U>;
    };
    Unzeroed() = default;
    template <typename U>
    Unzeroed(const Unzeroed<U>&) {}
    template <typename U>
    void construct(U* at) {
      ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  };
  struct Piece {
    std::vector<std::uint8_t, Unzeroed<std::uint8_t>> bytes;
    bool restart = false;  // the output is to drop what it has received
    bool keep = false;     // the output is to drop all but its first kept bytes
    std::uint64_t kept = 0;
  };
  struct Job {
    std::size_t index = 0;
    std::deque<Piece> pieces;  // not yet handed on
    std::uint64_t held = 0;    // bytes in pieces
    std::uint64_t read = 0;    // compressed bytes read so far
    bool done = false;
    bool dropped = false;  // passed over, or the run is ending
    CheckedEntry entry;
    std::string readError;    // empty unless a read failed
    std::uint64_t spent = 0;  // of the copy of the archive's search budget
    bool refused = false;     // the copy refused a search
    StoredCopy stored;        // what the check read of stored data
  };
  // An empty piece, with room a piece handed on left where there is one.
  Piece FreshPiece();
  void Work();
  // Whether a helper may claim the next entry (under the lock).
  bool CanClaim() const;
  // Wakes the helpers when one may claim an entry or hold more (under the lock).
  void WakeHelpers();
  void Check(Job& job);
  // The sink of job's check: keeps the bytes, waiting while too much is held.
  void Hold(Job& job, Piece piece);
  bool TooMuchHeld(const Job& job) const;
  // Hands on what job holds; false once it is done and nothing is left.
  bool HandOn(std::unique_lock<std::mutex>& lock, Job& job, const EntryOutput& output);

  platform::ReadOnlyFile& file_;
  const std::vector<std::uint64_t>& offsets_;
  const Evidence& evidence_;
  const std::atomic<std::int32_t>* running_;
  std::function<bool(const LocalHeader&)> writes_;
  bool keepsStored_;
  std::mutex mutex_;
  std::condition_variable helpersWake_;  // an entry to claim, room to hold, or the end
  std::condition_variable takerWake_;    // the entry taken has pieces or is done
  std::size_t nextToClaim_ = 0;
  std::size_t firstWanted_ = 0;
  std::map<std::size_t, std::shared_ptr<Job>> jobs_;  // claimed and not yet taken
  std::uint64_t held_ = 0;                            // bytes held over all jobs
  bool quit_ = false;
  bool windowFull_ = false;  // a helper found no entry to claim
  std::size_t idle_ = 0;     // helpers waiting for an entry to claim
  std::size_t holding_ = 0;  // helpers waiting for room to hold
  std::vector<std::vector<std::uint8_t, Unzeroed<std::uint8_t>>> spare_;  // pieces' room
  std::vector<std::thread> helpers_;
};

}  // namespace recover
