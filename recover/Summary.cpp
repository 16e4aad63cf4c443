#include "recover/Summary.h"

#include "platform/Path.h"
#include "recover/EntryName.h"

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
  if (report.stopped) text += "Stopped before the end of the archive.\n";
  if (!report.error.empty()) text += "Error: " + Shown(report.error) + "\n";
  for (const std::string& note : report.notes) text += "Note: " + Shown(note) + "\n";
  text += "\n";
  for (const EntryReport& e : report.entries) {
    text += StateName(e.state);
    text += ": " + Shown(e.name) + " at offset " + std::to_string(e.headerOffset);
    if (!e.reason.empty()) text += " (" + Shown(e.reason) + ")";
    if (e.state == EntryState::kDamaged) {
      text += ", " + std::to_string(e.bytesSaved) + " bytes saved";
      if (e.salvage) text += "; " + DescribeSalvage(*e.salvage);
    }
    if (!e.savedAs.empty() && e.state != EntryState::kVerified) {
      text += " in " + ShownPath(e.savedAs);
    }
    text += "\n";
  }
  return text;
}

}  // namespace recover
