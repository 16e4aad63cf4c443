#include <gtest/gtest.h>

#include <string>

#include "RecoverFixtures.h"
#include "platform/ReadOnlyFile.h"
#include "recover/EntryCheck.h"
#include "recover/LocalHeader.h"

namespace {

using recover::CheckedEntry;
using recover::EntryState;

Bytes Text(std::size_t size) {
  Bytes out;
  for (std::size_t i = 0; out.size() < size; ++i) {
    const std::string line = "line " + std::to_string(i) + " of a compressible text\n";
    out.insert(out.end(), line.begin(), line.end());
  }
  out.resize(size);
  return out;
}

// Writes the archive bytes, checks the entry whose header is at offset and
// collects what the sink receives.
struct Checked {
  CheckedEntry entry;
  Bytes output;
};

Checked CheckAt(const Bytes& archive, std::uint64_t offset, std::uint64_t nextHeader = 0) {
  TempDir dir;
  const auto path = dir.path() / "a.zip";
  WriteBytes(path, archive);
  platform::ReadOnlyFile file;
  std::string error;
  EXPECT_TRUE(file.Open(path.native(), &error)) << error;
  recover::LocalHeader header;
  EXPECT_TRUE(recover::ReadLocalHeader(file, offset, header, &error)) << error;
  Checked result;
  const recover::DataSink sink = [&](const std::uint8_t* p, std::size_t n) {
    result.output.insert(result.output.end(), p, p + n);
  };
  result.entry = recover::CheckEntry(file, header, nextHeader, sink, {});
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

    const Checked r = CheckAt(archive, 0, entryLength);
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
      {"bzip2", 12, 0, DescriptorForm::kNone, EntryState::kNotCheckable},
      {"encrypted, signed descriptor", 0, 1, DescriptorForm::kSigned32, EntryState::kNotCheckable},
      {"encrypted, unsigned descriptor", 0, 1, DescriptorForm::kUnsigned32, EntryState::kSkipped},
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
    const Bytes archive = EntryBytes(layout);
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
  Bytes shortSize = good;  // declares 1000 bytes fewer than the data holds
  const std::uint32_t declared = static_cast<std::uint32_t>(layout.data.size() - 1000);
  for (int i = 0; i < 4; ++i) shortSize[22 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
  const Case cases[] = {
      {"a byte flipped in the data", flipped, 1},
      {"cut in the middle of the data", truncated, 100000},
      {"CRC-32 field wrong", wrongCrc, layout.data.size()},
      {"uncompressed size field too small", shortSize, layout.data.size()},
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
    const Checked r = CheckAt(archive, 0);
    EXPECT_EQ(r.entry.state, EntryState::kDamaged);
    EXPECT_LE(r.output.size(), 1000 + recover::kExpansionMargin);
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
  const CheckedEntry e = recover::CheckEntry(file, header, 0, nullptr, control);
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
