#pragma once
// Runs one scan engine over one archive and collects the rows that the scan
// preview page would list for it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "scan/ScanRun.h"

namespace cli {

struct ListedEntry {
  std::u16string name;
  std::int64_t compressedSize = 0;
  std::int64_t uncompressedSize = 0;
  // Advanced Mode only: the MS-DOS date and time (shown through
  // DateTimeTexts) and where the entry's data starts.
  std::uint16_t dosDate = 0;
  std::uint16_t dosTime = 0;
  std::uint64_t dataOffset = 0;
};

struct ArchiveListing {
  bool ok = false;
  std::string error;  // a plain sentence when !ok
  std::vector<ListedEntry> entries;
};

// Receives the block scan's progress in thousandths.
using ProgressCallback = std::function<void(int permille)>;

// Standard Mode: the entries of every WM_ZIP_ENTRY_FOUND, in order, also
// those reported before a failure. Advanced Mode: the signature scan's records
// after a successful scan, none after a failed one.
ArchiveListing ListArchive(const platform::PathString& path, ScanMode mode,
                           const ProgressCallback& progress);

}  // namespace cli
