#pragma once
// Deliberately literal versions of the two scan engines, written seek by
// seek and read by read over an in-memory file that behaves like an unbuffered
// file object (a read at the end delivers fewer bytes, a seek may go past the
// end). They are slow on purpose: the real engines read ahead through
// buffers and search for "PK" pairs many positions at a time, and must give
// exactly the same results as these.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "MessageRecorder.h"
#include "TempFile.h"
#include "scan/RecoveredEntry.h"

struct ReferenceSignatureResult {
  std::vector<RecoveredEntry> entries;
  std::vector<std::uint64_t> headerOffsets;
};

ReferenceSignatureResult ReferenceFindLocalHeaders(const Bytes& file);

struct ReferenceZipResult {
  int result = 0;
  std::vector<std::uint64_t> headerOffsets;
  std::vector<RecordedMessage> messages;
};

// stopAfter: the running flag reads 0 once that many messages were sent
// (negative: never).
ReferenceZipResult ReferenceZipScan(const Bytes& file, std::uint64_t startOffset,
                                    std::uint64_t endOffset, long stopAfter);
