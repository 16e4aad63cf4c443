// How the recovery stage decides where an entry ends and what it is worth,
// on damage built to mislead it: no wrong byte is called verified, no intact
// neighbour is lost, no damaged entry spends what the others need.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "RecoverFixtures.h"
#include "platform/ReadOnlyFile.h"
#include "recover/EntryCheck.h"
#include "recover/LocalHeader.h"
#include "recover/Recovery.h"

namespace fs = std::filesystem;

namespace {

using recover::EntryState;
using Contents = std::map<std::string, Bytes>;

constexpr std::size_t kCrcField = 14;
constexpr std::size_t kCompressedField = 18;
constexpr std::size_t kUncompressedField = 22;
constexpr std::size_t kExtraLengthField = 28;
constexpr std::size_t kNameLengthField = 26;

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A central directory record and an end record after the entries: what
// follows the last entry of an archive that has kept its directory. Only
// their signatures matter here.
Bytes WithDirectory(Bytes archive) {
  Bytes directory(46 + 22, 0);
  Put32(directory, 0, 0x02014B50);
  Put32(directory, 46, 0x06054B50);
  archive.insert(archive.end(), directory.begin(), directory.end());
  return archive;
}

// The archive of the entries, with where each header starts.
struct Built {
  Bytes bytes;
  std::vector<std::size_t> headers;
  Contents originals;
};

Built Build(const std::vector<EntrySpec>& entries) {
  Built b;
  for (const EntrySpec& e : entries) {
    b.headers.push_back(b.bytes.size());
    const Bytes one = EntryBytes(e);
    b.bytes.insert(b.bytes.end(), one.begin(), one.end());
    b.originals[e.name] = e.data;
  }
  return b;
}

EntrySpec Planned(const std::string& name, Bytes data, std::uint16_t method,
                  DescriptorForm descriptor = DescriptorForm::kNone) {
  EntrySpec e;
  e.name = name;
  e.data = std::move(data);
  e.method = method;
  e.descriptor = descriptor;
  return e;
}

std::size_t DataOf(const Built& b, std::size_t entry) {
  const std::size_t h = b.headers[entry];
  return h + 30 + (b.bytes[h + kNameLengthField] | b.bytes[h + kNameLengthField + 1] << 8) +
         (b.bytes[h + kExtraLengthField] | b.bytes[h + kExtraLengthField + 1] << 8);
}

fs::path PeerCorpus() { return fs::u8path(QZR_SHARED_DIR) / "testdata" / "peer-corpus"; }

struct Case {
  const char* what;
  std::function<Built()> build;
  std::vector<std::string> verified;  // must come back verified, byte for byte
  bool clean;                         // every entry verified: exit status 0
  // Extracted .partial files and the entries whose bytes each holds whole.
  std::map<std::string, std::string> partials = {};
};

// 64 zeroed bytes at the end of a deflated entry: the decoder runs on through
// the next header.
Built ZeroedEndOfDeflatedEntry() {
  Built b = Build({Planned("a.txt", Text(20000, 1), 8), Planned("b.txt", Text(20000, 2), 8),
                   Planned("c.txt", Text(3000, 3), 8)});
  const std::size_t end = b.headers[1];
  std::fill(b.bytes.begin() + end - 64, b.bytes.begin() + end, 0);
  return b;
}

// Forty stored files written as a stream, four of them overwritten in their
// middle: each damaged entry would otherwise be searched to the end.
Built StreamedStoredWithFourDamaged() {
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 40; ++i) {
    entries.push_back(Planned("file" + std::to_string(i) + ".bin",
                              NoiseBytes(512 * 1024, static_cast<std::uint32_t>(i + 1)), 0,
                              DescriptorForm::kSigned32));
  }
  Built b = Build(entries);
  for (std::size_t i : {0, 1, 2, 3}) {
    const std::size_t at = DataOf(b, i) + 100000;
    std::fill(b.bytes.begin() + at, b.bytes.begin() + at + 4096, 0xEE);
  }
  return b;
}

