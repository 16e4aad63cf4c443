#include "cli/ListCommand.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/ArchiveListing.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/ListFormat.h"
#include "cli/ProgressLine.h"
#include "cli/Utf8.h"
#include "platform/ReadOnlyFile.h"
#include "platform/VolumeSet.h"
#include "recover/VolumeReport.h"

namespace cli {

const char kListUsage[] =
    "usage: ziprepair list [--mode standard|advanced] [--format table|tsv|json] [--quiet]\n"
    "                      ARCHIVE...\n"
    "\n"
    "Scans each archive from its first byte to its last and lists the entries found,\n"
    "without reading its central directory.\n"
    "\n"
    "  --mode standard   block scan: name, compressed and uncompressed size (default)\n"
    "  --mode advanced   signature scan: the same plus the date and time and the\n"
    "                    offset of the entry's data; \"/\" in names shows as \"\\\"\n"
    "  --format table    aligned columns and the count of entries (default)\n"
    "  --format tsv      a header line, then one line per entry: archive, name,\n"
    "                    compressed_size, uncompressed_size (advanced adds date_time,\n"
    "                    data_offset), separated by tabs; in fields a backslash is\n"
    "                    written \\\\, tab \\t, line feed \\n, carriage return \\r and\n"
    "                    other control characters \\xHH\n"
    "  --format json     {\"archives\":[{\"path\",\"mode\",\"ok\",\"error\" (when not ok),\n"
    "                    \"notes\" (when a part of a set is missing or cut),\n"
    "                    \"entries\":[{\"name\",\"compressed_size\",\"uncompressed_size\",\n"
    "                    \"date_time\" and \"data_offset\" (advanced)}]}]}\n"
    "  --quiet           no progress line on standard error\n"
    "\n"
    "Names are shown with each stored byte as the character of the same value.\n"
    "A missing or cut part of a split set is named in a note (on standard error\n"
    "with --format tsv), with the bytes of the joined set it held.\n"
    "Exit status: 0 when every archive was scanned, 1 when any could not be, 2 for\n"
    "a wrong command line.\n";

namespace {

enum class Format { kTable, kTsv, kJson };

ArchiveReport ScanOne(const platform::PathString& path, ScanMode mode, bool showProgress) {
  ArchiveReport report{PathToUtf8(path), mode, {}, {}};
  ProgressLine progress(showProgress, "Scanning " + platform::BaseNameUtf8(path));
  if (mode == ScanMode::kStandard) {
    progress.Update(0);
  } else {
    progress.ShowLabel();
  }
  report.listing = ListArchive(path, mode, [&](int permille) { progress.Update(permille); });
  progress.Clear();
  // The scan reads a missing part as zeros: what it held cannot be listed.
  platform::ReadOnlyFile file;
  if (file.Open(path, nullptr)) report.notes = recover::MissingPartTexts(file);
  return report;
}

// Gathers a listing's pieces into writes of about 64 KiB: on Windows a
// stream that is a console or a device is not buffered, and a write per row
// would cost a system call each.
class ChunkedOut {
 public:
  void Add(std::string_view piece) {
    pending_ += piece;
    if (pending_.size() >= kChunk) Flush();
  }
  void Flush() {
    WriteOut(pending_);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  std::string pending_;
};

}  // namespace

int RunListCommand(const Args& args) {
  const ParsedArgs parsed =
      ParseArgs(args, {{"mode", true}, {"format", true}, {"quiet", false}, {"help", false}});
  if (parsed.Has("help")) {
    WriteOut(kListUsage);
    return kExitOk;
  }
  const auto option = [&](const char* name, const char* fallback) {
    return parsed.Has(name) ? parsed.options.at(name) : std::string(fallback);
  };
  const std::string modeName =
      RequireOneOf("mode", option("mode", "standard"), {"standard", "advanced"});
  const std::string formatName =
      RequireOneOf("format", option("format", "table"), {"table", "tsv", "json"});
  if (parsed.operands.empty()) {
    throw UsageError("no archive given");
  }
  const ScanMode mode = modeName == "standard" ? ScanMode::kStandard : ScanMode::kAdvanced;
  const Format format = formatName == "table" ? Format::kTable
                        : formatName == "tsv" ? Format::kTsv
                                              : Format::kJson;
  const bool showProgress = !parsed.Has("quiet") && StderrIsTerminal();

  if (format == Format::kTsv) {
    WriteOut(TsvHeader(mode));
  } else if (format == Format::kJson) {
    WriteOut("{\"archives\":[");
  }
  int status = kExitOk;
  bool first = true;
  ChunkedOut out;
  const TextOut write = [&](std::string_view piece) { out.Add(piece); };
  for (const platform::PathString& path : platform::OnePathPerSet(parsed.operands)) {
    const ArchiveReport report = ScanOne(path, mode, showProgress);
    if (!report.listing.ok) {
      status = kExitFailure;
    }
    switch (format) {
      case Format::kTable:
        if (!first) write("\n");
        WriteTable(report, write);
        break;
      case Format::kTsv:
        WriteTsvRows(report, write);
        out.Flush();
        if (!report.listing.ok) {
          WriteErr("ziprepair: " + report.path + ": " + report.listing.error + "\n");
        }
        for (const std::string& note : report.notes) {
          WriteErr("ziprepair: " + report.path + ": " + note + "\n");
        }
        break;
      case Format::kJson:
        if (!first) write(",");
        WriteJsonArchive(report, write);
        break;
    }
    out.Flush();
    std::fflush(stdout);
    first = false;
  }
  if (format == Format::kJson) {
    WriteOut("]}\n");
  }
  return status;
}

}  // namespace cli
