#pragma once
// Can a deflated entry be inflated in one call instead of streamed? One whose
// header declares modest sizes and a CRC-32 is read whole and inflated into a
// buffer of its declared size, which is much faster for the many small
// entries of an archive. The result stands only where streaming would give
// the same: the stream ends inside the declared compressed size, fits the
// declared uncompressed size and has the declared CRC-32. Anything else (a
// lying size, damaged data, a cut) is left to the streaming decoder, which
// reads the data again; nothing is handed to the sink before then.

#include <optional>

#include "recover/DataStream.h"

namespace recover {

// The result of the whole entry with its bytes handed to sink, or nothing
// (nothing written) when the entry must be streamed or a stop was asked for.
// Either way *counted receives the bytes the read counted as progress, which
// the streaming decoder that reads them again must not count twice.
std::optional<StreamResult> InflateWhole(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                         std::uint64_t outputLimit, const DataSink& sink,
                                         const StreamControl& control, std::uint64_t* counted);

}  // namespace recover