// Bit 3 cleared in a streamed stored entry's header: its sizes and CRC-32
// read 0, which proves nothing.
Built DescriptorFlagCleared() {
  Built b = Build({Planned("photo.jpg", NoiseBytes(3000, 5), 0, DescriptorForm::kSigned32),
                   Planned("next.txt", Text(500, 4), 8)});
  b.bytes[6] &= static_cast<std::uint8_t>(~0x08);
  return b;
}

// A stored header zeroed from its CRC-32 field on: an empty "unnamed" entry
// on the face of it.
Built StoredHeaderZeroedFromCrc() {
  Built b = Build({Planned("a.txt", Text(3000, 5), 0), Planned("b.txt", Text(3000, 6), 8)});
  std::fill(b.bytes.begin() + kCrcField, b.bytes.begin() + 30, 0);
  return b;
}

// The last entry is stored and both its sizes are damaged: only the central
// directory after it marks where it ends.
Built LastStoredEntryWithDamagedSize() {
  Built b = Build({Planned("a.txt", Text(3000, 7), 8), Planned("z.bin", NoiseBytes(5000, 9), 0)});
  Put32(b.bytes, b.headers[1] + kCompressedField, 5100);
  Put32(b.bytes, b.headers[1] + kUncompressedField, 5100);
  b.bytes = WithDirectory(b.bytes);
  return b;
}

// Three entries whose extra field length and CRC-32 are both damaged, so
// that no start of their data can be confirmed, then one whose name length
// alone is damaged: its start is found all the same.
Built DataStartSearchesDoNotStarveOthers() {
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back(Planned("noise" + std::to_string(i) + ".bin",
                              NoiseBytes(200 * 1024, static_cast<std::uint32_t>(20 + i)), 8));
  }
  entries.push_back(Planned("moved.txt", Text(30000, 8), 8));
  entries.push_back(Planned("last.txt", Text(3000, 9), 8));
  Built b = Build(entries);
  for (std::size_t i = 0; i < 3; ++i) {
    Put16(b.bytes, b.headers[i] + kExtraLengthField, 0x2345);
    b.bytes[b.headers[i] + kCrcField] ^= 0x5A;
  }
  Put16(b.bytes, b.headers[3] + kNameLengthField, 4);
  return b;
}

// The signatures of the first and the third local header damaged, and no
// central directory to vouch for them: each lies where the entry before it
// ends (or the file starts), and its data verifies.
Built SignaturesDamagedWithoutDirectory() {
  Built b = Build({Planned("a.txt", Text(3000, 14), 8), Planned("b.bin", NoiseBytes(2000, 15), 0),
                   Planned("c.txt", Text(4000, 16), 8), Planned("d.bin", NoiseBytes(1000, 17), 0)});
  for (std::size_t entry : {0, 2}) b.bytes[b.headers[entry] + 2] ^= 0x40;
  return b;
}

// A stored zip whose own entries include a readme.txt, then the outer
// readme.txt; the outer local header of inner.zip zeroed, name and all.
// cutDirectory: the outer central directory lost too.
Built NestedArchiveWithZeroedHeader(bool cutDirectory) {
  const Bytes inner = ArchiveWithDirectory(
      {Planned("readme.txt", Text(700, 11), 8), Planned("notes.txt", Text(900, 12), 0)});
  const std::vector<EntrySpec> outer{Planned("inner.zip", inner, 0),
                                     Planned("readme.txt", Text(650, 13), 8)};
  Built b = Build(outer);
  if (!cutDirectory) b.bytes = ArchiveWithDirectory(outer);
  std::fill(b.bytes.begin(), b.bytes.begin() + DataOf(b, 0), 0);
  return b;
}

