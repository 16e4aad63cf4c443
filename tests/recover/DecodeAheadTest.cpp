// Extraction of an archive big enough to be decoded on helper threads: what
// comes out, and in which order, must be what a check in file order gives.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RecoverFixtures.h"
#include "recover/Recovery.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kEntries = 240;
constexpr std::size_t kBig = 60;       // stored, longer than a helper may hold ahead
constexpr std::size_t kDamaged = 120;  // deflated, a byte of its data changed
constexpr std::size_t kNested = 150;   // an archive stored whole
const std::size_t kSameName[] = {20, 90, 200};

// Three stored entries of noise, f0.bin to f2.bin: entry index holds size
// bytes, the others about 400 KiB.
std::vector<EntrySpec> StoredNoise(std::size_t index, std::size_t size, std::uint32_t seed) {
  std::vector<EntrySpec> entries;
  for (std::size_t i = 0; i < 3; ++i) {
    EntrySpec entry;
    entry.name = "f" + std::to_string(i) + ".bin";
    entry.method = 0;
    entry.data =
        NoiseBytes(i == index ? size : 400 * 1024 + i, static_cast<std::uint32_t>(i) + seed);
    entries.push_back(entry);
  }
  return entries;
}

class DecodeAheadExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < kEntries; ++i) {
      EntrySpec entry;
      entry.name = "d" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".txt";
      entry.data = Text(2000 + 61 * i, static_cast<int>(i));
      // Some stored, so that a repair copies what their checks read.
      if (i % 4 == 1) entry.method = 0;
      entries_.push_back(entry);
    }
    for (std::size_t i : kSameName) entries_[i].name = "same.txt";
    entries_[kBig].name = "big.bin";
    entries_[kBig].method = 0;
    entries_[kBig].data = NoiseBytes(12 * 1024 * 1024, 3);
    entries_[kNested].name = "inner.zip";
    entries_[kNested].method = 0;
    entries_[kNested].data = Archive({Entry("inner1.txt", "one"), Entry("inner2.txt", "two")});
    bytes_ = Archive(entries_);
    std::size_t at = 0;
    for (std::size_t i = 0; i < kDamaged; ++i) at += EntryBytes(entries_[i]).size();
    // No extra field and no descriptor: the data is what follows the name.
    const std::size_t nameEnd = at + 30 + entries_[kDamaged].name.size();
    const std::size_t dataSize = at + EntryBytes(entries_[kDamaged]).size() - nameEnd;
    bytes_[nameEnd + dataSize / 2] ^= 0x55;
    WriteBytes(archive(), bytes_);
  }
  fs::path archive() const { return dir_.path() / "archive.zip"; }
  recover::ArchiveReport Extract(const fs::path& to, const recover::RecoveryOptions& options = {}) {
    fs::create_directories(to);
    return recover::ExtractArchive(archive().native(), SignatureOffsets(bytes_), to.native(),
                                   options);
  }
  // The file each entry must have come out as: names met again are numbered
  // in file order.
  std::string PathOf(std::size_t i) const {
    if (i == kSameName[1]) return "archive/same (2).txt";
    if (i == kSameName[2]) return "archive/same (3).txt";
    return "archive/" + entries_[i].name + (i == kDamaged ? ".partial" : "");
  }

  TempDir dir_;
  std::vector<EntrySpec> entries_;
  Bytes bytes_;
};

