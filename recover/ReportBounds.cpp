#include "recover/ReportBounds.h"

#include <algorithm>
#include <utility>

#include "recover/EntryName.h"

namespace recover {

std::string CutAtCharacter(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string ShownCut(const std::string& text, std::size_t bytes, std::size_t wholeBytes) {
  const std::size_t whole = std::max(text.size(), wholeBytes);
  if (whole <= bytes) return EscapeControls(text);
  return EscapeControls(CutAtCharacter(text, bytes)) + "...[" + std::to_string(whole) + " bytes]";
}

bool IsListed(const ArchiveReport& report, const EntryReport& entry, bool producedOutput) {
  if (producedOutput || !entry.savedAs.empty() || entry.bytesSaved != 0) return true;
  const auto group = report.groups.find({entry.state, entry.reason});
  return group == report.groups.end() || group->second.listed < kListedPerReason;
}

void ListEntry(ArchiveReport& report, EntryReport entry, bool producedOutput) {
  const bool oneByOne = IsListed(report, entry, producedOutput);
  if (!producedOutput && entry.savedAs.empty() && entry.bytesSaved == 0) {
    EntryGroup& group = report.groups[{entry.state, entry.reason}];
    if (!oneByOne) {
      if (group.unlisted == 0) group.firstUnlisted = entry.headerOffset;
      group.lastUnlisted = entry.headerOffset;
      ++group.unlisted;
      return;
    }
    ++group.listed;
  }
  report.entries.push_back(std::move(entry));
  EntryReport& listed = report.entries.back();
  listed.nameBytes = std::max(listed.nameBytes, listed.name.size());
  if (listed.name.size() > kKeptNameBytes)
    listed.name = CutAtCharacter(listed.name, kKeptNameBytes);
}

}  // namespace recover
