#pragma once
// A decoder's output handed to its sink, with its CRC-32 measured, on a
// thread of its own: on a machine of two cores the decoding thread then only
// decodes, and writing the file costs no time of its own. The pieces wait in
// a ring of a few blocks, in order, so memory stays bounded and the sink gets
// the same bytes in the same calls' order as from the decoding thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "recover/DataStream.h"

namespace recover {

class EmitBehind {
 public:
  // crc: the CRC-32 of what the sink received before.
  EmitBehind(const DataSink& sink, std::uint32_t crc, std::size_t pieceSize);
  // Drops what is still queued, once the piece being written is.
  ~EmitBehind();
  EmitBehind(const EmitBehind&) = delete;
  EmitBehind& operator=(const EmitBehind&) = delete;

  // Room for the next piece, pieceSize bytes, once one is free. Rethrows what
  // the sink threw.
  std::uint8_t* Room();
  // Queues the first size bytes of the room Room gave last.
  void Hand(std::size_t size);
  // Waits until the sink has had every piece; rethrows what it threw; the
  // CRC-32 of all it received.
  std::uint32_t Finish();

 private:
  static constexpr std::size_t kPieces = 4;
  void Work();
  void RethrowLocked();

  const DataSink& sink_;
  std::uint32_t crc_;  // touched by the worker only until Finish
  std::vector<std::uint8_t> pieces_[kPieces];
  std::size_t sizes_[kPieces] = {};
  std::size_t head_ = 0;    // the next piece the sink gets
  std::size_t queued_ = 0;  // pieces handed and not yet given to the sink
  bool quit_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread worker_;
};

}  // namespace recover
