#include "recover/LzmaDecoder.h"

#include <algorithm>

#include "recover/LzmaStream.h"
#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// The .lzma header liblzma reads: the properties, then the uncompressed size
// (all ones: unknown, the stream ends with its end marker).
constexpr std::size_t kAloneHeaderSize = kLzmaPropertiesSize + 8;

class LzmaDecoder final : public StreamDecoder {
 public:
  explicit LzmaDecoder(const DecoderParams& params)
      : endMarked_((params.flags & kFlagLzmaEndMarker) != 0),
        size_(endMarked_ ? DecoderParams::kSizeUnknown : params.uncompressedSize) {}

  DecodeStatus Decode(const std::uint8_t* in, std::size_t inSize, bool, std::uint8_t* out,
                      std::size_t outSize, std::size_t& consumed, std::size_t& produced) override {
    consumed = produced = 0;
    if (!started_) {
      const std::size_t taken = TakeHeader(in, inSize);
      consumed = taken;
      if (!detail_.empty()) return DecodeStatus::kCorrupt;
      if (!started_) return DecodeStatus::kMore;
      in += taken;
      inSize -= taken;
    }
    // liblzma reads its header only while it has room to write.
    if (aloneFed_ < sizeof alone_) {
      std::size_t used = 0;
      const DecodeStatus status = stream_.Run(alone_ + aloneFed_, sizeof alone_ - aloneFed_, out,
                                              outSize, used, produced, detail_);
      aloneFed_ += used;
      if (status != DecodeStatus::kMore) return status;
      if (aloneFed_ < sizeof alone_) return DecodeStatus::kMore;
      out += produced;
      outSize -= produced;
    }
    std::size_t used = 0;
    std::size_t made = 0;
    const DecodeStatus status = stream_.Run(in, inSize, out, outSize, used, made, detail_);
    consumed += used;
    produced += made;
    return status;
  }

  bool EndIsMarked() const override { return endMarked_; }
  std::string Detail() const override { return detail_; }

 private:
  // Gathers the version and properties (they may arrive split) and starts
  // liblzma with them; returns the bytes taken.
  std::size_t TakeHeader(const std::uint8_t* in, std::size_t inSize) {
    const std::size_t want = kLzmaHeaderSize + kLzmaPropertiesSize;
    const std::size_t taken = std::min(inSize, want - gathered_);
    std::copy(in, in + taken, header_ + gathered_);
    gathered_ += taken;
    if (gathered_ < kLzmaHeaderSize) return taken;
    ByteCursor cursor(header_ + kLzmaPropertiesSizeOffset, 2);
    if (cursor.U16() != kLzmaPropertiesSize) {
      detail_ = "its properties are not the 5 bytes LZMA has";
      return taken;
    }
    if (gathered_ < want) return taken;
    std::copy(header_ + kLzmaHeaderSize, header_ + want, alone_);
    for (int i = 0; i < 8; ++i) {
      alone_[kLzmaPropertiesSize + i] = static_cast<std::uint8_t>(size_ >> (8 * i));
    }
    const lzma_ret status = lzma_alone_decoder(stream_.get(), kLzmaMemoryLimit);
    if (status != LZMA_OK) {
      detail_ = LzmaFailure(status);
      return taken;
    }
    started_ = true;
    return taken;
  }

  bool endMarked_;
  std::uint64_t size_;
  LzmaStream stream_;
  std::uint8_t header_[kLzmaHeaderSize + kLzmaPropertiesSize] = {};
  std::size_t gathered_ = 0;
  std::uint8_t alone_[kAloneHeaderSize] = {};
  std::size_t aloneFed_ = 0;
  bool started_ = false;
  std::string detail_;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeLzmaDecoder(const DecoderParams& params) {
  return std::make_unique<LzmaDecoder>(params);
}

}  // namespace recover
