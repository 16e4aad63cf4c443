// Every compression method the recovery stage decodes, on archives other
// tools wrote: what 7-Zip extracts comes back byte for byte, from the intact
// archive and from it with its central directory cut, and damage in an
// entry's data is never called verified.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RecoverFixtures.h"
#include "recover/Recovery.h"
#include "recover/StreamDecoder.h"
#include "zip/ZipFormat.h"
#ifndef _WIN32
#include "RealTools.h"
#endif

namespace fs = std::filesystem;
using namespace zipformat;

namespace {

struct Row {
  std::string method;
  std::string archive;  // under the peer corpus
};

std::vector<Row> Table() {
  std::ifstream in(fs::u8path(QZR_SOURCE_DIR) / "tests" / "recover" / "method-archives.tsv");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return rows;
}

std::uint32_t Le(const Bytes& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(at + i);
  return value;
}

// The archive up to where its central directory begins.
Bytes WithoutDirectory(Bytes archive) {
  for (std::size_t at = archive.size() - kEndRecordSize + 1; at-- > 0;) {
    if (Le(archive, at, 4) == kEndRecordSignature) {
      archive.resize(Le(archive, at + kEndDirectoryOffsetOffset, 4));
      return archive;
    }
  }
  ADD_FAILURE() << "no end record";
  return archive;
}

// Flips bytes in the middle of the first entry's data; returns its name.
std::string DamageFirstEntry(Bytes& archive) {
  const std::size_t nameLength = Le(archive, kNameLengthOffset, 2);
  const std::size_t data = kLocalHeaderSize + nameLength + Le(archive, kExtraLengthOffset, 2);
  const std::size_t size = Le(archive, kCompressedSizeOffset, 4);
  const std::size_t from = data + size / 2;
  for (std::size_t at = from; at < std::min(from + 8, data + size); ++at) archive[at] ^= 0x5A;
  return std::string(archive.begin() + kLocalHeaderSize,
                     archive.begin() + kLocalHeaderSize + nameLength);
}

// The rows whose data start is found again when the first entry's name
// length is damaged: the methods whose streams open recognisably.
const std::set<std::string> kStartFound = {"bzip2", "LZMA end marker", "LZMA declared size", "xz",
                                           "zstd"};

void AddToNameLength(Bytes& archive, int delta) {
  const std::uint32_t length = Le(archive, kNameLengthOffset, 2) + delta;
  archive[kNameLengthOffset] = static_cast<std::uint8_t>(length);
  archive[kNameLengthOffset + 1] = static_cast<std::uint8_t>(length >> 8);
}

std::map<std::string, std::string> FilesOf(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto& [path, content] : Tree(root)) {
    if (content != "<folder>") files.emplace(path, std::move(content));
  }
  return files;
}

class Methods : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::u8path(QZR_METHOD_REFERENCE_DIR))) {
      GTEST_SKIP() << "no 7-Zip reference extraction";
    }
  }
  fs::path archive() const { return dir_.path() / "archive.zip"; }
  fs::path dest() const { return dir_.path() / "out"; }

  recover::ArchiveReport Extract(const Bytes& bytes) {
    fs::remove_all(dest());
    fs::create_directories(dest());
    WriteBytes(archive(), bytes);
    return recover::ExtractArchive(archive().native(), {}, dest().native());
  }

  TempDir dir_;
};

TEST_F(Methods, ExtractGivesWhat7ZipGivesAndDamageIsNotVerified) {
  const std::vector<Row> rows = Table();
  ASSERT_GE(rows.size(), 5u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method + ": " + row.archive);
    const Bytes original = ReadBytes(fs::u8path(QZR_SHARED_DIR) / "testdata" / "peer-corpus" /
                                     fs::u8path(row.archive));
    const auto reference =
        FilesOf(fs::u8path(QZR_METHOD_REFERENCE_DIR) / fs::u8path(row.archive + ".d"));
    ASSERT_FALSE(reference.empty());

    for (const bool cut : {false, true}) {
      SCOPED_TRACE(cut ? "central directory cut" : "intact");
      const recover::ArchiveReport report = Extract(cut ? WithoutDirectory(original) : original);
      EXPECT_TRUE(report.AllVerified()) << report.error;
      EXPECT_EQ(FilesOf(dest() / "archive"), reference);
    }

    if (kStartFound.count(row.method) != 0) {
      for (const int delta : {5, -3}) {
        SCOPED_TRACE("central directory cut, name length " + std::to_string(delta));
        Bytes header = WithoutDirectory(original);
        AddToNameLength(header, delta);
        const recover::ArchiveReport report = Extract(header);
        EXPECT_EQ(report.damaged, 0u) << report.error;
        EXPECT_EQ(FilesOf(dest() / "archive"), reference);
      }
    }

    Bytes damaged = original;
    const std::string hit = DamageFirstEntry(damaged);
    const recover::ArchiveReport report = Extract(damaged);
    EXPECT_TRUE(report.error.empty()) << report.error;
    EXPECT_FALSE(report.AllVerified());
    EXPECT_EQ(report.damaged, 1u);
    const auto files = FilesOf(dest() / "archive");
    EXPECT_EQ(files.count(hit), 0u) << "written as verified: " << hit;
    for (const auto& [name, content] : reference) {
      if (name == hit) continue;
      const auto found = files.find(name);
      EXPECT_TRUE(found != files.end() && found->second == content) << name;
    }
  }
}

