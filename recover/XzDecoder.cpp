#include "recover/XzDecoder.h"

#include "recover/LzmaStream.h"

namespace recover {
namespace {

class XzDecoder final : public StreamDecoder {
 public:
  XzDecoder() : started_(lzma_stream_decoder(stream_.get(), kLzmaMemoryLimit, 0)) {}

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
