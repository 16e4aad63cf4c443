#include "cli/ListFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "cli/Json.h"
#include "cli/Utf8.h"

namespace cli {
namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string Decimal(std::int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  return text;
}

std::string Decimal(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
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

std::string TsvField(std::string_view utf8) {
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size();) {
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
  return out;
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

std::string TableText(const ArchiveReport& report) {
  const bool advanced = report.mode == ScanMode::kAdvanced;
  std::vector<Column> columns = {{"FILENAME", Align::kLeft},
                                 {"COMPRESSED_SIZE", Align::kRight},
                                 {"UNCOMPRESSED_SIZE", Align::kRight}};
  if (advanced) {
    columns.push_back({"DATE TIME", Align::kLeft});
  }
  std::vector<std::vector<std::string>> rows;
  rows.reserve(report.listing.entries.size());
  for (const ListedEntry& entry : report.listing.entries) {
    std::vector<std::string> row = {SafeForTerminal(Utf16ToUtf8(entry.name)),
                                    Decimal(entry.compressedSize), Decimal(entry.uncompressedSize)};
    if (advanced) {
      row.push_back(SafeForTerminal(Utf16ToUtf8(entry.dateTime)));
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::size_t> widths;
  for (const Column& column : columns) {
    widths.push_back(CodePointCount(column.header));
  }
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], CodePointCount(row[c]));
    }
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const bool last = c + 1 == cells.size();
      text += last && columns[c].align == Align::kLeft ? cells[c]
                                                       : Pad(cells[c], widths[c], columns[c].align);
      text += last ? "\n" : "  ";
    }
    return text;
  };

  std::string out =
      SafeForTerminal(report.path) + " (" + (advanced ? "Advanced Mode" : "Standard Mode") + ")\n";
  if (!rows.empty()) {
    std::vector<std::string> headers;
    for (const Column& column : columns) {
      headers.push_back(column.header);
    }
    out += line(headers);
    for (const auto& row : rows) {
      out += line(row);
    }
  }
  if (report.listing.ok) {
    out += "Total number of files found: " + std::to_string(rows.size()) + "\n";
  } else {
    out += "Recovery process aborted: " + report.listing.error + "\n";
  }
  return out;
}

std::string TsvHeader(ScanMode mode) {
  std::string header = "archive\tname\tcompressed_size\tuncompressed_size";
  if (mode == ScanMode::kAdvanced) {
    header += "\tdate_time\tdata_offset";
  }
  return header + "\n";
}

std::string TsvRows(const ArchiveReport& report) {
  const std::string path = TsvField(report.path);
  std::string out;
  for (const ListedEntry& entry : report.listing.entries) {
    out += path + '\t' + TsvField(Utf16ToUtf8(entry.name)) + '\t' + Decimal(entry.compressedSize) +
           '\t' + Decimal(entry.uncompressedSize);
    if (report.mode == ScanMode::kAdvanced) {
      out += '\t' + TsvField(Utf16ToUtf8(entry.dateTime)) + '\t' + Decimal(entry.dataOffset);
    }
    out += '\n';
  }
  return out;
}

std::string JsonArchive(const ArchiveReport& report) {
  std::string out = "{\"path\":" + JsonString(report.path) + ",\"mode\":\"" +
                    ModeName(report.mode) + "\",\"ok\":" + (report.listing.ok ? "true" : "false");
  if (!report.listing.ok) {
    out += ",\"error\":" + JsonString(report.listing.error);
  }
  out += ",\"entries\":[";
  bool first = true;
  for (const ListedEntry& entry : report.listing.entries) {
    out += first ? "{" : ",{";
    first = false;
    out += "\"name\":" + JsonString(Utf16ToUtf8(entry.name)) +
           ",\"compressed_size\":" + Decimal(entry.compressedSize) +
           ",\"uncompressed_size\":" + Decimal(entry.uncompressedSize);
    if (report.mode == ScanMode::kAdvanced) {
      out += ",\"date_time\":" + JsonString(Utf16ToUtf8(entry.dateTime)) +
             ",\"data_offset\":" + Decimal(entry.dataOffset);
    }
    out += "}";
  }
  out += "]}";
  return out;
}

}  // namespace cli
