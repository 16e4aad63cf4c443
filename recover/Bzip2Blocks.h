#pragma once
// Where a bzip2 stream's blocks lie: each opens with a 48-bit magic at any
// bit offset, and one block cut out and wrapped as a stream of its own can
// be decoded apart from the others.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recover {

// "BZh" and the block-size digit before the first block.
constexpr std::size_t kBzip2HeaderSize = 4;
constexpr int kBzip2MagicBits = 48;
constexpr int kBzip2CrcBits = 32;
constexpr std::uint64_t kBzip2BlockMagic = 0x314159265359;
constexpr std::uint64_t kBzip2EndMagic = 0x177245385090;

// Whether data opens with a bzip2 stream header ("BZh1" to "BZh9").
bool IsBzip2Header(const std::uint8_t* data, std::size_t size);

// The size bits at bit offset `bit` of data (most significant first), size
// at most 57; the caller makes sure they lie within data.
std::uint64_t BitsAt(const std::uint8_t* data, std::uint64_t bit, int size);

// Bit offsets, from `fromBit` on, where a block magic or the end magic
// starts and whose 48 bits lie within data[0, size). A magic can also
// occur by chance inside a block's coded data: these are candidates.
std::vector<std::uint64_t> Bzip2MagicsFrom(const std::uint8_t* data, std::size_t size,
                                           std::uint64_t fromBit);

// A stream of one block: header (its block-size digit as in the original),
// the bits [fromBit, toBit) of data (block magic, block CRC, coded data),
// the end magic, and the block's CRC as the stream's combined CRC (the
// combined CRC of one block is that block's CRC).
std::vector<std::uint8_t> Bzip2OneBlockStream(const std::uint8_t* data, std::uint8_t sizeDigit,
                                              std::uint64_t fromBit, std::uint64_t toBit);

}  // namespace recover
