#pragma once
// Where the data of an entry that cannot be decoded (encrypted, or of a
// method this build does not decode) ends, and the CRC-32 and sizes to keep
// it with: such data is copied whole or not at all, so its length must come
// from evidence around it rather than from the data.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ReadOnlyFile.h"
#include "recover/Evidence.h"
#include "recover/LocalHeader.h"

namespace recover {

struct OpaqueExtent {
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t descriptorLength = 0;  // a descriptor after the data, when one is there
  // The end is where the archive's layout has a record or the file ends.
  bool confirmed = false;
  // Said in the report when the length is only that of the gap before the next record.
  std::string caveat;
};

// From the best evidence in turn: a signed descriptor as far from the data as
// it says, the header's sizes, the central record, each confirmed by the
// layout where the next record starts; failing that the first of them (which
// may run past the end of a cut file); failing that the gap up to the next
// record. Nothing when the data has no end to be found.
std::optional<OpaqueExtent> FindOpaqueExtent(platform::ReadOnlyFile& file, const Evidence& evidence,
                                             const LocalHeader& header);

}  // namespace recover
