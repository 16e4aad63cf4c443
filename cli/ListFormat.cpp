#include "cli/ListFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "cli/Json.h"
#include "cli/Utf8.h"
#include "scan/RecoveredEntry.h"

namespace cli {
namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

template <typename Integer>
void AppendDecimal(std::string& out, Integer value) {
  char text[24];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  out.append(text, end.ptr);
}

std::string Decimal(std::int64_t value) {
  std::string text;
  AppendDecimal(text, value);
  return text;
}

std::string SafeForTerminal(std::string_view utf8) {
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, pos);
    if (IsControl(c)) {
      out += '?';
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

void AppendTsvField(std::string& out, std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    // Most names are plain ASCII: those bytes go straight through.
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    const char32_t c = NextCodePoint(utf8, pos);
    switch (c) {
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      default:
        if (IsControl(c)) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
          out += escape;
        } else {
          AppendUtf8(out, c);
        }
    }
  }
}

// A name or date as UTF-8 in scratch, which is kept from row to row (as is
// the row's own text): a listing of many entries then costs no allocation
// per row.
std::string_view Utf8In(std::string& scratch, std::u16string_view text) {
  scratch.clear();
  AppendUtf16AsUtf8(scratch, text);
  return scratch;
}

enum class Align { kLeft, kRight };

struct Column {
  const char* header;
  Align align;
};

std::string Pad(const std::string& text, std::size_t width, Align align) {
  const std::size_t length = CodePointCount(text);
  const std::string fill(width > length ? width - length : 0, ' ');
  return align == Align::kLeft ? text + fill : fill + text;
}

}  // namespace

const char* ModeName(ScanMode mode) {
  return mode == ScanMode::kStandard ? "standard" : "advanced";
}

void WriteTable(const ArchiveReport& report, const TextOut& out) {
  const bool advanced = report.mode == ScanMode::kAdvanced;
  std::vector<Column> columns = {{"FILENAME", Align::kLeft},
                                 {"COMPRESSED_SIZE", Align::kRight},
                                 {"UNCOMPRESSED_SIZE", Align::kRight}};
  if (advanced) {
    columns.push_back({"DATE TIME", Align::kLeft});
  }
  DateTimeTexts dates;
  // Made twice per entry, once to measure and once to write, rather than
  // kept: a million rows of cells would cost far more than the entries.
  const auto cells = [&](const ListedEntry& entry) {
    std::vector<std::string> row = {SafeForTerminal(Utf16ToUtf8(entry.name)),
                                    Decimal(entry.compressedSize), Decimal(entry.uncompressedSize)};
    if (advanced) {
      row.push_back(SafeForTerminal(Utf16ToUtf8(dates.Of(entry.dosDate, entry.dosTime))));
    }
    return row;
  };
  std::vector<std::size_t> widths;
  for (const Column& column : columns) {
    widths.push_back(CodePointCount(column.header));
  }
  for (const ListedEntry& entry : report.listing.entries) {
    const std::vector<std::string> row = cells(entry);
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], CodePointCount(row[c]));
    }
  }
  const auto line = [&](const std::vector<std::string>& row) {
    std::string text;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const bool last = c + 1 == row.size();
      text += last && columns[c].align == Align::kLeft ? row[c]
                                                       : Pad(row[c], widths[c], columns[c].align);
      text += last ? "\n" : "  ";
    }
    out(text);
  };

  out(SafeForTerminal(report.path) + " (" + (advanced ? "Advanced Mode" : "Standard Mode") + ")\n");
  if (!report.listing.entries.empty()) {
    std::vector<std::string> headers;
    for (const Column& column : columns) {
      headers.push_back(column.header);
    }
    line(headers);
    for (const ListedEntry& entry : report.listing.entries) {
      line(cells(entry));
    }
  }
  if (report.listing.ok) {
    out("Total number of files found: " + std::to_string(report.listing.entries.size()) + "\n");
  } else {
    out("Recovery process aborted: " + report.listing.error + "\n");
  }
  for (const std::string& note : report.notes) out("note: " + SafeForTerminal(note) + "\n");
}

std::string TsvHeader(ScanMode mode) {
  std::string header = "archive\tname\tcompressed_size\tuncompressed_size";
  if (mode == ScanMode::kAdvanced) {
    header += "\tdate_time\tdata_offset";
  }
  return header + "\n";
}

void WriteTsvRows(const ArchiveReport& report, const TextOut& out) {
  std::string path;
  AppendTsvField(path, report.path);
  DateTimeTexts dates;
  std::string row;
  std::string scratch;
  for (const ListedEntry& entry : report.listing.entries) {
    row = path;
    row += '\t';
    AppendTsvField(row, Utf8In(scratch, entry.name));
    row += '\t';
    AppendDecimal(row, entry.compressedSize);
    row += '\t';
    AppendDecimal(row, entry.uncompressedSize);
    if (report.mode == ScanMode::kAdvanced) {
      row += '\t';
      AppendTsvField(row, Utf8In(scratch, dates.Of(entry.dosDate, entry.dosTime)));
      row += '\t';
      AppendDecimal(row, entry.dataOffset);
    }
    row += '\n';
    out(row);
  }
}

void WriteJsonArchive(const ArchiveReport& report, const TextOut& out) {
  std::string head = "{\"path\":" + JsonString(report.path) + ",\"mode\":\"" +
                     ModeName(report.mode) + "\",\"ok\":" + (report.listing.ok ? "true" : "false");
  if (!report.listing.ok) {
    head += ",\"error\":" + JsonString(report.listing.error);
  }
  if (!report.notes.empty()) {
    head += ",\"notes\":[";
    for (std::size_t i = 0; i < report.notes.size(); ++i) {
      head += (i ? "," : "") + JsonString(report.notes[i]);
    }
    head += "]";
  }
  out(head + ",\"entries\":[");
  DateTimeTexts dates;
  std::string element;
  std::string scratch;
  bool first = true;
  for (const ListedEntry& entry : report.listing.entries) {
    element = first ? "{\"name\":" : ",{\"name\":";
    first = false;
    AppendJsonString(element, Utf8In(scratch, entry.name));
    element += ",\"compressed_size\":";
    AppendDecimal(element, entry.compressedSize);
    element += ",\"uncompressed_size\":";
    AppendDecimal(element, entry.uncompressedSize);
    if (report.mode == ScanMode::kAdvanced) {
      element += ",\"date_time\":";
      AppendJsonString(element, Utf8In(scratch, dates.Of(entry.dosDate, entry.dosTime)));
      element += ",\"data_offset\":";
      AppendDecimal(element, entry.dataOffset);
    }
    element += "}";
    out(element);
  }
  out("]}");
}

}  // namespace cli
