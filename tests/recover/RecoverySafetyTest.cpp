// What the output stage writes, and where: hostile names, names already
// taken, stop requests, failing writes, archives inside archives.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>

#include "RecoverFixtures.h"
#include "recover/Recovery.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace {

class RecoverySafety : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dest());
    fs::create_directories(outside());
  }
  fs::path archive() const { return dir_.path() / "archive.zip"; }
  fs::path dest() const { return dir_.path() / "dest"; }
  fs::path outside() const { return dir_.path() / "outside"; }

  recover::ArchiveReport Extract(const Bytes& bytes, const recover::RecoveryOptions& options = {}) {
    WriteBytes(archive(), bytes);
    return recover::ExtractArchive(archive().native(), SignatureOffsets(bytes), dest().native(),
                                   options);
  }
  recover::ArchiveReport Repair(const Bytes& bytes, const recover::RecoveryOptions& options = {}) {
    WriteBytes(archive(), bytes);
    return recover::RepairArchive(archive().native(), SignatureOffsets(bytes), dest().native(),
                                  options);
  }

  TempDir dir_;
};

TEST_F(RecoverySafety, HostileNamesStayInsideTheDestination) {
  const std::string absolute = (outside() / "evil2.txt").generic_u8string();
  const Bytes bytes = Archive({
      Entry("../../evil1.txt", "1"),
      Entry(absolute, "2"),
      Entry("C:\\Windows\\evil3.txt", "3"),
      Entry("CON", "4"),
      Entry("dup.txt", "first"),
      Entry("dup.txt", "second"),
      Entry("a", "a file"),
      Entry("a/b.txt", "under a folder named like the file"),
      Entry("folder/", "", 0),
      Entry("folder/in.txt", "in"),
      Entry("../", "", 0),
  });
  const recover::ArchiveReport report = Extract(bytes);
  ASSERT_TRUE(report.error.empty()) << report.error;
  EXPECT_EQ(report.verified, 11u);

  // The absolute name without its drive and its leading "/".
  const std::string absoluteInside = absolute.substr(absolute[1] == ':' ? 3 : 1);
  const std::map<std::string, std::string> expected = {
      {"evil1.txt", "1"},
      {"Windows", "<folder>"},
      {"Windows/evil3.txt", "3"},
      {"_CON", "4"},
      {"dup.txt", "first"},
      {"dup (2).txt", "second"},
      {"a", "a file"},
      {"a (2)", "<folder>"},
      {"a (2)/b.txt", "under a folder named like the file"},
      {"folder", "<folder>"},
      {"folder/in.txt", "in"},
  };
  std::map<std::string, std::string> got = Tree(report.output);
  // The absolute name is rebuilt below the output folder, folder by folder.
  EXPECT_EQ(got[absoluteInside], "2");
  for (auto it = got.begin(); it != got.end();) {
    const bool partOfAbsolute = absoluteInside.compare(0, it->first.size(), it->first) == 0;
    it = partOfAbsolute ? got.erase(it) : std::next(it);
  }
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(fs::is_empty(outside()));
  // Beside the destination only what the test made.
  std::size_t besideDest = 0;
  for (const auto& item : fs::directory_iterator(dir_.path())) {
    (void)item;
    ++besideDest;
  }
  EXPECT_EQ(besideDest, 3u);  // archive.zip, dest, outside
}

