#pragma once
// Locates one entry's data and decides what it is worth: verified, damaged
// (with the bytes that could be recovered), not checkable, or skipped. The
// header's sizes, CRC-32 and method are claims: the end of a deflate stream,
// a descriptor that matches what was measured, or a boundary whose CRC-32
// confirms the bytes before it outweigh them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"
#include "recover/Evidence.h"
#include "recover/LocalHeader.h"
#include "recover/SalvageReport.h"

namespace recover {

enum class EntryState {
  kVerified,      // decoded, and its CRC-32 equals what the archive declares
  kDamaged,       // decoding failed or did not match; the bytes decoded were recovered
  kNotCheckable,  // encrypted or another compression method; delimited but not decoded
  kSkipped,       // its data cannot be delimited
};

// How far an entry's output may go beyond its declared size when its data
// cannot be verified: enough to keep what a slightly wrong header hides, never
// a bomb. An entry that declares no size at all is bounded by this alone.
constexpr std::uint64_t kExpansionMargin = 1024 * 1024;

struct CheckedEntry {
  // The header as read, with the method the data proved to have, and the
  // name, extra field and data offset it proved to have where its name or
  // extra field length was damaged.
  LocalHeader header;
  EntryState state = EntryState::kSkipped;
  std::string reason;  // why the entry is not verified; empty when it is
  // The values a rebuilt archive records (measured for verified entries,
  // declared for the others).
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  // End of the entry in the source (data and descriptor) when evidence
  // confirms it; nothing within it is another entry.
  std::uint64_t extentEnd = 0;
  // End of the source bytes the entry's output came from.
  std::uint64_t dataEnd = 0;
  std::uint64_t bytesRecovered = 0;  // uncompressed bytes handed to the output
  // Of those, the bytes known good: all of a verified entry's; of a damaged
  // one, those before the point where the data went wrong, where that point
  // is known (the cut of data cut short, a salvage's known bytes) and a
  // stored entry's own bytes; none where nothing shows where the damage lies.
  std::uint64_t bytesKnown = 0;
  bool stopped = false;  // the stop flag ended the check
  // A damaged deflate stream picked up again after the damage.
  std::optional<SalvageReport> salvage;
};

// Where an entry's uncompressed bytes go. restart drops what write received
// so far, before the data is written again from its start.
struct EntryOutput {
  DataSink write;  // empty: only verify
  std::function<void()> restart;
  // Drops what was written after the first `length` bytes since the last
  // restart, so that a salvage keeps the prefix the check wrote; false, with
  // nothing dropped, when fewer were written. Empty: the output cannot.
  std::function<bool(std::uint64_t length)> keep;
};

// With an output, what an unverified entry writes is bounded by its declared
// size plus kExpansionMargin; a verified one writes exactly its data.
CheckedEntry CheckEntry(platform::ReadOnlyFile& file, const LocalHeader& header,
                        const Evidence& evidence, const EntryOutput& output,
                        const StreamControl& control);

}  // namespace recover