// Three whole archives one after the other: the middle one's offsets count
// from its own start and more follows it, as for an archive stored in an
// entry, but the directory before it ends an archive instead of a header.
Built ArchivesOneAfterAnother() {
  Built b;
  for (const auto& entries : {std::vector<EntrySpec>{Planned("x.txt", Text(900, 18), 8),
                                                     Planned("y.bin", NoiseBytes(700, 19), 0)},
                              std::vector<EntrySpec>{Planned("z.bin", NoiseBytes(800, 20), 0)},
                              std::vector<EntrySpec>{Planned("w.txt", Text(600, 21), 8)}}) {
    const Bytes one = ArchiveWithDirectory(entries);
    b.bytes.insert(b.bytes.end(), one.begin(), one.end());
    for (const EntrySpec& e : entries) b.originals[e.name] = e.data;
  }
  return b;
}

Built FromCorpus(const std::string& relative, Contents originals) {
  Built b;
  b.bytes = ReadBytes(PeerCorpus() / fs::u8path(relative));
  b.originals = std::move(originals);
  return b;
}

Contents MinotaurFiles() {
  Contents files;
  const std::string folder = "compress-test/dir1/dir2/dir3/dir4/dir5/dir6/dir7/dir8/dir9/dir10/";
  for (const char* digits :
       {"12345678901234567890",
        "1234567890123456789012345678901234567890123456789012345678901234567890",
        "123456789012345678901234567890123456789012345678901234567890", "",
        "123456789012345678901234567890", "1234567890", "1234567890123456789012345678901234567890",
        "12345678901234567890123456789012345678901234567890"}) {
    files[folder + "file" + digits + ".txt"] = {};
  }
  return files;
}

const Case kCases[] = {
    {"64 zeroed bytes at the end of a deflated entry",
     ZeroedEndOfDeflatedEntry,
     {"b.txt", "c.txt"},
     false},
    {"streamed stored archive with 4 files overwritten", StreamedStoredWithFourDamaged,
     [] {
       std::vector<std::string> names;
       for (int i = 4; i < 40; ++i) names.push_back("file" + std::to_string(i) + ".bin");
       return names;
     }(),
     false},
    {"bit 3 cleared in a streamed stored header",
     DescriptorFlagCleared,
     {"photo.jpg", "next.txt"},
     true},
    {"stored header zeroed from its CRC-32 on", StoredHeaderZeroedFromCrc, {"b.txt"}, false},
    {"local header signatures damaged, no central directory",
     SignaturesDamagedWithoutDirectory,
     {"a.txt", "b.bin", "c.txt", "d.bin"},
     true},
    {"stored nested zip whose outer header is zeroed, central directory kept",
     [] { return NestedArchiveWithZeroedHeader(false); },
     {"inner.zip", "readme.txt"},
     false},
    {"stored nested zip whose outer header is zeroed, no central directory",
     [] { return NestedArchiveWithZeroedHeader(true); },
     {"readme.txt"},
     false,
     {{"unnamed.partial", "inner.zip"}}},
    {"last stored entry with damaged sizes before the central directory",
     LastStoredEntryWithDamagedSize,
     {"a.txt", "z.bin"},
     true},
    {"data-start searches of three entries leave a fourth its own",
     DataStartSearchesDoNotStarveOthers,
     {"moved.txt", "last.txt"},
     false},
    {"three archives one after the other",
     ArchivesOneAfterAnother,
     {"x.txt", "y.bin", "z.bin", "w.txt"},
     true},
    {"dotnet NORMAL.zip: a compressed size past the end",
     [] {
       return FromCorpus("dotnet-runtime-assets/NORMAL.zip",
                         {{"first.txt", TextBytes("The answer is blowin' in the wind.")}});
     },
     {"first.txt"},
     true},
    {"libzip incons-streamed.zip: wrong descriptor sizes, right CRC-32",
     [] {
       return FromCorpus("libzip/incons-streamed.zip", {{"-", TextBytes("a\n")}});
     },
     {"-"},
     true},
    {"libarchive empty streamed entries without descriptors",
     [] {
       return FromCorpus("libarchive/test_read_format_zip_with_invalid_traditional_eocd.zip",
                         {{"test1.txt", {}}, {"test2.txt", {}}});
     },
     {"test1.txt", "test2.txt"},
     true},
    {"commons-compress minotaur.zip: empty files and folders",
     [] { return FromCorpus("commons-compress/minotaur.zip", MinotaurFiles()); },
     [] {
       std::vector<std::string> names;
       for (const auto& [name, data] : MinotaurFiles()) names.push_back(name);
       return names;
     }(),
     true},
};