TEST_F(DecodeAheadExtract, EntriesComeOutInFileOrder) {
  const recover::ArchiveReport report = Extract(dir_.path() / "out");
  ASSERT_TRUE(report.error.empty()) << report.error;
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(report.verified, kEntries - 1);
  EXPECT_EQ(report.damaged, 1u);
  EXPECT_EQ(report.ignored, 2u);  // the stored archive's own headers
  ASSERT_EQ(report.entries.size(), kEntries);
  std::map<std::string, std::string> tree = Tree(dir_.path() / "out");
  for (std::size_t i = 0; i < kEntries; ++i) {
    SCOPED_TRACE(entries_[i].name);
    const recover::EntryReport& entry = report.entries[i];
    EXPECT_EQ(entry.name, entries_[i].name);
    if (i > 0) {
      EXPECT_GT(entry.headerOffset, report.entries[i - 1].headerOffset);
    }
    EXPECT_EQ(entry.state,
              i == kDamaged ? recover::EntryState::kDamaged : recover::EntryState::kVerified);
    const auto file = tree.find(PathOf(i));
    ASSERT_NE(file, tree.end());
    if (i != kDamaged) {
      EXPECT_TRUE(file->second == std::string(entries_[i].data.begin(), entries_[i].data.end()));
    }
    tree.erase(file);
  }
  for (const std::string folder : {"archive", "archive/d0", "archive/d1", "archive/d2",
                                   "archive/d3", "archive/d4", "archive_extract-report.txt"}) {
    EXPECT_EQ(tree.erase(folder), 1u) << folder;
  }
  EXPECT_TRUE(tree.empty()) << tree.begin()->first;

  // A second run, its helpers timed otherwise, writes the same summary.
  Extract(dir_.path() / "again");
  const auto summary = [&](const std::string& folder) {
    std::string text = ReportText(dir_.path() / folder / "archive_extract-report.txt");
    // The report spells the folder in the system's own way, so only its
    // last two names are matched, with either separator.
    const std::string leaf = dir_.path().filename().string();
    for (const char separator : {'/', '\\'}) {
      const std::string path = leaf + separator + folder;
      for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
        text.replace(at, path.size(), "<out>");
      }
    }
    return text;
  };
  EXPECT_EQ(summary("out"), summary("again"));
}

// Repair writes stored data from what its check read where it kept it, and
// reads the rest again: either way each entry of the repaired archive must
// extract verified, with its bytes.
TEST_F(DecodeAheadExtract, RepairCopiesEveryEntryIntact) {
  const fs::path to = dir_.path() / "repair";
  fs::create_directories(to);
  const recover::ArchiveReport report =
      recover::RepairArchive(archive().native(), SignatureOffsets(bytes_), to.native());
  ASSERT_TRUE(report.error.empty()) << report.error;
  EXPECT_EQ(report.verified, kEntries - 1);
  const fs::path repaired = to / "archive_repaired.zip";
  const fs::path check = dir_.path() / "check";
  fs::create_directories(check);
  const recover::ArchiveReport again = recover::ExtractArchive(
      repaired.native(), SignatureOffsets(ReadBytes(repaired)), check.native());
  ASSERT_TRUE(again.error.empty()) << again.error;
  EXPECT_EQ(again.damaged, 0u);
  const std::map<std::string, std::string> tree = Tree(check);
  for (std::size_t i = 0; i < kEntries; ++i) {
    if (i == kDamaged) continue;
    SCOPED_TRACE(entries_[i].name);
    const std::string path = PathOf(i);
    const auto file = tree.find("archive_repaired" + path.substr(path.find('/')));
    ASSERT_NE(file, tree.end());
    EXPECT_TRUE(file->second == std::string(entries_[i].data.begin(), entries_[i].data.end()));
  }
}

// However far the helpers ran ahead, a stop leaves only files whose data was
// verified under final names, and nothing unfinished.
TEST_F(DecodeAheadExtract, StopKeepsOnlyVerifiedFiles) {
  for (std::size_t stopAt : {std::size_t{1}, kBig, kDamaged + 1}) {
    SCOPED_TRACE(stopAt);
    const fs::path to = dir_.path() / ("stop" + std::to_string(stopAt));
    std::atomic<std::int32_t> running{1};
    recover::RecoveryOptions options;
    options.running = &running;
    options.onProgress = [&](const recover::RecoveryProgress& p) {
      if (p.entryIndex == stopAt && (stopAt != kBig || p.bytesDone > 4 * 1024 * 1024)) {
        running = 0;
      }
    };
    const recover::ArchiveReport report = Extract(to, options);
    EXPECT_TRUE(report.stopped);
    EXPECT_LE(report.entries.size(), stopAt);
    std::map<std::string, std::string> tree = Tree(to);
    tree.erase("archive_extract-report.txt");
    tree.erase("archive");
    for (std::size_t i = 0; i < kEntries; ++i) {
      const auto file = tree.find(PathOf(i));
      if (file == tree.end()) continue;
      EXPECT_LT(i, report.entries.size()) << file->first;
      if (i != kDamaged) {
        EXPECT_TRUE(file->second == std::string(entries_[i].data.begin(), entries_[i].data.end()))
            << file->first;
      }
      tree.erase(file);
    }
    for (const auto& [path, content] : tree) EXPECT_EQ(content, "<folder>") << path;
  }
}

