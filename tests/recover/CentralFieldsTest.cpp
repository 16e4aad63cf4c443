// A local header field damaged where the central record pointing at that
// header still holds it: the entry comes back whole, under its name, when
// its data verifies with the record's values; a record whose values the data
// does not bear out changes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "RecoverFixtures.h"
#include "recover/ExtractedMetadata.h"
#include "recover/Recovery.h"
#include "zip/ZipFormat.h"

namespace fs = std::filesystem;

namespace {

using namespace zipformat;

// The name follows the fixed fields that WithDirectory writes: signature, made by, the 24 copied
// local bytes, five two-byte counts and fields, the external attributes and the local offset.
constexpr std::size_t kCentralNameOffset = 46;  // after the fixed part of a central record
// Local CRC-32 sits at 14; the record puts 2 bytes of made-by ahead of the copied fields, which
// start at local offset 4, so 14 - 4 + 4 + 2 = 16.
constexpr std::size_t kCentralCrcOffset = 16;
// 4 signature + 2 made by + 24 copied + 2 extra + 2 comment + 2 disk + 2 internal + 4 external =
// 42, where the local header's offset is written.
constexpr std::size_t kCentralLocalOffset = 42;

// Appends the low `count` bytes of value, least significant first; higher bytes are dropped, e.g.
// Put(b, 0x1234, 2) appends 0x34 then 0x12.
void Put(Bytes& b, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Overwrites in place, little-endian, without growing b; at + count must already lie inside it.
void Set(Bytes& b, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Little-endian read of at most 4 bytes, the inverse of Set.
std::uint32_t Get(const Bytes& b, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= std::uint32_t{b[at + i]} << (8 * i);
  return value;
}

// Appends numbered lines until size is reached, then cuts to exactly size, so the last line may be
// partial; the seed makes each entry's text differ.
Bytes Lines(std::size_t size, int seed) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string(i * seed) + " of the entry's text\n";
  }
  text.resize(size);
  return TextBytes(text);
}

// The entries, then a central directory that repeats every local header's
// fields, then the end record.
struct Built {
  Bytes bytes;
  std::vector<std::size_t> local;    // each entry's local header
  std::vector<std::size_t> central;  // each entry's central record
};

// Made by and external attributes of a central record.
struct Attributes {
  std::uint16_t madeBy = 20;  // FAT
  std::uint32_t external = 0;
};

// Entries go back to back, then one central record per entry, then the end record, so every record
// starts out agreeing with its local header and damage can then be put into either copy alone.
Built WithDirectory(const std::vector<EntrySpec>& entries,
                    const std::vector<Attributes>& attributes = {}) {
  Built built;
  for (const EntrySpec& e : entries) {
    built.local.push_back(built.bytes.size());
    const Bytes b = EntryBytes(e);
    built.bytes.insert(built.bytes.end(), b.begin(), b.end());
  }
  const std::size_t directory = built.bytes.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = built.local[i];
    const Bytes& b = built.bytes;
    built.central.push_back(built.bytes.size());
    Bytes record;
    // Entries past the given attributes get the defaults: made by 20 and no external attributes.
    const Attributes given = i < attributes.size() ? attributes[i] : Attributes{};
    Put(record, kCentralHeaderSignature, 4);
    Put(record, given.madeBy, 2);
    // Version needed, flags, method, time, date, CRC-32 and sizes, name length.
    record.insert(record.end(), b.begin() + at + 4, b.begin() + at + kNameLengthOffset + 2);
    Put(record, 0, 2);  // extra length
    Put(record, 0, 2);  // comment length
    Put(record, 0, 2);  // disk
    Put(record, 0, 2);  // internal attributes
    Put(record, given.external, 4);
    // The local offset as four bytes, so the built archive must stay under 4 GiB.
    Put(record, at, 4);
    record.insert(record.end(), entries[i].name.begin(), entries[i].name.end());
    built.bytes.insert(built.bytes.end(), record.begin(), record.end());
  }
  // Measured before the end record is appended, so it covers the central records only.
  const std::size_t size = built.bytes.size() - directory;
  Put(built.bytes, kEndRecordSignature, 4);
  // Two zero disk numbers: this disk and the disk where the directory starts.
  Put(built.bytes, 0, 4);
  Put(built.bytes, entries.size(), 2);
  Put(built.bytes, entries.size(), 2);
  Put(built.bytes, size, 4);
  Put(built.bytes, directory, 4);
  // Comment length zero: the end record is the archive's last bytes.
  Put(built.bytes, 0, 2);
  return built;
}

