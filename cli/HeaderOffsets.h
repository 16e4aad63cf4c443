#pragma once
// Runs the chosen mode's scan engine over one archive and keeps where each
// entry it reports starts, so that the output stage recovers exactly the
// entries the scan lists.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/ArchiveListing.h"
#include "platform/Path.h"

namespace cli {

struct HeaderOffsets {
  bool ok = false;
  std::string error;  // a plain sentence when !ok
  std::vector<std::uint64_t> offsets;
};

// Standard Mode: the header of every WM_ZIP_ENTRY_FOUND; Advanced Mode: the
// header of every record the signature scan appended. running stops the scan
// when it reads 0.
HeaderOffsets FindEntryHeaders(const platform::PathString& path, ScanMode mode,
                               const std::atomic<std::int32_t>* running,
                               const ProgressCallback& progress);

}  // namespace cli
