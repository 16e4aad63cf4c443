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
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kLoadBytes; ++i) {
      value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    }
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
