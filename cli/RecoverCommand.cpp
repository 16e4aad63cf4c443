#include "cli/RecoverCommand.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "cli/ArchiveListing.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Json.h"
#include "cli/ProgressLine.h"
#include "cli/SalvageJson.h"
#include "cli/StopRequests.h"
#include "cli/Utf8.h"
#include "platform/VolumeSet.h"
#include "recover/EntryName.h"
#include "recover/Recovery.h"
#include "recover/ReportBounds.h"
#include "recover/ScanThenRecover.h"
#include "recover/Summary.h"

namespace cli {

#define QZR_RECOVER_OPTIONS                                                                      \
  "  --mode standard   find the entries with the block scan (default)\n"                         \
  "  --mode advanced   find the entries with the signature scan, which passes\n"                 \
  "                    over entries whose sizes are both 0 (folders, empty files)\n"             \
  "  -o DIR, --output DIR\n"                                                                     \
  "                    write the output of every archive into DIR, which is created\n"           \
  "                    with its parents when it does not exist\n"                                \
  "  --in-place-folder write the output of each archive into the archive's own\n"                \
  "                    folder (the default)\n"                                                   \
  "  --json            print the results as JSON: {\"archives\":[{\"path\",\"ok\",\n"            \
  "                    \"error\",\"output\",\"partial\",\"summary\",\"verified\",\"damaged\",\n" \
  "                    \"not_checkable\",\"skipped\",\"bytes_saved\",\n"                         \
  "                    \"candidates_found\",\"entries_recovered\",\"entries_listed\",\n"         \
  "                    \"not_entries\":[{\"reason\",\"count\"}],\"unclaimed\":[{\"offset\",\n"   \
  "                    \"length\"}],\"stopped\",\"parts_missing\",\"notes\",\n"                  \
  "                    \"entries\":[{\"name\",\"state\",\"reason\",\"name_bytes\",\"size\",\n"   \
  "                    \"bytes_saved\",\"saved_as\",\"offset\",\"salvage\"}],\n"                 \
  "                    \"unlisted\":[{\"state\",\"reason\",\"count\",\"first_offset\",\n"        \
  "                    \"last_offset\"}]}]}\n"                                                   \
  "                    \"salvage\" (null unless damaged deflate data was picked up\n"            \
  "                    again after the damage): {\"known_prefix\",\"lost_start\",\n"             \
  "                    \"lost_end\",\"tail_offset\",\"placed\",\"tail_length\",\n"               \
  "                    \"salvaged_after\",\"unknown\",\"inferred\",\"rebuilt\"}; unknown\n"      \
  "                    and inferred: {\"bytes\",\"ranges\",\"first\":[[offset,length]]}\n"       \
  "                    Entries that produced nothing are listed 20 per state\n"                  \
  "                    and reason; the others are counted in \"unlisted\"\n"                     \
  "                    The JSON is UTF-8. A path byte that is not UTF-8 is given as\n"           \
  "                    \"\\udc80\" to \"\\udcff\" (Python's surrogateescape: os.fsencode\n"      \
  "                    gives the real path back); on Windows a lone surrogate of\n"              \
  "                    the name is given as its own escape\n"                                    \
  "  --quiet           no progress bar on standard error\n"                                      \
  "\n"                                                                                           \
  "Existing files are never replaced: a taken name gets a number, as in\n"                       \
  "\"name (2).ext\". The archives themselves are only read. A plain-text summary\n"              \
  "is written beside each output.\n"                                                             \
  "Control characters in names and paths are shown escaped, in the summary and\n"                \
  "on the terminal: \"\\x0a\" for a line feed, \"\\u009b\" for U+009B. Names longer\n"           \
  "than 256 bytes are shown cut, followed by \"...[N bytes]\"; --json gives them\n"              \
  "whole up to 4,096 bytes (\"name_bytes\" gives the whole length).\n"                           \
  "Spans of the archive that no entry or other record claims are listed.\n"                      \
  "Exit status: 0 when every entry of every archive was verified and no unclaimed\n"             \
  "span could have held an entry (30 bytes or more), 1 when anything was damaged,\n"             \
  "skipped, not checkable or possibly lost or an archive could not be handled, 2\n"              \
  "for a wrong command line.\n"

const char kRepairUsage[] =
    "usage: ziprepair repair [--mode standard|advanced] [-o DIR | --in-place-folder]\n"
    "                        [--json] [--quiet] ARCHIVE...\n"
    "\n"
    "Writes NAME_repaired.zip for each archive NAME.zip: every entry the scan finds\n"
    "is decoded and its CRC-32 checked; the verified ones are\n"
    "copied unchanged behind clean headers with a new central directory. Entries that\n"
    "are encrypted or use another compression method are copied unchecked. Damaged\n"
    "entries are left out; what could be decoded of them goes to NAME_partial.\n"
    "\n" QZR_RECOVER_OPTIONS;

const char kExtractUsage[] =
    "usage: ziprepair extract [--mode standard|advanced] [-o DIR | --in-place-folder]\n"
    "                         [--json] [--quiet] ARCHIVE...\n"
    "\n"
    "Extracts the entries the scan finds into a folder NAME for each archive\n"
    "NAME.zip, checking the CRC-32 of each. What could be decoded of a damaged entry\n"
    "is written with the suffix \".partial\"; encrypted entries and other compression\n"
    "methods are skipped. Names are made safe: no file is written outside the folder.\n"
    "\n" QZR_RECOVER_OPTIONS;

#undef QZR_RECOVER_OPTIONS

namespace {

enum class Output { kRepair, kExtract };

std::atomic<std::int32_t> running{1};

platform::PathString ToPath(const char* ascii) {
  const std::string text(ascii);
  return platform::PathString(text.begin(), text.end());
}

// "-o DIR" is the short form of "--output DIR".
Args ExpandShortOptions(const Args& args) {
  Args out;
  bool optionsEnded = false;
  for (const platform::PathString& word : args) {
    optionsEnded = optionsEnded || word == ToPath("--");
    out.push_back(!optionsEnded && word == ToPath("-o") ? ToPath("--output") : word);
  }
  return out;
}

// The folder of "-o DIR", "--output DIR" or "--output=DIR" exactly as the
// system gave it (the parsed value is UTF-8 text); the last one counts.
platform::PathString OutputFolder(const Args& args) {
  const platform::PathString prefix = ToPath("--output=");
  platform::PathString folder;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const platform::PathString& word = args[i];
    if (word == ToPath("--")) break;
    if ((word == ToPath("-o") || word == ToPath("--output")) && i + 1 < args.size()) {
      folder = args[++i];
    } else if (word.compare(0, prefix.size(), prefix) == 0) {
      folder = word.substr(prefix.size());
    }
  }
  return folder;
}

// Archive names and paths may hold control characters: shown escaped, they
// can neither forge a line nor drive the terminal.
std::string Shown(const std::string& text) { return recover::EscapeControls(text); }
std::string ShownPath(const platform::PathString& path) { return Shown(PathToUtf8(path)); }

std::string Text(const recover::ArchiveReport& r, Output output) {
  std::string text = ShownPath(r.archive) + "\n";
  if (!r.output.empty()) {
    text += output == Output::kRepair ? "  repaired archive: " : "  folder: ";
    text += ShownPath(r.output) + "\n";
  }
  if (!r.partial.empty()) text += "  data of damaged entries: " + ShownPath(r.partial) + "\n";
  if (!r.summary.empty()) text += "  summary: " + ShownPath(r.summary) + "\n";
  if (!r.entries.empty() || r.error.empty()) {
    text += "  verified " + std::to_string(r.verified) + ", damaged " + std::to_string(r.damaged) +
            " (" + std::to_string(r.bytesSaved) + " bytes saved), not checkable " +
            std::to_string(r.notCheckable) + ", skipped " + std::to_string(r.skipped) + "\n";
    text += "  candidates found " + std::to_string(r.candidatesFound) + ", entries recovered " +
            std::to_string(r.entriesRecovered) + ", entries the scan listed " +
            std::to_string(r.entriesListed) + "\n";
    for (const auto& [why, count] : r.ignoredWhy) {
      text += "  not entries: " + std::to_string(count) + " (" + Shown(why) + ")\n";
    }
    std::uint64_t unclaimed = 0;
    for (const recover::ByteSpan& span : r.unclaimed) unclaimed += span.length;
    if (!r.unclaimed.empty()) {
      text += "  unclaimed: " + std::to_string(r.unclaimed.size()) + " spans, " +
              std::to_string(unclaimed) + " bytes, the first at offset " +
              std::to_string(r.unclaimed.front().offset) +
              (r.MayHaveLostEntries() ? " (an entry may have been lost there)" : "") + "\n";
    }
  }
  for (const recover::EntryReport& e : r.entries) {
    if (e.state == recover::EntryState::kVerified) continue;
    text += std::string("  ") + recover::StateName(e.state) + ": " + recover::ShownName(e) +
            " at offset " + std::to_string(e.headerOffset) + " (" + recover::ShownReason(e.reason) +
            ")\n";
  }
  for (const std::string& note : r.notes) text += "  note: " + Shown(note) + "\n";
  text += recover::UnlistedText(r, "  ");
  if (r.stopped) text += "  stopped before the end\n";
  if (!r.error.empty()) text += "  error: " + Shown(r.error) + "\n";
  return text;
}

std::string Json(const recover::ArchiveReport& r, bool ok) {
  const auto number = [](std::uint64_t n) { return std::to_string(n); };
  std::string j = "{\"path\":" + JsonPath(r.archive);
  j += ",\"ok\":" + std::string(ok ? "true" : "false");
  j += ",\"error\":" + JsonString(r.error);
  j += ",\"output\":" + JsonPath(r.output);
  j += ",\"partial\":" + JsonPath(r.partial);
  j += ",\"summary\":" + JsonPath(r.summary);
  j += ",\"verified\":" + number(r.verified);
  j += ",\"damaged\":" + number(r.damaged);
  j += ",\"not_checkable\":" + number(r.notCheckable);
  j += ",\"skipped\":" + number(r.skipped);
  j += ",\"bytes_saved\":" + number(r.bytesSaved);
  j += ",\"candidates_found\":" + number(r.candidatesFound);
  j += ",\"entries_recovered\":" + number(r.entriesRecovered);
  j += ",\"entries_listed\":" + number(r.entriesListed);
  j += ",\"not_entries\":[";
  for (const auto& [why, count] : r.ignoredWhy) {
    j += (j.back() == '[' ? "{" : ",{") + std::string("\"reason\":") + JsonString(why) +
         ",\"count\":" + number(count) + "}";
  }
  j += "],\"unclaimed\":[";
  for (const recover::ByteSpan& span : r.unclaimed) {
    j += (j.back() == '[' ? "{" : ",{") + std::string("\"offset\":") + number(span.offset) +
         ",\"length\":" + number(span.length) + "}";
  }
  j += "]";
  j += ",\"stopped\":" + std::string(r.stopped ? "true" : "false");
  j += ",\"parts_missing\":" + number(r.partsMissing);
  j += ",\"notes\":[";
  for (std::size_t i = 0; i < r.notes.size(); ++i) j += (i ? "," : "") + JsonString(r.notes[i]);
  j += "],\"entries\":[";
  bool first = true;
  for (const recover::EntryReport& e : r.entries) {
    j += first ? "{" : ",{";
    first = false;
    j += "\"name\":" + JsonString(e.name);
    j += ",\"name_bytes\":" + number(std::max(e.nameBytes, e.name.size()));
    j += ",\"state\":" + JsonString(recover::StateName(e.state));
    j += ",\"reason\":" + JsonString(e.reason);
    j += ",\"size\":" + number(e.size);
    j += ",\"bytes_saved\":" + number(e.bytesSaved);
    j += ",\"saved_as\":" + JsonPath(e.savedAs);
    j += ",\"offset\":" + number(e.headerOffset);
    j += ",\"salvage\":" + SalvageJson(e.salvage);
    j += "}";
  }
  j += "],\"unlisted\":[";
  for (const auto& [key, group] : r.groups) {
    if (group.unlisted == 0) continue;
    j += j.back() == '[' ? "{" : ",{";
    j += "\"state\":" + JsonString(recover::StateName(key.first));
    j += ",\"reason\":" + JsonString(key.second);
    j += ",\"count\":" + number(group.unlisted);
    j += ",\"first_offset\":" + number(group.firstUnlisted);
    j += ",\"last_offset\":" + number(group.lastUnlisted);
    j += "}";
  }
  return j + "]}";
}

recover::ArchiveReport RecoverOne(const platform::PathString& archive, Output output, ScanMode mode,
                                  const platform::PathString& destination, bool showProgress) {
  const std::string name = platform::BaseNameUtf8(archive);
  std::optional<ProgressLine> line;
  recover::PipelineObserver observer;
  observer.phaseStarted = [&](bool writing) {
    line.reset();
    if (writing) {
      line.emplace(showProgress, (output == Output::kRepair ? "Repairing " : "Extracting ") + name);
    } else {
      line.emplace(showProgress, "Scanning " + name);
      if (mode == ScanMode::kStandard) {
        line->Update(0);
      } else {
        line->ShowLabel();
      }
    }
  };
  observer.progress = [&](int permille) { line->Update(permille); };
  return recover::ScanThenRecover(
      archive, mode,
      output == Output::kRepair ? recover::OutputKind::kRepair : recover::OutputKind::kExtract,
      destination, &running, observer);
}

int Run(const Args& args, Output output) {
  const ParsedArgs parsed = ParseArgs(ExpandShortOptions(args), {{"mode", true},
                                                                 {"output", true},
                                                                 {"in-place-folder", false},
                                                                 {"json", false},
                                                                 {"quiet", false},
                                                                 {"help", false}});
  if (parsed.Has("help")) {
    WriteOut(output == Output::kRepair ? kRepairUsage : kExtractUsage);
    return kExitOk;
  }
  const std::string modeName =
      RequireOneOf("mode", parsed.Has("mode") ? parsed.options.at("mode") : "standard",
                   {"standard", "advanced"});
  if (parsed.Has("output") && parsed.Has("in-place-folder")) {
    throw UsageError("-o and --in-place-folder exclude each other");
  }
  if (parsed.operands.empty()) throw UsageError("no archive given");
  platform::PathString destination;
  if (parsed.Has("output")) {
    destination = OutputFolder(args);
    if (destination.empty()) throw UsageError("-o needs a folder");
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(destination), error);
    if (error) {
      throw std::runtime_error("cannot create the folder " + PathToUtf8(destination) + ": " +
                               error.message());
    }
  }
  const ScanMode mode = modeName == "standard" ? ScanMode::kStandard : ScanMode::kAdvanced;
  const bool json = parsed.Has("json");
  const bool showProgress = !parsed.Has("quiet") && StderrIsTerminal();

  running = 1;
  const StopRequests stopRequests(running);
  if (json) WriteOut("{\"archives\":[");
  int status = kExitOk;
  bool first = true;
  for (const platform::PathString& archive : platform::OnePathPerSet(parsed.operands)) {
    const recover::ArchiveReport report =
        RecoverOne(archive, output, mode, destination, showProgress);
    const bool ok = report.AllVerified() && !report.entries.empty();
    if (!ok) status = kExitFailure;
    WriteOut(json ? (first ? "" : ",") + Json(report, ok)
                  : (first ? "" : "\n") + Text(report, output));
    std::fflush(stdout);
    first = false;
    if (running == 0) break;
  }
  if (json) WriteOut("]}\n");
  return status;
}

}  // namespace

int RunRepairCommand(const Args& args) { return Run(args, Output::kRepair); }

int RunExtractCommand(const Args& args) { return Run(args, Output::kExtract); }

}  // namespace cli