enum class Outcome {
  kOriginal,     // verified, under the name it was stored under
  kOtherName,    // verified, under the damaged local name
  kNotVerified,  // damaged
};

struct Damage {
  const char* label;
  std::size_t hit;  // the entry whose header is damaged
  // Gets the whole archive and the offsets of the hit entry's local header and central record, so
  // a case can damage either copy.
  void (*apply)(Bytes& archive, std::size_t local, std::size_t central);
  Outcome outcome;
};

TEST(CentralFieldsTest, RecordValuesWinWhereTheDataVerifiesWithThem) {
  const std::vector<EntrySpec> entries = {
      {"docs/readme.txt", Lines(3000, 1), 8},
      {"notes.txt", Lines(900, 2), 0},
      {"tail.txt", Lines(2000, 3), 8},
  };
  const Damage damages[] = {
      {"name length, deflated", 0,
       [](Bytes& a, std::size_t l, std::size_t) {
         // The local name now runs five bytes into the entry's data while the record keeps the
         // true length.
         Set(a, l + kNameLengthOffset, Get(a, l + kNameLengthOffset, 2) + 5, 2);
       },
       Outcome::kOriginal},
      {"name length, stored", 1,
       [](Bytes& a, std::size_t l, std::size_t) { Set(a, l + kNameLengthOffset, 2, 2); },
       Outcome::kOriginal},
      {"name byte zeroed", 0,
       [](Bytes& a, std::size_t l, std::size_t) { a[l + kLocalHeaderSize + 4] = 0; },
       Outcome::kOriginal},
      {"compressed size, stored", 1,
       [](Bytes& a, std::size_t l, std::size_t) { Set(a, l + kCompressedSizeOffset, 40, 4); },
       Outcome::kOriginal},
      {"uncompressed size, deflated", 0,
       [](Bytes& a, std::size_t l, std::size_t) { Set(a, l + kUncompressedSizeOffset, 7, 4); },
       Outcome::kOriginal},
      {"method and CRC-32, deflated", 0,
       [](Bytes& a, std::size_t l, std::size_t) {
         // Both method and CRC-32 are wrong locally, so only the record's method and CRC-32
         // together decode and verify the data.
         Set(a, l + kMethodOffset, 0x4D, 2);
         a[l + kCrcOffset] ^= 0x10;
       },
       Outcome::kOriginal},
      {"CRC-32, stored", 1, [](Bytes& a, std::size_t l, std::size_t) { a[l + kCrcOffset] ^= 1; },
       Outcome::kOriginal},
      {"CRC-32 and sizes, deflated", 2,
       [](Bytes& a, std::size_t l, std::size_t) {
         // Sizes of 3 would cut the deflated data short; only the record's sizes and CRC-32 fit
         // it.
         Set(a, l + kCrcOffset, 0x12345678, 4);
         Set(a, l + kCompressedSizeOffset, 3, 4);
         Set(a, l + kUncompressedSizeOffset, 3, 4);
       },
       Outcome::kOriginal},
      // The record is no proof: where it differs from intact local data,
      // or where the data is damaged, it wins nothing.
      {"record names another file", 0,
       [](Bytes& a, std::size_t, std::size_t c) { a[c + kCentralNameOffset] = 'X'; },
       Outcome::kOriginal},
      {"record with another CRC-32, local name byte zeroed", 0,
       [](Bytes& a, std::size_t l, std::size_t c) {
         // The local CRC-32 still verifies the data while the record's does not, so the record is
         // not used and the damaged local name is kept.
         a[l + kLocalHeaderSize + 4] = 0;
         a[c + kCentralCrcOffset] ^= 1;
       },
       Outcome::kOtherName},
      {"data damaged, record agrees", 2,
       [](Bytes& a, std::size_t l, std::size_t) { a[l + kLocalHeaderSize + 8 + 40] ^= 0xFF; },
       Outcome::kNotVerified},
      {"record points elsewhere, local CRC-32 damaged", 1,
       [](Bytes& a, std::size_t l, std::size_t c) {
         // The record's offset now points one byte past the header, so it belongs to no entry and
         // cannot lend its CRC-32 to the damaged one.
         a[l + kCrcOffset] ^= 1;
         Set(a, c + kCentralLocalOffset, Get(a, c + kCentralLocalOffset, 4) + 1, 4);
       },
       Outcome::kNotVerified},
  };
  // Each case builds a fresh archive and folder, so damage never carries into the next case.
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.label);
    Built built = WithDirectory(entries);
    d.apply(built.bytes, built.local[d.hit], built.central[d.hit]);
    TempDir dir;
    const fs::path archive = dir.path() / "arch.zip";
    WriteBytes(archive, built.bytes);
    fs::create_directory(dir.path() / "x");
    const recover::ArchiveReport extracted =
        recover::ExtractArchive(archive.native(), {}, (dir.path() / "x").native());
    const std::map<std::string, std::string> tree = Tree(dir.path() / "x" / "arch");
    // Entries other than the hit one must come out unaffected in every case.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i == d.hit) continue;
      EXPECT_EQ(tree.count(entries[i].name), 1u) << entries[i].name;
    }
    const std::string& name = entries[d.hit].name;
    const std::string data(entries[d.hit].data.begin(), entries[d.hit].data.end());
    // The bool converts to 0 or 1: one fewer verified only when the hit entry stays damaged.
    EXPECT_EQ(extracted.verified, entries.size() - (d.outcome == Outcome::kNotVerified));
    if (d.outcome == Outcome::kOriginal) {
      EXPECT_EQ(tree.count(name) ? tree.at(name) : "(missing)", data) << name;
    } else {
      // For kOtherName and kNotVerified nothing may appear under the stored name.
      EXPECT_EQ(tree.count(name), 0u) << name;
    }
    const recover::ArchiveReport repaired =
        recover::RepairArchive(archive.native(), {}, dir.path().native());
    EXPECT_EQ(repaired.verified, extracted.verified);
    std::string repairedName;
    // Matched by header offset, since the repaired entry's name is what is being checked.
    for (const recover::EntryReport& e : repaired.entries) {
      if (e.headerOffset == built.local[d.hit]) repairedName = e.name;
    }
    // A damaged entry's name is left unchecked; a verified one must carry the stored name exactly
    // when the outcome is kOriginal.
    if (d.outcome != Outcome::kNotVerified) {
      EXPECT_EQ(repairedName == name, d.outcome == Outcome::kOriginal) << repairedName;
    }
  }
}