// Stored data a helper reads straight into the pieces it hands on: an entry
// damaged in its last block, or cut short in the middle of one, keeps every
// byte the archive holds of it, as read, and is reported damaged.
TEST(DecodeAheadStored, DamagedDataKeepsItsBytes) {
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t flipFromEnd;  // 0: cut instead, at half the data
  };
  const Case cases[] = {
      {"damaged in the last of several blocks", 600 * 1024 + 7, 3},
      {"past the bound repair keeps", 1536 * 1024 + 1, 100},
      {"cut in the middle of a block", 600 * 1024 + 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::vector<EntrySpec> entries = StoredNoise(2, c.size, 7);
    Bytes bytes = Archive(entries);
    std::size_t at = 0;
    for (std::size_t i = 0; i < 2; ++i) at += EntryBytes(entries[i]).size();
    const std::size_t dataStart = at + 30 + entries[2].name.size();
    Bytes expected = entries[2].data;
    if (c.flipFromEnd > 0) {
      bytes[dataStart + c.size - c.flipFromEnd] ^= 0x40;
      expected[c.size - c.flipFromEnd] ^= 0x40;
    } else {
      bytes.resize(dataStart + c.size / 2);
      expected.resize(c.size / 2);
    }
    const fs::path archive = dir.path() / "archive.zip";
    WriteBytes(archive, bytes);
    const fs::path to = dir.path() / "out";
    fs::create_directories(to);
    const recover::ArchiveReport report =
        recover::ExtractArchive(archive.native(), SignatureOffsets(bytes), to.native());
    ASSERT_TRUE(report.error.empty()) << report.error;
    EXPECT_EQ(report.verified, 2u);
    ASSERT_EQ(report.entries.size(), 3u);
    EXPECT_EQ(report.entries[2].state, recover::EntryState::kDamaged);
    const std::map<std::string, std::string> tree = Tree(to);
    for (std::size_t i = 0; i < 2; ++i) {
      const auto file = tree.find("archive/" + entries[i].name);
      ASSERT_NE(file, tree.end());
      EXPECT_TRUE(file->second == std::string(entries[i].data.begin(), entries[i].data.end()));
    }
    const auto partial = tree.find("archive/f2.bin.partial");
    ASSERT_NE(partial, tree.end());
    EXPECT_TRUE(partial->second == std::string(expected.begin(), expected.end()));
  }
}

