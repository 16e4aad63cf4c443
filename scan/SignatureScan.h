#pragma once
// Advanced Mode's engine: slides a four-byte window over the whole file and
// reads each local header as it meets it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "scan/RecoveredEntry.h"

struct SignatureScanOptions {
  // When set, the scan ends early (still a success, with the entries found so
  // far) once the flag reads 0.
  const std::atomic<std::int32_t>* running = nullptr;
  // When set, emptied once the archive is open, then receives for each
  // appended entry the offset of its local header.
  std::vector<std::uint64_t>* headerOffsets = nullptr;
  // When set, each entry goes to it as soon as it is found, instead of being
  // appended to the entries vector, which then stays empty: a caller that
  // turns entries into something else need not hold every record at once.
  std::function<void(RecoveredEntry&&)> entryFound;
  // With entryFound: told, before an entry that would fill the room last
  // told, how many entries to make room for (projected from the part of the
  // file scanned so far), so that the caller's list grows a few times rather
  // than once per doubling. Room it cannot get is no failure.
  std::function<void(std::size_t entries)> makeRoom;
  // When set, receives a plain sentence on failure: "cannot open <path>:
  // <reason>", "read error at offset N: <reason>" or "out of memory".
  std::string* error = nullptr;
};

// True when the archive was opened and read to its end (or to a stop); false
// when it cannot be opened (entries untouched) or a read failed (entries
// appended so far are kept).
bool FindLocalHeaders(platform::PathString path, std::vector<RecoveredEntry>& entries,
                      const SignatureScanOptions& options = {});