TEST(CentralFieldsTest, DosAttributesComeFromHostsThatKeepThem) {
  // The host sits in the high byte of made by and the version in the low byte, so kNtfs | 63 is
  // 0x0A3F.
  constexpr std::uint16_t kFat = 0 << 8, kUnix = 3 << 8, kNtfs = 10 << 8, kVfat = 14 << 8,
                          kMac = 7 << 8, kOsx = 19 << 8;
  struct Case {
    std::uint16_t madeBy;
    std::uint32_t external;
    std::uint32_t attributes;
  };
  const Case cases[] = {
      {kFat | 20, 0x27, 0x07},                      // archive bit dropped
      {kNtfs | 63, 0x22, 0x02},                     //
      {kVfat | 20, 0x04, 0x04},                     //
      {kUnix | 30, (0100444u << 16) | 0x01, 0x01},  // no owner write: read-only
      {kUnix | 30, (0100644u << 16) | 0x06, 0x00},  // the low byte means nothing there
      {kOsx | 30, 0100400u << 16, 0x01},            //
      {kUnix | 30, 0x01, 0x00},                     // no mode at all
      {kMac | 20, 0x07, 0x00},                      //
  };
  for (const Case& c : cases) {
    // Only the central metadata is known; the local one passed is empty, so the result comes from
    // the record alone.
    recover::EntryMetadata central;
    central.known = true;
    central.madeBy = c.madeBy;
    central.externalAttributes = c.external;
    EXPECT_EQ(recover::MetadataToExtract({}, central).dosAttributes, c.attributes)
        << std::hex << c.madeBy << " " << c.external;
  }
}

