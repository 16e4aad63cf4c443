#pragma once
// The ZIP format as the scan engines and the recovery stage read and write it:
// signatures, record lengths (variable parts in the comments), field offsets,
// flag bits, methods, extra-field tags and the ZIP64 markers, with explicit
// little-endian readers. Callers read fixed parts into zero-filled arrays of
// the record's size first, so every offset below lies inside the array.

#include <cstddef>
#include <cstdint>

namespace zipformat {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;     // "PK\3\4"
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;  // "PK\7\8"
// The marker a split set's first part opens with (the descriptor's signature),
// or "PK00" where a set meant to be split came out as one part.
constexpr std::uint32_t kSpanningSignature = kDataDescriptorSignature;
constexpr std::uint32_t kSpanningOnePartSignature = 0x30304B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;   // "PK\1\2"
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;       // "PK\5\6"
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;  // "PK\6\6"
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;    // "PK\6\7"
constexpr std::size_t kSignatureSize = 4;

constexpr std::size_t kCentralHeaderSize = 46;   // + name + extra + comment
constexpr std::size_t kEndRecordSize = 22;       // + comment
constexpr std::size_t kZip64EndRecordSize = 56;  // + extensible data
constexpr std::size_t kZip64LocatorSize = 20;
// Central record fields.
constexpr std::size_t kCentralMadeByOffset = 4;
constexpr std::size_t kCentralFlagsOffset = 8;
constexpr std::size_t kCentralMethodOffset = 10;
constexpr std::size_t kCentralCrcOffset = 16;
constexpr std::size_t kCentralCompressedOffset = 20;
constexpr std::size_t kCentralUncompressedOffset = 24;
constexpr std::size_t kCentralNameLengthOffset = 28;  // then extra and comment lengths
constexpr std::size_t kCentralExtraLengthOffset = 30;
constexpr std::size_t kCentralCommentLengthOffset = 32;
constexpr std::size_t kCentralDiskOffset = 34;
constexpr std::size_t kCentralInternalOffset = 36;
constexpr std::size_t kCentralExternalOffset = 38;
constexpr std::size_t kCentralLocalOffset = 42;
// End record fields, 32- and 64-bit.
constexpr std::size_t kEndDirectoryDiskOffset = 6;
constexpr std::size_t kEndDirectorySizeOffset = 12;
constexpr std::size_t kEndDirectoryOffsetOffset = 16;
constexpr std::size_t kEndCommentLengthOffset = 20;
constexpr std::size_t kZip64EndDirectoryDiskOffset = 20;
constexpr std::size_t kZip64EndDirectorySizeOffset = 40;
constexpr std::size_t kZip64EndDirectoryOffsetOffset = 48;
constexpr std::uint32_t kDigitalSignatureSignature = 0x05054B50;  // "PK\5\5"
constexpr std::size_t kDigitalSignatureSize = 6;                  // + signature data

constexpr std::size_t kLocalHeaderSize = 30;  // + name + extra
constexpr std::size_t kVersionNeededOffset = 4;
constexpr std::size_t kFlagsOffset = 6;
constexpr std::size_t kMethodOffset = 8;
constexpr std::size_t kTimeOffset = 10;
constexpr std::size_t kDateOffset = 12;
constexpr std::size_t kCrcOffset = 14;
constexpr std::size_t kCompressedSizeOffset = 18;
constexpr std::size_t kUncompressedSizeOffset = 22;
constexpr std::size_t kNameLengthOffset = 26;
constexpr std::size_t kExtraLengthOffset = 28;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDescriptor = 0x0008;  // sizes and CRC-32 after the data
constexpr std::uint16_t kFlagUtf8 = 0x0800;
// Deflate's compression option bits 1 and 2 (both set: super fast).
constexpr std::uint16_t kFlagDeflateOptions = 0x0006;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodShrink = 1;
// Reduce with compression factors 1 to 4.
constexpr std::uint16_t kMethodReduceFactor1 = 2;
constexpr std::uint16_t kMethodReduceFactor4 = 5;
constexpr std::uint16_t kMethodImplode = 6;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kMethodDeflate64 = 9;
constexpr std::uint16_t kMethodBzip2 = 12;
constexpr std::uint16_t kMethodLzma = 14;
constexpr std::uint16_t kMethodZstd = 93;
constexpr std::uint16_t kMethodXz = 95;
constexpr std::uint16_t kMethodPpmd = 98;  // PPMd variant I revision 1
// LZMA: the stream ends with an end marker (otherwise at the declared size).
constexpr std::uint16_t kFlagLzmaEndMarker = 0x0002;
// LZMA data begins with the version of the encoder (2 bytes) and the size of
// the properties (2 bytes), then the properties themselves.
constexpr std::size_t kLzmaHeaderSize = 4;  // + properties
constexpr std::size_t kLzmaPropertiesSizeOffset = 2;
constexpr std::size_t kLzmaPropertiesSize = 5;  // lc/lp/pb byte, dictionary size
// PPMd data begins with 2 bytes: the model order less 1 (bits 0-3), the
// model's memory in MiB less 1 (bits 4-11), the restoration method (12-15).
constexpr std::size_t kPpmdHeaderSize = 2;
constexpr std::uint16_t kPpmdOrderMask = 0x000F;
constexpr unsigned kPpmdMemoryShift = 4;
constexpr std::uint16_t kPpmdMemoryMask = 0x00FF;
constexpr unsigned kPpmdRestorationShift = 12;

constexpr std::uint16_t kVersionDefault = 20;  // 2.0: deflate, folders
constexpr std::uint16_t kVersionZip64 = 45;
// The highest version a "version made by" byte names (6.3).
constexpr std::uint16_t kVersionHighest = 63;

// A signed data descriptor after the signature: CRC-32, compressed size,
// uncompressed size; 32-bit sizes, or 64-bit ones in ZIP64 archives.
constexpr std::size_t kDescriptorFieldsSize = 12;
constexpr std::size_t kDescriptorFields64Size = 20;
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
// Info-ZIP Unicode Path block: header, version (1), CRC-32 of the raw name,
// then the name in UTF-8.
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
constexpr std::uint8_t kUnicodePathVersion = 1;
constexpr std::size_t kUnicodePathVersionOffset = 4;
constexpr std::size_t kUnicodePathCrcOffset = 5;
constexpr std::size_t kUnicodePathFixedSize = 9;  // + name

// WinZip's AES block: the encryption's strength and the real method. Readers
// look for it in the central record.
constexpr std::uint16_t kAesExtraId = 0x9901;

// An extra field's length is a 16-bit count.
constexpr std::size_t kLongestExtraField = 0xFFFF;

// A 32-bit size or offset field holding this value defers to the ZIP64
// records; so does a 16-bit count holding the other.
constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Marker16 = 0xFFFF;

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
