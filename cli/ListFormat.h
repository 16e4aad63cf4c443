#pragma once
// The three output forms of `ziprepair list`: an aligned table for people,
// TSV and JSON for programs.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ArchiveListing.h"

namespace cli {

struct ArchiveReport {
  std::string path;  // UTF-8, as the user gave it
  ScanMode mode;
  ArchiveListing listing;
  std::vector<std::string> notes;  // the missing or cut parts of a set
};

const char* ModeName(ScanMode mode);  // "standard" or "advanced"

// Receives the text of a listing piece by piece, in order: a listing of a
// million entries is written out as it is formatted, never held whole.
using TextOut = std::function<void(std::string_view)>;

// Title line, column headers, one aligned row per entry and the count (or,
// after a failure, the reason). Control characters in names show as "?", so
// a name cannot drive the terminal.
void WriteTable(const ArchiveReport& report, const TextOut& out);

// One header line, then one line per entry: the archive path and the entry's
// fields, tab-separated. In fields a backslash is written "\\", tab, line feed
// and carriage return "\t", "\n", "\r", other control characters "\xHH".
std::string TsvHeader(ScanMode mode);
void WriteTsvRows(const ArchiveReport& report, const TextOut& out);

// One element of the "archives" array, e.g.
// {"path":"a.zip","mode":"standard","ok":true,"entries":[...]}.
void WriteJsonArchive(const ArchiveReport& report, const TextOut& out);

}  // namespace cli
