// The signature scan over hand-built layouts: what is listed, with which
// fields, and where the slide goes on after each header.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "EngineRun.h"
#include "ZipBytes.h"
#include "scan/SignatureScan.h"

namespace {

std::u16string NameOf(const RecoveredEntry& entry) { return entry.szFileName; }

// first is taken by value, so the caller's bytes stay unchanged while the copy is extended and
// returned.
Bytes Joined(Bytes first, const Bytes& second) {
  Append(first, second);
  return first;
}

// Files of 0, 1 and 3 bytes are all shorter than the 4-byte signature; the scan must still
// succeed, with an empty list.
TEST(SignatureScan, FilesTooShortForAWindowHaveNoEntries) {
  for (const std::string& text : {std::string(), std::string("P"), std::string("PK\3")}) {
    const SignatureRun run = RunSignatureScan(Bytes(text.begin(), text.end()));
    EXPECT_TRUE(run.ok) << text.size();
    EXPECT_TRUE(run.entries.empty()) << text.size();
  }
}

// With lead filler bytes before the header, the data starts at lead + 30 fixed header bytes + 5
// name bytes, for example 37 for lead 2, and the header offset equals lead.
TEST(SignatureScan, FindsAHeaderAtEachOfTheFirstOffsets) {
  for (std::size_t lead = 0; lead < 4; ++lead) {
    Bytes bytes = Filler(lead);
    Append(bytes, StoredEntry("a.txt", Filler(5, 'x')));
    const SignatureRun run = RunSignatureScan(bytes);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.entries.size(), 1u) << lead;
    EXPECT_EQ(NameOf(run.entries[0]), u"a.txt");
    EXPECT_EQ(run.entries[0].dwCompressedSize, 5u);
    EXPECT_EQ(run.entries[0].dwUncompressedSize, 5u);
    EXPECT_EQ(run.entries[0].ullDataOffset, lead + 30 + 5);
    EXPECT_EQ(run.headerOffsets, std::vector<std::uint64_t>{lead});
  }
}

// Each case: the layout, and the names listed in order.
struct ListingCase {
  // what labels the failure output; names are the expected names in order, with slashes already
  // turned to backslashes.
  const char* what;
  Bytes bytes;
  std::vector<std::u16string> names;
};

// The folder header keeps LocalHeader's zero sizes, so it is expected to be dropped, while the
// file after it is listed.
Bytes EmptyFolderThenFile() {
  LocalHeader folder;
  folder.name = "docs/";
  Bytes bytes = HeaderBytes(folder);
  Append(bytes, StoredEntry("docs/a.txt", Filler(3)));
  return bytes;
}

// Method 8 with flag 8 and zero sizes, and the 40 filler bytes hold no signed descriptor, so this
// entry has no sizes and only next.txt is expected.
Bytes DeflatedWithoutDescriptorThenFile() {
  LocalHeader lost;
  lost.method = 8;
  lost.flags = 8;
  lost.name = "lost.bin";
  Bytes bytes = HeaderBytes(lost);
  Append(bytes, Filler(40));
  Append(bytes, StoredEntry("next.txt", Filler(2)));
  return bytes;
}

// The hidden header (36 bytes with its 6-byte name) lies inside outer's 56 data bytes, so the
// slide past outer's size passes over it.
Bytes SignatureInsideListedData() {
  Bytes data = Filler(10);
  LocalHeader hidden;
  hidden.name = "hidden";
  hidden.compressed = 1;
  Append(data, HeaderBytes(hidden));
  Append(data, Filler(10));
  Bytes bytes = StoredEntry("outer", data);
  Append(bytes, StoredEntry("after", Filler(1)));
  return bytes;
}

// The zero-size entry is dropped and its size skips nothing, so the header after the 7 filler
// bytes is still found.
Bytes SignatureInsideDroppedData() {
  LocalHeader dropped;
  dropped.name = "empty";
  Bytes bytes = HeaderBytes(dropped);
  Append(bytes, Filler(7));
  Append(bytes, StoredEntry("inside", Filler(4)));
  return bytes;
}