TEST_F(RecoverySafety, NamesAlreadyTakenAreNeverOverwritten) {
  const Bytes bytes = Archive({Entry("x.txt", "new"), Entry("broken.txt", "will be damaged")});
  Bytes damaged = bytes;
  damaged[14] ^= 0xFF;  // x.txt's CRC-32: its data goes to the partial folder
  WriteBytes(dest() / "archive_repaired.zip", TextBytes("keep me"));
  fs::create_directories(dest() / "archive_partial");
  WriteBytes(dest() / "archive_repair-report.txt", TextBytes("old report"));
  fs::create_directories(dest() / "archive");

  const recover::ArchiveReport repaired = Repair(damaged);
  ASSERT_TRUE(repaired.error.empty()) << repaired.error;
  EXPECT_EQ(fs::path(repaired.output), dest() / "archive_repaired (2).zip");
  EXPECT_EQ(fs::path(repaired.partial), dest() / "archive_partial (2)");
  EXPECT_EQ(fs::path(repaired.summary), dest() / "archive_repair-report (2).txt");
  EXPECT_EQ(ReadBytes(fs::path(repaired.partial) / "x.txt"), TextBytes("new"));

  const recover::ArchiveReport extracted = Extract(damaged);
  ASSERT_TRUE(extracted.error.empty()) << extracted.error;
  EXPECT_EQ(fs::path(extracted.output), dest() / "archive (2)");
  EXPECT_EQ(Tree(extracted.output), (std::map<std::string, std::string>{
                                        {"x.txt.partial", "new"},
                                        {"broken.txt", "will be damaged"},
                                    }));

  EXPECT_EQ(ReadBytes(dest() / "archive_repaired.zip"), TextBytes("keep me"));
  EXPECT_EQ(ReadBytes(dest() / "archive_repair-report.txt"), TextBytes("old report"));
  EXPECT_TRUE(fs::is_empty(dest() / "archive"));
  EXPECT_TRUE(fs::is_empty(dest() / "archive_partial"));
}

// A name met again takes the first free number, counting past a numbered
// name an entry before it already took, in folders kept apart.
TEST_F(RecoverySafety, NamesMetAgainTakeTheFirstFreeNumber) {
  const recover::ArchiveReport report = Extract(Archive({
      Entry("n (2).txt", "taken first"),
      Entry("n.txt", "one"),
      Entry("sub/n.txt", "elsewhere"),
      Entry("n.txt", "two"),
      Entry("n.txt", "three"),
      Entry("sub/n.txt", "elsewhere again"),
  }));
  ASSERT_TRUE(report.error.empty()) << report.error;
  EXPECT_EQ(Tree(report.output), (std::map<std::string, std::string>{
                                     {"n (2).txt", "taken first"},
                                     {"n.txt", "one"},
                                     {"n (3).txt", "two"},
                                     {"n (4).txt", "three"},
                                     {"sub", "<folder>"},
                                     {"sub/n.txt", "elsewhere"},
                                     {"sub/n (2).txt", "elsewhere again"},
                                 }));
}

TEST_F(RecoverySafety, AMissingDestinationIsAnErrorAndNothingIsWritten) {
  const Bytes bytes = Archive({Entry("x.txt", "x")});
  WriteBytes(archive(), bytes);
  for (const fs::path& bad : {dir_.path() / "missing", archive()}) {
    for (bool repair : {true, false}) {
      const recover::ArchiveReport report =
          repair ? recover::RepairArchive(archive().native(), {0}, bad.native())
                 : recover::ExtractArchive(archive().native(), {0}, bad.native());
      EXPECT_FALSE(report.error.empty());
      EXPECT_FALSE(report.AllVerified());
      EXPECT_TRUE(report.output.empty());
    }
  }
  EXPECT_TRUE(fs::is_empty(dest()));
  EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
}

TEST_F(RecoverySafety, StopLeavesNoUnfinishedOutput) {
  EntrySpec big;
  big.name = "big.bin";
  big.data = NoiseBytes(4 * 1024 * 1024, 5);
  const Bytes bytes = Archive({Entry("first.txt", "first"), big, Entry("last.txt", "last")});
  for (bool repair : {true, false}) {
    SCOPED_TRACE(repair ? "repair" : "extract");
    fs::remove_all(dest());
    fs::create_directories(dest());
    std::atomic<std::int32_t> running{1};
    recover::RecoveryOptions options;
    options.running = &running;
    options.onProgress = [&](const recover::RecoveryProgress& p) {
      if (p.entryIndex == 1 && p.bytesDone > 1024 * 1024) running = 0;
    };
    const recover::ArchiveReport report = repair ? Repair(bytes, options) : Extract(bytes, options);
    EXPECT_TRUE(report.stopped);
    EXPECT_FALSE(report.AllVerified());
    EXPECT_EQ(report.verified, 1u);
    std::map<std::string, std::string> tree = Tree(dest());
    tree.erase("archive_repair-report.txt");
    tree.erase("archive_extract-report.txt");
    if (repair) {
      EXPECT_TRUE(report.output.empty());
      EXPECT_TRUE(tree.empty());
    } else {
      EXPECT_EQ(tree, (std::map<std::string, std::string>{{"archive", "<folder>"},
                                                          {"archive/first.txt", "first"}}));
    }
  }
}

