#pragma once
// What the output page's Save runs, without any window: for each archive,
// the scan of the chosen mode finds the entries the preview lists, then the
// recovery stage writes a repaired archive (Standard Mode) or extracts the
// entries into a folder (Advanced Mode), into the destination folder or the
// archive's own folder. The worker wires the observer to the page.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recover/Recovery.h"
#include "scan/ScanRun.h"

struct OutputJob {
  std::vector<std::wstring> archives;  // in the order they are worked on
  ScanMode mode = ScanMode::kStandard;
  std::wstring destination;  // empty: each archive's own folder
};

struct OutputObserver {
  // Before each archive: its index (from 0), the number of archives, its path.
  std::function<void(std::size_t index, std::size_t count, const std::wstring& archive)>
      archiveStarted;
  // The phase within the archive: scanning it, then writing its output.
  std::function<void(bool writing)> phaseStarted;
  // Progress within the phase, in thousandths; only changes are reported.
  std::function<void(int permille)> progress;
  // The entry being written, at most about ten times a second: a label
  // changed per entry would cost more than the entries.
  std::function<void(const std::wstring& name)> entryStarted;
};

struct OutputSummary {
  std::vector<recover::ArchiveReport> reports;  // one per archive started
  bool stopped = false;
  std::size_t archivesDone = 0;    // worked through to their end without an error
  std::size_t archivesFailed = 0;  // ended by an error
  std::size_t entriesListed = 0;   // what the scans listed, which the preview showed
  std::size_t verified = 0;
  std::size_t damaged = 0;
  std::size_t notCheckable = 0;
  std::size_t skipped = 0;
  std::uint64_t bytesSaved = 0;
};

// Works through the job until its end or until running reads 0.
OutputSummary RunOutputStage(const OutputJob& job, const std::atomic<std::int32_t>* running,
                             const OutputObserver& observer);

// The end message: archives done and failed (each failure with its reason),
// the entries against those the scans listed, and where the output is.
std::wstring SummaryText(const OutputJob& job, const OutputSummary& summary);

// The folder to open after the run: the destination, or the folder of the
// first archive that has output beside it; empty when nothing was written.
std::wstring OutputFolder(const OutputJob& job, const OutputSummary& summary);
