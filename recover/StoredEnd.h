#pragma once
// Where stored data of unknown or doubtful length ends: at the first
// candidate boundary (a local header, a data descriptor, the central
// directory or an end record) whose CRC-32 over the bytes before it confirms
// it, or at a descriptor whose sizes say so although the CRC-32 does not.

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
  // False when only a descriptor's sizes place the end: the bytes before it
  // do not give its CRC-32, and are damaged.
  bool crcConfirmed = true;
  std::uint32_t declaredCrc = 0;  // that descriptor's
};

// expectedCrc: the header's CRC-32 when it declares one; without it only a
// descriptor whose CRC-32 and sizes match the bytes before it confirms an end.
// Reads at most what the evidence's budgets grant.
std::optional<StoredEnd> FindStoredEnd(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                       std::optional<std::uint32_t> expectedCrc,
                                       const Evidence& evidence, const StreamControl& control);

}  // namespace recover
