#pragma once
// Reads a range of the archive as a deflate bit stream (least significant bit
// first) from any bit position, through a bounded buffer: a decoder may start
// anywhere and jump about without holding the entry's data in memory.

#include <cstdint>
#include <vector>

#include "platform/ReadOnlyFile.h"

namespace recover {

class BitReader {
 public:
  // Bits of [begin, end) of the file; bit 0 is the low bit of byte begin.
  BitReader(platform::ReadOnlyFile& file, std::uint64_t begin, std::uint64_t end);

  std::uint64_t bitCount() const { return (end_ - begin_) * 8; }
  std::uint64_t begin() const { return begin_; }

  // The 32 bits from bit on, the first in the lowest place; bits past the
  // range read as 0 (a decoder checks its position against bitCount()).
  // Inline for the bits already buffered: a decoder asks for every symbol.
  std::uint32_t Peek(std::uint64_t bit) {
    const std::uint64_t byte = bit >> 3;
    if (byte < bufferStart_ || byte + kPeekBytes > bufferStart_ + bufferSize_) {
      return PeekSlowly(bit);
    }
    const std::uint8_t* p = buffer_.data() + (byte - bufferStart_);
    // Spelt out, not looped: compilers then read the kLoadBytes bytes as one
    // little-endian word, where a loop costs eight loads and shifts a symbol.
    static_assert(kLoadBytes == 8, "one 64-bit word is read");
    const std::uint64_t value = std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 |
                                std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24 |
                                std::uint64_t{p[4]} << 32 | std::uint64_t{p[5]} << 40 |
                                std::uint64_t{p[6]} << 48 | std::uint64_t{p[7]} << 56;
    return static_cast<std::uint32_t>(value >> (bit & 7));
  }

  // Bytes of the archive read so far, for the search budgets.
  std::uint64_t bytesLoaded() const { return loaded_; }

 private:
  static constexpr std::size_t kPeekBytes = 5;  // 32 bits at any bit offset
  // Read at once, one word: the buffer holds this many bytes past its end.
  static constexpr std::size_t kLoadBytes = 8;

  std::uint32_t PeekSlowly(std::uint64_t bit);
  void Load(std::uint64_t byte);

  platform::ReadOnlyFile& file_;
  std::uint64_t begin_;
  std::uint64_t end_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;  // relative to begin_
  std::size_t bufferSize_ = 0;
  std::uint64_t loaded_ = 0;
};

}  // namespace recover