TEST_F(RecoverySafety, AnArchiveStoredInsideAnotherIsOneEntry) {
  const Bytes inner = Archive({Entry("inner1.txt", "i1"), Entry("inner2.txt", "i2")});
  EntrySpec stored;
  stored.name = "inner.zip";
  stored.data = inner;
  stored.method = 0;
  const Bytes bytes = Archive({Entry("outer.txt", "o"), stored, Entry("after.txt", "a")});
  const recover::ArchiveReport report = Extract(bytes);
  ASSERT_TRUE(report.error.empty()) << report.error;
  EXPECT_EQ(report.ignored, 2u);
  EXPECT_TRUE(report.AllVerified());
  const std::map<std::string, std::string> expected = {
      {"outer.txt", "o"},
      {"inner.zip", std::string(inner.begin(), inner.end())},
      {"after.txt", "a"},
  };
  EXPECT_EQ(Tree(report.output), expected);
}

TEST_F(RecoverySafety, SummaryCountsEveryEntryOnce) {
  EntrySpec encrypted = Entry("secret.bin", "ciphertext here", 0);
  encrypted.flags = 1;
  Bytes bytes = Archive({Entry("ok.txt", "fine"), encrypted, Entry("bad.txt", "bad data here")});
  bytes[bytes.size() - 3] ^= 0x40;                      // inside bad.txt's deflate data
  bytes.insert(bytes.end(), {0x50, 0x4B, 3, 4, 1, 2});  // a header cut by the end of the file
  const recover::ArchiveReport report = Repair(bytes);
  ASSERT_TRUE(report.error.empty()) << report.error;
  EXPECT_EQ(report.verified, 1u);
  EXPECT_EQ(report.notCheckable, 1u);
  EXPECT_EQ(report.damaged, 1u);
  EXPECT_EQ(report.skipped, 1u);
  ASSERT_EQ(report.entries.size(), 4u);
  EXPECT_EQ(report.entries[1].state, recover::EntryState::kNotCheckable);
  const std::string text = ReportText(report.summary);
  EXPECT_NE(text.find("Entries verified: 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Entries damaged: 1 ("), std::string::npos) << text;
  EXPECT_NE(text.find("Entries not checkable: 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Entries skipped: 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("damaged: bad.txt at offset "), std::string::npos) << text;
  EXPECT_EQ(report.candidatesFound, 4u);
  EXPECT_EQ(report.entriesRecovered, 2u);  // verified, and copied unchecked
  EXPECT_NE(text.find("Candidate headers found: 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Entries recovered: 2\n"), std::string::npos) << text;
}

std::uint64_t BytesBelow(const fs::path& root) {
  std::uint64_t total = 0;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) total += item.file_size();
  }
  return total;
}

