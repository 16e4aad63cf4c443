#include "recover/DecodeAhead.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "recover/CentralWitness.h"
#include "recover/LocalHeader.h"
#include "recover/WriteError.h"

namespace recover {
namespace {

// How many entries the helpers may run ahead of the one taken: enough to keep
// them busy, few enough that the results held stay small.
constexpr std::size_t kWindow = 32;
// Once the window is full, helpers wait until this many entries are free to
// claim: woken for every entry taken, they would cost a pair of thread
// switches per entry, more than checking a small entry does.
constexpr std::size_t kRefill = kWindow / 2;
constexpr unsigned kMaxHelpers = 4;
// Below this an archive is checked on the calling thread: starting helpers
// would cost more than the checks they run ahead.
constexpr std::uint64_t kHelpersFrom = 1024 * 1024;
// Bytes are handed over in pieces of about this size, so that the lock is
// taken once per piece rather than once per decoded block.
constexpr std::size_t kPieceBytes = 256 * 1024;
// What the entry being taken may hold before its helper waits for the
// taker, and what all entries ahead of it may hold together: a 32-bit
// process cannot keep big entries whole.
constexpr std::uint64_t kTakenHeld = 8 * 1024 * 1024;
constexpr std::uint64_t kAheadHeld = 32 * 1024 * 1024;
// Pieces handed on are kept for the next ones, up to this many: memory
// freed and taken again comes back from the system as new pages, which cost
// more to fill than the bytes read into them.
constexpr std::size_t kSparePieces = 16;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
constexpr std::uint64_t kProgressBytes = 1024 * 1024;

// Thrown on a helper to end the check of an entry that will not be taken.
struct Dropped {};

}  // namespace

DecodeAhead::DecodeAhead(platform::ReadOnlyFile& file, const std::vector<std::uint64_t>& offsets,
                         const Evidence& evidence, const std::atomic<std::int32_t>* running,
                         std::function<bool(const LocalHeader&)> writes, bool keepsStored)
    : file_(file),
      offsets_(offsets),
      evidence_(evidence),
      running_(running),
      writes_(std::move(writes)),
      keepsStored_(keepsStored) {
  if (file.Length() < kHelpersFrom) return;
  const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxHelpers);
  for (unsigned i = 0; i < helpers; ++i) helpers_.emplace_back([this] { Work(); });
}

DecodeAhead::~DecodeAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    for (auto& [index, job] : jobs_) {
      job->dropped = true;
      job->pieces.clear();
    }
  }
  helpersWake_.notify_all();
  takerWake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

bool DecodeAhead::CanClaim() const {
  const std::size_t next = std::max(nextToClaim_, firstWanted_);
  const std::size_t end = firstWanted_ + kWindow;
  if (next >= offsets_.size() || next >= end) return false;
  return end - next >= (windowFull_ ? kRefill : 1);
}

void DecodeAhead::WakeHelpers() {
  if ((idle_ > 0 && CanClaim()) || holding_ > 0) helpersWake_.notify_all();
}

bool DecodeAhead::TooMuchHeld(const Job& job) const {
  return job.index == firstWanted_ ? job.held > kTakenHeld : held_ > kAheadHeld;
}

void DecodeAhead::Hold(Job& job, Piece piece) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (job.dropped) throw Dropped{};
  job.held += piece.bytes.size();
  held_ += piece.bytes.size();
  job.pieces.push_back(std::move(piece));
  if (job.index == firstWanted_) takerWake_.notify_one();
  if (!job.dropped && TooMuchHeld(job)) {
    ++holding_;
    helpersWake_.wait(lock, [&] { return job.dropped || !TooMuchHeld(job); });
    --holding_;
  }
  if (job.dropped) throw Dropped{};
}

DecodeAhead::Piece DecodeAhead::FreshPiece() {
  Piece piece;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!spare_.empty()) {
    piece.bytes = std::move(spare_.back());
    spare_.pop_back();
  }
  return piece;
}

