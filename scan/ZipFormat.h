#pragma once
// The ZIP records the scan engines read, as named constants and explicit
// little-endian readers. Callers read fixed parts into zero-filled arrays of
// the record's size first, so every offset below lies inside the array.

#include <cstddef>
#include <cstdint>

namespace zipformat {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;     // "PK\3\4"
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;  // "PK\7\8"
constexpr std::size_t kSignatureSize = 4;

constexpr std::size_t kLocalHeaderSize = 30;  // + name + extra
constexpr std::size_t kVersionNeededOffset = 4;
constexpr std::size_t kFlagsOffset = 6;
constexpr std::size_t kMethodOffset = 8;
constexpr std::size_t kTimeOffset = 10;
constexpr std::size_t kDateOffset = 12;
constexpr std::size_t kCompressedSizeOffset = 18;
constexpr std::size_t kUncompressedSizeOffset = 22;
constexpr std::size_t kNameLengthOffset = 26;
constexpr std::size_t kExtraLengthOffset = 28;

constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kVersionZip64 = 45;

// A signed data descriptor after the signature: CRC-32, compressed size,
// uncompressed size.
constexpr std::size_t kDescriptorFieldsSize = 12;
constexpr std::size_t kDescriptorFieldsCompressedOffset = 4;
constexpr std::size_t kDescriptorFieldsUncompressedOffset = 8;

// A descriptor taken blind as the 16 bytes before the next header.
constexpr std::size_t kDescriptorSize = 16;
constexpr std::size_t kDescriptorCompressedOffset = 8;
constexpr std::size_t kDescriptorUncompressedOffset = 12;

// ZIP64 extended information block: header ID, data size, then the 64-bit
// uncompressed and compressed sizes.
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::size_t kExtraBlockHeaderSize = 4;
constexpr std::size_t kExtraBlockDataSizeOffset = 2;
constexpr std::size_t kZip64SizesSize = 16;
constexpr std::size_t kZip64UncompressedOffset = 0;
constexpr std::size_t kZip64CompressedOffset = 8;
constexpr std::size_t kZip64SizeFieldSize = 8;

// A 32-bit size field holding this value defers to the ZIP64 block.
constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;

constexpr unsigned char kSignatureFirstByte = 0x50;   // 'P'
constexpr unsigned char kSignatureSecondByte = 0x4B;  // 'K'

inline std::uint16_t ReadLe16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t ReadLe32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline std::uint64_t ReadLe64(const unsigned char* bytes) {
  return static_cast<std::uint64_t>(ReadLe32(bytes)) |
         (static_cast<std::uint64_t>(ReadLe32(bytes + 4)) << 32);
}

inline bool IsSignature(const unsigned char* bytes, std::uint32_t signature) {
  return ReadLe32(bytes) == signature;
}

}  // namespace zipformat