std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16At(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The names of an archive's central records, each checked to point at a
// local header of the same name.
std::vector<std::string> CentralNames(const Bytes& archive) {
  std::vector<std::string> names;
  const std::size_t end = archive.size() - 22;
  EXPECT_EQ(U32At(archive, end), 0x06054B50u);
  std::size_t at = U32At(archive, end + 16);
  for (std::uint16_t i = 0; i < U16At(archive, end + 10); ++i) {
    EXPECT_EQ(U32At(archive, at), 0x02014B50u);
    const std::size_t nameLength = U16At(archive, at + 28);
    const std::string name(archive.begin() + at + 46, archive.begin() + at + 46 + nameLength);
    const std::size_t local = U32At(archive, at + 42);
    EXPECT_EQ(U32At(archive, local), 0x04034B50u) << name;
    EXPECT_EQ(std::string(archive.begin() + local + 30, archive.begin() + local + 30 + nameLength),
              name);
    // The local header's CRC-32 and sizes are the record's.
    for (std::size_t field = 0; field < 12; field += 4) {
      EXPECT_EQ(U32At(archive, local + 14 + field), U32At(archive, at + 16 + field)) << name;
    }
    names.push_back(name);
    at += 46 + nameLength + U16At(archive, at + 30) + U16At(archive, at + 32);
  }
  return names;
}

// Repair writes stored data too long to keep behind its header as its check
// reads it: an entry that does not verify as its header declares leaves none
// of those bytes behind, and the entries after it stand where their records
// say, each extracting verified.
TEST(DecodeAheadStored, RepairKeepsOnlyWhatVerified) {
  constexpr std::size_t kLong = 1536 * 1024 + 1;  // past what a check keeps
  struct Case {
    const char* what;
    std::function<void(Bytes& archive, std::size_t header, std::size_t data)> damage;
    std::vector<std::string> repaired;  // the entries of the repaired archive
    bool partial;                       // the long entry saved as damaged
  };
  const Case cases[] = {
      {"intact", [](Bytes&, std::size_t, std::size_t) {}, {"f0.bin", "f1.bin", "f2.bin"}, false},
      {"damaged in its last block",
       [](Bytes& b, std::size_t, std::size_t data) { b[data + kLong - 5] ^= 0x40; },
       {"f0.bin", "f2.bin"},
       true},
      {"cut in the middle of a block",
       [](Bytes& b, std::size_t, std::size_t data) { b.resize(data + kLong / 2); },
       {"f0.bin"},
       true},
      {"a CRC-32 the data does not give",
       [](Bytes& b, std::size_t header, std::size_t) { b[header + 14] ^= 0x01; },
       {"f0.bin", "f2.bin"},
       true},
      // Verified at the length its uncompressed size gives: the header
      // written before the data must say that length.
      {"a compressed size too long",
       [](Bytes& b, std::size_t header, std::size_t) { b[header + 19] ^= 0x01; },
       {"f0.bin", "f1.bin", "f2.bin"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::vector<EntrySpec> entries = StoredNoise(1, kLong, 11);
    Bytes bytes = Archive(entries);
    const std::size_t header = EntryBytes(entries[0]).size();
    c.damage(bytes, header, header + 30 + entries[1].name.size());
    const fs::path archive = dir.path() / "archive.zip";
    WriteBytes(archive, bytes);
    const fs::path to = dir.path() / "out";
    fs::create_directories(to);
    const recover::ArchiveReport report =
        recover::RepairArchive(archive.native(), SignatureOffsets(bytes), to.native());
    ASSERT_TRUE(report.error.empty()) << report.error;
    EXPECT_EQ(report.verified, c.repaired.size());

    const fs::path repaired = to / "archive_repaired.zip";
    const Bytes repairedBytes = ReadBytes(repaired);
    EXPECT_EQ(CentralNames(repairedBytes), c.repaired);
    const fs::path check = dir.path() / "check";
    fs::create_directories(check);
    const recover::ArchiveReport again =
        recover::ExtractArchive(repaired.native(), SignatureOffsets(repairedBytes), check.native());
    ASSERT_TRUE(again.error.empty()) << again.error;
    EXPECT_EQ(again.verified, c.repaired.size());
    EXPECT_EQ(again.damaged + again.skipped, 0u);
    const std::map<std::string, std::string> tree = Tree(check);
    for (const std::string& name : c.repaired) {
      const Bytes& data = entries[static_cast<std::size_t>(name[1] - '0')].data;
      const auto file = tree.find("archive_repaired/" + name);
      ASSERT_NE(file, tree.end()) << name;
      EXPECT_TRUE(file->second == std::string(data.begin(), data.end())) << name;
    }
    const std::map<std::string, std::string> saved = Tree(to);
    EXPECT_EQ(saved.count("archive_partial/f1.bin"), c.partial ? 1u : 0u);
  }
}

}  // namespace
