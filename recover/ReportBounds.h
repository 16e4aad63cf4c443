#pragma once
// What keeps a report's size bounded whatever the archive claims: names and
// reasons are cut when shown, and entries that produced nothing are listed
// one by one only up to a few per state and reason, the rest counted.

#include <cstddef>
#include <string>

#include "recover/Recovery.h"

namespace recover {

// Bytes of a name a report keeps (the JSON gives them): more than any file
// system takes in a path, so that only names no output could bear are cut.
constexpr std::size_t kKeptNameBytes = 4096;
// Bytes of a name shown in a summary or on a terminal; a longer one is cut
// there (at a character boundary) and marked with its length.
constexpr std::size_t kShownNameBytes = 256;
// Bytes of a reason shown; reasons may quote paths made from names.
constexpr std::size_t kShownReasonBytes = 1024;
// Entries listed one by one per state and reason when they produced nothing;
// the others are counted in one line.
constexpr std::size_t kListedPerReason = 20;
// Unclaimed spans listed one by one in a summary; the others are counted.
constexpr std::size_t kListedSpans = 100;

// The text cut to at most `bytes` bytes, its control characters escaped:
// "first bytes...[N bytes]" when it was cut, N being wholeBytes when given.
std::string ShownCut(const std::string& text, std::size_t bytes, std::size_t wholeBytes = 0);
inline std::string ShownName(const std::string& name) { return ShownCut(name, kShownNameBytes); }
inline std::string ShownName(const EntryReport& entry) {
  return ShownCut(entry.name, kShownNameBytes, entry.nameBytes);
}
// The text cut to at most `bytes` bytes, at a character boundary.
std::string CutAtCharacter(const std::string& text, std::size_t bytes);
inline std::string ShownReason(const std::string& reason) {
  return ShownCut(reason, kShownReasonBytes);
}

// Whether ListEntry would list the entry one by one: a name that would not
// be shown need not be decoded.
bool IsListed(const ArchiveReport& report, const EntryReport& entry, bool producedOutput);

// Adds the entry, its name cut at kKeptNameBytes, to the report's list, or, when it produced
// nothing and kListedPerReason entries of its state and reason are listed already, to the count of
// its group. The state counts are the caller's. Taken by value, so that a caller done with the
// entry moves it in rather than copying its texts.
void ListEntry(ArchiveReport& report, EntryReport entry, bool producedOutput);

}  // namespace recover
