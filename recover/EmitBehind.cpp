#include "recover/EmitBehind.h"

#include "recover/Crc32.h"

namespace recover {

EmitBehind::EmitBehind(const DataSink& sink, std::uint32_t crc, std::size_t pieceSize)
    : sink_(sink), crc_(crc) {
  for (std::vector<std::uint8_t>& piece : pieces_) piece.resize(pieceSize);
  worker_ = std::thread([this] { Work(); });
}

EmitBehind::~EmitBehind() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void EmitBehind::RethrowLocked() {
  if (failure_) std::rethrow_exception(failure_);
}

std::uint8_t* EmitBehind::Room() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queued_ < kPieces || failure_; });
  RethrowLocked();
  return pieces_[(head_ + queued_) % kPieces].data();
}

void EmitBehind::Hand(std::size_t size) {
  if (size == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_[(head_ + queued_) % kPieces] = size;
    ++queued_;
  }
  changed_.notify_all();
}

std::uint32_t EmitBehind::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queued_ == 0 || failure_; });
  RethrowLocked();
  return crc_;
}

void EmitBehind::Work() {
  for (;;) {
    std::size_t at = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return quit_ || queued_ > 0; });
      if (quit_) return;
      at = head_;
    }
    // The piece at head_ is the worker's alone until it is counted out.
    const std::uint8_t* data = pieces_[at].data();
    const std::size_t size = sizes_[at];
    crc_ = Crc32(crc_, data, size);
    try {
      if (sink_) sink_(data, size);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      changed_.notify_all();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      head_ = (head_ + 1) % kPieces;
      --queued_;
    }
    changed_.notify_all();
  }
}

}  // namespace recover
