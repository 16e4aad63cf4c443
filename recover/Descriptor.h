#pragma once
// Data descriptors: the CRC-32 and sizes that follow an entry's data when
// its local header could not carry them (general purpose bit 3).

#include <cstdint>
#include <optional>

#include "platform/ReadOnlyFile.h"

namespace recover {

struct Descriptor {
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t length = 0;  // bytes the descriptor occupies in the file
  bool signedRecord = false;
};

// The descriptor at offset (with or without signature, 32- or 64-bit sizes)
// whose values equal the measured ones, if any layout matches; 32-bit sizes
// match the measured ones modulo 2^32, as writers without ZIP64 record them.
std::optional<Descriptor> MatchDescriptor(platform::ReadOnlyFile& file, std::uint64_t offset,
                                          std::uint32_t crc, std::uint64_t compressedSize,
                                          std::uint64_t uncompressedSize);

// The same, of the one layout that occupies length bytes.
std::optional<Descriptor> MatchDescriptorOfLength(platform::ReadOnlyFile& file,
                                                  std::uint64_t offset, std::uint64_t length,
                                                  std::uint32_t crc, std::uint64_t compressedSize,
                                                  std::uint64_t uncompressedSize);

// The descriptor at offset whose sizes equal the measured ones, whatever its
// CRC-32 says: where damaged data of those sizes ends.
std::optional<Descriptor> MatchDescriptorSizes(platform::ReadOnlyFile& file, std::uint64_t offset,
                                               std::uint64_t compressedSize,
                                               std::uint64_t uncompressedSize);

// A signed descriptor found at offset, read as 32-bit sizes: what a writer
// declared even when the data does not match it.
std::optional<Descriptor> ReadSignedDescriptor(platform::ReadOnlyFile& file, std::uint64_t offset);

}  // namespace recover
