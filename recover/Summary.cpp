#include "recover/Summary.h"

#include "platform/Path.h"
#include "recover/EntryName.h"
#include "recover/ReportBounds.h"

namespace recover {

const char* StateName(EntryState state) {
  switch (state) {
    case EntryState::kVerified:
      return "verified";
    case EntryState::kDamaged:
      return "damaged";
    case EntryState::kNotCheckable:
      return "not checkable";
    case EntryState::kSkipped:
      return "skipped";
  }
  return "";
}

namespace {

// Names come from the archive: none may forge a line of the summary.
std::string Shown(const std::string& text) { return EscapeControls(text); }
std::string ShownPath(const platform::PathString& path) {
  return EscapeControls(platform::PathToUtf8(path));
}

}  // namespace

std::string UnclaimedText(const ArchiveReport& report) {
  std::uint64_t bytes = 0;
  for (const ByteSpan& span : report.unclaimed) bytes += span.length;
  std::string text = "Spans no entry or record claims: " + std::to_string(report.unclaimed.size()) +
                     " (" + std::to_string(bytes) + " bytes)";
  if (report.MayHaveLostEntries()) text += ", long enough to have held an entry";
  text += "\n";
  for (std::size_t i = 0; i < report.unclaimed.size() && i < kListedSpans; ++i) {
    text += "  offset " + std::to_string(report.unclaimed[i].offset) + ", " +
            std::to_string(report.unclaimed[i].length) + " bytes\n";
  }
  if (report.unclaimed.size() > kListedSpans) {
    text += "  and " + std::to_string(report.unclaimed.size() - kListedSpans) + " more spans\n";
  }
  return text;
}

std::string UnlistedText(const ArchiveReport& report, const std::string& indent) {
  std::string text;
  for (const auto& [key, group] : report.groups) {
    if (group.unlisted == 0) continue;
    text += indent + StateName(key.first) + ": " + std::to_string(group.unlisted) +
            " more, not listed, at offsets " + std::to_string(group.firstUnlisted) + " to " +
            std::to_string(group.lastUnlisted);
    if (!key.second.empty()) text += " (" + ShownReason(key.second) + ")";
    text += "\n";
  }
  return text;
}

std::string FormatSummary(const ArchiveReport& report, OutputKind kind) {
  std::string text;
  text += kind == OutputKind::kRepair ? "Repair of " : "Extraction of ";
  text += ShownPath(report.archive) + "\n";
  if (!report.output.empty()) {
    text += kind == OutputKind::kRepair ? "Repaired archive: " : "Folder: ";
    text += ShownPath(report.output) + "\n";
  } else {
    text += kind == OutputKind::kRepair ? "No repaired archive was written.\n"
                                        : "No folder was written.\n";
  }
  if (!report.partial.empty()) {
    text += "Data of damaged entries: " + ShownPath(report.partial) + "\n";
  }
  text += "\nEntries verified: " + std::to_string(report.verified) + "\n";
  text += "Entries damaged: " + std::to_string(report.damaged) + " (" +
          std::to_string(report.bytesSaved) + " bytes saved)\n";
  text += "Entries not checkable: " + std::to_string(report.notCheckable) + "\n";
  text += "Entries skipped: " + std::to_string(report.skipped) + "\n";
  text += "Candidate headers found: " + std::to_string(report.candidatesFound) + "\n";
  text += "Entries recovered: " + std::to_string(report.entriesRecovered) + "\n";
  text += "Entries the scan listed: " + std::to_string(report.entriesListed) + "\n";
  text += "Candidate headers that are not entries: " + std::to_string(report.ignored) + "\n";
  for (const auto& [why, count] : report.ignoredWhy) {
    text += "  " + std::to_string(count) + " " + Shown(why) + "\n";
  }
  text += UnclaimedText(report);
  if (report.stopped) text += "Stopped before the end of the archive.\n";
  if (!report.error.empty()) text += "Error: " + Shown(report.error) + "\n";
  for (const std::string& note : report.notes) text += "Note: " + Shown(note) + "\n";
  text += "\n";
  for (const EntryReport& e : report.entries) {
    text += StateName(e.state);
    text += ": " + ShownName(e) + " at offset " + std::to_string(e.headerOffset);
    if (!e.reason.empty()) text += " (" + ShownReason(e.reason) + ")";
    if (e.state == EntryState::kDamaged) {
      text += ", " + std::to_string(e.bytesSaved) + " bytes saved";
      if (e.salvage) text += "; " + DescribeSalvage(*e.salvage);
    }
    if (!e.savedAs.empty() && e.state != EntryState::kVerified) {
      text += " in " + ShownPath(e.savedAs);
    }
    text += "\n";
  }
  text += UnlistedText(report, "");
  return text;
}

}  // namespace recover
