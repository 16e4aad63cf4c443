// The block scan over hand-built layouts: the candidates it collects, the
// entries and progress it sends, and its result.

#include <gtest/gtest.h>

#include "EngineRun.h"
#include "ZipBytes.h"
#include "scan/Zip.h"
#include "scan/ZipMessages.h"

namespace {

constexpr std::size_t kMiB = 1048576;

std::vector<std::u16string> NamesOf(const ZipRun& run) {
  std::vector<std::u16string> names;
  for (const RecordedMessage& entry : EntriesOf(run.messages)) names.push_back(entry.name);
  return names;
}

TEST(Zip, FileThatCannotBeOpenedSendsNothing) {
  const ZipRun run = RunZipScanOnPath(MissingPath());
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(run.error.rfind("cannot open ", 0), 0u) << run.error;
}

TEST(Zip, EmptyFileSendsNothing) {
  const ZipRun run = RunZipScan(Bytes());
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_FALSE(run.error.empty());
}

TEST(Zip, NoSignatureEndsWithFullProgressAndFailure) {
  const ZipRun run = RunZipScan(Filler(50000, 'P'));
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.error, "no local header found");
  const std::vector<std::uintptr_t> progress = ProgressOf(run.messages);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1000u);
  EXPECT_TRUE(EntriesOf(run.messages).empty());
}

TEST(Zip, SmallArchiveIsSearchedWithoutSkippingData) {
  // Under 1 MiB only the tail search runs: the header inside the stored data
  // is a candidate and is reported too.
  LocalHeader inner;
  inner.name = "inner";
  inner.compressed = 3;
  inner.uncompressed = 4;
  Bytes data = Filler(8);
  Append(data, HeaderBytes(inner));
  Bytes bytes = StoredEntry("dir/outer.txt", data);
  Append(bytes, StoredEntry("caf\xE9", Filler(2)));
  const ZipRun run = RunZipScan(bytes);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.headerOffsets, (std::vector<std::uint64_t>{0, 51, 86}));
  EXPECT_EQ(NamesOf(run), (std::vector<std::u16string>{u"dir/outer.txt", u"inner", u"caf\u00E9"}));
  const std::vector<RecordedMessage> entries = EntriesOf(run.messages);
  EXPECT_EQ(entries[0].compressed, static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(entries[1].compressed, 3);
  EXPECT_EQ(entries[1].uncompressed, 4);
  EXPECT_EQ(entries[2].headerOffset, 86u);
  const std::vector<std::uintptr_t> progress = ProgressOf(run.messages);
  EXPECT_EQ(progress.back(), 1000u);
}

// Plain bytes with no 'P' in them, so that only planted headers are found.
Bytes Plain(std::size_t size) { return Filler(size, 0x20); }

void Plant(Bytes& bytes, std::size_t at, const Bytes& what) {
  ASSERT_LE(at + what.size(), bytes.size());
  std::copy(what.begin(), what.end(), bytes.begin() + static_cast<long>(at));
}

LocalHeader Named(const std::string& name, std::uint32_t compressed = 0) {
  LocalHeader header;
  header.name = name;
  header.compressed = compressed;
  header.uncompressed = compressed;
  return header;
}

TEST(Zip, EmptyEntryInTheOverlapOfTwoBlocksIsOneCandidate) {
  // The header ends the first block's search; the next block starts on it.
  for (std::size_t at : {kMiB - 60, kMiB - 45, kMiB - 31}) {
    Bytes bytes = Plain(2 * kMiB + 300);
    Plant(bytes, at, HeaderBytes(Named("gap/")));
    const ZipRun run = RunZipScan(bytes);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.headerOffsets, std::vector<std::uint64_t>{at}) << at;
    EXPECT_EQ(NamesOf(run), std::vector<std::u16string>{u"gap/"}) << at;
  }
}

