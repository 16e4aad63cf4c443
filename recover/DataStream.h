#pragma once
// Reads one entry's data from the archive, stored or deflated, and hands the
// uncompressed bytes to a sink while measuring their CRC-32 and length.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ReadOnlyFile.h"
#include "recover/StreamDecoder.h"

namespace recover {

// Receives uncompressed bytes; throws to abandon the stream (a write error).
using DataSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

struct StreamControl {
  // The stream ends with kStopped between blocks once this reads 0.
  const std::atomic<std::int32_t>* running = nullptr;
  // Called with the number of compressed bytes read since the last call,
  // about once per MiB.
  std::function<void(std::uint64_t bytes)> onBytesRead;
  // Where the data must end at the latest: the next entry's header, once
  // that entry verifies. Deflated data read up to it ends as if the file did.
  std::uint64_t sourceEnd = UINT64_MAX;
  // The compressed size the header declares, 0 when it declares none. The
  // first read takes only that much (and a little more), so that a small
  // entry costs one small read; data that runs on past it is read in whole
  // blocks, so a wrong size costs a read, never the data.
  std::uint64_t declaredInput = 0;
  // The uncompressed size and CRC-32 the header declares beside
  // declaredInput. Deflated data of modest declared sizes is then inflated
  // whole, in one call, and streamed only when that does not give exactly
  // the declared CRC-32.
  std::uint64_t declaredOutput = 0;
  std::optional<std::uint32_t> declaredCrc;
  // Where set, receives stored data as it is read, with the archive offset of
  // its first byte, so that a copy of the entry can write these bytes rather
  // than read them again.
  std::function<void(std::uint64_t offset, const std::uint8_t* data, std::size_t size)>
      onStoredRead;
  // Where set, gives the room stored data about to be read at offset is read
  // into (null: the stream's own block), so that what keeps it need not
  // copy it; onStoredRead then receives the bytes where they were read.
  std::function<std::uint8_t*(std::uint64_t offset, std::size_t size)> storedRoom;
};

enum class StreamEnd {
  kComplete,   // stored: the declared length read; compressed: the stream's end
  kTruncated,  // the file ended first
  kCorrupt,    // the decoder refused the data
  kTooLarge,   // the output reached its limit before the stream ended
  kStopped,
};

struct StreamResult {
  StreamEnd end = StreamEnd::kComplete;
  std::uint64_t compressedRead = 0;  // bytes of the archive that belong to the data
  std::uint64_t produced = 0;        // bytes handed to the sink
  std::uint32_t crc = 0;             // CRC-32 of those bytes
  // Of those, the bytes from the start that the stream's own checks prove
  // (bzip2 and xz blocks whose check passed), whatever became of the rest.
  std::uint64_t proven = 0;
  std::string detail;  // the decoder's message for kCorrupt
};

// Stored data: copies storedLength bytes from dataOffset.
StreamResult StreamStored(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                          std::uint64_t storedLength, const DataSink& sink,
                          const StreamControl& control);

// Deflated data: inflates from dataOffset until the stream's end, reading at
// most to the end of the file and producing at most outputLimit bytes.
StreamResult StreamDeflated(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                            std::uint64_t outputLimit, const DataSink& sink,
                            const StreamControl& control);

// Data of any other method: decodes from dataOffset through decoder until
// its stream ends (by its own end or, for a method without one, at the size
// its parameters declare), under the same bounds as StreamDeflated.
StreamResult StreamDecoded(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                           StreamDecoder& decoder, std::uint64_t outputLimit, const DataSink& sink,
                           const StreamControl& control);

}  // namespace recover