// A compressed size of 0 moves the slide only past the 30 + 1 + 6 header bytes, so v, which starts
// right there, is found.
Bytes OnlyUncompressedSizeThenFile() {
  LocalHeader header;
  header.name = "u";
  header.uncompressed = 9;
  header.extra = Filler(6, 0);
  Bytes bytes = HeaderBytes(header);
  Append(bytes, StoredEntry("v", Filler(1)));
  return bytes;
}

TEST(SignatureScan, ListsEntriesWithASizeInFileOrder) {
  // The 0xE9 byte is widened to U+00E9 rather than decoded as UTF-8; a name length of 5 over
  // "ab\0cd" still yields "ab"; and 300 zero bytes give an empty name, like a name of length 0.
  const std::vector<ListingCase> cases = {
      {"folder entry with no sizes is dropped", EmptyFolderThenFile(), {u"docs\\a.txt"}},
      {"deflated, no sizes, no signed descriptor",
       DeflatedWithoutDescriptorThenFile(),
       {u"next.txt"}},
      {"a signature inside listed data is jumped over",
       SignatureInsideListedData(),
       {u"outer", u"after"}},
      {"a signature inside a dropped entry's bytes is found",
       SignatureInsideDroppedData(),
       {u"inside"}},
      {"compressed 0, uncompressed 9: listed, nothing skipped",
       OnlyUncompressedSizeThenFile(),
       {u"u", u"v"}},
      {"names are widened byte by byte and slashes turned",
       StoredEntry("dir/sub/caf\xE9.txt", Filler(1)),
       {u"dir\\sub\\caf\u00E9.txt"}},
      {"a name ends at its first zero byte",
       StoredEntry(std::string("ab\0cd", 5), Filler(1)),
       {u"ab"}},
      {"an empty name, and one that starts with a zero byte",
       Joined(StoredEntry("", Filler(1)), StoredEntry(std::string(300, '\0'), Filler(1))),
       {u"", u""}},
  };
  for (const ListingCase& c : cases) {
    const SignatureRun run = RunSignatureScan(c.bytes);
    ASSERT_TRUE(run.ok) << c.what;
    std::vector<std::u16string> names;
    for (const RecoveredEntry& entry : run.entries) names.push_back(NameOf(entry));
    EXPECT_EQ(names, c.names) << c.what;
  }
}

// The 20 data bytes are followed by a signed descriptor saying 20 and 77, and those values are
// expected to replace the header's zeros; the data starts at 30 + 12 name bytes + 4 extra bytes =
// 46.
TEST(SignatureScan, DeflatedEntryTakesItsSizesFromTheSignedDescriptor) {
  LocalHeader header;
  header.method = 8;
  header.flags = 8;
  header.name = "streamed.txt";
  header.extra = Filler(4, 0);
  Bytes bytes = HeaderBytes(header);
  Append(bytes, Filler(20, 0x11));
  Append(bytes, SignedDescriptor(20, 77));
  Append(bytes, StoredEntry("b", Filler(1)));
  const SignatureRun run = RunSignatureScan(bytes);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.entries.size(), 2u);
  EXPECT_EQ(run.entries[0].dwCompressedSize, 20u);
  EXPECT_EQ(run.entries[0].dwUncompressedSize, 77u);
  EXPECT_EQ(run.entries[0].ullDataOffset, 30u + 12 + 4);
  EXPECT_EQ(NameOf(run.entries[1]), u"b");
}

// Sizes of 0x7FFFFFFF reach far past the end of the file: the entry is still listed, with its data
// at 30 + 3 = 33, and the slide past it leaves no room to find "never".
TEST(SignatureScan, EntryRunningPastTheEndIsListedAndEndsTheScan) {
  LocalHeader header;
  header.name = "big";
  header.compressed = 0x7FFFFFFF;
  header.uncompressed = 0x7FFFFFFF;
  Bytes bytes = HeaderBytes(header);
  Append(bytes, StoredEntry("never", Filler(1)));
  const SignatureRun run = RunSignatureScan(bytes);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.entries.size(), 1u);
  EXPECT_EQ(run.entries[0].dwCompressedSize, 0x7FFFFFFFu);
  EXPECT_EQ(run.entries[0].ullDataOffset, 33u);
}