// Empty entries named without a trailing slash that their records mark as
// folders (as DOS-era writers made them) are made as folders, so the files
// named under them land inside; attributes of hosts that do not keep the
// MS-DOS bits leave an empty file a file.
TEST(CentralFieldsTest, RecordsMarkFoldersNamedWithoutASlash) {
  const Bytes inner = Lines(200, 1);
  const std::vector<EntrySpec> entries = {
      {"abc", {}, 0},      {"def", {}, 0},       {"def/foo", inner, 8}, {"jkl", {}, 0},
      {"unix-dir", {}, 0}, {"unix-file", {}, 0}, {"mac", {}, 0},        {"big", Lines(100, 2), 0}};
  // Bit 0x10 marks abc-through-big folders only where the host keeps MS-DOS bits and the entry is
  // empty: "big" has data and stays a file, "unix-dir" is a folder by its mode, and "unix-file"
  // and "mac" ignore the low byte.
  const Built built = WithDirectory(entries, {{0x0014, 0x00},
                                              {0x0014, 0x10},
                                              {0x0014, 0x20},
                                              {0x0A3F, 0x10},
                                              {0x0314, 0040755u << 16},
                                              {0x0314, (0100644u << 16) | 0x10},
                                              {0x0714, 0x10},
                                              {0x0014, 0x10}});
  TempDir dir;
  const fs::path archive = dir.path() / "dos.zip";
  WriteBytes(archive, built.bytes);
  const recover::ArchiveReport report =
      recover::ExtractArchive(archive.native(), {}, dir.path().native());
  EXPECT_EQ(report.verified, entries.size());
  const std::map<std::string, std::string> expected = {
      {"abc", ""},
      {"def", "<folder>"},
      {"def/foo", std::string(inner.begin(), inner.end())},
      {"jkl", "<folder>"},
      {"unix-dir", "<folder>"},
      {"unix-file", ""},
      {"mac", ""},
      {"big", std::string(entries[7].data.begin(), entries[7].data.end())}};
  // Tree shows folders as "<folder>", so "def/foo" landing inside "def" proves "def" was made as a
  // folder.
  EXPECT_EQ(Tree(dir.path() / "dos"), expected);
}

#ifdef _WIN32
TEST(CentralFieldsTest, ExtractSetsReadOnlyHiddenAndSystemOnWindows) {
  const std::vector<EntrySpec> entries = {{"ro.txt", Lines(100, 1), 8},
                                          {"hidden.txt", Lines(100, 2), 0},
                                          {"system.txt", Lines(100, 3), 8},
                                          {"plain.txt", Lines(100, 4), 8},
                                          {"unix-ro.txt", Lines(100, 5), 8}};
  const Built built = WithDirectory(entries, {{0x0014, 0x21},
                                              {0x0A3F, 0x22},
                                              {0x0E14, 0x24},
                                              {0x0314, 0100644u << 16},
                                              {0x0314, 0100444u << 16}});
  TempDir dir;
  const fs::path archive = dir.path() / "attr.zip";
  WriteBytes(archive, built.bytes);
  const recover::ArchiveReport report =
      recover::ExtractArchive(archive.native(), {}, dir.path().native());
  EXPECT_EQ(report.verified, entries.size());
  const std::pair<const char*, DWORD> expected[] = {{"ro.txt", FILE_ATTRIBUTE_READONLY},
                                                    {"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
                                                    {"system.txt", FILE_ATTRIBUTE_SYSTEM},
                                                    {"plain.txt", 0},
                                                    {"unix-ro.txt", FILE_ATTRIBUTE_READONLY}};
  // Only these three bits are compared; the system may set others, such as the archive bit, on any
  // new file.
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const auto& [name, attributes] : expected) {
    const fs::path path = dir.path() / "attr" / name;
    // Read back from the extracted files themselves, not from the report.
    const DWORD found = GetFileAttributesW(path.c_str());
    ASSERT_NE(found, INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_EQ(found & kKept, attributes) << name;
    // The folder must go when the test ends.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}
#endif

}  // namespace
