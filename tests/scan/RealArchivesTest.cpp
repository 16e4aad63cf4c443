// Archives written by real tools: Info-ZIP and Python's zipfile generated at
// test time where they are installed, and the shared corpus of archives from
// other projects' test suites when it is present.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "DifferentialCheck.h"
#include "EngineRun.h"

namespace fs = std::filesystem;

namespace {

// ExpectedBlockScan and ExpectedSignatureScan choose among these size pairs according to the
// archive's Sizes value.
struct ManifestEntry {
  std::string name;
  std::uint32_t centralCompressed = 0;
  std::uint32_t centralUncompressed = 0;
  std::uint32_t localCompressed = 0;
  std::uint32_t localUncompressed = 0;
  int method = 0;
  std::uint64_t zip64Compressed = 0;
  std::uint64_t zip64Uncompressed = 0;
};

using Manifest = std::map<std::string, std::vector<ManifestEntry>>;

// Each line holds the archive name and the entry name, each ended by a tab, then seven
// whitespace-separated numbers in field order. Lines with an empty archive name are dropped. A
// number that fails to parse leaves it and the later numbers of that row at zero. Entries keep
// file order within each archive.
Manifest ReadManifest(const fs::path& path) {
  Manifest manifest;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string archive;
    ManifestEntry entry;
    std::getline(fields, archive, '\t');
    std::getline(fields, entry.name, '\t');
    fields >> entry.centralCompressed >> entry.centralUncompressed >> entry.localCompressed >>
        entry.localUncompressed >> entry.method >> entry.zip64Compressed >> entry.zip64Uncompressed;
    if (!archive.empty()) manifest[archive].push_back(entry);
  }
  return manifest;
}

std::u16string Backslashed(const std::string& name) {
  // The signature scan reports names with / turned into \, so its expectation is built the same
  // way.
  std::u16string text = U16(name);
  for (char16_t& unit : text) {
    if (unit == u'/') unit = u'\\';
  }
  return text;
}

struct Listed {
  std::u16string name;
  std::uint64_t compressed;
  std::uint64_t uncompressed;
  bool operator==(const Listed& other) const {
    return name == other.name && compressed == other.compressed &&
           uncompressed == other.uncompressed;
  }
};

std::ostream& operator<<(std::ostream& out, const Listed& listed) {
  // Units at or above 0x80 print as ?; this only shapes failure output.
  for (char16_t unit : listed.name) out << static_cast<char>(unit < 0x80 ? unit : '?');
  return out << " " << listed.compressed << "/" << listed.uncompressed;
}

// How each generated archive's entries look to the two engines.
enum class Sizes {
  kLocalHeader,        // the local header has them
  kDescriptorButLast,  // descriptors; the last entry has no next header to look before
  kZip64Extra,         // the ZIP64 block of the local header has them
};

struct ToolArchive {
  const char* file;
  Sizes sizes;
};

// Uses local-header sizes by default, and the ZIP64 block's sizes for kZip64Extra. For
// kDescriptorButLast, every entry but the last takes central sizes, while the last keeps its
// local-header ones. With three entries, entries 0 and 1 get central sizes and entry 2 gets local
// ones.
std::vector<Listed> ExpectedBlockScan(const std::vector<ManifestEntry>& entries, Sizes sizes) {
  std::vector<Listed> expected;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ManifestEntry& e = entries[i];
    Listed listed{U16(e.name), e.localCompressed, e.localUncompressed};
    if (sizes == Sizes::kZip64Extra) {
      listed.compressed = e.zip64Compressed;
      listed.uncompressed = e.zip64Uncompressed;
    } else if (sizes == Sizes::kDescriptorButLast && i + 1 < entries.size()) {
      listed.compressed = e.centralCompressed;
      listed.uncompressed = e.centralUncompressed;
    }
    expected.push_back(listed);
  }
  return expected;
}

// Names are backslashed. With descriptors, only method-8 entries are kept, and they carry central
// sizes. Any entry whose two sizes are then both zero is left out of the expectation.
std::vector<Listed> ExpectedSignatureScan(const std::vector<ManifestEntry>& entries, Sizes sizes) {
  std::vector<Listed> expected;
  for (const ManifestEntry& e : entries) {
    Listed listed{Backslashed(e.name), e.localCompressed, e.localUncompressed};
    if (sizes == Sizes::kDescriptorButLast) {
      // Only a deflated entry is followed up to its signed descriptor.
      if (e.method != 8) continue;
      listed.compressed = e.centralCompressed;
      listed.uncompressed = e.centralUncompressed;
    }
    if (listed.compressed == 0 && listed.uncompressed == 0) continue;
    expected.push_back(listed);
  }
  return expected;
}

bool HaveTools() {
#ifdef _WIN32
  return false;
#else
  // command -v fails for a missing tool, so a 0 status means both zip and python3 were found.
  return std::system("command -v zip >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") == 0;
#endif
}