TEST(SignatureScan, Zip64MarkerPassesOverWhatTheZip64BlockSays) {
  // The marker in the 32-bit compressed size is no length: the slide passes
  // over the block's compressed size (after the uncompressed one only when
  // that field is marked too), and over nothing without a block.
  const Bytes data = Filler(10);
  // Each case pairs an uncompressed field and an extra block with the number of entries expected,
  // so the jump is checked by whether "next" is found.
  struct Case {
    const char* what;
    std::uint32_t uncompressed;
    Bytes extra;
    std::size_t listed;  // entries the scan lists
  } cases[] = {
      {"both sizes in the block", 0xFFFFFFFF, Zip64Extra(10, 10), 2},
      {"only the compressed size", 10,
       [] {
         // With only the compressed size marked, the block holds a single 64-bit value (size 8): a
         // compressed size of 10, which covers exactly the 10 data bytes.
         Bytes block;
         PutLe16(block, 1);
         PutLe16(block, 8);
         PutLe32(block, 10);
         PutLe32(block, 0);
         return block;
       }(),
       2},
      {"no block: nothing is passed over", 0xFFFFFFFF, {}, 2},
      // A block claiming more than the file: the rest is passed over.
      {"a block reaching past the end", 0xFFFFFFFF, Zip64Extra(10, 1ull << 40), 1},
      {"a block past the end of its 64-bit range", 0xFFFFFFFF, Zip64Extra(10, ~0ull), 1},
  };
  // Every header carries the 0xFFFFFFFF marker in its compressed size and version 45; only the
  // uncompressed field and the block vary.
  for (const Case& c : cases) {
    LocalHeader header;
    header.name = "big";
    header.version = 45;
    header.compressed = 0xFFFFFFFF;
    header.uncompressed = c.uncompressed;
    header.extra = c.extra;
    Bytes bytes = HeaderBytes(header);
    Append(bytes, data);
    Append(bytes, StoredEntry("next", Filler(3)));
    const SignatureRun run = RunSignatureScan(bytes);
    ASSERT_TRUE(run.ok) << c.what;
    ASSERT_EQ(run.entries.size(), c.listed) << c.what;
    EXPECT_EQ(run.entries[0].dwCompressedSize, 0xFFFFFFFFu) << c.what;
    // The second entry can be checked only where the jump did not run past the end.
    if (c.listed == 2) {
      EXPECT_EQ(NameOf(run.entries[1]), u"next") << c.what;
    }
  }
}

TEST(SignatureScan, FieldsMissingAtTheEndReadAsZeroNotAsTheLastHeader) {
  // An entry with sizes 99 and a long name, then a header cut off inside its
  // uncompressed size: the second's name and missing bytes must be empty.
  Bytes bytes = StoredEntry(std::string(40, 'n'), Filler(99));
  // The cut header keeps the 18 bytes up to its compressed size, all 4 bytes of that size (7) and
  // one byte (0x11) of the uncompressed size, so the expected 0x11 shows the missing bytes read as
  // zero.
  LocalHeader cut;
  cut.compressed = 7;
  cut.uncompressed = 0x44332211;
  Bytes tail = HeaderBytes(cut);
  tail.resize(18 + 4 + 1);  // up to the first byte of the uncompressed size
  Append(bytes, tail);
  const SignatureRun run = RunSignatureScan(bytes);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.entries.size(), 2u);
  EXPECT_EQ(run.entries[1].dwCompressedSize, 7u);
  EXPECT_EQ(run.entries[1].dwUncompressedSize, 0x11u);
  EXPECT_EQ(NameOf(run.entries[1]), u"");
  // The expected data offset is the file length, 30 + 40 + 99 = 169 for the first entry plus 23 =
  // 192, not the cut header's offset plus 30.
  EXPECT_EQ(run.entries[1].ullDataOffset, bytes.size());
}

// The name is cut to 1023 characters, but the data offset still counts the full name: 4030 for a
// 4000-byte name.
TEST(SignatureScan, NameOfMoreThan1023CharactersIsCutToFit) {
  for (std::size_t length : {1023u, 1024u, 4000u}) {
    const SignatureRun run = RunSignatureScan(StoredEntry(std::string(length, 'q'), Filler(1)));
    ASSERT_EQ(run.entries.size(), 1u);
    const RecoveredEntry& entry = run.entries[0];
    EXPECT_EQ(NameOf(entry), std::u16string(1023, u'q')) << length;
    EXPECT_EQ(entry.ullDataOffset, 30 + length);
  }
}