// Each decoder fed a byte at a time, and given 7 bytes of room at a time,
// gives what 7-Zip gives: a decoder must stop and resume anywhere.
TEST_F(Methods, DecodersResumeAfterEveryByte) {
  for (const Row& row : Table()) {
    SCOPED_TRACE(row.method + ": " + row.archive);
    const Bytes archive = ReadBytes(fs::u8path(QZR_SHARED_DIR) / "testdata" / "peer-corpus" /
                                    fs::u8path(row.archive));
    const std::size_t nameLength = Le(archive, kNameLengthOffset, 2);
    const std::size_t data = kLocalHeaderSize + nameLength + Le(archive, kExtraLengthOffset, 2);
    const std::size_t size = Le(archive, kCompressedSizeOffset, 4);
    const std::string name(archive.begin() + kLocalHeaderSize,
                           archive.begin() + kLocalHeaderSize + nameLength);
    const auto reference =
        FilesOf(fs::u8path(QZR_METHOD_REFERENCE_DIR) / fs::u8path(row.archive + ".d"));
    ASSERT_EQ(reference.count(name), 1u) << name;

    recover::DecoderParams params;
    params.method = static_cast<std::uint16_t>(Le(archive, kMethodOffset, 2));
    params.flags = static_cast<std::uint16_t>(Le(archive, kFlagsOffset, 2));
    params.uncompressedSize = Le(archive, kUncompressedSizeOffset, 4);
    const auto decoder = recover::MakeStreamDecoder(params);
    ASSERT_TRUE(decoder);

    Bytes pending;  // given to the decoder and not yet taken
    std::size_t fed = 0;
    std::string decoded;
    recover::DecodeStatus status = recover::DecodeStatus::kMore;
    for (int calls = 0; status == recover::DecodeStatus::kMore && calls < 10000000; ++calls) {
      std::uint8_t out[7];
      std::size_t consumed = 0;
      std::size_t produced = 0;
      status = decoder->Decode(pending.data(), pending.size(), fed == size, out, sizeof out,
                               consumed, produced);
      pending.erase(pending.begin(), pending.begin() + consumed);
      decoded.append(out, out + produced);
      if (produced == 0 && fed < size) pending.push_back(archive[data + fed++]);
      if (produced == 0 && consumed == 0 && fed == size && pending.empty()) break;
    }
    EXPECT_EQ(status, recover::DecodeStatus::kEnd) << decoder->Detail();
    EXPECT_TRUE(decoded == reference.at(name));
  }
}

#ifndef _WIN32
// A PPMd stream far longer than the stream reader's blocks, as 7-Zip writes
// it at its highest level: whole with no central directory, and cut in the
// middle, where what is kept is a start of the file and never called whole.
TEST_F(Methods, LongPpmdStreamWholeAndCut) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  const fs::path source = dir_.path() / "src";
  fs::create_directories(source);
  const Bytes text = Text(3 * 1024 * 1024, 7);
  WriteBytes(source / "long.txt", text);
  const fs::path made = dir_.path() / "made.zip";
  std::string output;
  ASSERT_EQ(RunCommand("cd " + Quote(source) + " && 7z a -tzip -mm=PPMd -mx=9 " + Quote(made) +
                           " long.txt",
                       &output),
            0)
      << output;
  const Bytes whole = WithoutDirectory(ReadBytes(made));
  ASSERT_EQ(Le(whole, kMethodOffset, 2), kMethodPpmd);
  const std::string expected(text.begin(), text.end());

  recover::ArchiveReport report = Extract(whole);
  EXPECT_TRUE(report.AllVerified()) << report.error;
  auto files = FilesOf(dest() / "archive");
  EXPECT_TRUE(files.count("long.txt") == 1 && files.at("long.txt") == expected);

  const Bytes cut(whole.begin(), whole.begin() + whole.size() / 2);
  report = Extract(cut);
  EXPECT_EQ(report.damaged, 1u);
  files = FilesOf(dest() / "archive");
  EXPECT_EQ(files.count("long.txt"), 0u);
  ASSERT_EQ(files.count("long.txt.partial"), 1u);
  const std::string& kept = files.at("long.txt.partial");
  EXPECT_GT(kept.size(), 0u);
  EXPECT_TRUE(expected.compare(0, kept.size(), kept) == 0) << kept.size();
}

// The repaired archive of each, intact or damaged, is one 7-Zip tests clean.
TEST_F(Methods, RepairedArchivesPass7ZipTest) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  for (const Row& row : Table()) {
    SCOPED_TRACE(row.method + ": " + row.archive);
    Bytes bytes = ReadBytes(fs::u8path(QZR_SHARED_DIR) / "testdata" / "peer-corpus" /
                            fs::u8path(row.archive));
    for (const bool damage : {false, true}) {
      if (damage) DamageFirstEntry(bytes);
      fs::remove_all(dest());
      fs::create_directories(dest());
      WriteBytes(archive(), bytes);
      const recover::ArchiveReport report =
          recover::RepairArchive(archive().native(), {}, dest().native());
      ASSERT_TRUE(report.error.empty()) << report.error;
      EXPECT_EQ(report.AllVerified(), !damage);
      // An archive whose one entry is damaged leaves nothing to repair into.
      if (report.output.empty()) {
        EXPECT_TRUE(damage && report.entriesRecovered == 0);
        continue;
      }
      std::string output;
      EXPECT_EQ(RunCommand("7z t " + Quote(fs::path(report.output)), &output), 0) << output;
    }
  }
}
#endif

}  // namespace
