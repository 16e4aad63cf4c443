#include "pages/OutputStage.h"

#include <windows.h>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kNameInterval{100};

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], size);
  return wide;
}

std::wstring FileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Reports a permille value only when it moved, so that the page gets at most
// a thousand progress sends per phase.
class PermilleGate {
 public:
  explicit PermilleGate(const OutputObserver& observer) : m_observer(observer) {}
  void Reset() { m_nLast = -1; }
  void Report(int permille) {
    if (permille == m_nLast || !m_observer.progress) return;
    m_nLast = permille;
    m_observer.progress(permille);
  }

 private:
  const OutputObserver& m_observer;
  int m_nLast = -1;
};

recover::ArchiveReport OutputOne(const std::wstring& archive, const OutputJob& job,
                                 const std::atomic<std::int32_t>* running,
                                 const OutputObserver& observer) {
  recover::ArchiveReport report;
  report.archive = archive;
  PermilleGate gate(observer);
  if (observer.phaseStarted) observer.phaseStarted(false);
  std::vector<std::uint64_t> offsets;
  ScanRequest request;
  request.running = running;
  request.headerOffsets = &offsets;
  request.blockProgress = [&](int permille) { gate.Report(permille); };
  const ScanOutcome scan = RunScan(archive, job.mode, request);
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
  gate.Reset();
  recover::RecoveryOptions options;
  options.running = running;
  std::size_t namedEntry = static_cast<std::size_t>(-1);
  auto namedAt = std::chrono::steady_clock::now() - kNameInterval;
  options.onProgress = [&](const recover::RecoveryProgress& p) {
    if (p.bytesTotal > 0) gate.Report(static_cast<int>(p.bytesDone * 1000 / p.bytesTotal));
    if (!observer.entryStarted || p.entryName.empty() || p.entryIndex == namedEntry) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - namedAt < kNameInterval) return;
    namedEntry = p.entryIndex;
    namedAt = now;
    observer.entryStarted(Wide(p.entryName));
  };
  const std::wstring folder =
      job.destination.empty() ? recover::FolderOf(archive) : job.destination;
  report = job.mode == ScanMode::kStandard
               ? recover::RepairArchive(archive, offsets, folder, options)
               : recover::ExtractArchive(archive, offsets, folder, options);
  if (report.entries.empty() && report.groups.empty() && report.error.empty() && !report.stopped) {
    report.error = "no entry was found";
  }
  return report;
}

}  // namespace

OutputSummary RunOutputStage(const OutputJob& job, const std::atomic<std::int32_t>* running,
                             const OutputObserver& observer) {
  OutputSummary summary;
  for (std::size_t i = 0; i < job.archives.size(); ++i) {
    if (running && *running == 0) {
      summary.stopped = true;
      break;
    }
    if (observer.archiveStarted) observer.archiveStarted(i, job.archives.size(), job.archives[i]);
    summary.reports.push_back(OutputOne(job.archives[i], job, running, observer));
    const recover::ArchiveReport& r = summary.reports.back();
    summary.verified += r.verified;
    summary.damaged += r.damaged;
    summary.notCheckable += r.notCheckable;
    summary.skipped += r.skipped;
    summary.bytesSaved += r.bytesSaved;
    if (r.stopped) {
      summary.stopped = true;
      break;
    }
  }
  return summary;
}

std::wstring SummaryText(const OutputJob& job, const OutputSummary& summary) {
  const bool repair = job.mode == ScanMode::kStandard;
  std::wstring text;
  if (summary.stopped) text += L"The recovery process was stopped before the end.\n\n";
  text += std::wstring(repair ? L"Repaired " : L"Extracted ") +
          std::to_wstring(summary.reports.size()) + L" of " + std::to_wstring(job.archives.size()) +
          L" archive(s).\n";
  text += L"Entries verified: " + std::to_wstring(summary.verified) + L"\n";
  text += L"Entries damaged: " + std::to_wstring(summary.damaged) + L" (" +
          std::to_wstring(summary.bytesSaved) + L" bytes saved)\n";
  text += L"Entries not checkable: " + std::to_wstring(summary.notCheckable) + L"\n";
  if (summary.skipped > 0) {
    text += L"Entries skipped: " + std::to_wstring(summary.skipped) + L"\n";
  }
  text += job.destination.empty() ? L"\nThe output is in the folder of each archive.\n"
                                  : L"\nThe output is in " + job.destination + L"\n";
  for (const recover::ArchiveReport& r : summary.reports) {
    if (!r.error.empty()) text += L"\n" + FileName(r.archive) + L": " + Wide(r.error);
  }
  return text;
}
