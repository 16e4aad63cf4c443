#pragma once
// Data decoded first by a decoder that works on several cores and, where
// that pass may have given less than one decoder would (a damaged or cut
// stream, whose last bytes depend on how the threads met the damage), decoded
// again by one decoder from the start, the sink given only the bytes past
// those it already has. The result is then always what one decoder gives.

#include <cstdint>
#include <functional>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"
#include "recover/StreamDecoder.h"

namespace recover {

// Threads for one stream: the machine's cores, a few at most.
unsigned DecodingThreads();

// doubted: whether the first pass's result must be decoded again.
StreamResult StreamOnCoresThenOne(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                  StreamDecoder& onCores,
                                  const std::function<bool(const StreamResult&)>& doubted,
                                  StreamDecoder& one, std::uint64_t outputLimit,
                                  const DataSink& sink, const StreamControl& control);

}  // namespace recover
