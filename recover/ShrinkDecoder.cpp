#include "recover/ShrinkDecoder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "recover/StepDecoder.h"

namespace recover {
namespace {

constexpr int kFirstCodeSize = 9;
constexpr int kLastCodeSize = 13;
constexpr std::uint32_t kCodeCount = 1u << kLastCodeSize;
constexpr std::uint32_t kControlCode = 256;
constexpr std::uint32_t kFirstFreeCode = 257;
constexpr std::uint32_t kGrowCodeSize = 1;  // after kControlCode
constexpr std::uint32_t kPartialClear = 2;  // after kControlCode
constexpr std::int32_t kUnused = -1;
constexpr std::int32_t kNoPrevious = -1;

class ShrinkDecoder : public StepDecoder {
 public:
  explicit ShrinkDecoder(const DecoderParams& params)
      : StepDecoder(params), prefix_(kCodeCount, kUnused), suffix_(kCodeCount, 0) {
    for (std::uint32_t c = 0; c < kControlCode; ++c) {
      prefix_[c] = kNoPrevious;
      suffix_[c] = static_cast<std::uint8_t>(c);
    }
    text_.reserve(kCodeCount);
  }

 private:
  bool InUse(std::uint32_t code) const {
    return code < kControlCode || (code >= kFirstFreeCode && prefix_[code] != kUnused);
  }

  Step DecodeStep() override {
    std::uint32_t code = 0;
    if (!bits_.Take(codeSize_, code)) return Step::kShort;
    if (code == kControlCode) return Control();
    if (previous_ == kNoPrevious) {
      if (code >= kControlCode) return Fail("shrink: the first code is not a byte");
      Emit(static_cast<std::uint8_t>(code));
      previous_ = static_cast<std::int32_t>(code);
      return Step::kDone;
    }
    if (InUse(code)) {
      if (!Spell(code)) return Fail("shrink: a code's string loops");
    } else if (code == nextFree_) {
      // The code being defined by this very step: the previous string and
      // its own first byte.
      if (!Spell(static_cast<std::uint32_t>(previous_)))
        return Fail("shrink: a code's string loops");
      text_.push_back(text_.front());
    } else {
      return Fail("shrink: a code that is not defined");
    }
    if (nextFree_ < kCodeCount) {
      prefix_[nextFree_] = previous_;
      suffix_[nextFree_] = text_.front();
      AdvanceFree();
    }
    for (std::uint8_t byte : text_) Emit(byte);
    previous_ = static_cast<std::int32_t>(code);
    return Step::kDone;
  }

  Step Control() {
    std::uint32_t what = 0;
    if (!bits_.Take(codeSize_, what)) return Step::kShort;
    if (what == kGrowCodeSize) {
      if (codeSize_ == kLastCodeSize) return Fail("shrink: the code size grows past 13 bits");
      ++codeSize_;
      return Step::kDone;
    }
    if (what == kPartialClear) {
      ClearLeaves();
      return Step::kDone;
    }
    return Fail("shrink: an unknown control code");
  }

  // The string of code into text_, first byte first; false on a loop, which
  // only damaged data can make.
  bool Spell(std::uint32_t code) {
    text_.clear();
    while (code >= kFirstFreeCode) {
      if (text_.size() == kCodeCount || prefix_[code] < 0) return false;
      text_.push_back(suffix_[code]);
      code = static_cast<std::uint32_t>(prefix_[code]);
    }
    if (code == kControlCode) return false;
    text_.push_back(static_cast<std::uint8_t>(code));
    std::reverse(text_.begin(), text_.end());
    return true;
  }

  // Frees every code that no other code extends; the lowest is reused first.
  void ClearLeaves() {
    std::vector<bool> extended(kCodeCount, false);
    for (std::uint32_t c = kFirstFreeCode; c < kCodeCount; ++c) {
      if (prefix_[c] >= static_cast<std::int32_t>(kFirstFreeCode)) extended[prefix_[c]] = true;
    }
    for (std::uint32_t c = kFirstFreeCode; c < kCodeCount; ++c) {
      if (!extended[c]) prefix_[c] = kUnused;
    }
    nextFree_ = kFirstFreeCode - 1;
    AdvanceFree();
  }

  void AdvanceFree() {
    do {
      ++nextFree_;
    } while (nextFree_ < kCodeCount && prefix_[nextFree_] != kUnused);
  }

  std::vector<std::int32_t> prefix_;  // kUnused: free
  std::vector<std::uint8_t> suffix_;
  std::vector<std::uint8_t> text_;
  int codeSize_ = kFirstCodeSize;
  std::int32_t previous_ = kNoPrevious;
  std::uint32_t nextFree_ = kFirstFreeCode;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeShrinkDecoder(const DecoderParams& params) {
  return std::make_unique<ShrinkDecoder>(params);
}

}  // namespace recover
