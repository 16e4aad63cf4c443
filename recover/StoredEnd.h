#pragma once
// Where stored data of unknown or doubtful length ends: at the first
// candidate boundary (a local header or a data descriptor) whose CRC-32 over
// the bytes before it confirms it.

#include <cstdint>
#include <optional>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"
#include "recover/Evidence.h"

namespace recover {

struct StoredEnd {
  std::uint32_t crc = 0;
  std::uint64_t length = 0;            // bytes of data
  std::uint64_t descriptorLength = 0;  // a descriptor that follows them
};

// expectedCrc: the header's CRC-32 when it declares one; without it only a
// descriptor whose CRC-32 and sizes match the bytes before it confirms an end.
// Reads at most what the evidence's budget grants.
std::optional<StoredEnd> FindStoredEnd(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                       std::optional<std::uint32_t> expectedCrc,
                                       const Evidence& evidence, const StreamControl& control);

}  // namespace recover
