// The spans no entry claims, once the records that are not entries are found
// in them, and the cut of names shown in reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RecoverFixtures.h"
#include "platform/ReadOnlyFile.h"
#include "recover/ReportBounds.h"
#include "recover/UnclaimedSpans.h"

namespace {

// Appends the low count bytes of value, least significant first, as zip fields are stored: Put(b,
// 0x0102, 2) adds 0x02 then 0x01.
void Put(Bytes& b, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A central directory record with 46 fixed bytes: signature, 24 zero bytes, name length, extra
// length 0, comment length 3, 12 zero bytes, then the name and the three comment bytes the length
// promises, so the record ends where its lengths say.
Bytes CentralRecord(const std::string& name) {
  Bytes b;
  Put(b, 0x02014B50, 4);
  for (int i = 0; i < 24; ++i) b.push_back(0);
  Put(b, name.size(), 2);
  Put(b, 0, 2);  // extra
  Put(b, 3, 2);  // comment
  for (int i = 0; i < 12; ++i) b.push_back(0);
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), {'c', 'o', 'm'});
  return b;
}

// An end record of 22 fixed bytes whose declared comment length may differ from the commentGiven
// bytes appended: EndRecord(50, 10) is 32 bytes but declares a 50-byte comment that runs past the
// file end.
Bytes EndRecord(std::uint16_t commentLength, std::size_t commentGiven) {
  Bytes b;
  Put(b, 0x06054B50, 4);
  for (int i = 0; i < 16; ++i) b.push_back(0);
  Put(b, commentLength, 2);
  b.insert(b.end(), commentGiven, 'x');
  return b;
}

// Both size fields hold 64, the 40 pair bytes plus the second size field and the 16-byte magic, so
// the block is 72 bytes in all.
Bytes ApkSigningBlock() {
  const std::uint64_t pairs = 40;
  Bytes b;
  Put(b, pairs + 8 + 16, 8);
  b.insert(b.end(), pairs, 0x11);
  Put(b, pairs + 8 + 16, 8);
  const std::string magic = "APK Sig Block 42";
  b.insert(b.end(), magic.begin(), magic.end());
  return b;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(UnclaimedSpans, RecordsThatAreNotEntriesAreClaimedAndTheRestListed) {
  const Bytes entries(200, 0xAB);  // what the entries' claims cover
  struct Case {
    const char* label;
    Bytes tail;  // after the claimed entries
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  };
  const Case cases[] = {
      {"central directory and end record", Join({CentralRecord("a.txt"), EndRecord(2, 2)}), {}},
      {"Android signing block before the central directory",
       Join({ApkSigningBlock(), CentralRecord("a"), EndRecord(0, 0)}),
       {}},
      {"junk between the entries and the central directory",
       Join({Bytes(40, 0x00), CentralRecord("a"), EndRecord(0, 0)}),
       {{200, 40}}},
      {"end record whose comment runs past the end", EndRecord(50, 10), {{200, 32}}},
      {"a signed descriptor", Join({Bytes{'P', 'K', 7, 8}, Bytes(12, 0)}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const auto path = dir.path() / "a.zip";
    WriteBytes(path, Join({entries, c.tail}));
    platform::ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path.native(), nullptr));
    recover::ByteClaims claims;
    // The second argument is an end: the two claims merge to bytes 0 to 200, which is why junk
    // right after them comes back as {200, 40}.
    claims.Claim(0, 120);
    claims.Claim(100, 200);  // overlapping claims merge
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const recover::ByteSpan& s : claims.Unclaimed(file, nullptr)) {
      spans.emplace_back(s.offset, s.length);
    }
    EXPECT_EQ(spans, c.spans);
  }
}

// A split set's first part opens with a marker that is no entry; the same
// four bytes anywhere else are not that marker.
TEST(UnclaimedSpans, TheSplitMarkerIsKnownOnlyAtTheStart) {
  // At 0 the marker opens the file and is claimed as the split marker; at 100 the same four bytes,
  // with all else claimed, are left as the one span {100, 4}.
  for (const std::uint64_t at : {0, 100}) {
    SCOPED_TRACE(at);
    TempDir dir;
    const auto path = dir.path() / "a.zip";
    Bytes bytes(204, 0xAB);
    const Bytes marker{'P', 'K', 7, 8};
    std::copy(marker.begin(), marker.end(), bytes.begin() + at);
    WriteBytes(path, bytes);
    platform::ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path.native(), nullptr));
    recover::ByteClaims claims;
    claims.Claim(0, at);
    claims.Claim(at + 4, bytes.size());
    const std::vector<recover::ByteSpan> spans = claims.Unclaimed(file, nullptr);
    if (at == 0) {
      EXPECT_TRUE(spans.empty());
    } else {
      ASSERT_EQ(spans.size(), 1u);
      EXPECT_EQ(spans[0].offset, at);
      EXPECT_EQ(spans[0].length, 4u);
    }
  }
}

TEST(ReportBounds, LongNamesAreCutAtACharacterWithTheirLength) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  struct Case {
    std::string name;
    std::string shown;
  };
  // A name of exactly the limit is shown whole; one byte short of the limit plus the euro sign,
  // kShownNameBytes + 2 bytes in all, is cut before the euro rather than inside it and given its
  // full length.
  const Case cases[] = {
      {std::string(recover::kShownNameBytes, 'a'), std::string(recover::kShownNameBytes, 'a')},
      {std::string(recover::kShownNameBytes - 1, 'a') + euro,
       std::string(recover::kShownNameBytes - 1, 'a') + "...[" +
           std::to_string(recover::kShownNameBytes + 2) + " bytes]"},
      {std::string(70000, '\n'),
       [] {
         std::string s;
         // The bound counts name bytes, not shown characters: each newline counts one though it
         // shows as four.
         for (std::size_t i = 0; i < recover::kShownNameBytes; ++i) s += "\\x0a";
         return s + "...[70000 bytes]";
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(recover::ShownName(c.name), c.shown);
}

}  // namespace
