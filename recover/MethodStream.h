#pragma once
// Streams an entry's compressed data whatever its method: deflate through
// its own reader, every other method this build decodes through its
// StreamDecoder.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"
#include "recover/LocalHeader.h"

namespace recover {

// Whether this build decodes data compressed with method (stored aside).
bool DecodesMethod(std::uint16_t method);

// The name a reason gives the method's data ("deflate", "bzip2" ...).
std::string MethodName(std::uint16_t method);

// Decodes the data that header places, producing at most outputLimit bytes.
// A method whose streams may expand without bound is held to what its input
// could give at deflate's highest ratio, or its declared size if that is more.
StreamResult StreamCompressed(platform::ReadOnlyFile& file, const LocalHeader& header,
                              std::uint64_t outputLimit, const DataSink& sink,
                              const StreamControl& control);

// The method whose stream signature opens the data at offset (bzip2, xz,
// zstd), if any: where a header's method field is damaged, the data says
// which one to try.
std::optional<std::uint16_t> MethodBySignature(platform::ReadOnlyFile& file, std::uint64_t offset);

}  // namespace recover
