#include "recover/ReduceDecoder.h"

#include <cstdint>

#include "recover/StepDecoder.h"

namespace recover {
namespace {

constexpr std::uint16_t kFirstReduceMethod = 2;
constexpr int kMaxFollowers = 32;
constexpr int kFollowerCountBits = 6;
constexpr std::uint8_t kDle = 144;
constexpr std::uint32_t kMinCopy = 3;

// Bits of a follower's index in a set of n followers.
int IndexBits(int n) {
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}

class ReduceDecoder : public StepDecoder {
 public:
  explicit ReduceDecoder(const DecoderParams& params)
      : StepDecoder(params), factor_(params.method - kFirstReduceMethod + 1) {}

 private:
  enum class Expand { kPlain, kAfterDle, kLongLength, kDistance };

  Step DecodeStep() override {
    if (setsRead_ < 256) return ReadFollowerSet();
    std::uint32_t byte = 0;
    const Step step = ReadByte(byte);
    if (step != Step::kDone) return step;
    last_ = static_cast<std::uint8_t>(byte);
    ExpandByte(last_);
    return Step::kDone;
  }

  // The sets come last byte first: S(255) ... S(0).
  Step ReadFollowerSet() {
    const int owner = 255 - setsRead_;
    std::uint32_t count = 0;
    if (!bits_.Take(kFollowerCountBits, count)) return Step::kShort;
    if (count > kMaxFollowers) return Fail("reduce: a follower set of more than 32 bytes");
    std::uint8_t followers[kMaxFollowers];
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t follower = 0;
      if (!bits_.Take(8, follower)) return Step::kShort;
      followers[i] = static_cast<std::uint8_t>(follower);
    }
    followerCount_[owner] = static_cast<std::uint8_t>(count);
    for (std::uint32_t i = 0; i < count; ++i) followers_[owner][i] = followers[i];
    ++setsRead_;
    return Step::kDone;
  }

  Step ReadByte(std::uint32_t& byte) {
    const int count = followerCount_[last_];
    std::uint32_t literal = 1;
    if (count > 0 && !bits_.Take(1, literal)) return Step::kShort;
    if (literal != 0) return bits_.Take(8, byte) ? Step::kDone : Step::kShort;
    std::uint32_t index = 0;
    if (!bits_.Take(IndexBits(count), index)) return Step::kShort;
    if (index >= static_cast<std::uint32_t>(count)) {
      return Fail("reduce: a follower index past its set");
    }
    byte = followers_[last_][index];
    return Step::kDone;
  }

  void ExpandByte(std::uint8_t c) {
    const std::uint8_t lengthMask = static_cast<std::uint8_t>(0xFF >> factor_);
    switch (expand_) {
      case Expand::kPlain:
        if (c == kDle) {
          expand_ = Expand::kAfterDle;
        } else {
          Emit(c);
        }
        return;
      case Expand::kAfterDle:
        if (c == 0) {
          Emit(kDle);
          expand_ = Expand::kPlain;
          return;
        }
        marker_ = c;
        length_ = c & lengthMask;
        expand_ = length_ == lengthMask ? Expand::kLongLength : Expand::kDistance;
        return;
      case Expand::kLongLength:
        length_ += c;
        expand_ = Expand::kDistance;
        return;
      case Expand::kDistance: {
        const std::uint32_t distance = ((marker_ >> (8 - factor_)) << 8) + c + 1;
        Copy(distance, length_ + kMinCopy);
        expand_ = Expand::kPlain;
        return;
      }
    }
  }

  const int factor_;
  int setsRead_ = 0;
  std::uint8_t followerCount_[256] = {};
  std::uint8_t followers_[256][kMaxFollowers] = {};
  std::uint8_t last_ = 0;
  Expand expand_ = Expand::kPlain;
  std::uint8_t marker_ = 0;
  std::uint32_t length_ = 0;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeReduceDecoder(const DecoderParams& params) {
  if (params.method < kFirstReduceMethod || params.method > kFirstReduceMethod + 3) return nullptr;
  return std::make_unique<ReduceDecoder>(params);
}

}  // namespace recover
