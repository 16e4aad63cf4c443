#pragma once
// Gets back what a damaged deflate stream still holds: the blocks before the
// damage as they are, and the blocks after it, found by searching bit
// positions for a chain of blocks that reaches the stream's end, decoded with
// a window of unknown bytes. Each unknown byte is a copy of one of the lost
// positions before the resynchronisation point and is written as 0; known
// bytes land at their true offsets when the entry's size is known.

#include "recover/EntryCheck.h"
#include "recover/Evidence.h"

namespace recover {

enum class SalvageEnd {
  kLeft,        // e and the output are as they were
  kSalvaged,    // the output holds the salvage (or stopped), and e says so
  kWriteAgain,  // the output was rewritten but its tail refused: e is as it
                // was, and the output is to be written again as it was
};

// For a deflated entry the check found damaged, with an output: when our own
// decoder finds the damage too (a block that does not decode, or a copy no
// deflater of the zlib family writes), rewrites the output as known prefix,
// zeros for what is lost and what a chain of blocks after the damage still
// holds, and records that in e (bytesRecovered then counts known bytes only).
// Leaves e as it is otherwise: for an intact stream or data cut short
// (kLeft), or a tail the witness refuses while it is written (kWriteAgain).
SalvageEnd SalvageDeflated(platform::ReadOnlyFile& file, const Evidence& evidence,
                           const EntryOutput& output, const StreamControl& control,
                           CheckedEntry& e);

}  // namespace recover
