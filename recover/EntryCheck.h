#pragma once
// Locates one entry's data and decides what it is worth: verified, damaged
// (with the bytes that could be recovered), not checkable, or skipped.

#include <cstdint>
#include <string>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"
#include "recover/LocalHeader.h"

namespace recover {

enum class EntryState {
  kVerified,      // decoded, CRC-32 and size equal what the archive declares
  kDamaged,       // decoding failed or did not match; the bytes decoded were recovered
  kNotCheckable,  // encrypted or another compression method; delimited but not decoded
  kSkipped,       // its data cannot be delimited
};

// How far a deflate stream may produce beyond its declared size before it is
// cut off: enough to keep what a slightly wrong header hides, never a bomb.
constexpr std::uint64_t kExpansionMargin = 1024 * 1024;

struct CheckedEntry {
  LocalHeader header;
  EntryState state = EntryState::kSkipped;
  std::string reason;  // why the entry is not verified; empty when it is
  // The values a rebuilt archive records (measured for verified entries,
  // declared for the others).
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  // End of the entry in the source (data and descriptor) when it is known.
  std::uint64_t extentEnd = 0;
  std::uint64_t bytesRecovered = 0;  // uncompressed bytes handed to the sink
  bool stopped = false;              // the stop flag ended the check
};

// The sink may be empty (only verify). With a sink, a deflate entry's output
// is bounded by its declared size plus kExpansionMargin; when the size is
// only in a descriptor after the data, the stream is first decoded without
// output to find it.
// nextHeader, the offset of the next reported header (0 when none), delimits
// stored data whose descriptor carries no signature.
CheckedEntry CheckEntry(platform::ReadOnlyFile& file, const LocalHeader& header,
                        std::uint64_t nextHeader, const DataSink& sink,
                        const StreamControl& control);

}  // namespace recover
