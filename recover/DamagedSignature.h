#pragma once
// A local header whose signature bytes are damaged, where the layout says an
// entry begins: right after an entry whose end evidence confirmed, or at the
// start of the file. Its fields must look like a header's and its data must
// verify by a CRC-32 over real bytes; a chance pattern does neither.

#include <cstdint>
#include <optional>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"
#include "recover/Evidence.h"
#include "recover/LocalHeader.h"

namespace recover {

// The header at offset read whatever its signature says, when its fields are
// plausible and its entry, checked without output within the evidence's
// budgets, verifies with data. Nothing when a local header signature is
// there: such a header is a candidate already.
std::optional<LocalHeader> HeaderWithDamagedSignature(platform::ReadOnlyFile& file,
                                                      std::uint64_t offset,
                                                      const Evidence& evidence,
                                                      const StreamControl& control);

}  // namespace recover