TEST(Zip, LastBytesOfTheLastFullBlockAreSearched) {
  // Two whole blocks and no remainder: the second block stops 90 bytes before
  // the end, and the tail searches from 120 bytes before it.
  for (std::size_t fromEnd : {90u, 60u, 40u, 34u}) {
    Bytes bytes = Plain(2 * kMiB);
    Plant(bytes, bytes.size() - fromEnd, HeaderBytes(Named("end")));
    const ZipRun run = RunZipScan(bytes);
    EXPECT_EQ(run.result, 1) << fromEnd;
    EXPECT_EQ(run.headerOffsets, std::vector<std::uint64_t>{bytes.size() - fromEnd});
    EXPECT_EQ(NamesOf(run), std::vector<std::u16string>{u"end"}) << fromEnd;
  }
}

TEST(Zip, BlockSearchPassesOverLongNamesAndEntryData) {
  Bytes bytes = Plain(kMiB + 4000);
  LocalHeader tooLong = Named("x");
  tooLong.nameLength = 1025;
  LocalHeader longest = Named("y");
  longest.nameLength = 1024;
  Plant(bytes, 100, HeaderBytes(tooLong));
  Plant(bytes, 200, HeaderBytes(longest));
  // Data of 300 bytes: a header 250 bytes into the entry lies inside the
  // jump of C + 30; one 340 bytes in lies in the last (name + extra) bytes
  // of the data, which the jump does not cover.
  LocalHeader outer = Named("outer/name", 300);
  Plant(bytes, 2000, HeaderBytes(outer));
  Plant(bytes, 2250, HeaderBytes(Named("skipped")));
  Plant(bytes, 2000 + 30 + 310, HeaderBytes(Named("seen")));
  const ZipRun run = RunZipScan(bytes);
  EXPECT_EQ(run.headerOffsets, (std::vector<std::uint64_t>{200, 2000, 2340}));
}

TEST(Zip, EntryReachingPastTheBlockJumpsWholeBlocks) {
  // An entry whose data reaches into the third block: the search resumes 30
  // bytes before the start of that block, so a header in the second block is
  // never a candidate.
  Bytes bytes = Plain(3 * kMiB + 500);
  Plant(bytes, 1000, HeaderBytes(Named("big", 2 * kMiB)));
  Plant(bytes, kMiB + 5000, HeaderBytes(Named("hidden")));
  Plant(bytes, 2 * kMiB - 20, HeaderBytes(Named("edge")));
  Plant(bytes, 3 * kMiB + 100, HeaderBytes(Named("last")));
  const ZipRun run = RunZipScan(bytes);
  EXPECT_EQ(run.headerOffsets, (std::vector<std::uint64_t>{1000, 2 * kMiB - 20, 3 * kMiB + 100}));
}

TEST(Zip, Zip64MarkerIsNoLengthToJumpBy) {
  // A compressed size at the ZIP64 marker moves the search on 30 bytes, as a
  // small entry's would, instead of past the end of the file.
  Bytes bytes = Plain(3 * kMiB + 500);
  LocalHeader big = Named("big", 0xFFFFFFFF);
  big.version = 45;
  big.extra = Zip64Extra(5000, 5000);
  Plant(bytes, 1000, HeaderBytes(big));
  Plant(bytes, 1040, HeaderBytes(Named("inside")));
  Plant(bytes, kMiB + 5000, HeaderBytes(Named("second")));
  const ZipRun run = RunZipScan(bytes);
  EXPECT_EQ(run.headerOffsets, (std::vector<std::uint64_t>{1000, 1040, kMiB + 5000}));
}