class Deciding : public ::testing::Test {
 protected:
  fs::path archive() const { return dir_.path() / "archive.zip"; }
  fs::path dest(const char* kind) const { return dir_.path() / kind; }
  TempDir dir_;
};

// Both outputs, given no offsets by a scan: the recovery stage finds every
// header itself.
TEST_F(Deciding, NoWrongByteIsVerifiedAndNoIntactEntryIsLost) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Built built = c.build();
    ASSERT_FALSE(built.bytes.empty());
    fs::remove_all(dest("x"));
    fs::remove_all(dest("r"));
    fs::create_directories(dest("x"));
    fs::create_directories(dest("r"));
    WriteBytes(archive(), built.bytes);

    const recover::ArchiveReport extracted =
        recover::ExtractArchive(archive().native(), {}, dest("x").native());
    ASSERT_TRUE(extracted.error.empty()) << extracted.error;
    EXPECT_EQ(extracted.AllVerified(), c.clean);
    const std::map<std::string, std::string> tree = Tree(dest("x") / "archive");
    for (const std::string& name : c.verified) {
      const auto found = tree.find(name);
      if (found == tree.end()) {
        ADD_FAILURE() << "not extracted: " << name;
        continue;
      }
      const Bytes& original = built.originals.at(name);
      EXPECT_EQ(found->second, std::string(original.begin(), original.end())) << name;
    }
    for (const auto& [path, name] : c.partials) {
      const auto found = tree.find(path);
      if (found == tree.end()) {
        ADD_FAILURE() << "not extracted: " << path;
        continue;
      }
      const Bytes& original = built.originals.at(name);
      EXPECT_EQ(found->second, std::string(original.begin(), original.end())) << path;
    }
    // Every file written under its own name holds that entry's bytes.
    for (const auto& [path, content] : tree) {
      if (content == "<folder>" ||
          (path.size() > 8 && path.substr(path.size() - 8) == ".partial")) {
        continue;
      }
      const auto original = built.originals.find(path);
      if (original == built.originals.end()) {
        ADD_FAILURE() << "written as verified: " << path;
        continue;
      }
      EXPECT_EQ(content, std::string(original->second.begin(), original->second.end())) << path;
    }

    const recover::ArchiveReport repaired =
        recover::RepairArchive(archive().native(), {}, dest("r").native());
    ASSERT_TRUE(repaired.error.empty()) << repaired.error;
    EXPECT_EQ(repaired.AllVerified(), c.clean);
    std::map<std::string, EntryState> states;
    for (const recover::EntryReport& e : repaired.entries) states[e.name] = e.state;
    for (const std::string& name : c.verified) {
      EXPECT_EQ(states[name], EntryState::kVerified) << name;
    }
    EXPECT_EQ(repaired.verified, extracted.verified);
  }
}

