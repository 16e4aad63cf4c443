#pragma once
// The one way to run the engine of a recovery mode over one archive: the
// block scan (Zip) in Standard Mode, the signature scan (FindLocalHeaders)
// in Advanced Mode. Whoever runs a scan (the scan preview page, the output
// stage, the command line) says what it wants to receive; the choice of
// engine is made here alone.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Notify.h"
#include "platform/Path.h"
#include "scan/RecoveredEntry.h"
#include "scan/ZipMessages.h"

enum class ScanMode { kStandard, kAdvanced };

// The mode as the wizard keeps it (1 Standard, 2 Advanced); none otherwise.
std::optional<ScanMode> ScanModeFromNumber(std::int32_t number);

struct ScanRequest {
  // The scan ends early (still a success, with what it found) once this
  // reads 0; null means never.
  const std::atomic<std::int32_t>* running = nullptr;

  // Standard Mode: the range searched (0 and 0: the whole file), and where
  // WM_ZIP_ENTRY_FOUND and WM_ZIP_PROGRESS go. When any of the callbacks
  // below or headerOffsets is set, the run receives the messages itself on
  // the calling thread, passes them on to those and then to `notify`, if any.
  std::uint64_t startOffset = 0;
  std::uint64_t endOffset = 0;
  platform::NotifyTarget notify{};
  std::function<void(const ZipEntryNotice&)> blockEntry;
  std::function<void(int permille)> blockProgress;
  // Called once, before the first entry, with the number of candidate
  // headers the search found (an upper bound on the entries to come).
  std::function<void(std::size_t candidates)> blockCandidates;

  // Advanced Mode: the records, appended to `entries` (emptied first), or,
  // when entryFound is set, handed over one by one instead, with entryRoom
  // told how many to make room for as the scan goes (see SignatureScan.h).
  std::vector<RecoveredEntry>* entries = nullptr;
  std::function<void(RecoveredEntry&&)> entryFound;
  std::function<void(std::size_t entries)> entryRoom;

  // Both: the offset of the local header of every entry reported, in the
  // order reported.
  std::vector<std::uint64_t>* headerOffsets = nullptr;
};

struct ScanOutcome {
  bool ok = false;
  std::string error;  // a plain sentence when !ok
};

// Standard Mode fails when the file cannot be read or holds no local header;
// Advanced Mode fails only when the file cannot be opened or read (an
// archive without entries is a success with none). Never throws.
ScanOutcome RunScan(const platform::PathString& path, ScanMode mode, const ScanRequest& request);
