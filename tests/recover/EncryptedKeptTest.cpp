// Encrypted entries cannot be checked, but a repair must keep their data
// whole: every encrypted archive of other projects' tests, intact and with
// its central directory cut off, comes out of `ziprepair repair` with the
// packed sizes and CRC-32s 7-Zip lists for the original, and opens with the
// password those projects' tests use.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RealTools.h"
#include "RecoverFixtures.h"
#include "ZiprepairCommand.h"
#include "zip/ZipFormat.h"

namespace fs = std::filesystem;

namespace {

fs::path PeerCorpus() { return fs::u8path(QZR_SHARED_DIR) / "testdata" / "peer-corpus"; }

struct Listed {
  std::vector<std::string> entries;  // "path | packed size | CRC | encrypted", sorted
  bool ok = false;
};

// What 7-Zip lists of each entry: the fields a copy must keep.
Listed SevenZipListing(const fs::path& archive) {
  Listed listed;
  std::string output;
  listed.ok = RunCommand("7z l -slt " + Quote(archive), &output) == 0;
  std::istringstream lines(output.substr(std::min(output.size(), output.find("----------"))));
  std::map<std::string, std::string> fields;
  auto flush = [&] {
    if (fields.count("Path")) {
      listed.entries.push_back(fields["Path"] + " | " + fields["Packed Size"] + " | " +
                               fields["CRC"] + " | " + fields["Encrypted"]);
    }
    fields.clear();
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) flush();
    const std::size_t eq = line.find(" = ");
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 3);
  }
  flush();
  std::sort(listed.entries.begin(), listed.entries.end());
  return listed;
}

// The archives the manifest marks encrypted, with the features it lists.
std::map<std::string, std::string> EncryptedArchives() {
  std::map<std::string, std::string> archives;
  std::ifstream manifest(PeerCorpus() / "MANIFEST.tsv");
  for (std::string line; std::getline(manifest, line);) {
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    if (columns.size() > 8 && columns[8].find("encrypted") != std::string::npos) {
      archives[columns[0]] = columns[8];
    }
  }
  return archives;
}

// The archive without its central directory and end records: cut at the
// first central header.
bool CutCentralDirectory(const fs::path& from, const fs::path& to) {
  Bytes bytes = ReadBytes(from);
  for (std::size_t at = 0; at + zipformat::kSignatureSize <= bytes.size(); ++at) {
    if (zipformat::IsSignature(bytes.data() + at, zipformat::kCentralHeaderSignature)) {
      bytes.resize(at);
      WriteBytes(to, bytes);
      return true;
    }
  }
  return false;
}

TEST(EncryptedEntries, RepairKeepsTheirDataWholeForTheirPassword) {
  if (!fs::is_directory(PeerCorpus())) GTEST_SKIP() << PeerCorpus() << " is not there";
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  // The passwords the archives' own projects test them with.
  const std::map<std::string, std::string> passwords = {
      {"libarchive/test_read_format_zip_encryption_data.zip", "12345678"},
      {"libarchive/test_read_format_zip_encryption_partially.zip", "12345678"},
      {"libarchive/test_read_format_zip_traditional_encryption_data.zip", "12345678"},
      {"libarchive/test_read_format_zip_winzip_aes256_large_bzip2.zip", "password"},
      {"libarchive/test_read_format_zip_winzip_aes256_stored.zip", "password"},
      {"libarchive/test_encrypted.zip", "password"},
      {"yauzl/traditional-encryption.zip", "a"},
      {"yauzl/traditional-encryption-and-compression.zip", "a"},
      {"rubyzip/zip-aes-128.zip", "password"},
      {"rubyzip/zipWithEncryption.zip", "password"},
      {"rubyzip/zipWithStoredCompressionAndEncryption.zip", "password"},
      {"zip4j/invalid_extra_data_record.zip", "password"},
      {"zip4j/strong_encrypted.zip", "12345678"},
      {"node-unzipper/compressed-encrypted__archive.zip", "abc123"},
      {"jszip/encrypted.zip", "test"},
      {"libzip/encrypt-aes256.zip", "foofoofoo"},
  };
  const std::map<std::string, std::string> archives = EncryptedArchives();
  ASSERT_GE(archives.size(), 25u);
  int opened = 0;
  for (const auto& [name, features] : archives) {
    const fs::path original = PeerCorpus() / name;
    const Listed expected = SevenZipListing(original);
    // The central directory is cut too, where there is one: the sizes must
    // then come from descriptors, the local headers or the next record.
    TempDir dir;
    const fs::path cut = dir.path() / ("cut-" + original.filename().string());
    const bool hasDirectory = CutCentralDirectory(original, cut);
    for (const fs::path& source : {original, cut}) {
      if (source == cut && !hasDirectory) continue;
      SCOPED_TRACE(source.string());
      const fs::path out = dir.path() / (source == cut ? "cut" : "intact");
      const ZiprepairResult repair =
          Ziprepair("repair --quiet -o " + Quote(out) + " " + Quote(source));
      ASSERT_TRUE(repair.status == 0 || repair.status == 1) << repair.output;
      std::string stem = source.filename().string();
      if (source.extension() == ".zip") stem = source.stem().string();
      const fs::path repaired = out / (stem + "_repaired.zip");
      if (!expected.ok) {
        // 7-Zip cannot list the original (its central directory is itself
        // encrypted, or missing): the repair must simply end.
        continue;
      }
      ASSERT_TRUE(fs::exists(repaired)) << repair.output;
      const Listed kept = SevenZipListing(repaired);
      EXPECT_TRUE(kept.ok);
      EXPECT_EQ(kept.entries, expected.entries);
      const auto password = passwords.find(name);
      // A strong encryption's parameters are only in the central directory.
      const bool strong = features.find("strong-encryption") != std::string::npos;
      if (password == passwords.end() || (strong && source == cut)) continue;
      std::string output;
      EXPECT_EQ(RunCommand("7z t -p" + password->second + " " + Quote(repaired), &output), 0)
          << output;
      ++opened;
    }
  }
  EXPECT_GE(opened, 25);
}

// Extract writes nothing of an encrypted entry and says where it is kept.
TEST(EncryptedEntries, ExtractPointsToTheRepairedArchive) {
  const fs::path archive = PeerCorpus() / "libarchive" / "test_encrypted.zip";
  if (!fs::exists(archive)) GTEST_SKIP() << archive << " is not there";
  TempDir dir;
  const ZiprepairResult extract =
      Ziprepair("extract -o " + Quote(dir.path()) + " " + Quote(archive));
  EXPECT_EQ(extract.status, 1) << extract.output;
  EXPECT_NE(extract.output.find("not checkable: encrypted/file.txt at offset 72 (encrypted, not "
                                "extracted; a repaired archive keeps it whole)"),
            std::string::npos)
      << extract.output;
  EXPECT_TRUE(fs::is_directory(dir.path() / "test_encrypted" / "encrypted"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "test_encrypted" / "encrypted"));
}

}  // namespace
