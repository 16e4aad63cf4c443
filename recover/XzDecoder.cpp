#include "recover/XzDecoder.h"

#include "recover/LzmaStream.h"

namespace recover {
namespace {

// Memory the threads may hold together (each a block's input and output);
// past it the decoder goes on in one thread rather than fail.
constexpr std::uint64_t kThreadingMemoryLimit = 128u * 1024 * 1024;

// A stream of several blocks whose headers give their sizes is decoded a
// block per thread; liblzma keeps the rest (a stream of one block, blocks
// without sizes) in one thread. Without fail-fast, an error is reported
// only once the blocks before it have been given out; what it gives of the
// block that fails depends on the threads' timing, which is why a cut or
// damaged stream is decoded again by one decoder (StreamOnCoresThenOne).
lzma_ret StartDecoder(lzma_stream* stream, unsigned threads) {
  if (threads <= 1) return lzma_stream_decoder(stream, kLzmaMemoryLimit, 0);
  lzma_mt options{};
  options.threads = threads;
  options.memlimit_threading = kThreadingMemoryLimit;
  options.memlimit_stop = kLzmaMemoryLimit;
  return lzma_stream_decoder_mt(stream, &options);
}

class XzDecoder final : public StreamDecoder {
 public:
  explicit XzDecoder(unsigned threads) : started_(StartDecoder(stream_.get(), threads)) {}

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

std::unique_ptr<StreamDecoder> MakeXzDecoder() { return std::make_unique<XzDecoder>(1); }

std::unique_ptr<StreamDecoder> MakeXzDecoderOnCores(unsigned threads) {
  return std::make_unique<XzDecoder>(threads);
}

}  // namespace recover
