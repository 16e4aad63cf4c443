#include "pages/OutputStage.h"

#include <windows.h>

#include <chrono>

#include "recover/ScanThenRecover.h"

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
  PermilleGate gate(observer);
  std::size_t namedEntry = static_cast<std::size_t>(-1);
  auto namedAt = std::chrono::steady_clock::now() - kNameInterval;
  recover::PipelineObserver pipeline;
  pipeline.phaseStarted = [&](bool writing) {
    if (observer.phaseStarted) observer.phaseStarted(writing);
    gate.Reset();
  };
  pipeline.progress = [&](int permille) { gate.Report(permille); };
  pipeline.recoveryProgress = [&](const recover::RecoveryProgress& p) {
    if (!observer.entryStarted || p.entryName.empty() || p.entryIndex == namedEntry) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - namedAt < kNameInterval) return;
    namedEntry = p.entryIndex;
    namedAt = now;
    observer.entryStarted(Wide(p.entryName));
  };
  // Standard Mode repairs, Advanced Mode extracts.
  return recover::ScanThenRecover(archive, job.mode,
                                  job.mode == ScanMode::kStandard ? recover::OutputKind::kRepair
                                                                  : recover::OutputKind::kExtract,
                                  job.destination, running, pipeline);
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
    summary.entriesListed += r.entriesListed;
    if (!r.error.empty()) {
      ++summary.archivesFailed;
    } else if (!r.stopped) {
      ++summary.archivesDone;
    }
    if (r.stopped) {
      summary.stopped = true;
      break;
    }
  }
  return summary;
}

namespace {

// Beside each archive, the end message names this many folders and counts
// the rest.
constexpr std::size_t kFoldersNamed = 3;

std::wstring Counted(std::size_t count, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

bool HasOutput(const recover::ArchiveReport& r) { return !r.output.empty() || !r.summary.empty(); }

// The folders beside the archives that have output, each once, in the order
// of the archives.
std::vector<std::wstring> FoldersWithOutput(const OutputSummary& summary) {
  std::vector<std::wstring> folders;
  for (const recover::ArchiveReport& r : summary.reports) {
    if (!HasOutput(r)) continue;
    const std::wstring folder = platform::FolderOf(r.archive);
    bool known = false;
    for (const std::wstring& f : folders)
      known = known || lstrcmpiW(f.c_str(), folder.c_str()) == 0;
    if (!known) folders.push_back(folder);
  }
  return folders;
}

std::wstring EntriesText(const OutputSummary& summary) {
  const std::size_t entries =
      summary.verified + summary.damaged + summary.notCheckable + summary.skipped;
  if (entries == 0) return {};
  std::wstring text = L"\n" + Counted(entries, L"entry", L"entries");
  // The recovery stage searches the whole archive, and may find entries the
  // preview never showed: those are counted, not passed off as listed.
  if (entries > summary.entriesListed) {
    text += L": " + std::to_wstring(summary.entriesListed) + L" the scan listed and " +
            std::to_wstring(entries - summary.entriesListed) + L" more it found";
  }
  text += L".\n";
  text += L"Entries verified: " + std::to_wstring(summary.verified) + L"\n";
  text += L"Entries damaged: " + std::to_wstring(summary.damaged) + L" (" +
          std::to_wstring(summary.bytesSaved) + L" bytes saved)\n";
  text += L"Entries not checkable: " + std::to_wstring(summary.notCheckable) + L"\n";
  if (summary.skipped > 0) {
    text += L"Entries skipped: " + std::to_wstring(summary.skipped) + L"\n";
  }
  return text;
}

std::wstring WhereText(const OutputJob& job, const OutputSummary& summary) {
  if (!job.destination.empty()) {
    for (const recover::ArchiveReport& r : summary.reports) {
      if (HasOutput(r)) return L"\nThe output is in " + job.destination + L"\n";
    }
    return {};
  }
  const std::vector<std::wstring> folders = FoldersWithOutput(summary);
  if (folders.empty()) return {};
  if (folders.size() == 1) return L"\nThe output is beside the archive, in " + folders[0] + L"\n";
  std::wstring text = L"\nThe output is beside each archive, in:\n";
  for (std::size_t i = 0; i < folders.size() && i < kFoldersNamed; ++i) text += folders[i] + L"\n";
  if (folders.size() > kFoldersNamed) {
    text +=
        L"and " + Counted(folders.size() - kFoldersNamed, L"more folder", L"more folders") + L"\n";
  }
  return text;
}

}  // namespace

std::wstring SummaryText(const OutputJob& job, const OutputSummary& summary) {
  const bool repair = job.mode == ScanMode::kStandard;
  std::wstring text;
  if (summary.stopped) text += L"The recovery process was stopped before the end.\n\n";
  text += std::wstring(repair ? L"Repaired " : L"Extracted ") +
          std::to_wstring(summary.archivesDone) + L" of " + std::to_wstring(job.archives.size()) +
          L" archive(s)";
  if (summary.archivesFailed == 0) {
    text += L".\n";
  } else {
    text += L"; " + std::to_wstring(summary.archivesFailed) + L" failed:\n";
    for (const recover::ArchiveReport& r : summary.reports) {
      if (!r.error.empty()) text += platform::BaseName(r.archive) + L": " + Wide(r.error) + L"\n";
    }
  }
  text += EntriesText(summary);
  text += WhereText(job, summary);
  return text;
}

std::wstring OutputFolder(const OutputJob& job, const OutputSummary& summary) {
  for (const recover::ArchiveReport& r : summary.reports) {
    if (HasOutput(r))
      return job.destination.empty() ? platform::FolderOf(r.archive) : job.destination;
  }
  return {};
}
