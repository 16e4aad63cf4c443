#pragma once
// The whole work on one archive, as the command line and the wizard's Save
// both run it: the scan of the chosen mode lists the entries, then the
// recovery stage writes a repaired archive or extracts them, searching the
// whole archive again so that an entry the scan missed is not lost. Each
// caller shows the progress its own way.

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/Path.h"
#include "recover/Recovery.h"
#include "recover/Summary.h"
#include "scan/ScanRun.h"

namespace recover {

struct PipelineObserver {
  // The scan starts (false), then the writing (true); the writing does not
  // start after a scan that failed or was stopped.
  std::function<void(bool writing)> phaseStarted;
  // Progress within the phase, in thousandths.
  std::function<void(int permille)> progress;
  // Every progress report of the recovery stage, with the entry it is at.
  std::function<void(const RecoveryProgress&)> recoveryProgress;
};

// destination empty: the folder that holds the archive. Work stops between
// blocks once running reads 0 (null: never), and the report says so.
ArchiveReport ScanThenRecover(const platform::PathString& archive, ScanMode mode, OutputKind kind,
                              const platform::PathString& destination,
                              const std::atomic<std::int32_t>* running,
                              const PipelineObserver& observer);

}  // namespace recover
