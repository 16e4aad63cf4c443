#pragma once
// How much of a damaged xz stream's output its own checks prove. Each block
// ends with a check (CRC-32, CRC-64 or SHA-256) of what it decodes to, which
// liblzma compares at the block's end; the blocks before the damage are
// thereby known good, though the stream as a whole failed.

#include <cstdint>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"

namespace recover {

// Bytes from the start of the output of the xz stream at dataOffset that lie
// in whole blocks whose check was computed and matched, counted up to most
// at the latest, reading no further than control.sourceEnd. 0 where the
// stream has no check (type None) or one this liblzma cannot compute.
std::uint64_t XzProvenPrefix(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                             std::uint64_t most, const StreamControl& control);

}  // namespace recover
