#include "recover/ImplodeDecoder.h"

#include <cstdint>

#include "recover/StepDecoder.h"

namespace recover {
namespace {

constexpr std::uint16_t kLargeWindowFlag = 1u << 1;
constexpr std::uint16_t kLiteralTreeFlag = 1u << 2;
constexpr int kLiteralSymbols = 256;
constexpr int kLengthSymbols = 64;
constexpr int kDistanceSymbols = 64;
constexpr int kMaxCodeBits = 16;
constexpr std::uint32_t kLongLengthSymbol = 63;  // 8 more bits follow

// A Shannon-Fano tree as implode sends it: per run of symbols one byte, the
// code length less one in the low four bits and the run length less one in
// the high four. Its codes are those of a canonical code with every bit
// inverted.
class ShannonFano {
 public:
  // Reads the tree from bits; false with *why set when it is not a tree.
  bool Read(BitQueue& bits, int symbols, bool& shortOfBits, const char** why) {
    shortOfBits = false;
    std::uint32_t runs = 0;
    if (!bits.Take(8, runs)) return shortOfBits = true, false;
    std::uint8_t lengths[kLiteralSymbols];
    int n = 0;
    for (std::uint32_t i = 0; i <= runs; ++i) {
      std::uint32_t run = 0;
      if (!bits.Take(8, run)) return shortOfBits = true, false;
      const int count = static_cast<int>(run >> 4) + 1;
      if (n + count > symbols) return *why = "implode: a tree with too many codes", false;
      for (int k = 0; k < count; ++k) lengths[n++] = static_cast<std::uint8_t>((run & 0xF) + 1);
    }
    if (n != symbols) return *why = "implode: a tree with too few codes", false;
    return Build(lengths, symbols, why);
  }

  // The next symbol; -1 when too few bits are queued, -2 for no code.
  int Decode(BitQueue& bits) const {
    std::uint32_t code = 0;
    std::uint32_t first = 0;
    std::uint32_t index = 0;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
      std::uint32_t bit = 0;
      if (!bits.Take(1, bit)) return -1;
      code |= bit ^ 1u;
      const std::uint32_t count = count_[length];
      if (code - first < count) return symbol_[index + code - first];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -2;
  }

 private:
  bool Build(const std::uint8_t* lengths, int symbols, const char** why) {
    for (auto& c : count_) c = 0;
    for (int s = 0; s < symbols; ++s) ++count_[lengths[s]];
    std::int32_t left = 1;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
      left = (left << 1) - count_[length];
      if (left < 0) return *why = "implode: a tree whose codes overlap", false;
    }
    std::uint16_t offset[kMaxCodeBits + 2] = {};
    for (int length = 1; length <= kMaxCodeBits; ++length) {
      offset[length + 1] = static_cast<std::uint16_t>(offset[length] + count_[length]);
    }
    for (int s = 0; s < symbols; ++s) symbol_[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
    return true;
  }

  std::uint16_t count_[kMaxCodeBits + 1] = {};
  std::uint16_t symbol_[kLiteralSymbols] = {};
};

class ImplodeDecoder : public StepDecoder {
 public:
  explicit ImplodeDecoder(const DecoderParams& params)
      : StepDecoder(params),
        literalTree_((params.flags & kLiteralTreeFlag) != 0),
        lowDistanceBits_((params.flags & kLargeWindowFlag) != 0 ? 7 : 6),
        minCopy_(literalTree_ ? 3 : 2),
        treesLeft_(literalTree_ ? 3 : 2) {}

 private:
  Step DecodeStep() override {
    if (treesLeft_ > 0) return ReadTree();
    std::uint32_t isLiteral = 0;
    if (!bits_.Take(1, isLiteral)) return Step::kShort;
    if (isLiteral != 0) return Literal();
    std::uint32_t low = 0;
    if (!bits_.Take(lowDistanceBits_, low)) return Step::kShort;
    const int high = distances_.Decode(bits_);
    if (high < 0) return high == -1 ? Step::kShort : Fail("implode: no distance code matches");
    std::uint32_t length = 0;
    const int symbol = lengths_.Decode(bits_);
    if (symbol < 0) return symbol == -1 ? Step::kShort : Fail("implode: no length code matches");
    length = static_cast<std::uint32_t>(symbol);
    if (length == kLongLengthSymbol) {
      std::uint32_t more = 0;
      if (!bits_.Take(8, more)) return Step::kShort;
      length += more;
    }
    const std::uint32_t distance =
        ((static_cast<std::uint32_t>(high) << lowDistanceBits_) | low) + 1;
    Copy(distance, length + minCopy_);
    return Step::kDone;
  }

  Step Literal() {
    std::uint32_t byte = 0;
    if (!literalTree_) {
      if (!bits_.Take(8, byte)) return Step::kShort;
    } else {
      const int symbol = literals_.Decode(bits_);
      if (symbol < 0) return symbol == -1 ? Step::kShort : Fail("implode: no literal code matches");
      byte = static_cast<std::uint32_t>(symbol);
    }
    Emit(static_cast<std::uint8_t>(byte));
    return Step::kDone;
  }

  // The literal tree when there is one, then the length tree, then the
  // distance tree.
  Step ReadTree() {
    ShannonFano* tree = &distances_;
    int symbols = kDistanceSymbols;
    if (treesLeft_ == 3) {
      tree = &literals_;
      symbols = kLiteralSymbols;
    } else if (treesLeft_ == 2) {
      tree = &lengths_;
      symbols = kLengthSymbols;
    }
    ShannonFano read;
    bool shortOfBits = false;
    const char* why = "";
    if (!read.Read(bits_, symbols, shortOfBits, &why)) {
      return shortOfBits ? Step::kShort : Fail(why);
    }
    *tree = read;
    --treesLeft_;
    return Step::kDone;
  }

  const bool literalTree_;
  const int lowDistanceBits_;
  const std::uint32_t minCopy_;
  int treesLeft_;
  ShannonFano literals_;
  ShannonFano lengths_;
  ShannonFano distances_;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeImplodeDecoder(const DecoderParams& params) {
  return std::make_unique<ImplodeDecoder>(params);
}

}  // namespace recover
