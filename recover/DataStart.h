#pragma once
// Where an entry's data starts when the name or extra field length of its
// header is damaged: at the one start, within what two 16-bit lengths can
// reach and before the next header, whose data the header's CRC-32 confirms.

#include <optional>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"
#include "recover/Evidence.h"
#include "recover/LocalHeader.h"

namespace recover {

// The header read again with the lengths that give that start (the name from
// the bytes there), or nothing when the declared start is plausible, nothing
// confirms another, or the evidence's budget is spent. Stored and deflated
// data, and the methods whose streams open recognisably (bzip2, xz, zstd,
// LZMA), with a declared CRC-32 only.
std::optional<LocalHeader> FindDataStart(platform::ReadOnlyFile& file, const LocalHeader& header,
                                         const Evidence& evidence, const StreamControl& control);

}  // namespace recover
