#include "recover/ReportBounds.h"

#include "recover/EntryName.h"

namespace recover {

std::string ShownCut(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return EscapeControls(text);
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return EscapeControls(text.substr(0, end)) + "...[" + std::to_string(text.size()) + " bytes]";
}

void ListEntry(ArchiveReport& report, const EntryReport& entry, bool producedOutput) {
  if (!producedOutput && entry.savedAs.empty() && entry.bytesSaved == 0) {
    EntryGroup& group = report.groups[{entry.state, entry.reason}];
    if (group.listed >= kListedPerReason) {
      if (group.unlisted == 0) group.firstUnlisted = entry.headerOffset;
      group.lastUnlisted = entry.headerOffset;
      ++group.unlisted;
      return;
    }
    ++group.listed;
  }
  report.entries.push_back(entry);
}

}  // namespace recover