// Raw deflate of `count` MiB of zeros, built from one flushed chunk repeated
// (each chunk stands alone after a full flush), and its CRC-32.
Bytes ZerosDeflated(std::uint32_t count, std::uint32_t* crc) {
  const Bytes zeros(1024 * 1024, 0);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  Bytes chunk(64 * 1024);
  z.next_in = const_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = chunk.data();
  z.avail_out = static_cast<uInt>(chunk.size());
  deflate(&z, Z_FULL_FLUSH);
  chunk.resize(chunk.size() - z.avail_out);
  deflateEnd(&z);
  const uLong one = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  *crc = 0;
  Bytes out;
  for (std::uint32_t i = 0; i < count; ++i) {
    out.insert(out.end(), chunk.begin(), chunk.end());
    *crc = static_cast<std::uint32_t>(crc32_combine(*crc, one, static_cast<z_off_t>(zeros.size())));
  }
  out.push_back(0x03);  // a last, empty block
  out.push_back(0x00);
  return out;
}

// A file over 4 GiB written without ZIP64: its descriptor holds the sizes
// modulo 2^32. The stream ends cleanly and its CRC-32 matches: it is the
// file, whole.
TEST(DecidingLarge, AStreamOver4GiBWithoutZip64IsVerifiedAndWrittenWhole) {
  constexpr std::uint32_t kMiB = 4097;
  constexpr std::uint64_t kSize = std::uint64_t{kMiB} * 1024 * 1024;
  std::uint32_t crc = 0;
  const Bytes data = ZerosDeflated(kMiB, &crc);
  // The header defers its CRC-32 and sizes to the descriptor.
  const std::string name = "movie.mov";
  Bytes archive(30, 0);
  Put32(archive, 0, 0x04034B50);
  Put16(archive, 4, 20);
  Put16(archive, 6, 0x08);
  Put16(archive, 8, 8);
  Put16(archive, kNameLengthField, static_cast<std::uint16_t>(name.size()));
  archive.resize(30 + name.size());
  std::copy(name.begin(), name.end(), archive.begin() + 30);
  archive.insert(archive.end(), data.begin(), data.end());
  Bytes descriptor(16, 0);
  Put32(descriptor, 0, 0x08074B50);
  Put32(descriptor, 4, crc);
  Put32(descriptor, 8, static_cast<std::uint32_t>(data.size()));
  Put32(descriptor, 12, static_cast<std::uint32_t>(kSize));
  archive.insert(archive.end(), descriptor.begin(), descriptor.end());
  const Bytes after = EntryBytes(Planned("after.txt", Text(2000, 3), 8));
  archive.insert(archive.end(), after.begin(), after.end());

  TempDir dir;
  WriteBytes(dir.path() / "big.zip", archive);
  {  // closed before the repair opens it: Windows shares no open archive
    platform::ReadOnlyFile file;
    std::string error;
    ASSERT_TRUE(file.Open((dir.path() / "big.zip").native(), &error)) << error;
    recover::LocalHeader header;
    ASSERT_TRUE(recover::ReadLocalHeader(file, 0, header, &error)) << error;
    const recover::SignatureOffsets signatures = recover::FindSignatures(file, {});
    recover::SearchBudget budget(recover::SearchBudgetFor(file.Length()));
    std::uint64_t written = 0;
    recover::EntryOutput output;
    output.write = [&](const std::uint8_t*, std::size_t n) { written += n; };
    output.restart = [&] { written = 0; };
    const recover::CheckedEntry e =
        recover::CheckEntry(file, header, {&signatures, &budget}, output, {});
    EXPECT_EQ(e.state, EntryState::kVerified) << e.reason;
    EXPECT_EQ(e.uncompressedSize, kSize);
    EXPECT_EQ(written, kSize);
    EXPECT_EQ(e.extentEnd, 30 + 9 + data.size() + 16);
  }

  // The repaired archive records the true size (in a ZIP64 field).
  fs::create_directories(dir.path() / "out");
  const recover::ArchiveReport report =
      recover::RepairArchive((dir.path() / "big.zip").native(), {}, (dir.path() / "out").native());
  EXPECT_TRUE(report.AllVerified()) << report.error;
  ASSERT_EQ(report.entries.size(), 2u);
  EXPECT_EQ(report.entries[0].size, kSize);
}

}  // namespace
