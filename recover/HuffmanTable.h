#pragma once
// A canonical Huffman code of deflate, built from its code lengths, that says
// whether the lengths make a code zlib would accept and decodes one symbol
// from the next bits of a stream.

#include <cstdint>

namespace recover {

constexpr int kMaxCodeLength = 15;
constexpr int kMaxSymbols = 288;

class HuffmanTable {
 public:
  // False when the lengths are over-subscribed, or leave codes unused where
  // deflate allows it only for a code of one symbol.
  bool Build(const std::uint8_t* lengths, int count, bool mayBeIncomplete);

  // The symbol whose code starts bits (least significant first), with the
  // code's length in *length; -1 when no code matches.
  int Decode(std::uint32_t bits, int* length) const {
    const std::uint16_t fast = fast_[bits & (kFastSize - 1)];
    if (fast != 0) {
      *length = fast & 0xF;
      return fast >> 4;
    }
    return DecodeSlowly(bits, length);
  }

 private:
  static constexpr int kFastBits = 10;
  static constexpr int kFastSize = 1 << kFastBits;

  int DecodeSlowly(std::uint32_t bits, int* length) const;

  std::uint16_t fast_[kFastSize];  // symbol << 4 | length; 0: longer than kFastBits
  std::uint16_t count_[kMaxCodeLength + 1];
  std::uint16_t symbol_[kMaxSymbols];
};

}  // namespace recover
