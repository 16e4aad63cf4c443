#include "recover/StepDecoder.h"

#include <algorithm>
#include <cstring>

namespace recover {

StepDecoder::StepDecoder(const DecoderParams& params)
    : size_(params.uncompressedSize), window_(kWindowSize, 0) {}

StepDecoder::Step StepDecoder::Fail(const char* why) {
  detail_ = why;
  return Step::kCorrupt;
}

void StepDecoder::Emit(std::uint8_t byte) {
  pending_.push_back(byte);
  window_[windowPos_] = byte;
  windowPos_ = (windowPos_ + 1) & (kWindowSize - 1);
}

void StepDecoder::Copy(std::uint32_t distance, std::uint32_t length) {
  for (std::uint32_t i = 0; i < length; ++i) {
    Emit(window_[(windowPos_ - distance) & (kWindowSize - 1)]);
  }
}

DecodeStatus StepDecoder::Decode(const std::uint8_t* in, std::size_t inSize, bool inputEnds,
                                 std::uint8_t* out, std::size_t outSize, std::size_t& consumed,
                                 std::size_t& produced) {
  consumed = 0;
  produced = 0;
  if (!detail_.empty()) return DecodeStatus::kCorrupt;
  for (;;) {
    const std::uint64_t wanted = size_ - total_;
    const std::size_t waiting = pending_.size() - pendingDone_;
    const std::size_t room = outSize - produced;
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(wanted, std::min<std::size_t>(waiting, room)));
    if (n > 0) std::memcpy(out + produced, pending_.data() + pendingDone_, n);
    pendingDone_ += n;
    produced += n;
    total_ += n;
    if (total_ == size_) return DecodeStatus::kEnd;
    if (pendingDone_ < pending_.size()) return DecodeStatus::kMore;
    pending_.clear();
    pendingDone_ = 0;

    const std::size_t taken = bits_.Fill(in + consumed, inSize - consumed);
    consumed += taken;
    bits_.Mark();
    const Step step = DecodeStep();
    if (step == Step::kCorrupt) return DecodeStatus::kCorrupt;
    if (step == Step::kDone) continue;
    bits_.Rewind();
    if (consumed < inSize) {
      if (taken > 0) continue;  // the queue had no room for all of it before
      detail_ = "a step longer than the decoder holds";
      return DecodeStatus::kCorrupt;
    }
    if (!inputEnds) return DecodeStatus::kMore;
    // Without a declared size the stream can only end with its input.
    if (size_ == DecoderParams::kSizeUnknown) return DecodeStatus::kEnd;
    detail_ = "the data ends before the declared size";
    return DecodeStatus::kCorrupt;
  }
}

}  // namespace recover
