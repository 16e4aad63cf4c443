#include "recover/XzDecoder.h"

#include <algorithm>
#include <thread>

#include "recover/LzmaStream.h"

namespace recover {
namespace {

// Threads for one stream: the machine's cores, a few at most.
constexpr unsigned kMostThreads = 4;
// Memory the threads may hold together (each a block's input and output);
// past it the decoder goes on in one thread rather than fail.
constexpr std::uint64_t kThreadingMemoryLimit = 128u * 1024 * 1024;

// A stream of several blocks whose headers give their sizes is decoded a
// block per thread; liblzma keeps the rest (a stream of one block, blocks
// without sizes) in one thread. Without fail-fast, an error is reported
// only once every byte before it has been given out, as one thread would.
lzma_ret StartDecoder(lzma_stream* stream) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  if (threads == 1) return lzma_stream_decoder(stream, kLzmaMemoryLimit, 0);
  lzma_mt options{};
  options.threads = threads;
  options.memlimit_threading = kThreadingMemoryLimit;
  options.memlimit_stop = kLzmaMemoryLimit;
  return lzma_stream_decoder_mt(stream, &options);
}

class XzDecoder final : public StreamDecoder {
 public:
  XzDecoder() : started_(StartDecoder(stream_.get())) {}

  DecodeStatus Decode(const std::uint8_t* in, std::size_t inSize, bool, std::uint8_t* out,
                      std::size_t outSize, std::size_t& consumed, std::size_t& produced) override {
    consumed = produced = 0;
    if (started_ != LZMA_OK) {
      detail_ = LzmaFailure(started_);
      return DecodeStatus::kCorrupt;
    }
    return stream_.Run(in, inSize, out, outSize, consumed, produced, detail_);
  }

  bool EndIsMarked() const override { return true; }
  std::string Detail() const override { return detail_; }

 private:
  LzmaStream stream_;
  lzma_ret started_;
  std::string detail_;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeXzDecoder() { return std::make_unique<XzDecoder>(); }

}  // namespace recover
