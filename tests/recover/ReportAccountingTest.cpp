// What `ziprepair repair` and `extract` report about the whole archive: the
// bytes no entry claims, the candidates that are not entries, a bounded report
// whatever names and signatures the archive holds, and entries found by the
// recovery stage where the scan lists none.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RealTools.h"
#include "RecoverFixtures.h"
#include "ZiprepairCommand.h"

namespace fs = std::filesystem;

namespace {

EntrySpec Stored(const std::string& name, const std::string& text) { return Entry(name, text, 0); }

Bytes ThreeEntries() {
  return Archive({Stored("a.txt", std::string(300, 'a')), Entry("b.txt", std::string(500, 'b')),
                  Stored("c.txt", std::string(200, 'c'))});
}

Bytes FirstSectorZeroed() {
  Bytes bytes = ThreeEntries();
  std::fill(bytes.begin(), bytes.begin() + 64, 0);
  return bytes;
}

// A stored zip inside a stored entry: its headers are candidates, not entries.
Bytes NestedArchive() {
  const Bytes inner = Archive({Entry("inner1.txt", "one"), Entry("inner2.txt", "two")});
  EntrySpec outer;
  outer.name = "inner.zip";
  outer.method = 0;
  outer.data = inner;
  return Archive({outer, Stored("readme.txt", "read me")});
}

// The same with directories, the outer header of inner.zip zeroed and the
// outer directory cut: the inner headers are still not entries, and the
// stored archive is kept as the damaged entry's data.
Bytes NestedArchiveWithZeroedHeader() {
  EntrySpec outer;
  outer.name = "inner.zip";
  outer.method = 0;
  outer.data = ArchiveWithDirectory({Entry("inner1.txt", "one"), Entry("readme.txt", "two")});
  Bytes bytes = Archive({outer, Stored("readme.txt", "read me")});
  std::fill(bytes.begin(), bytes.begin() + 30 + outer.name.size(), 0);
  return bytes;
}

// Headers 96 bytes apart, each declaring a name of 65,535 bytes that runs
// over the headers after it; control characters, which are shown escaped.
Bytes LongNames() {
  Bytes bytes;
  for (int i = 0; i < 1024; ++i) {
    Bytes one = EntryBytes(Stored(std::string(66, '\x01'), "x"));
    one[26] = 0xFF;  // name length 65,535
    one[27] = 0xFF;
    one.resize(96);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

Bytes DenseSignatures() {
  Bytes bytes;
  for (int i = 0; i < 64 * 1024; ++i) bytes.insert(bytes.end(), {'P', 'K', 3, 4});
  return bytes;
}

Bytes EmptyFiles() {
  return Archive({Stored("empty1.txt", ""), Stored("empty2.txt", ""), Stored("empty3.txt", "")});
}

struct Row {
  const char* label;
  std::function<Bytes()> archive;
  const char* arguments;  // command and options
  int status;
  std::uintmax_t mostOutput;  // terminal output and summary together
  const char* summaryHas;
  const char* jsonHas;
};

const Row kRows[] = {
    {"first sector zeroed", FirstSectorZeroed, "extract", 1, 100000,
     "Spans no entry or record claims: 1 (335 bytes), long enough to have held an entry\n"
     "  offset 0, 335 bytes\n",
     "\"unclaimed\":[{\"offset\":0,\"length\":335}]"},
    {"intact", ThreeEntries, "repair", 0, 100000, "Spans no entry or record claims: 0 (0 bytes)\n",
     "\"unclaimed\":[]"},
    {"archive stored in an entry", NestedArchive, "repair", 0, 100000,
     "Candidate headers that are not entries: 2\n  2 inside the data of an entry recovered\n",
     "\"not_entries\":[{\"reason\":\"inside the data of an entry recovered\",\"count\":2}]"},
    {"archive stored in an entry whose header is zeroed", NestedArchiveWithZeroedHeader, "extract",
     1, 100000,
     "Candidate headers that are not entries: 2\n  2 inside the data of an entry recovered\n",
     "\"not_entries\":[{\"reason\":\"inside the data of an entry recovered\",\"count\":2}]"},
    {"1,024 names of 65,535 bytes", LongNames, "repair", 1, 4000000, " bytes] at offset ",
     "\"name\":\"\\u0001\\u0001"},
    {"stacked headers whose names run over the others", LongNames, "extract", 1, 400000,
     "Entries damaged: 0 (0 bytes saved)\n", "\"damaged\":0,"},
    {"dense local header signatures", DenseSignatures, "extract --mode advanced", 1, 1000000,
     " more, not listed, at offsets ", "\"unlisted\":[{\"state\":"},
    {"empty files, signature scan", EmptyFiles, "extract --mode advanced", 0, 100000,
     "Entries verified: 3\n", "\"verified\":3"},
    {"empty files, signature scan, repair", EmptyFiles, "repair --mode advanced", 0, 100000,
     "Entries verified: 3\n", "\"verified\":3"},
};

std::string FileText(const fs::path& path) {
  const Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

TEST(ReportAccounting, WholeArchiveIsAccountedForAndReportsStayBounded) {
  TempDir dir;
  int index = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.label);
    const fs::path work = dir.path() / std::to_string(index++);
    fs::create_directories(work / "text");
    fs::create_directories(work / "json");
    const fs::path archive = work / "archive.zip";
    WriteBytes(archive, row.archive());
    const std::string command = row.arguments;
    const bool repair = command.rfind("repair", 0) == 0;

    const ZiprepairResult text =
        Ziprepair(command + " --quiet -o " + Quote(work / "text") + " " + Quote(archive));
    EXPECT_EQ(text.status, row.status) << text.output.substr(0, 2000);
    const fs::path summary =
        work / "text" / (repair ? "archive_repair-report.txt" : "archive_extract-report.txt");
    if (!fs::exists(summary)) {
      ADD_FAILURE() << "no summary: " << text.output.substr(0, 2000);
      continue;
    }
    EXPECT_LE(text.output.size() + fs::file_size(summary), row.mostOutput);
    const std::string summaryText = FileText(summary);
    EXPECT_NE(summaryText.find(row.summaryHas), std::string::npos) << summaryText.substr(0, 3000);

    const ZiprepairResult json =
        Ziprepair(command + " --json --quiet -o " + Quote(work / "json") + " " + Quote(archive));
    EXPECT_EQ(json.status, row.status);
    EXPECT_NE(json.output.find(row.jsonHas), std::string::npos) << json.output.substr(0, 3000);
  }
}

}  // namespace