TEST(RealArchives, WrittenByInfoZipAndPython) {
  if (!HaveTools()) GTEST_SKIP() << "zip or python3 is not installed";
  const fs::path folder =
      fs::temp_directory_path() / ("qzr-tool-archives-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const std::string command = std::string("python3 '") + QZR_SOURCE_DIR +
                              "/tests/scan/make_tool_archives.py' '" + folder.string() + "'";
  // The script must write both the archives and manifest.tsv into the folder, and must exit with
  // status 0.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Manifest manifest = ReadManifest(folder / "manifest.tsv");

  // Each file name must match a manifest key, and its Sizes value says where the engines find the
  // entry sizes.
  const ToolArchive archives[] = {
      {"info-zip.zip", Sizes::kLocalHeader},      {"info-zip-piped.zip", Sizes::kLocalHeader},
      {"info-zip-stdin.zip", Sizes::kZip64Extra}, {"python-stream.zip", Sizes::kDescriptorButLast},
      {"python-zip64.zip", Sizes::kZip64Extra},
  };
  for (const ToolArchive& archive : archives) {
    const auto found = manifest.find(archive.file);
    ASSERT_NE(found, manifest.end()) << archive.file;
    const Bytes bytes = ReadWholeFile((folder / archive.file).string());
    ASSERT_FALSE(bytes.empty()) << archive.file;

    const ZipRun block = RunZipScan(bytes);
    // Expects 1, the value the reference block scan returns after its pass over collected headers.
    EXPECT_EQ(block.result, 1) << archive.file;
    std::vector<Listed> reported;
    for (const RecordedMessage& m : EntriesOf(block.messages)) {
      reported.push_back({m.name, static_cast<std::uint64_t>(m.compressed),
                          static_cast<std::uint64_t>(m.uncompressed)});
    }
    EXPECT_EQ(reported, ExpectedBlockScan(found->second, archive.sizes)) << archive.file;

    const SignatureRun signature = RunSignatureScan(bytes);
    EXPECT_TRUE(signature.ok) << archive.file;
    std::vector<Listed> listed;
    for (const RecoveredEntry& e : signature.entries) {
      listed.push_back({e.szFileName, e.dwCompressedSize, e.dwUncompressedSize});
    }
    EXPECT_EQ(listed, ExpectedSignatureScan(found->second, archive.sizes)) << archive.file;

    ExpectSameAsReference(bytes, archive.file);
  }
  // Removal errors are ignored, so a leftover folder cannot fail a test that otherwise passed.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

fs::path CorpusFolder() { return fs::u8path(QZR_SHARED_DIR) / "testdata" / "zip-corpus"; }

TEST(RealArchives, CorpusGivesTheSameResultsAsTheReferenceEngines) {
  const fs::path corpus = CorpusFolder();
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no corpus at " << corpus.string();
  std::string line;
  std::getline(manifest, line);  // column names
  int files = 0;
  while (std::getline(manifest, line)) {
    // The first column is the archive's path relative to the corpus folder.
    const std::string path = line.substr(0, line.find('\t'));
    const Bytes bytes = ReadWholeFile((corpus / fs::u8path(path)).string());
    ExpectSameAsReference(bytes, path);
    // Stops at the first fatal failure instead of repeating it for every later file.
    if (HasFatalFailure()) return;
    ++files;
  }
  // Catches a corpus that is present but nearly empty.
  EXPECT_GT(files, 100);
}

TEST(RealArchives, CorpusDescriptorsSeenByEachEngine) {
  const fs::path corpus = CorpusFolder();
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus.string();
  struct Case {
    const char* file;
    std::vector<Listed> block;
    std::vector<Listed> signature;
  };
  // Each case compares whole lists in order, so a missing, extra or reordered entry fails. The
  // empty signature lists are for archives whose entries end up with zero sizes or are not
  // deflated.
  const Case cases[] = {
      // One deflated entry with a signed descriptor: the block scan has no
      // next header to look before; the signature scan finds the descriptor.
      {"golang/dd.zip", {{u"filename", 0, 0}}, {{u"filename", 24, 25}}},
      // Stored entries with signed descriptors: the block scan takes the
      // first one's sizes from before the second header; the signature scan
      // follows descriptors of deflated entries only.
      {"golang/go-with-datadesc-sig.zip", {{u"foo.txt", 4, 4}, {u"bar.txt", 0, 0}}, {}},
      {"golang/go-no-datadesc-sig.zip",
       {{u"foo.txt", 4, 4}, {u"bar.txt", 4, 4}},
       {{u"foo.txt", 4, 4}, {u"bar.txt", 4, 4}}},
      {"golang/subdir.zip", {{u"a/", 0, 0}, {u"a/b/", 0, 0}, {u"a/b/c", 0, 0}}, {}},
  };
  for (const Case& c : cases) {
    const Bytes bytes = ReadWholeFile((corpus / fs::u8path(c.file)).string());
    ASSERT_FALSE(bytes.empty()) << c.file;
    std::vector<Listed> reported;
    for (const RecordedMessage& m : EntriesOf(RunZipScan(bytes).messages)) {
      reported.push_back({m.name, static_cast<std::uint64_t>(m.compressed),
                          static_cast<std::uint64_t>(m.uncompressed)});
    }
    EXPECT_EQ(reported, c.block) << c.file;
    std::vector<Listed> listed;
    for (const RecoveredEntry& e : RunSignatureScan(bytes).entries) {
      listed.push_back({e.szFileName, e.dwCompressedSize, e.dwUncompressedSize});
    }
    EXPECT_EQ(listed, c.signature) << c.file;
  }
}

}  // namespace
