#include "recover/StreamOpening.h"

#include <cstring>

#include "recover/Crc32.h"
#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;

namespace {

// bzip2: "BZh" and the block size digit, then the first block's magic (the
// first block starts on a byte) or, for empty data, the end-of-stream magic.
constexpr std::uint8_t kBzip2Magic[] = {'B', 'Z', 'h'};
constexpr std::uint8_t kBzip2LeastBlockSize = '1';
constexpr std::uint8_t kBzip2MostBlockSize = '9';
constexpr std::uint8_t kBzip2BlockMagic[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
constexpr std::uint8_t kBzip2EndMagic[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
constexpr std::size_t kBzip2BlockSizeOffset = sizeof kBzip2Magic;
constexpr std::size_t kBzip2FirstMagicOffset = kBzip2BlockSizeOffset + 1;

// xz: the magic, two bytes of stream flags (the first reserved as zero, the
// second a check type in its low four bits) and their CRC-32.
constexpr std::uint8_t kXzMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::size_t kXzFlagsSize = 2;
constexpr std::uint8_t kXzReservedCheckBits = 0xF0;

// zstd: a frame's magic, then its header descriptor whose reserved bit is
// clear; or a skippable frame, whose magic's low four bits are free.
constexpr std::uint32_t kZstdFrameMagic = 0xFD2FB528;
constexpr std::uint8_t kZstdDescriptorReservedBit = 0x08;
constexpr std::uint32_t kZstdSkippableMagic = 0x184D2A50;
constexpr std::uint32_t kZstdSkippableMask = 0xFFFFFFF0;

// LZMA properties byte: (pb * 5 + lp) * 9 + lc, with pb and lp up to 4 and lc
// up to 8.
constexpr std::uint8_t kLzmaPropertiesLimit = 9 * 5 * 5;

bool StartsWith(const std::uint8_t* data, std::size_t size, std::size_t at,
                const std::uint8_t* magic, std::size_t magicSize) {
  return size >= at + magicSize && std::memcmp(data + at, magic, magicSize) == 0;
}

bool OpensBzip2(const std::uint8_t* data, std::size_t size) {
  if (!StartsWith(data, size, 0, kBzip2Magic, sizeof kBzip2Magic) ||
      size <= kBzip2BlockSizeOffset) {
    return false;
  }
  const std::uint8_t blockSize = data[kBzip2BlockSizeOffset];
  if (blockSize < kBzip2LeastBlockSize || blockSize > kBzip2MostBlockSize) return false;
  return StartsWith(data, size, kBzip2FirstMagicOffset, kBzip2BlockMagic,
                    sizeof kBzip2BlockMagic) ||
         StartsWith(data, size, kBzip2FirstMagicOffset, kBzip2EndMagic, sizeof kBzip2EndMagic);
}

bool OpensXz(const std::uint8_t* data, std::size_t size) {
  if (!StartsWith(data, size, 0, kXzMagic, sizeof kXzMagic)) return false;
  ByteCursor cursor(data + sizeof kXzMagic, size - sizeof kXzMagic);
  const std::uint8_t reserved = cursor.U8();
  const std::uint8_t check = cursor.U8();
  const std::uint32_t crc = cursor.U32();
  return cursor.ok() && reserved == 0 && (check & kXzReservedCheckBits) == 0 &&
         crc == Crc32(0, data + sizeof kXzMagic, kXzFlagsSize);
}

bool OpensZstd(const std::uint8_t* data, std::size_t size) {
  ByteCursor cursor(data, size);
  const std::uint32_t magic = cursor.U32();
  if (!cursor.ok()) return false;
  if ((magic & kZstdSkippableMask) == kZstdSkippableMagic) return true;
  const std::uint8_t descriptor = cursor.U8();
  return cursor.ok() && magic == kZstdFrameMagic && (descriptor & kZstdDescriptorReservedBit) == 0;
}

bool OpensLzma(const std::uint8_t* data, std::size_t size) {
  ByteCursor cursor(data, size);
  cursor.Skip(kLzmaPropertiesSizeOffset);  // the encoder's version, any
  const std::uint16_t propertiesSize = cursor.U16();
  const std::uint8_t properties = cursor.U8();
  return cursor.ok() && propertiesSize == kLzmaPropertiesSize && properties < kLzmaPropertiesLimit;
}

}  // namespace

bool HasKnownOpening(std::uint16_t method) {
  return method == kMethodBzip2 || method == kMethodXz || method == kMethodZstd ||
         method == kMethodLzma;
}

bool OpensStream(std::uint16_t method, const std::uint8_t* data, std::size_t size) {
  switch (method) {
    case kMethodBzip2:
      return OpensBzip2(data, size);
    case kMethodXz:
      return OpensXz(data, size);
    case kMethodZstd:
      return OpensZstd(data, size);
    case kMethodLzma:
      return OpensLzma(data, size);
    default:
      return false;
  }
}

}  // namespace recover
