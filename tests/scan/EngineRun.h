#pragma once
// Runs the real engines over bytes written to a temporary file.

#include <cstdint>
#include <string>
#include <vector>

#include "MessageRecorder.h"
#include "TempFile.h"
#include "scan/RecoveredEntry.h"

struct SignatureRun {
  bool ok = false;
  std::vector<RecoveredEntry> entries;
  std::vector<std::uint64_t> headerOffsets;
  std::string error;
};

SignatureRun RunSignatureScan(const Bytes& bytes);
SignatureRun RunSignatureScanOnPath(const platform::PathString& path);
// The same scan with each entry handed over as found; false in *vectorEmpty
// when the engine also filled the vector it was given.
SignatureRun RunSignatureScanHandedOver(const Bytes& bytes, bool* vectorEmpty);

struct ZipRun {
  int result = 0;
  std::vector<std::uint64_t> headerOffsets;
  std::vector<RecordedMessage> messages;
  std::string error;
};

struct ZipRunOptions {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  // Clears the running flag once this many messages have arrived.
  long stopAfter = -1;
  bool stoppedFromStart = false;
};

ZipRun RunZipScan(const Bytes& bytes, const ZipRunOptions& options = {});
ZipRun RunZipScanOnPath(const platform::PathString& path, const ZipRunOptions& options = {});

// Only the WM_ZIP_ENTRY_FOUND messages, in order.
std::vector<RecordedMessage> EntriesOf(const std::vector<RecordedMessage>& messages);
// Only the WM_ZIP_PROGRESS values, in order.
std::vector<std::uintptr_t> ProgressOf(const std::vector<RecordedMessage>& messages);

std::u16string U16(const std::string& text);