void DecodeAhead::Check(Job& job) {
  SearchBudget copy(evidence_.budget ? evidence_.budget->Left() : 0);
  const std::uint64_t before = copy.Left();
  Evidence mine = evidence_;
  if (evidence_.budget) mine.budget = &copy;
  try {
    LocalHeader header;
    if (ReadEntryHeader(file_, offsets_[job.index], evidence_, header, nullptr)) {
      StreamControl control;
      control.running = running_;
      // Never throws: a stream's reader reports its last bytes as it closes.
      control.onBytesRead = [&](std::uint64_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        job.read += bytes;
      };
      Piece pending = FreshPiece();
      // Where the room last given to a stored read begins in pending, which
      // holds it until the bytes read there are written or the room is let go.
      constexpr std::size_t kNoRoom = SIZE_MAX;
      std::size_t room = kNoRoom;
      const auto letRoomGo = [&] {
        if (room != kNoRoom) pending.bytes.resize(room);
        room = kNoRoom;
      };
      EntryOutput output;
      std::uint64_t written = 0;  // since the last restart
      if (writes_(header)) {
        output.write = [&](const std::uint8_t* data, std::size_t size) {
          written += size;
          if (room != kNoRoom && data == pending.bytes.data() + room &&
              size <= pending.bytes.size() - room) {
            pending.bytes.resize(room + size);
            room = kNoRoom;
          } else {
            letRoomGo();
            pending.bytes.insert(pending.bytes.end(), data, data + size);
          }
          if (pending.bytes.size() >= kPieceBytes) Hold(job, std::exchange(pending, FreshPiece()));
        };
        output.restart = [&] {
          written = 0;
          letRoomGo();
          if (!pending.bytes.empty()) Hold(job, std::exchange(pending, FreshPiece()));
          Piece restart;
          restart.restart = true;
          Hold(job, std::move(restart));
        };
        output.keep = [&](std::uint64_t length) {
          if (length > written) return false;
          written = length;
          letRoomGo();
          if (!pending.bytes.empty()) Hold(job, std::exchange(pending, FreshPiece()));
          Piece keep;
          keep.keep = true;
          keep.kept = length;
          Hold(job, std::move(keep));
          return true;
        };
      }
      if (output.write) {
        // Stored data is read straight into the piece it is handed on in.
        control.storedRoom = [&](std::uint64_t, std::size_t size) {
          letRoomGo();
          room = pending.bytes.size();
          pending.bytes.resize(room + size);
          return pending.bytes.data() + room;
        };
      }
      if (keepsStored_ && !output.write) {
        control.onStoredRead = [&](std::uint64_t offset, const std::uint8_t* data,
                                   std::size_t size) { job.stored.Add(offset, data, size); };
        control.storedRoom = [&](std::uint64_t offset, std::size_t size) {
          return job.stored.Room(offset, size);
        };
      }
      job.entry = CheckEntry(file_, header, mine, output, control);
      letRoomGo();
      if (!pending.bytes.empty()) Hold(job, std::move(pending));
    }
  } catch (const Dropped&) {
    return;
  } catch (const std::exception& e) {
    job.readError = e.what();
    if (job.readError.empty()) job.readError = "read error";
  }
  job.spent = before - copy.Left();
  job.refused = copy.Refused();
}

void DecodeAhead::Work() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!quit_ && !CanClaim()) {
      windowFull_ = true;
      ++idle_;
      helpersWake_.wait(lock, [this] { return quit_ || CanClaim(); });
      --idle_;
    }
    if (quit_) return;
    windowFull_ = false;
    // Entries the taker has passed over are not worth checking.
    nextToClaim_ = std::max(nextToClaim_, firstWanted_);
    auto job = std::make_shared<Job>();
    job->index = nextToClaim_++;
    jobs_[job->index] = job;
    lock.unlock();

    Check(*job);

    lock.lock();
    job->done = true;
    if (job->index == firstWanted_) takerWake_.notify_one();
  }
}