void PutLe(Bytes& out, std::size_t at, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// 16 headers, each inside the extra field of the one before, whose data all
// start at the same deflate stream; with crcRight false none of them verifies.
Bytes SharedStreamBomb(const Bytes& data, bool crcRight) {
  constexpr std::size_t kHeaders = 16;
  const Bytes stream = DeflateRaw(data);
  Bytes out;
  for (std::size_t k = 0; k < kHeaders; ++k) {
    EntrySpec layout;
    layout.name = "bomb" + std::to_string(10 + k);
    layout.data = {};
    layout.method = 8;
    const Bytes empty = EntryBytes(layout);
    const std::size_t headerSize = empty.size() - DeflateRaw({}).size();
    Bytes header(empty.begin(), empty.begin() + static_cast<std::ptrdiff_t>(headerSize));
    PutLe(header, 14, Crc32(data) ^ (crcRight ? 0 : 1), 4);
    PutLe(header, 18, stream.size(), 4);
    PutLe(header, 22, data.size(), 4);
    PutLe(header, 28, headerSize * (kHeaders - 1 - k), 2);
    out.insert(out.end(), header.begin(), header.end());
  }
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

TEST_F(RecoverySafety, HeadersSharingOneStreamWriteItsDataAtMostOnce) {
  const Bytes data(32 * 1024 * 1024, 0);
  for (bool crcRight : {true, false}) {
    SCOPED_TRACE(crcRight ? "the stream verifies" : "the stream does not verify");
    const Bytes bytes = SharedStreamBomb(data, crcRight);
    ASSERT_LT(bytes.size(), 64u * 1024);
    fs::remove_all(dest());
    fs::create_directories(dest());
    const recover::ArchiveReport extracted = Extract(bytes);
    ASSERT_TRUE(extracted.error.empty()) << extracted.error;
    EXPECT_EQ(extracted.candidatesFound, 16u);
    // Within a verified entry's extent the others are no entries; otherwise
    // they are skipped, their data already written.
    EXPECT_EQ(extracted.skipped + extracted.ignored, 15u);
    EXPECT_LE(BytesBelow(extracted.output), data.size());
    const recover::ArchiveReport repaired = Repair(bytes);
    ASSERT_TRUE(repaired.error.empty()) << repaired.error;
    EXPECT_EQ(repaired.skipped + repaired.ignored, 15u);
    EXPECT_EQ(repaired.verified, crcRight ? 1u : 0u);
    if (crcRight) {
      EXPECT_LT(fs::file_size(repaired.output), bytes.size());
      EXPECT_TRUE(repaired.partial.empty());
    } else {
      EXPECT_LE(BytesBelow(repaired.partial), data.size());
    }
  }
}

TEST_F(RecoverySafety, NamesCannotForgeALineOfTheSummary) {
  Bytes bytes = Archive({Entry("a\nverified: fake.txt", "x"), Entry("\x1b]0;title\x07"
                                                                    "b.txt",
                                                                    "y")});
  bytes[bytes.size() - 3] ^= 0x40;  // the second is damaged, so it is listed with its reason
  const recover::ArchiveReport report = Repair(bytes);
  ASSERT_TRUE(report.error.empty()) << report.error;
  const std::string text = ReportText(report.summary);
  EXPECT_EQ(text.find("\nverified: fake.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("verified: a\\x0averified: fake.txt at offset 0\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("damaged: \\x1b]0;title\\x07b.txt at offset"), std::string::npos) << text;
}

// Names made from the archive's name fit a file name whatever its length.
TEST_F(RecoverySafety, ALongArchiveNameStillGivesEveryOutput) {
  const std::string stem(250, 'n');
  const fs::path longArchive = dir_.path() / (stem + ".zip");
  const Bytes bytes = Archive({Entry("x.txt", "x")});
  WriteBytes(longArchive, bytes);
  for (bool repair : {true, false}) {
    for (int run = 0; run < 2; ++run) {
      const recover::ArchiveReport report =
          repair ? recover::RepairArchive(longArchive.native(), {0}, dest().native())
                 : recover::ExtractArchive(longArchive.native(), {0}, dest().native());
      EXPECT_TRUE(report.AllVerified()) << report.error;
      EXPECT_TRUE(fs::exists(report.output));
      EXPECT_TRUE(fs::exists(report.summary));
      EXPECT_EQ(fs::path(report.summary).filename().string().compare(0, 200, stem, 0, 200), 0);
    }
  }
}

TEST_F(RecoverySafety, AStreamThatDeclaresNoSizeWritesAtMostTheMargin) {
  // Flag bit 3, sizes and CRC-32 0, and no descriptor: nothing vouches for
  // the 32 MiB the stream expands to.
  EntrySpec layout;
  layout.name = "nosize.bin";
  layout.data = Bytes(32 * 1024 * 1024, 'z');
  layout.descriptor = DescriptorForm::kSigned32;
  Bytes bytes = EntryBytes(layout);
  bytes.resize(bytes.size() - 16);
  const recover::ArchiveReport extracted = Extract(bytes);
  ASSERT_TRUE(extracted.error.empty()) << extracted.error;
  EXPECT_EQ(extracted.damaged, 1u);
  EXPECT_GT(BytesBelow(extracted.output), 0u);
  EXPECT_LE(BytesBelow(extracted.output), recover::kExpansionMargin);
  const recover::ArchiveReport repaired = Repair(bytes);
  ASSERT_TRUE(repaired.error.empty()) << repaired.error;
  EXPECT_EQ(repaired.damaged, 1u);
  EXPECT_LE(BytesBelow(repaired.partial), recover::kExpansionMargin);
}

// A path longer than any system takes as a whole (32,767 units with
// Windows' long form, 4,096 bytes on Linux), from parts each accepts; and one
// only Windows' long form takes.
TEST_F(RecoverySafety, AnImpossiblePathCostsOnlyItsEntry) {
  std::string deep;
  for (int i = 0; i < 170; ++i) deep += std::string(200, static_cast<char>('a' + i % 26)) + "/";
  const std::string longName = std::string(200, 'x') + "/" + std::string(200, 'y') + ".txt";
  Bytes bytes = Archive({Entry("first.txt", "1"), Entry(deep + "deep.txt", "deep"),
                         Entry(deep + "other.txt", "other damaged"), Entry(longName, "3")});
  const std::size_t damagedAt = SignatureOffsets(bytes)[2];
  bytes[damagedAt + 14] ^= 0xFF;  // its CRC-32: repair keeps its data apart

  const recover::ArchiveReport extracted = Extract(bytes);
  ASSERT_TRUE(extracted.error.empty()) << extracted.error;
  ASSERT_EQ(extracted.entries.size(), 4u);
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(extracted.entries[i].state, recover::EntryState::kSkipped);
    EXPECT_EQ(extracted.entries[i].reason.rfind("the file system refused its path: ", 0), 0u)
        << extracted.entries[i].reason;
  }
  EXPECT_EQ(extracted.verified, 2u);
  EXPECT_EQ(Tree(extracted.output),
            (std::map<std::string, std::string>{
                {"first.txt", "1"}, {longName.substr(0, 200), "<folder>"}, {longName, "3"}}));

  const recover::ArchiveReport repaired = Repair(bytes);
  ASSERT_TRUE(repaired.error.empty()) << repaired.error;
  EXPECT_EQ(repaired.verified, 3u);
  EXPECT_EQ(repaired.damaged, 1u);
  EXPECT_NE(repaired.entries[2].reason.find("its data was not saved"), std::string::npos)
      << repaired.entries[2].reason;
  EXPECT_TRUE(fs::is_regular_file(repaired.output));
  EXPECT_TRUE(repaired.partial.empty());
  std::map<std::string, std::string> tree = Tree(dest());
  for (const std::string& name :
       {std::string("archive_repaired.zip"), std::string("archive_repair-report.txt"),
        std::string("archive_extract-report.txt"), std::string("archive"),
        std::string("archive/first.txt"), "archive/" + longName.substr(0, 200),
        "archive/" + longName}) {
    EXPECT_EQ(tree.erase(name), 1u) << name;
  }
  EXPECT_TRUE(tree.empty()) << tree.begin()->first;
}

#ifndef _WIN32
// A file size limit makes writes fail as a full disk does: a file that
// outgrows memory fails under its temporary name, a small one under the name
// it is made with; neither stays.
TEST_F(RecoverySafety, AFailingWriteEndsTheOutputAndRemovesTheUnfinishedFile) {
  struct Case {
    std::size_t size;
    rlim_t limit;
  };
  for (const Case& c : {Case{3 * 1024 * 1024, 1024 * 1024}, Case{200 * 1024, 16 * 1024}}) {
    SCOPED_TRACE(c.size);
    fs::remove_all(dest());
    fs::create_directories(dest());
    EntrySpec big;
    big.name = "big.bin";
    big.data = NoiseBytes(c.size, 9);
    const Bytes bytes = Archive({Entry("small.txt", "small"), big});
    WriteBytes(archive(), bytes);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = c.limit;
    setrlimit(RLIMIT_FSIZE, &limited);
    const recover::ArchiveReport extracted =
        recover::ExtractArchive(archive().native(), SignatureOffsets(bytes), dest().native());
    const recover::ArchiveReport repaired =
        recover::RepairArchive(archive().native(), SignatureOffsets(bytes), dest().native());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(extracted.error.empty());
    EXPECT_FALSE(repaired.error.empty());
    EXPECT_FALSE(repaired.AllVerified());
    EXPECT_TRUE(repaired.output.empty());
    std::map<std::string, std::string> tree = Tree(dest());
    tree.erase("archive_repair-report.txt");
    tree.erase("archive_extract-report.txt");
    EXPECT_EQ(tree, (std::map<std::string, std::string>{{"archive", "<folder>"},
                                                        {"archive/small.txt", "small"}}));
  }
}
#endif

}  // namespace
