#pragma once
// bzip2 data decoded a block per core. Each block is cut out at its magic
// and decoded by our own block decoder, or by libbz2 as a stream of its own
// where ours refuses it; its output is given out only once
// the block's CRC matched and it ended exactly where the next magic
// starts, which is where one decoder would have gone on. On any doubt (a
// block that does not decode so, the combined CRC, a cut stream) the data
// is decoded again by one decoder from the start, past the bytes already
// given, so that the output is always what one decoder gives.

#include <cstdint>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"

namespace recover {

// As StreamDecoded with the bzip2 decoder, and the same result.
StreamResult StreamBzip2(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                         std::uint64_t outputLimit, const DataSink& sink,
                         const StreamControl& control);

}  // namespace recover