TEST(SignatureScan, DateAndTimeComeFromTheHeader) {
  LocalHeader header;
  header.name = "t";
  header.compressed = 1;
  // The date packs year 32 from 1980 (2012), month 3 and day 5; the time packs hour 14, minute 15
  // and 15 two-second units, which gives 30 seconds.
  header.date = static_cast<std::uint16_t>((32 << 9) | (3 << 5) | 5);
  header.time = static_cast<std::uint16_t>((14 << 11) | (15 << 5) | 15);
  Bytes bytes = HeaderBytes(header);
  bytes.push_back('x');
  header.date = 0;  // month 0: no date
  Append(bytes, HeaderBytes(header));
  bytes.push_back('y');
  const SignatureRun run = RunSignatureScan(bytes);
  ASSERT_EQ(run.entries.size(), 2u);
  DateTimeTexts texts;
  EXPECT_EQ(texts.Of(run.entries[0]), u"Monday, March 05, 2012 02:15:30 PM ");
  EXPECT_EQ(texts.Of(run.entries[1]), u"");
}

// A caller that takes the entries one by one is told room for them ahead,
// projected from the file, so that its list grows a few times rather than
// once per doubling (16, 32, 64, 128, 256 for these 200 entries).
TEST(SignatureScan, HandedOverEntriesArriveWithinTheRoomToldAhead) {
  // 200 stored entries of 100 data bytes each give the scan a file size from which to project the
  // number of entries.
  Bytes bytes;
  for (int i = 0; i < 200; ++i) Append(bytes, StoredEntry("e" + std::to_string(i), Filler(100)));
  TempFile file(bytes);
  std::size_t room = 0;
  std::size_t told = 0;
  std::size_t arrived = 0;
  std::size_t outside = 0;
  SignatureScanOptions options;
  // Keeps only the room told last and counts how often room was told.
  options.makeRoom = [&](std::size_t entries) {
    room = entries;
    ++told;
  };
  // Counts each entry that arrives after the told room is used up; the test expects none.
  options.entryFound = [&](RecoveredEntry&&) {
    if (arrived >= room) ++outside;
    ++arrived;
  };
  std::vector<RecoveredEntry> unused;
  ASSERT_TRUE(FindLocalHeaders(file.path(), unused, options));
  EXPECT_EQ(arrived, 200u);
  EXPECT_EQ(outside, 0u);
  EXPECT_LE(told, 3u);
  EXPECT_LE(room, 2 * arrived);
}

// Reusing one vector, the second scan must leave only its own entry, not append to the first
// scan's.
TEST(SignatureScan, SecondScanReplacesTheEntriesOfTheFirst) {
  std::vector<RecoveredEntry> entries;
  TempFile first(StoredEntry("first", Filler(1)));
  TempFile second(StoredEntry("second", Filler(1)));
  ASSERT_TRUE(FindLocalHeaders(first.path(), entries));
  ASSERT_TRUE(FindLocalHeaders(second.path(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(NameOf(entries[0]), u"second");
}

TEST(SignatureScan, FileThatCannotBeOpenedLeavesEntriesAndSaysWhy) {
  // The vector starts with two entries, so a failed open can be seen to leave it untouched.
  std::vector<RecoveredEntry> entries(2);
  std::string error;
  SignatureScanOptions options;
  options.error = &error;
  EXPECT_FALSE(FindLocalHeaders(MissingPath(), entries, options));
  EXPECT_EQ(entries.size(), 2u);
  // The message must start with "cannot open " and name the file from MissingPath.
  EXPECT_EQ(error.rfind("cannot open ", 0), 0u) << error;
  EXPECT_NE(error.find("none.zip: "), std::string::npos) << error;
}

TEST(SignatureScan, ClearedRunningFlagEndsTheScanAsASuccess) {
  TempFile file(StoredEntry("a", Filler(1)));
  // The flag reads 0 from the start, yet the scan must return true and empty the 3-entry vector.
  std::atomic<std::int32_t> running{0};
  SignatureScanOptions options;
  options.running = &running;
  std::vector<RecoveredEntry> entries(3);
  EXPECT_TRUE(FindLocalHeaders(file.path(), entries, options));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