TEST(Zip, SizesComeFromTheSixteenBytesBeforeTheNextCandidate) {
  struct Case {
    const char* what;
    std::uint16_t flags;
    std::uint32_t headerSize;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"descriptor flag, no sizes", 8, 0, 111},
      {"UTF-8 flag counts as well", 0x0800, 0, 111},
      {"flags below 8 never look", 4, 0, 0},
      {"sizes in the header win", 8, 5, 5},
  };
  for (const Case& c : cases) {
    LocalHeader streamed = Named("s", c.headerSize);
    streamed.flags = c.flags;
    streamed.method = 8;
    Bytes bytes = HeaderBytes(streamed);
    Append(bytes, Plain(40));
    Bytes blind;
    PutLe32(blind, 0x01020304);  // not compared
    PutLe32(blind, 0);           // CRC-32
    PutLe32(blind, 111);
    PutLe32(blind, 111);
    Append(bytes, blind);
    Append(bytes, HeaderBytes(Named("next", 0)));
    bytes.push_back(' ');
    const ZipRun run = RunZipScan(bytes);
    const std::vector<RecordedMessage> entries = EntriesOf(run.messages);
    ASSERT_EQ(entries.size(), 2u) << c.what;
    EXPECT_EQ(entries[0].compressed, c.expected) << c.what;
    EXPECT_EQ(entries[0].uncompressed, c.expected) << c.what;
  }
}

TEST(Zip, LastCandidateNeverUsesADescriptor) {
  LocalHeader streamed = Named("only");
  streamed.flags = 8;
  Bytes bytes = HeaderBytes(streamed);
  Append(bytes, SignedDescriptor(9, 9));
  const ZipRun run = RunZipScan(bytes);
  const std::vector<RecordedMessage> entries = EntriesOf(run.messages);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].compressed, 0);
}

TEST(Zip, DescriptorLookupNearTheStartOfTheFileReadsNoBytesBeforeIt) {
  // Signatures four bytes apart: the first header's flags field is 0x0403 and
  // the next candidate is at offset 4, so the 16 bytes before it would start
  // before the file.
  Bytes bytes;
  for (int i = 0; i < 8; ++i) Append(bytes, Bytes{0x50, 0x4B, 0x03, 0x04});
  Append(bytes, Plain(64));
  const ZipRun run = RunZipScan(bytes);
  EXPECT_EQ(run.result, 1) << run.error;
  EXPECT_EQ(run.headerOffsets.size(), 8u);
}

TEST(Zip, Zip64EntriesTakeTheirSizesFromTheExtraField) {
  struct Case {
    const char* what;
    Bytes extra;
    std::int64_t compressed;
    std::int64_t uncompressed;
  };
  Bytes otherBlock;
  PutLe16(otherBlock, 0x5455);
  PutLe16(otherBlock, 5);
  Append(otherBlock, Filler(5, 0));
  Bytes shortBlock = Zip64Extra(0x1122334455667788ull, 0x99);
  shortBlock[2] = 8;  // only the uncompressed size
  const Case cases[] = {
      {"both 64-bit sizes", Zip64Extra(5000000000ull, 4000000000ull), 4000000000, 5000000000},
      {"a block of another kind", otherBlock, 0xFFFFFFFF, 0xFFFFFFFF},
      {"a block shorter than both sizes", shortBlock, 0, 0x1122334455667788},
      {"a size beyond the signed range", Zip64Extra(~0ull, 1), 1, INT64_MAX},
  };
  for (const Case& c : cases) {
    LocalHeader header = Named("big.bin", 0xFFFFFFFF);
    header.version = 45;
    header.extra = c.extra;
    Bytes bytes = HeaderBytes(header);
    Append(bytes, Plain(10));
    const ZipRun run = RunZipScan(bytes);
    const std::vector<RecordedMessage> entries = EntriesOf(run.messages);
    ASSERT_EQ(entries.size(), 1u) << c.what;
    EXPECT_EQ(entries[0].name, u"big.bin") << c.what;
    EXPECT_EQ(entries[0].compressed, c.compressed) << c.what;
    EXPECT_EQ(entries[0].uncompressed, c.uncompressed) << c.what;
  }
}

TEST(Zip, NameReachingTheEndOfTheFile) {
  // An ordinary entry whose name ends at the last byte is not reported; a
  // ZIP64 one is, without a name.
  for (std::uint16_t version : {20, 45}) {
    LocalHeader header = Named("tail.txt", 3);
    header.version = version;
    const ZipRun run = RunZipScan(HeaderBytes(header));
    EXPECT_EQ(run.result, 1);
    const std::vector<RecordedMessage> entries = EntriesOf(run.messages);
    if (version == 45) {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].name, u"(null)");
      EXPECT_EQ(entries[0].compressed, 3);
    } else {
      EXPECT_TRUE(entries.empty());
    }
  }
}

