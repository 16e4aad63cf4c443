#include <gtest/gtest.h>

#include <string>

#include "RecoverFixtures.h"
#include "platform/ReadOnlyFile.h"
#include "recover/EntryCheck.h"
#include "recover/LocalHeader.h"

namespace {

using recover::CheckedEntry;
using recover::EntryState;

// Writes the archive bytes, checks the entry whose header is at offset and
// collects what the sink receives.
struct Checked {
  CheckedEntry entry;
  Bytes output;
};

Checked CheckAt(const Bytes& archive, std::uint64_t offset) {
  TempDir dir;
  const auto path = dir.path() / "a.zip";
  WriteBytes(path, archive);
  platform::ReadOnlyFile file;
  std::string error;
  EXPECT_TRUE(file.Open(path.native(), &error)) << error;
  recover::LocalHeader header;
  EXPECT_TRUE(recover::ReadLocalHeader(file, offset, header, &error)) << error;
  Checked result;
  recover::EntryOutput output;
  output.write = [&](const std::uint8_t* p, std::size_t n) {
    result.output.insert(result.output.end(), p, p + n);
  };
  output.restart = [&] { result.output.clear(); };
  const recover::SignatureOffsets signatures = recover::FindSignatures(file, {});
  recover::SearchBudget budget(recover::SearchBudgetFor(file.Length()));
  result.entry = recover::CheckEntry(file, header, {&signatures, &budget}, output, {});
  return result;
}

TEST(CheckEntry, LocatesAndVerifiesEveryWayTheSizesAreGiven) {
  using recover::EntryState;
  struct Case {
    const char* what;
    std::uint16_t method;
    DescriptorForm descriptor;
    bool zip64;
    std::size_t descriptorLength;
  };
  const Case cases[] = {
      {"stored, sizes in the header", 0, DescriptorForm::kNone, false, 0},
      {"deflate, sizes in the header", 8, DescriptorForm::kNone, false, 0},
      {"deflate, signed descriptor", 8, DescriptorForm::kSigned32, false, 16},
      {"deflate, unsigned descriptor", 8, DescriptorForm::kUnsigned32, false, 12},
      {"deflate, signed 64-bit descriptor", 8, DescriptorForm::kSigned64, false, 24},
      {"deflate, unsigned 64-bit descriptor", 8, DescriptorForm::kUnsigned64, false, 20},
      {"stored, signed descriptor", 0, DescriptorForm::kSigned32, false, 16},
      {"stored, unsigned descriptor", 0, DescriptorForm::kUnsigned32, false, 12},
      {"stored, unsigned 64-bit descriptor", 0, DescriptorForm::kUnsigned64, false, 20},
      {"deflate, ZIP64 extra block", 8, DescriptorForm::kNone, true, 0},
      {"stored, ZIP64 extra block", 0, DescriptorForm::kNone, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntrySpec layout;
    layout.name = "f.txt";
    layout.data = Text(300000);
    layout.method = c.method;
    layout.descriptor = c.descriptor;
    layout.zip64 = c.zip64;
    Bytes archive = EntryBytes(layout);
    const std::size_t entryLength = archive.size();
    layout.name = "next.txt";
    const Bytes next = EntryBytes(layout);
    archive.insert(archive.end(), next.begin(), next.end());

    const Checked r = CheckAt(archive, 0);
    EXPECT_EQ(r.entry.state, EntryState::kVerified) << r.entry.reason;
    EXPECT_EQ(r.output, layout.data);
    EXPECT_EQ(r.entry.crc, Crc32(layout.data));
    EXPECT_EQ(r.entry.uncompressedSize, layout.data.size());
    EXPECT_EQ(r.entry.compressedSize, entryLength - r.entry.header.dataOffset - c.descriptorLength);
    EXPECT_EQ(r.entry.extentEnd, entryLength);
  }
}

TEST(CheckEntry, DelimitsButDoesNotDecodeEncryptedOrOtherMethods) {
  struct Case {
    const char* what;
    std::uint16_t method;
    std::uint16_t flags;
    DescriptorForm descriptor;
    EntryState expected;
  };
  const Case cases[] = {
      {"encrypted", 0, 1, DescriptorForm::kNone, EntryState::kNotCheckable},
      {"WavPack, which nothing here decodes", 97, 0, DescriptorForm::kNone,
       EntryState::kNotCheckable},
      {"encrypted, signed descriptor", 0, 1, DescriptorForm::kSigned32, EntryState::kNotCheckable},
      // Delimited by the end of the file, less the descriptor that ends there.
      {"encrypted, unsigned descriptor", 0, 1, DescriptorForm::kUnsigned32,
       EntryState::kNotCheckable},
      {"stored, unsigned descriptor, no next header", 0, 0, DescriptorForm::kUnsigned32,
       EntryState::kSkipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntrySpec layout;
    layout.name = "x.bin";
    layout.data = Text(5000);
    layout.method = c.method;
    layout.flags = c.flags;
    layout.descriptor = c.descriptor;
    Bytes archive = EntryBytes(layout);
    if (c.method == 97) {
      // Bytes that are neither the stored data nor a deflate stream of it,
      // as compressed data of another method would be.
      const std::size_t dataStart = 30 + layout.name.size();
      for (std::size_t i = 0; i < layout.data.size(); ++i) archive[dataStart + i] ^= 0xA5;
    }
    const Checked r = CheckAt(archive, 0);
    EXPECT_EQ(r.entry.state, c.expected) << r.entry.reason;
    EXPECT_TRUE(r.output.empty());
    if (c.expected == EntryState::kNotCheckable) {
      EXPECT_EQ(r.entry.compressedSize, layout.data.size());
      EXPECT_EQ(r.entry.crc, Crc32(layout.data));
      EXPECT_EQ(r.entry.extentEnd, archive.size());
    }
  }
}

TEST(CheckEntry, DamagedDataKeepsWhatCouldBeDecoded) {
  EntrySpec layout;
  layout.name = "d.txt";
  layout.data = Text(400000);
  const Bytes good = EntryBytes(layout);
  const std::size_t dataStart = 30 + layout.name.size();

  struct Case {
    const char* what;
    Bytes archive;
    std::size_t minimumRecovered;
  };
  Bytes flipped = good;
  flipped[dataStart + (good.size() - dataStart) * 3 / 4] ^= 0x55;
  Bytes truncated(good.begin(), good.begin() + dataStart + (good.size() - dataStart) / 2);
  Bytes wrongCrc = good;
  wrongCrc[14] ^= 0x01;
  const Case cases[] = {
      {"a byte flipped in the data", flipped, 1},
      {"cut in the middle of the data", truncated, 100000},
      {"CRC-32 field wrong", wrongCrc, layout.data.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Checked r = CheckAt(c.archive, 0);
    EXPECT_EQ(r.entry.state, EntryState::kDamaged);
    EXPECT_FALSE(r.entry.reason.empty());
    EXPECT_EQ(r.entry.extentEnd, 0u);
    EXPECT_GE(r.output.size(), c.minimumRecovered);
    EXPECT_EQ(r.entry.bytesRecovered, r.output.size());
    ASSERT_LE(r.output.size(), layout.data.size());
    // What was recovered is the start of the real data, up to the first error.
    const std::size_t same = std::min<std::size_t>(r.output.size(), c.minimumRecovered);
    EXPECT_TRUE(std::equal(r.output.begin(), r.output.begin() + same, layout.data.begin()));
  }
}

TEST(CheckEntry, OutputStopsNearTheDeclaredSize) {
  // 20 MiB of zeros declared as 1000 bytes, in the header and in a signed
  // descriptor: decoding into a sink ends at the declared size plus the margin.
  EntrySpec layout;
  layout.name = "bomb";
  layout.data = Bytes(20 * 1024 * 1024, 0);
  for (DescriptorForm form : {DescriptorForm::kNone, DescriptorForm::kSigned32}) {
    layout.descriptor = form;
    Bytes archive = EntryBytes(layout);
    const std::size_t sizeField =
        form == DescriptorForm::kNone ? 22 : archive.size() - 4;  // uncompressed size
    for (int i = 0; i < 4; ++i) archive[sizeField + i] = static_cast<std::uint8_t>(1000 >> (8 * i));
    // A CRC-32 that matches would vouch for the data whatever the size says.
    archive[form == DescriptorForm::kNone ? 14 : archive.size() - 12] ^= 0x01;
    const Checked r = CheckAt(archive, 0);
    EXPECT_EQ(r.entry.state, EntryState::kDamaged);
    EXPECT_LE(r.output.size(), 1000 + recover::kExpansionMargin);
  }
}

TEST(CheckEntry, RedundantHeaderFieldsCostNothing) {
  // The data and its CRC-32 are intact; one field that the data makes
  // redundant is wrong. Each entry is followed by another, as in an archive.
  struct Case {
    const char* what;
    std::uint16_t method;
    std::size_t field;  // offset in the local header
    std::size_t width;
    std::uint32_t value;
    std::uint16_t provenMethod;
  };
  const Case cases[] = {
      {"deflate, compressed size too large", 8, 18, 4, 900000, 8},
      {"deflate, compressed size too small", 8, 18, 4, 10, 8},
      {"deflate, uncompressed size too small", 8, 22, 4, 1000, 8},
      {"deflate, both sizes at the ZIP64 marker", 8, 18, 8, 0xFFFFFFFF, 8},
      {"deflate, flag bit 3 without a descriptor", 8, 6, 2, 8, 8},
      {"stored, compressed size too large", 0, 18, 4, 250000, 0},
      {"stored, compressed size too small", 0, 18, 4, 100, 0},
      {"stored, both sizes at the ZIP64 marker", 0, 18, 8, 0xFFFFFFFF, 0},
      {"stored, flag bit 3 without a descriptor", 0, 6, 2, 8, 0},
      {"deflate marked stored", 8, 8, 2, 0, 8},
      {"stored marked deflate", 0, 8, 2, 8, 0},
      {"deflate marked method 12", 8, 8, 2, 12, 8},
      {"stored marked method 99", 0, 8, 2, 99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntrySpec layout;
    layout.name = "r.txt";
    layout.data = Text(200000);
    layout.method = c.method;
    Bytes archive = EntryBytes(layout);
    for (std::size_t i = 0; i < c.width; ++i) {
      archive[c.field + i] = static_cast<std::uint8_t>(c.value >> (8 * (i % 4)));
    }
    EntrySpec next;
    next.name = "next.txt";
    next.data = Text(1000);
    const Bytes after = EntryBytes(next);
    archive.insert(archive.end(), after.begin(), after.end());
    const Checked r = CheckAt(archive, 0);
    EXPECT_EQ(r.entry.state, EntryState::kVerified) << r.entry.reason;
    EXPECT_TRUE(r.output == layout.data);
    EXPECT_EQ(r.entry.header.method, c.provenMethod);
    EXPECT_EQ(r.entry.uncompressedSize, layout.data.size());
    EXPECT_EQ(r.entry.extentEnd, archive.size() - after.size());
  }
}

TEST(CheckEntry, AWrongCrcKeepsTheBytesAsDoubtfulWhereTheSizesHold) {
  for (std::uint16_t method : {0, 8}) {
    SCOPED_TRACE(method);
    EntrySpec layout;
    layout.name = "c.txt";
    layout.data = Text(50000);
    layout.method = method;
    Bytes archive = EntryBytes(layout);
    archive[14] ^= 0x10;
    const Checked r = CheckAt(archive, 0);
    EXPECT_EQ(r.entry.state, EntryState::kDamaged);
    EXPECT_TRUE(r.output == layout.data);
    // Stored data whose two sizes agree on a boundary holds what lies within
    // it; a deflate stream's end is no such witness.
    EXPECT_EQ(r.entry.extentEnd, method == 0 ? archive.size() : 0u);
  }
}

TEST(CheckEntry, StopFlagEndsTheCheck) {
  EntrySpec layout;
  layout.name = "s";
  layout.data = NoiseBytes(3 * 1024 * 1024, 7);
  TempDir dir;
  WriteBytes(dir.path() / "s.zip", EntryBytes(layout));
  platform::ReadOnlyFile file;
  ASSERT_TRUE(file.Open((dir.path() / "s.zip").native(), nullptr));
  recover::LocalHeader header;
  ASSERT_TRUE(recover::ReadLocalHeader(file, 0, header, nullptr));
  std::atomic<std::int32_t> running{1};
  recover::StreamControl control;
  control.running = &running;
  control.onBytesRead = [&](std::uint64_t) { running = 0; };
  const CheckedEntry e = recover::CheckEntry(file, header, {}, {}, control);
  EXPECT_TRUE(e.stopped);
  EXPECT_NE(e.state, EntryState::kVerified);
}

TEST(ReadLocalHeader, RefusesHeadersThatDoNotFitTheFile) {
  EntrySpec layout;
  layout.name = "name.txt";
  layout.data = Text(10);
  const Bytes whole = EntryBytes(layout);
  struct Case {
    const char* what;
    Bytes bytes;
    bool readable;
  };
  Bytes badSignature = whole;
  badSignature[3] = 5;
  const Case cases[] = {
      {"whole", whole, true},
      {"fixed part cut", Bytes(whole.begin(), whole.begin() + 29), false},
      {"name cut", Bytes(whole.begin(), whole.begin() + 33), false},
      {"no signature", badSignature, false},
      {"empty", Bytes(), false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir.path() / "h.zip", c.bytes);
    platform::ReadOnlyFile file;
    ASSERT_TRUE(file.Open((dir.path() / "h.zip").native(), nullptr));
    recover::LocalHeader header;
    std::string error;
    EXPECT_EQ(recover::ReadLocalHeader(file, 0, header, &error), c.readable) << c.what;
    if (!c.readable) {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
}

}  // namespace
