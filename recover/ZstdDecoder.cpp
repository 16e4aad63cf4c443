#include "recover/ZstdDecoder.h"

#include <zstd.h>

namespace recover {
namespace {

class ZstdDecoder final : public StreamDecoder {
 public:
  ZstdDecoder() : context_(ZSTD_createDCtx()) {}
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  DecodeStatus Decode(const std::uint8_t* in, std::size_t inSize, bool, std::uint8_t* out,
                      std::size_t outSize, std::size_t& consumed, std::size_t& produced) override {
    consumed = produced = 0;
    if (context_ == nullptr) {
      detail_ = "the zstd decoder could not start";
      return DecodeStatus::kCorrupt;
    }
    ZSTD_inBuffer input{in, inSize, 0};
    ZSTD_outBuffer output{out, outSize, 0};
    const std::size_t hint = ZSTD_decompressStream(context_, &output, &input);
    consumed = input.pos;
    produced = output.pos;
    if (ZSTD_isError(hint)) {
      detail_ = ZSTD_getErrorName(hint);
      return DecodeStatus::kCorrupt;
    }
    // 0: the frame is complete and every byte of it has been handed out.
    return hint == 0 ? DecodeStatus::kEnd : DecodeStatus::kMore;
  }

  bool EndIsMarked() const override { return true; }
  std::string Detail() const override { return detail_; }

 private:
  ZSTD_DCtx* context_;
  std::string detail_;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeZstdDecoder() { return std::make_unique<ZstdDecoder>(); }

}  // namespace recover
