#pragma once
// What the archive says of where a deflated entry's data ends and what it
// holds: the places its stream may end, its CRC-32 and its size.

#include <cstdint>
#include <optional>

#include "platform/ReadOnlyFile.h"
#include "recover/Evidence.h"
#include "recover/LocalHeader.h"

namespace recover {

// Whether a stream ending at byte offset end ends where the entry's data
// may: at its declared end, at a record the archive holds, or at the file's.
class DataEnds {
 public:
  DataEnds(platform::ReadOnlyFile& file, const Evidence& evidence, const LocalHeader& h);
  bool Contains(std::uint64_t end);

 private:
  platform::ReadOnlyFile& file_;
  const Evidence& evidence_;
  std::uint64_t declared_ = 0;
};

// The entry's CRC-32 where the archive states it, for a stream ending at
// streamEnd (a descriptor may follow it).
std::optional<std::uint32_t> StatedCrc(platform::ReadOnlyFile& file, const LocalHeader& h,
                                       std::uint64_t streamEnd);

// The entry's uncompressed size where the archive states it.
std::optional<std::uint64_t> StatedSize(platform::ReadOnlyFile& file, const LocalHeader& h,
                                        std::uint64_t streamEnd);

}  // namespace recover
