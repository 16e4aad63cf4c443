#pragma once
// One deflate block read from any bit position: its header (type, final
// flag, Huffman tables) and its symbols up to the end-of-block code. What the
// symbols produce is the caller's: a copy may reach into bytes it does not
// know, and it alone can say whether a distance is possible.

#include <cstdint>
#include <memory>

#include "recover/BitReader.h"
#include "recover/HuffmanTable.h"

namespace recover {

constexpr std::uint32_t kDeflateWindow = 32768;

enum class BlockType { kStored, kFixed, kDynamic };

struct BlockHeader {
  std::uint64_t headerBit = 0;  // where the header starts
  std::uint64_t dataBit = 0;    // first bit after it (stored: first data byte)
  bool final = false;
  BlockType type = BlockType::kFixed;
  std::uint32_t storedLength = 0;
  // The tables of a fixed or dynamic block.
  std::shared_ptr<const HuffmanTable> literals;
  std::shared_ptr<const HuffmanTable> distances;
};

// False when no block can start at bit: a reserved type, a stored length
// whose complement disagrees, or code lengths zlib would refuse (counts out
// of range, incomplete or over-subscribed codes, no end-of-block code).
bool ReadBlockHeader(BitReader& bits, std::uint64_t bit, BlockHeader* header);

enum class BlockEnd {
  kEnd,       // the end-of-block code
  kBadCode,   // bits no code matches, or a reserved length or distance
  kBadCopy,   // a distance the output refuses
  kPastData,  // the block runs past the end of the range
  kTooLong,   // more symbols than the caller allows
};

// Bases and extra bits of the length and distance codes.
struct CopyCode {
  std::uint16_t base;
  std::uint8_t extra;
};
extern const CopyCode kLengthCodes[29];
extern const CopyCode kDistanceCodes[30];

// Decodes the symbols of the block at header from header.dataBit into out,
// which has Symbol(bit) (told where each symbol starts), Literal(byte) and
// Copy(length, distance) -> bool (false for a distance it refuses); *endBit is where decoding
// stopped (after the end-of-block code for kEnd).
template <typename Out>
BlockEnd DecodeBlock(BitReader& bits, const BlockHeader& header, Out& out, std::uint64_t maxSymbols,
                     std::uint64_t* endBit) {
  std::uint64_t bit = header.dataBit;
  const std::uint64_t limit = bits.bitCount();
  if (header.type == BlockType::kStored) {
    const std::uint64_t end = bit + 8ull * header.storedLength;
    if (end > limit) {
      *endBit = limit;
      return BlockEnd::kPastData;
    }
    for (; bit < end; bit += 8) {
      out.Symbol(bit);
      out.Literal(static_cast<std::uint8_t>(bits.Peek(bit)));
    }
    *endBit = bit;
    return BlockEnd::kEnd;
  }
  const HuffmanTable& literals = *header.literals;
  const HuffmanTable& distances = *header.distances;
  for (std::uint64_t symbols = 0;; ++symbols) {
    *endBit = bit;
    if (bit >= limit) return BlockEnd::kPastData;
    if (symbols > maxSymbols) return BlockEnd::kTooLong;
    out.Symbol(bit);
    int length = 0;
    // One read of 32 bits holds a length code (15 bits at most) and its
    // extra bits (5), and another a distance code (15) and its extra (13).
    std::uint32_t word = bits.Peek(bit);
    const int symbol = literals.Decode(word, &length);
    if (symbol < 0) return BlockEnd::kBadCode;
    bit += static_cast<unsigned>(length);
    if (symbol < 256) {
      out.Literal(static_cast<std::uint8_t>(symbol));
      continue;
    }
    if (symbol == 256) {
      *endBit = bit;
      return bit <= limit ? BlockEnd::kEnd : BlockEnd::kPastData;
    }
    if (symbol - 257 >= 29) return BlockEnd::kBadCode;
    const CopyCode lengthCode = kLengthCodes[symbol - 257];
    const std::uint32_t copyLength =
        lengthCode.base + ((word >> length) & ((1u << lengthCode.extra) - 1));
    bit += lengthCode.extra;
    word = bits.Peek(bit);
    const int distanceSymbol = distances.Decode(word, &length);
    if (distanceSymbol < 0 || distanceSymbol >= 30) return BlockEnd::kBadCode;
    bit += static_cast<unsigned>(length);
    const CopyCode distanceCode = kDistanceCodes[distanceSymbol];
    const std::uint32_t distance =
        distanceCode.base + ((word >> length) & ((1u << distanceCode.extra) - 1));
    bit += distanceCode.extra;
    if (!out.Copy(copyLength, distance)) return BlockEnd::kBadCopy;
  }
}

}  // namespace recover
