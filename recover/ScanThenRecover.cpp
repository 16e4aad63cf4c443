#include "recover/ScanThenRecover.h"

#include <vector>

namespace recover {

ArchiveReport ScanThenRecover(const platform::PathString& archive, ScanMode mode, OutputKind kind,
                              const platform::PathString& destination,
                              const std::atomic<std::int32_t>* running,
                              const PipelineObserver& observer) {
  ArchiveReport report;
  report.archive = archive;
  if (observer.phaseStarted) observer.phaseStarted(false);
  std::vector<std::uint64_t> offsets;
  ScanRequest request;
  request.running = running;
  request.headerOffsets = &offsets;
  request.blockProgress = [&](int permille) {
    if (observer.progress) observer.progress(permille);
  };
  const ScanOutcome scan = RunScan(archive, mode, request);
  if (running && *running == 0) {
    report.stopped = true;
    return report;
  }
  if (!scan.ok) {
    report.error = scan.error;
    return report;
  }
  // A scan that lists nothing is no verdict: the recovery stage searches the
  // whole archive for headers itself.
  if (observer.phaseStarted) observer.phaseStarted(true);
  RecoveryOptions options;
  options.running = running;
  options.onProgress = [&](const RecoveryProgress& p) {
    if (p.bytesTotal > 0 && observer.progress) {
      observer.progress(static_cast<int>(p.bytesDone * 1000 / p.bytesTotal));
    }
    if (observer.recoveryProgress) observer.recoveryProgress(p);
  };
  const platform::PathString folder =
      destination.empty() ? platform::FolderOf(archive) : destination;
  report = kind == OutputKind::kRepair ? RepairArchive(archive, offsets, folder, options)
                                       : ExtractArchive(archive, offsets, folder, options);
  if (report.entries.empty() && report.groups.empty() && report.error.empty() && !report.stopped) {
    report.error = "no entry was found";
  }
  return report;
}

}  // namespace recover
