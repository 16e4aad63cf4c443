#pragma once
// The ZIP records the recovery stage reads and writes, with their fixed sizes
// (variable parts in the comments) and the flag and method values it acts on.

#include <cstdint>

namespace recover {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::size_t kLocalHeaderSize = 30;  // + name + extra
constexpr std::uint32_t kDescriptorSignature = 0x08074B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::size_t kCentralHeaderSize = 46;  // + name + extra + comment
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::size_t kEndRecordSize = 22;  // + comment
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;
constexpr std::size_t kZip64EndRecordSize = 56;  // + extensible data
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::size_t kZip64LocatorSize = 20;

constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::size_t kExtraBlockHeaderSize = 4;  // id + data size

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;

constexpr std::uint16_t kVersionDefault = 20;  // 2.0: deflate, folders
constexpr std::uint16_t kVersionZip64 = 45;

// A 32-bit size or offset field holding this value defers to the ZIP64 record.
constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Marker16 = 0xFFFF;

}  // namespace recover
