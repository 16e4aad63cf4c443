#pragma once
// One local file header as the recovery stage reads it, with sizes taken
// from the ZIP64 extra block where the 32-bit fields defer to it.

#include <cstdint>
#include <string>

#include "platform/ReadOnlyFile.h"

namespace recover {

struct LocalHeader {
  std::uint64_t headerOffset = 0;
  std::uint64_t dataOffset = 0;  // first byte after name and extra field
  std::uint16_t versionNeeded = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  bool zip64 = false;  // a ZIP64 block supplied a size
  std::string name;    // the raw name bytes
  std::string extra;   // the extra field without its ZIP64 blocks
};

// Reads and decodes the header at offset. False with a reason in *error when
// there is no complete header there (wrong signature, or the fixed part, the
// name or the extra field runs past the end of the file).
bool ReadLocalHeader(platform::ReadOnlyFile& file, std::uint64_t offset, LocalHeader& header,
                     std::string* error);

// The header at offset read with the given name and extra field lengths in
// place of the ones it declares (one of which is damaged). False when they do
// not fit the file.
bool ReadLocalHeaderWithLengths(platform::ReadOnlyFile& file, std::uint64_t offset,
                                std::uint16_t nameLength, std::uint16_t extraLength,
                                LocalHeader& header);

// The header at offset read whatever its signature says, for a header that
// other evidence vouches for.
bool ReadLocalHeaderWhateverSignature(platform::ReadOnlyFile& file, std::uint64_t offset,
                                      LocalHeader& header);

// The name and extra field lengths as the header at offset declares them.
bool ReadDeclaredLengths(platform::ReadOnlyFile& file, std::uint64_t offset,
                         std::uint16_t& nameLength, std::uint16_t& extraLength);

// True when raw is a whole number of extra blocks, each header's data size
// matching what follows it, with nothing left over.
bool IsWholeExtraField(const std::string& raw);

}  // namespace recover
