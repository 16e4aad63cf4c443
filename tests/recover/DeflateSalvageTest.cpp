// Salvage of damaged deflate data: entries of text, CSV, log lines and
// binary records, deflated by Info-ZIP's zip at levels 1, 6 and 9 and by zlib
// as Python's zipfile uses it, each with one damaged span in its compressed
// data. Whatever the salvage writes must hold no wrong byte it does not mark,
// and its report must agree with the file.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "RealTools.h"
#include "RecoverFixtures.h"
#include "platform/ReadOnlyFile.h"
#include "recover/ConstantRun.h"
#include "recover/EntryCheck.h"
#include "recover/Evidence.h"
#include "recover/LocalHeader.h"
#include "recover/Recovery.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kEntrySize = 1100 * 1024;
constexpr std::size_t kSector = 512;
// The compressed bytes a damaged span of at most 4 KiB may cost: the span
// and what its ends need to be found again, never the rest of its block.
constexpr std::uint64_t kLostBound = 16 * 1024;
constexpr std::size_t kSignedDescriptorSize = 16;
// Where noise starts in 7-Zip's data is not known: the blocks the failing
// one may have passed over (five of at most 64 KiB of output each) are lost.
constexpr std::uint64_t k7zNoiseReach = 5 * 64 * 1024;

enum class Kind { kText, kCsv, kLog, kBinary };
enum class Encoder { kZip1, kZip6, kZip9, kZlib, k7z5, k7z9 };
enum class Damage { kZeroSector, kOverwrite4k, kBitFlips, kCut300 };
// kUnknown: a streamed entry whose descriptor is cut off with everything
// after it, so that nothing states its sizes.
enum class Size { kStated, kUnknown };

const char* const kWords[] = {"error",   "warning", "request", "response", "session", "timeout",
                              "connect", "retry",   "cache",   "server",   "client",  "queue",
                              "worker",  "job",     "task",    "write",    "read",    "open"};