bool DecodeAhead::HandOn(std::unique_lock<std::mutex>& lock, Job& job, const EntryOutput& output) {
  if (job.pieces.empty()) return false;
  std::deque<Piece> pieces;
  pieces.swap(job.pieces);
  held_ -= job.held;
  job.held = 0;
  if (holding_ > 0) helpersWake_.notify_all();
  lock.unlock();
  for (const Piece& piece : pieces) {
    if (piece.restart) {
      output.restart();
    } else if (piece.keep) {
      // The taker was handed every byte the helper wrote: it holds them.
      if (!output.keep || !output.keep(piece.kept)) {
        throw WriteError("the output could not drop what followed its first " +
                         std::to_string(piece.kept) + " bytes");
      }
    } else {
      output.write(piece.bytes.data(), piece.bytes.size());
    }
  }
  lock.lock();
  for (Piece& piece : pieces) {
    if (spare_.size() == kSparePieces) break;
    if (piece.bytes.capacity() == 0) continue;
    piece.bytes.clear();
    spare_.push_back(std::move(piece.bytes));
  }
  return true;
}

CheckedEntry DecodeAhead::Take(std::size_t index, const LocalHeader& header,
                               const EntryOutput& output, const StreamControl& control,
                               const std::function<void(std::uint64_t)>& waiting,
                               StoredCopy* copy) {
  // A check on this thread keeps what it reads as a helper's would.
  const auto checkHere = [&] {
    if (!copy) return CheckEntry(file_, header, evidence_, output, control);
    copy->Clear();
    StreamControl keeping = control;
    keeping.onStoredRead = [copy](std::uint64_t offset, const std::uint8_t* data,
                                  std::size_t size) { copy->Add(offset, data, size); };
    keeping.storedRoom = [copy](std::uint64_t offset, std::size_t size) {
      return copy->Room(offset, size);
    };
    return CheckEntry(file_, header, evidence_, output, keeping);
  };
  if (helpers_.empty()) return checkHere();
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto passed = jobs_.begin(); passed != jobs_.end() && passed->first < index;
       passed = jobs_.erase(passed)) {
    Job& job = *passed->second;
    job.dropped = true;
    held_ -= job.held;
    job.held = 0;
    job.pieces.clear();
  }
  firstWanted_ = index;
  WakeHelpers();
  std::shared_ptr<Job> job;
  bool handed = false;
  // Progress as a check on this thread gives it: about once per MiB read
  // and at the end, and at least ten times a second while waiting.
  std::uint64_t shown = 0;
  auto reported = std::chrono::steady_clock::now();
  for (;;) {
    if (!job) {
      auto found = jobs_.find(index);
      if (found != jobs_.end()) job = found->second;
    }
    const bool moved = job && HandOn(lock, *job, output);
    handed = handed || moved;
    const bool finished = job && job->done && job->pieces.empty();
    const std::uint64_t read = job ? job->read : 0;
    if (waiting && (read >= shown + kProgressBytes || (finished && read > shown) ||
                    std::chrono::steady_clock::now() - reported >= kProgressEvery)) {
      shown = read;
      lock.unlock();
      waiting(read);
      lock.lock();
      reported = std::chrono::steady_clock::now();
    }
    if (finished) break;
    if (!moved) takerWake_.wait_for(lock, kProgressEvery);
  }
  jobs_.erase(index);
  firstWanted_ = index + 1;
  WakeHelpers();
  lock.unlock();
  if (!job->readError.empty()) throw platform::ReadError(offsets_[index], job->readError);
  // Checked in file order, the entry would have found less budget left than
  // its helper did: it is checked again as it would have been.
  if (job->refused || (job->spent > 0 && !evidence_.budget->Take(job->spent))) {
    if (handed && output.restart) output.restart();
    return checkHere();
  }
  if (copy) *copy = std::move(job->stored);
  // A stop asked while the entry was being handed on stops it, as it would
  // have stopped its check on this thread: nothing unfinished is kept.
  if (running_ && running_->load() == 0) job->entry.stopped = true;
  return std::move(job->entry);
}

}  // namespace recover
