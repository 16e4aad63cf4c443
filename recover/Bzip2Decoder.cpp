#include "recover/Bzip2Decoder.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>

namespace recover {
namespace {

// libbz2 counts in unsigned int; blocks larger than that go in pieces.
unsigned int Chunk(std::size_t size) {
  return static_cast<unsigned int>(std::min<std::size_t>(size, UINT_MAX));
}

class Bzip2Decoder final : public StreamDecoder {
 public:
  Bzip2Decoder() { started_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
  ~Bzip2Decoder() override {
    if (started_) BZ2_bzDecompressEnd(&stream_);
  }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  DecodeStatus Decode(const std::uint8_t* in, std::size_t inSize, bool, std::uint8_t* out,
                      std::size_t outSize, std::size_t& consumed, std::size_t& produced) override {
    consumed = produced = 0;
    if (!started_) {
      detail_ = "the bzip2 decoder could not start";
      return DecodeStatus::kCorrupt;
    }
    stream_.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in));
    stream_.avail_in = Chunk(inSize);
    stream_.next_out = reinterpret_cast<char*>(out);
    stream_.avail_out = Chunk(outSize);
    const unsigned int inBefore = stream_.avail_in;
    const unsigned int outBefore = stream_.avail_out;
    const int status = BZ2_bzDecompress(&stream_);
    consumed = inBefore - stream_.avail_in;
    produced = outBefore - stream_.avail_out;
    switch (status) {
      case BZ_OK:
        return DecodeStatus::kMore;
      case BZ_STREAM_END:
        return DecodeStatus::kEnd;
      case BZ_DATA_ERROR_MAGIC:
        detail_ = "no bzip2 stream signature";
        return DecodeStatus::kCorrupt;
      case BZ_MEM_ERROR:
        detail_ = "out of memory";
        return DecodeStatus::kCorrupt;
      default:
        detail_ = "a block's data or checksum is wrong";
        return DecodeStatus::kCorrupt;
    }
  }

  bool EndIsMarked() const override { return true; }
  std::string Detail() const override { return detail_; }

 private:
  bz_stream stream_{};
  bool started_ = false;
  std::string detail_;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeBzip2Decoder() { return std::make_unique<Bzip2Decoder>(); }

}  // namespace recover