Bytes Generate(Kind kind, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  const auto word = [&] { return std::string(kWords[pick(std::size(kWords))]); };
  Bytes out;
  for (std::uint32_t row = 0; out.size() < kEntrySize; ++row) {
    std::string line;
    switch (kind) {
      case Kind::kText:
        for (std::uint32_t n = 5 + pick(10); n > 0; --n) line += word() + (n > 1 ? " " : ".\n");
        break;
      case Kind::kCsv: {
        // Drawn one statement at a time: the operands of one expression may
        // be evaluated in either order, and each compiler would make its own
        // data.
        const std::string name = word();
        const std::uint32_t whole = pick(100000);
        const std::uint32_t cents = pick(100);
        const bool yes = pick(2) != 0;
        line = std::to_string(row) + "," + name + "," + std::to_string(whole) + "." +
               std::to_string(cents) + "," + (yes ? "yes" : "no") + "\n";
        break;
      }
      case Kind::kLog: {
        const std::uint32_t month = 1 + pick(9);
        const std::uint32_t day = pick(10);
        const std::uint32_t hour = pick(10);
        const std::uint32_t minute = 10 + pick(50);
        const std::uint32_t second = 10 + pick(50);
        const bool info = pick(4) != 0;
        const std::string what = word();
        const std::string who = word();
        const std::uint32_t id = pick(99999);
        line = "2024-0" + std::to_string(month) + "-1" + std::to_string(day) + " 1" +
               std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second) +
               " [" + (info ? "INFO" : "WARN") + "] " + what + ": " + who +
               " id=" + std::to_string(id) + "\n";
        break;
      }
      case Kind::kBinary:
        for (int i = 0; i < 64; ++i) {
          const char alphabet[] = "ABCDEFGH\0\1\2";
          line += pick(10) < 3 ? static_cast<char>(pick(256)) : alphabet[pick(sizeof alphabet)];
        }
        break;
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  out.resize(kEntrySize);
  return out;
}

Bytes Zipped(const Bytes& data, Encoder encoder, Size size, const fs::path& dir) {
  if (size == Size::kUnknown) {
    EXPECT_EQ(encoder, Encoder::kZlib);
    EntrySpec streamed{"entry.dat", data};
    streamed.descriptor = DescriptorForm::kSigned32;
    Bytes bytes = Archive({streamed});
    bytes.resize(bytes.size() - kSignedDescriptorSize);
    return bytes;
  }
  if (encoder == Encoder::kZlib) return Archive({{"entry.dat", data}});
  WriteBytes(dir / "entry.dat", data);
  const fs::path zip = dir / "made.zip";
  if (encoder == Encoder::k7z5 || encoder == Encoder::k7z9) {
    // 7-Zip's own deflater, with optimal parsing: not of the zlib family.
    const char* level = encoder == Encoder::k7z5 ? "-mx=5" : "-mx=9";
    EXPECT_EQ(RunCommand("cd " + Quote(dir) + " && 7z a -tzip " + level +
                         " made.zip entry.dat >/dev/null"),
              0);
    Bytes bytes = ReadBytes(zip);
    fs::remove(zip);
    return bytes;
  }
  const char* level = encoder == Encoder::kZip1 ? "-1" : encoder == Encoder::kZip6 ? "-6" : "-9";
  EXPECT_EQ(RunCommand("cd " + Quote(dir) + " && zip -q -X " + level + " made.zip entry.dat"), 0);
  Bytes bytes = ReadBytes(zip);
  fs::remove(zip);
  return bytes;
}

// Damages the compressed data of the entry at offset 0 about its middle.
Bytes Damaged(Bytes archive, Damage damage, const fs::path& dir) {
  WriteBytes(dir / "whole.zip", archive);
  platform::ReadOnlyFile file;
  std::string error;
  EXPECT_TRUE(file.Open((dir / "whole.zip").native(), &error)) << error;
  recover::LocalHeader header;
  EXPECT_TRUE(recover::ReadLocalHeader(file, 0, header, &error)) << error;
  // A streamed header states no size: the data runs to the file's end.
  const std::uint64_t compressed =
      header.compressedSize != 0 ? header.compressedSize : archive.size() - header.dataOffset;
  std::size_t at = static_cast<std::size_t>(header.dataOffset + compressed / 2);
  std::mt19937 random(7);
  switch (damage) {
    case Damage::kZeroSector:
      at -= at % kSector;
      std::fill_n(archive.begin() + static_cast<std::ptrdiff_t>(at), kSector, 0);
      break;
    case Damage::kOverwrite4k:
      for (std::size_t i = 0; i < 4096; ++i) archive[at + i] = static_cast<std::uint8_t>(random());
      break;
    case Damage::kBitFlips:
      for (int i = 0; i < 12; ++i) archive[at + random() % 16] ^= 1u << (random() % 8);
      break;
    case Damage::kCut300:
      archive.erase(archive.begin() + static_cast<std::ptrdiff_t>(at),
                    archive.begin() + static_cast<std::ptrdiff_t>(at + 300));
      break;
  }
  return archive;
}

// Extracts the archive at path, which holds archive, into dir/out.
recover::ArchiveReport Extracted(const fs::path& path, const Bytes& archive, const fs::path& dir) {
  fs::create_directories(dir / "out");
  return recover::ExtractArchive(path.native(), SignatureOffsets(archive), (dir / "out").native());
}

// What inflate gives of raw deflate data before it fails or ends.
Bytes InflatedUntilError(const std::uint8_t* data, std::size_t size, std::size_t limit) {
  Bytes out(limit);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

struct Row {
  Kind kind;
  Encoder encoder;
  Damage damage;
  // The damage leaves its block's header whole, so that the block's codes
  // lead past it: it costs at most kLostBound compressed bytes.
  bool headerWhole = true;
  Size size = Size::kStated;
  // Of the original's bytes, the part at least that comes back at its
  // offsets, known or rightly inferred.
  double backFloor = 0;
  // When not 0: the known prefix ends at most this far before the first
  // byte a plain decode gets wrong.
  std::uint64_t reach = 0;
  // When not 0, the data's seed (else 100 and the row's index).
  std::uint32_t seed = 0;
};

// What the salvaged file should hold: the original where the tail is placed
// at its offsets; else the known prefix followed by the original's last
// tailLength bytes, the gap between them left out.
Bytes Expected(const Bytes& original, const recover::SalvageReport& s) {
  if (s.placed) return original;
  Bytes expected(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(s.tailOffset));
  expected.insert(expected.end(), original.end() - static_cast<std::ptrdiff_t>(s.tailLength),
                  original.end());
  return expected;
}

TEST(DeflateSalvage, DamagedSpansCostOnlyWhatTheyTouchAndTheReportSaysWhich) {
  if (!HaveTool("zip") || !HaveTool("7z")) GTEST_SKIP() << "Info-ZIP zip or 7-Zip is not installed";
  // Every kind meets every damage, and every encoder every kind.
  const Row rows[] = {
      {Kind::kText, Encoder::kZip6, Damage::kZeroSector, true, Size::kStated, 0.87},
      {Kind::kText, Encoder::kZip9, Damage::kOverwrite4k},
      {Kind::kText, Encoder::kZlib, Damage::kBitFlips, true, Size::kStated, 0.66},
      {Kind::kText, Encoder::kZip1, Damage::kCut300, true, Size::kStated, 0.63},
      {Kind::kCsv, Encoder::kZip9, Damage::kZeroSector},
      {Kind::kCsv, Encoder::kZlib, Damage::kOverwrite4k, false, Size::kStated, 0.75},
      {Kind::kCsv, Encoder::kZip1, Damage::kBitFlips, true, Size::kStated, 0.66},
      {Kind::kCsv, Encoder::kZip6, Damage::kCut300, true, Size::kStated, 0.78},
      {Kind::kLog, Encoder::kZlib, Damage::kZeroSector, true, Size::kStated, 0.9},
      // The runs of five take it from 59% back to 70%.
      {Kind::kLog, Encoder::kZip1, Damage::kOverwrite4k, true, Size::kStated, 0.69},
      {Kind::kLog, Encoder::kZip6, Damage::kBitFlips},
      {Kind::kLog, Encoder::kZip9, Damage::kCut300, false},
      {Kind::kBinary, Encoder::kZip1, Damage::kZeroSector},
      {Kind::kBinary, Encoder::kZip6, Damage::kOverwrite4k},
      {Kind::kBinary, Encoder::kZip9, Damage::kBitFlips},
      {Kind::kBinary, Encoder::kZlib, Damage::kCut300},
      {Kind::kText, Encoder::kZlib, Damage::kZeroSector, true, Size::kUnknown, 0.67},
      {Kind::kCsv, Encoder::kZlib, Damage::kBitFlips, true, Size::kUnknown, 0.70},
      {Kind::kLog, Encoder::kZlib, Damage::kOverwrite4k, true, Size::kUnknown},
      {Kind::kBinary, Encoder::kZlib, Damage::kCut300, true, Size::kUnknown},
      // 7-Zip's copies are not all of the longest match: the damage is found
      // by what fails to decode and by the chain after it. Where the noise
      // starts is not known, so the blocks it may lie in are lost.
      {Kind::kText, Encoder::k7z9, Damage::kZeroSector, true, Size::kStated, 0, kSector},
      {Kind::kLog, Encoder::k7z5, Damage::kZeroSector, true, Size::kStated, 0, kSector},
      {Kind::kText, Encoder::k7z5, Damage::kOverwrite4k, false, Size::kStated, 0, k7zNoiseReach},
      // Noise whose clean symbols start deep inside it (reading on from
      // 1,024 symbols after the first one calls wrong bytes known), and
      // noise after which some ways of reading the bits where the block is
      // read again fail or end early before they fall into step with the
      // rest (so do some after the log's zeroed sector above).
      {Kind::kText, Encoder::kZip6, Damage::kOverwrite4k},
      {Kind::kLog, Encoder::kZip6, Damage::kOverwrite4k, true, Size::kStated, 0, 0, 125},
      {Kind::kLog, Encoder::kZip9, Damage::kOverwrite4k, true, Size::kStated, 0, 0, 127},
  };
  for (const Row& row : rows) {
    const int index = static_cast<int>(&row - rows);
    SCOPED_TRACE("row " + std::to_string(index));
    TempDir dir;
    const Bytes original =
        Generate(row.kind, row.seed != 0 ? row.seed : 100 + static_cast<std::uint32_t>(index));
    const Bytes archive =
        Damaged(Zipped(original, row.encoder, row.size, dir.path()), row.damage, dir.path());
    const fs::path path = dir.path() / "d.zip";
    WriteBytes(path, archive);
    const recover::ArchiveReport report = Extracted(path, archive, dir.path());
    ASSERT_EQ(report.entries.size(), 1u);
    const recover::EntryReport& entry = report.entries[0];
    ASSERT_EQ(entry.state, recover::EntryState::kDamaged) << entry.reason;
    ASSERT_TRUE(entry.salvage.has_value()) << entry.reason;
    const recover::SalvageReport& s = *entry.salvage;
    const Bytes saved = ReadBytes(entry.savedAs);
    if (row.reach != 0) {
      platform::ReadOnlyFile file;
      std::string error;
      ASSERT_TRUE(file.Open(path.native(), &error)) << error;
      recover::LocalHeader header;
      ASSERT_TRUE(recover::ReadLocalHeader(file, 0, header, &error)) << error;
      const Bytes plain =
          InflatedUntilError(archive.data() + header.dataOffset, header.compressedSize,
                             original.size() + recover::kExpansionMargin);
      const auto right = std::mismatch(plain.begin(), plain.end(), original.begin()).first;
      const std::uint64_t rightBytes = static_cast<std::uint64_t>(right - plain.begin());
      EXPECT_LE(s.knownPrefix, rightBytes);
      EXPECT_GE(s.knownPrefix + row.reach, rightBytes);
    }

    EXPECT_EQ(s.placed, row.size == Size::kStated);
    EXPECT_GT(s.salvagedAfter, 0u);
    if (!s.placed) {
      // Nothing says how long the gap is: the tail follows the prefix.
      EXPECT_EQ(s.tailOffset, s.knownPrefix);
      ASSERT_LE(s.tailOffset + s.tailLength, original.size());
    }
    const Bytes expected = Expected(original, s);
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_EQ(entry.bytesSaved, s.KnownBytes());
    EXPECT_EQ(report.bytesSaved, s.KnownBytes());
    EXPECT_EQ(s.tailOffset + s.tailLength, saved.size());
    if (row.headerWhole) {
      EXPECT_LE(s.lostEnd - s.lostStart, kLostBound);
    }
    // Unmarked bytes are right; zeros stand for what is unknown.
    std::size_t same = 0;
    std::size_t wrong = 0;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < std::min(saved.size(), expected.size()); ++i) {
      same += saved[i] == expected[i];
      wrong += saved[i] != expected[i] && saved[i] != 0;
      zeros += saved[i] == 0;
    }
    EXPECT_GE(static_cast<double>(same), row.backFloor * static_cast<double>(original.size()));
    // Inferred bytes may be wrong, at most one in a hundred.
    EXPECT_LE(wrong * 100, s.inferred.bytes);
    EXPECT_GE(same, s.KnownBytes());
    EXPECT_GE(zeros, s.unknown.bytes);
    if (row.kind != Kind::kBinary) {
      // No zero in the original: every zero written is one reported unknown.
      EXPECT_EQ(zeros, s.unknown.bytes);
      EXPECT_EQ(saved.size() - zeros, s.KnownBytes() + s.inferred.bytes);
    }
    const Bytes summary = ReadBytes(report.summary);
    EXPECT_NE(std::string(summary.begin(), summary.end()).find(recover::DescribeSalvage(s)),
              std::string::npos);
    for (const recover::ByteRange& r : s.unknown.first) {
      for (std::uint64_t i = r.offset; i < r.offset + r.length && i < saved.size(); ++i) {
        ASSERT_EQ(saved[i], 0) << "unknown byte " << i << " is not written as 0";
      }
    }
  }
}

// What a check of the entry at offset 0 hands an output held in memory, the
// salvage's bytes included; with keeps, the output can drop what follows a
// prefix it holds.
struct Handed {
  recover::CheckedEntry entry;
  Bytes bytes;
  int kept = 0;  // prefixes kept
};

Handed CheckHanded(const fs::path& path, bool keeps) {
  platform::ReadOnlyFile file;
  std::string error;
  EXPECT_TRUE(file.Open(path.native(), &error)) << error;
  recover::LocalHeader header;
  EXPECT_TRUE(recover::ReadLocalHeader(file, 0, header, &error)) << error;
  Handed handed;
  recover::EntryOutput output;
  output.write = [&](const std::uint8_t* p, std::size_t n) {
    handed.bytes.insert(handed.bytes.end(), p, p + n);
  };
  output.restart = [&] { handed.bytes.clear(); };
  if (keeps) {
    output.keep = [&](std::uint64_t length) {
      if (length > handed.bytes.size()) return false;
      handed.bytes.resize(static_cast<std::size_t>(length));
      ++handed.kept;
      return true;
    };
  }
  const recover::SignatureOffsets signatures = recover::FindSignatures(file, {});
  recover::SearchBudget budget(recover::SearchBudgetFor(file.Length()));
  handed.entry = recover::CheckEntry(file, header, {&signatures, &budget}, output, {});
  return handed;
}

// The salvage writes only what follows the prefix the check wrote already:
// the file and the report must be what writing the prefix again gives, in
// extract and repair, for an archive checked on the calling thread and one
// (over 1 MiB) that helper threads check ahead.
TEST(DeflateSalvage, KeepingThePrefixTheCheckWroteChangesNoByteAndNoFigure) {
  struct Case {
    Kind kind;
    Damage damage;
    Size size;
    bool checkedAhead;
  };
  const Case cases[] = {
      {Kind::kText, Damage::kZeroSector, Size::kStated, false},
      {Kind::kLog, Damage::kOverwrite4k, Size::kStated, true},
      {Kind::kCsv, Damage::kCut300, Size::kUnknown, false},
      {Kind::kText, Damage::kBitFlips, Size::kStated, true},
  };
  for (const Case& c : cases) {
    const int index = static_cast<int>(&c - cases);
    SCOPED_TRACE("case " + std::to_string(index));
    TempDir dir;
    const Bytes original = Generate(c.kind, 300 + static_cast<std::uint32_t>(index));
    const Bytes zipped =
        c.checkedAhead
            ? Archive({{"entry.dat", original}, {"pad.bin", NoiseBytes(1100 * 1024, 5), 0}})
            : Zipped(original, Encoder::kZlib, c.size, dir.path());
    const Bytes archive = Damaged(zipped, c.damage, dir.path());
    const fs::path path = dir.path() / "d.zip";
    WriteBytes(path, archive);
    if (c.checkedAhead) {
      ASSERT_GT(archive.size(), 1024u * 1024u);
    }

    const Handed again = CheckHanded(path, false);
    ASSERT_TRUE(again.entry.salvage.has_value()) << again.entry.reason;
    const Handed kept = CheckHanded(path, true);
    EXPECT_EQ(kept.kept, 1);
    EXPECT_TRUE(kept.bytes == again.bytes);
    EXPECT_EQ(kept.entry.bytesRecovered, again.entry.bytesRecovered);
    ASSERT_TRUE(kept.entry.salvage.has_value());
    EXPECT_EQ(recover::DescribeSalvage(*kept.entry.salvage),
              recover::DescribeSalvage(*again.entry.salvage));
    EXPECT_EQ(kept.entry.salvage->inferred.bytes, again.entry.salvage->inferred.bytes);
    EXPECT_EQ(kept.entry.salvage->unknown.bytes, again.entry.salvage->unknown.bytes);

    const recover::ArchiveReport extracted = Extracted(path, archive, dir.path());
    ASSERT_FALSE(extracted.entries.empty());
    EXPECT_TRUE(ReadBytes(extracted.entries[0].savedAs) == again.bytes);
    fs::create_directories(dir.path() / "repaired");
    const recover::ArchiveReport repaired = recover::RepairArchive(
        path.native(), SignatureOffsets(archive), (dir.path() / "repaired").native());
    ASSERT_FALSE(repaired.entries.empty());
    EXPECT_TRUE(ReadBytes(repaired.entries[0].savedAs) == again.bytes);
    EXPECT_EQ(repaired.entries[0].bytesSaved, again.entry.bytesRecovered);
  }
}

// A flipped bit that decoding passes over without a failure, in 7-Zip's
// deflate data, before a long stretch of zeros that its codes turn into runs
// of identical compressed bytes: such a run is real data, not the damage, so
// nothing before it may be called known on its word.
TEST(DeflateSalvage, ARunOfRealDataIsNotTakenForTheDamage) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  const Bytes text = Generate(Kind::kText, 1);
  Bytes original(text.begin(), text.begin() + 600000);
  original.resize(original.size() + 300000, 0);
  original.insert(original.end(), text.end() - 400000, text.end());
  Bytes archive = Zipped(original, Encoder::k7z9, Size::kStated, dir.path());
  WriteBytes(dir.path() / "whole.zip", archive);
  platform::ReadOnlyFile file;
  std::string error;
  ASSERT_TRUE(file.Open((dir.path() / "whole.zip").native(), &error)) << error;
  recover::LocalHeader header;
  ASSERT_TRUE(recover::ReadLocalHeader(file, 0, header, &error)) << error;
  const std::size_t data = static_cast<std::size_t>(header.dataOffset);
  const std::size_t size = static_cast<std::size_t>(header.compressedSize);
  // The first flip in the first quarter's text that inflate decodes through
  // to the stream's end, every byte in place, a few of them wrong.
  bool found = false;
  for (std::size_t at = data + size / 4; at < data + size / 2 && !found; ++at) {
    for (int bit = 0; bit < 8 && !found; ++bit) {
      archive[at] ^= static_cast<std::uint8_t>(1u << bit);
      const Bytes plain = InflatedUntilError(archive.data() + data, size, original.size() + 1);
      found = plain.size() == original.size() && plain != original &&
              std::equal(plain.end() - 1000, plain.end(), original.end() - 1000);
      if (!found) archive[at] ^= static_cast<std::uint8_t>(1u << bit);
    }
  }
  ASSERT_TRUE(found);
  std::size_t longestRun = 0;
  for (std::size_t i = data + size / 2, n = 1; i < data + size; ++i) {
    n = archive[i] == archive[i - 1] ? n + 1 : 1;
    longestRun = std::max(longestRun, n);
  }
  ASSERT_GE(longestRun, recover::kConstantRun)
      << "the zeros gave no run of identical compressed bytes";
  const fs::path path = dir.path() / "d.zip";
  WriteBytes(path, archive);
  const recover::ArchiveReport report = Extracted(path, archive, dir.path());
  ASSERT_EQ(report.entries.size(), 1u);
  const recover::EntryReport& entry = report.entries[0];
  EXPECT_EQ(entry.state, recover::EntryState::kDamaged);
  if (entry.salvage) {
    const Bytes saved = ReadBytes(entry.savedAs);
    const std::size_t known = static_cast<std::size_t>(entry.salvage->knownPrefix);
    ASSERT_LE(known, saved.size());
    const auto right = std::mismatch(
        saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(known), original.begin());
    EXPECT_EQ(static_cast<std::size_t>(right.first - saved.begin()), known)
        << "the known prefix holds a wrong byte";
  }
}

TEST(DeflateSalvage, AnIntactEntryNeverTakesThisPath) {
  TempDir dir;
  const Bytes original = Generate(Kind::kLog, 1);
  const Bytes archive = Archive({{"entry.dat", original}});
  const fs::path path = dir.path() / "a.zip";
  WriteBytes(path, archive);
  const recover::ArchiveReport report = Extracted(path, archive, dir.path());
  ASSERT_EQ(report.entries.size(), 1u);
  EXPECT_EQ(report.entries[0].state, recover::EntryState::kVerified);
  EXPECT_FALSE(report.entries[0].salvage.has_value());
  EXPECT_EQ(ReadBytes(report.entries[0].savedAs), original);
}

}  // namespace