TEST(Zip, CandidateInTheLastBytesOfTheFileReadsMissingFieldsAsZero) {
  // A full entry, then a ZIP64 signature 16 bytes before the end: its sizes
  // and name length lie past the end and read as zero, not as the first
  // header's values, and no name can be read.
  Bytes bytes = StoredEntry("first", Filler(77, 0x20));
  Append(bytes, Bytes{0x50, 0x4B, 0x03, 0x04, 45, 0});
  Append(bytes, Plain(10));
  const ZipRun run = RunZipScan(bytes);
  const std::vector<RecordedMessage> entries = EntriesOf(run.messages);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].compressed, 77);
  EXPECT_EQ(entries[1].name, u"(null)");
  EXPECT_EQ(entries[1].compressed, 0);
  EXPECT_EQ(entries[1].uncompressed, 0);
}

TEST(Zip, StopDuringTheSearchReportsNoEntry) {
  Bytes bytes = Plain(2 * kMiB);
  Plant(bytes, 100, HeaderBytes(Named("a", 10)));
  Plant(bytes, kMiB + 100, HeaderBytes(Named("b", 10)));
  ZipRunOptions afterFirst;
  afterFirst.stopAfter = 1;  // the progress sent for the first candidate
  const ZipRun stopped = RunZipScan(bytes, afterFirst);
  EXPECT_EQ(stopped.result, 1);
  EXPECT_EQ(stopped.headerOffsets, std::vector<std::uint64_t>{100});
  EXPECT_TRUE(EntriesOf(stopped.messages).empty());
  EXPECT_EQ(ProgressOf(stopped.messages).back(), 1000u);

  ZipRunOptions before;
  before.stoppedFromStart = true;
  const ZipRun none = RunZipScan(bytes, before);
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(ProgressOf(none.messages), std::vector<std::uintptr_t>{1000});
}

TEST(Zip, ProgressIsRelativeToTheWholeFileAndRestartsForTheHeaderPass) {
  Bytes bytes = Plain(100000);
  Plant(bytes, 60000, HeaderBytes(Named("a", 5)));
  Plant(bytes, 70000, HeaderBytes(Named("b", 5)));
  ZipRunOptions range;
  range.start = 50000;
  range.end = 80000;
  const ZipRun run = RunZipScan(bytes, range);
  EXPECT_EQ(run.result, 1);
  // Stride reports at 60000 and 70000 coincide with the candidates, whose own
  // reports (the position 4 bytes on) repeat the value and are left out, as
  // is the first header's repeat of the pass's 0. The last window starts 4
  // bytes before the range's end, so 80000 is never reached.
  const std::vector<std::uintptr_t> expected = {600, 700, 0, 500, 1000};
  EXPECT_EQ(ProgressOf(run.messages), expected);
}

TEST(Zip, StartBeyondTheEndSearchesNothing) {
  ZipRunOptions range;
  range.start = 10000;
  const ZipRun run = RunZipScan(StoredEntry("a", Filler(3)), range);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(ProgressOf(run.messages), std::vector<std::uintptr_t>{1000});
}

TEST(Zip, ProgressNeverPassesTheWhole) {
  // The jump over an entry whose size runs far past the end of the file.
  Bytes bytes = Plain(kMiB + 5000);
  Plant(bytes, 10, HeaderBytes(Named("huge", 0xFFFFFFF0)));
  const ZipRun run = RunZipScan(bytes);
  EXPECT_EQ(run.result, 1);
  const std::vector<std::uintptr_t> progress = ProgressOf(run.messages);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[0], 1000u);  // reported for the jump itself
  for (std::uintptr_t value : progress) EXPECT_LE(value, 1000u);
}

}  // namespace
