// Repair and extraction of archives written by real tools and damaged in
// code; the repaired archives are judged by the real clients.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RealTools.h"
#include "RecoverFixtures.h"
#include "recover/Recovery.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kUtf8Flag = 0x0800;

// The tree every tool archives: compressible and incompressible data, an
// empty file, nested and empty folders.
void MakeTree(const fs::path& root, bool unicodeName) {
  fs::create_directories(root / "dir" / "sub");
  fs::create_directories(root / "dir" / "emptydir");
  WriteBytes(root / "text.txt", Text(300000, 1));
  WriteBytes(root / "noise.bin", NoiseBytes(70000, 3));
  WriteBytes(root / "empty.txt", {});
  WriteBytes(root / "dir" / "sub" / "nested.txt", Text(20000, 7));
  if (unicodeName) WriteBytes(root / "dir" / "h\xC3\xA9llo w\xC3\xB6rld.txt", TextBytes("hi\n"));
}

const char kPythonWriter[] = R"(
import os, sys, zipfile
src, out, force = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        rel = os.path.relpath(folder, src)
        if rel != ".":
            z.write(folder, rel + "/")
        for f in sorted(files):
            path = os.path.join(folder, f)
            name = os.path.normpath(os.path.join(rel, f))
            if force:
                info = zipfile.ZipInfo.from_file(path, name)
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as data, z.open(info, "w", force_zip64=True) as dest:
                    dest.write(data.read())
            else:
                z.write(path, name)
)";

// One line per entry (name, CRC, size, time) and the result of testzip().
const char kPythonLister[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(ascii(i.filename), i.CRC, i.file_size, i.date_time)
    print("testzip", z.testzip())
)";

struct Tool {
  const char* label;
  std::string (*command)(const fs::path& src, const fs::path& out, const fs::path& scripts);
  bool unicodeName;
};

const Tool kTools[] = {
    {"Info-ZIP zip",
     [](const fs::path& src, const fs::path& out, const fs::path&) {
       return "cd " + Quote(src) + " && zip -r -q " + Quote(out) + " .";
     },
     false},
    {"Info-ZIP zip to a pipe (data descriptors)",
     [](const fs::path& src, const fs::path& out, const fs::path&) {
       return "cd " + Quote(src) + " && zip -r -q - . | cat > " + Quote(out);
     },
     false},
    {"Python zipfile",
     [](const fs::path& src, const fs::path& out, const fs::path& scripts) {
       return "python3 " + Quote(scripts / "writer.py") + " " + Quote(src) + " " + Quote(out) +
              " 0";
     },
     true},
    {"Python zipfile, forced ZIP64",
     [](const fs::path& src, const fs::path& out, const fs::path& scripts) {
       return "python3 " + Quote(scripts / "writer.py") + " " + Quote(src) + " " + Quote(out) +
              " 1";
     },
     true},
    {"7-Zip",
     [](const fs::path& src, const fs::path& out, const fs::path&) {
       return "cd " + Quote(src) + " && 7z a -tzip -bd " + Quote(out) + " . >/dev/null";
     },
     false},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The entries of an archive as Python lists them; the last line is testzip's
// answer.
std::vector<std::string> PythonListing(const fs::path& scripts, const fs::path& archive) {
  std::string output;
  const int status =
      RunCommand("python3 " + Quote(scripts / "lister.py") + " " + Quote(archive), &output);
  EXPECT_EQ(status, 0) << output;
  return Lines(output);
}

bool Contains(const std::string& line, const std::string& name) {
  return line.find("'" + name + "'") != std::string::npos;
}

// The offset of the local header of the entry whose name is given, and of
// the first byte of its data.
struct Located {
  std::size_t header;
  std::size_t data;
};
Located Locate(const Bytes& archive, const std::string& name) {
  for (std::uint64_t offset : SignatureOffsets(archive)) {
    const std::size_t nameLength = archive[offset + 26] | (archive[offset + 27] << 8);
    const std::size_t extraLength = archive[offset + 28] | (archive[offset + 29] << 8);
    if (std::string(archive.begin() + offset + 30, archive.begin() + offset + 30 + nameLength) ==
        name) {
      return {offset, offset + 30 + nameLength + extraLength};
    }
  }
  ADD_FAILURE() << name << " not found";
  return {0, 0};
}

std::size_t CentralDirectoryOffset(const Bytes& archive) {
  for (std::size_t i = archive.size() - 22;; --i) {
    if (archive[i] == 0x50 && archive[i + 1] == 0x4B && archive[i + 2] == 5 &&
        archive[i + 3] == 6) {
      return archive[i + 16] | archive[i + 17] << 8 | archive[i + 18] << 16 |
             std::size_t{archive[i + 19]} << 24;
    }
    if (i == 0) break;
  }
  ADD_FAILURE() << "no end record";
  return archive.size();
}

struct Damage {
  const char* label;
  // Returns the damaged archive, and the names expected to be lost
  // (damaged or gone) given the original listing in file order.
  Bytes (*apply)(const Bytes& original);
  std::vector<std::string> (*lost)(const std::vector<std::string>& listing);
};

Bytes CutCentralDirectory(const Bytes& a) {
  return Bytes(a.begin(), a.begin() + CentralDirectoryOffset(a));
}
Bytes PrependJunk(const Bytes& a) {
  Bytes out = NoiseBytes(4096, 11);
  out.insert(out.end(), a.begin(), a.end());
  return out;
}
Bytes FlipInText(const Bytes& a) {
  Bytes out = a;
  const Located text = Locate(a, "text.txt");
  for (std::size_t i = 0; i < 8; ++i) out[text.data + 2000 + i] ^= 0xA5;
  return out;
}
Bytes TruncateInText(const Bytes& a) {
  const Located text = Locate(a, "text.txt");
  return Bytes(a.begin(), a.begin() + text.data + 3000);
}
Bytes RemoveDescriptorSignatures(const Bytes& whole) {
  const Bytes a = CutCentralDirectory(whole);
  Bytes out;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i + 4 <= a.size() && a[i] == 0x50 && a[i + 1] == 0x4B && a[i + 2] == 7 && a[i + 3] == 8) {
      i += 3;
      continue;
    }
    out.push_back(a[i]);
  }
  return out;
}

std::vector<std::string> NoneLost(const std::vector<std::string>&) { return {}; }
std::vector<std::string> TextLost(const std::vector<std::string>&) { return {"text.txt"}; }
// text.txt and every entry after it in the file.
std::vector<std::string> TextAndLaterLost(const std::vector<std::string>& listing) {
  std::vector<std::string> lost;
  bool after = false;
  for (const std::string& line : listing) {
    after = after || Contains(line, "text.txt");
    if (after && line.rfind("testzip", 0) != 0) lost.push_back(line);
  }
  return lost;
}

const Damage kDamages[] = {
    {"undamaged", [](const Bytes& a) { return a; }, NoneLost},
    {"central directory cut", CutCentralDirectory, NoneLost},
    {"junk prepended", PrependJunk, NoneLost},
    {"descriptor signatures removed", RemoveDescriptorSignatures, NoneLost},
    {"bytes flipped in text.txt", FlipInText, TextLost},
    {"truncated inside text.txt", TruncateInText, TextAndLaterLost},
};

class RecoveryWithTools : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "python3"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    WriteBytes(dir_.path() / "writer.py", TextBytes(kPythonWriter));
    WriteBytes(dir_.path() / "lister.py", TextBytes(kPythonLister));
  }

  // Builds the tool's archive of a fresh tree; empty when the tool is absent.
  Bytes Build(const Tool& tool, const std::string& key) {
    if (std::string(tool.label) == "7-Zip" && !HaveTool("7z")) return {};
    const fs::path src = dir_.path() / ("src-" + key);
    const fs::path out = dir_.path() / ("built-" + key + ".zip");
    MakeTree(src, tool.unicodeName);
    std::string output;
    EXPECT_EQ(RunCommand(tool.command(src, out, dir_.path()), &output), 0) << output;
    return ReadBytes(out);
  }

  const fs::path& scripts() const { return dir_.path(); }
  TempDir dir_;
};

// The source archive is the same, byte for byte and in its time, afterwards.
class SourceGuard {
 public:
  explicit SourceGuard(const fs::path& path) : path_(path), bytes_(ReadBytes(path)) {
    stat(path.c_str(), &before_);
  }
  ~SourceGuard() {
    struct stat after;
    stat(path_.c_str(), &after);
    EXPECT_EQ(ReadBytes(path_), bytes_) << path_;
    EXPECT_EQ(after.st_mtim.tv_sec, before_.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before_.st_mtim.tv_nsec);
  }

 private:
  fs::path path_;
  Bytes bytes_;
  struct stat before_;
};

TEST_F(RecoveryWithTools, RepairedArchivesHoldExactlyTheIntactEntriesAndPassEveryClient) {
  const bool have7z = HaveTool("7z");
  int unsignedDescriptorCases = 0;
  int toolIndex = 0;
  for (const Tool& tool : kTools) {
    const std::string key = std::to_string(toolIndex++);
    const Bytes original = Build(tool, key);
    if (original.empty()) continue;
    WriteBytes(dir_.path() / ("orig-" + key + ".zip"), original);
    const std::vector<std::string> listing =
        PythonListing(scripts(), dir_.path() / ("orig-" + key + ".zip"));
    int damageIndex = 0;
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(std::string(tool.label) + ", " + damage.label);
      const Bytes damaged = damage.apply(original);
      if (std::string(damage.label) == "descriptor signatures removed") {
        // Only tools that wrote signed descriptors give this case.
        if (damaged.size() == CutCentralDirectory(original).size()) continue;
        ++unsignedDescriptorCases;
      }
      const fs::path work = dir_.path() / ("repair-" + key + "-" + std::to_string(damageIndex++));
      fs::create_directories(work / "out");
      const fs::path archive = work / "archive.zip";
      WriteBytes(archive, damaged);
      SourceGuard guard(archive);

      const recover::ArchiveReport report = recover::RepairArchive(
          archive.native(), SignatureOffsets(damaged), (work / "out").native());
      ASSERT_TRUE(report.error.empty()) << report.error;
      ASSERT_EQ(fs::path(report.output), work / "out" / "archive_repaired.zip");

      std::vector<std::string> expected;
      const std::vector<std::string> lost = damage.lost(listing);
      for (const std::string& line : listing) {
        if (line.rfind("testzip", 0) == 0) continue;
        const bool isLost = std::any_of(lost.begin(), lost.end(), [&](const std::string& l) {
          return l == line || Contains(line, l);
        });
        if (!isLost) expected.push_back(line);
      }
      expected.push_back("testzip None");
      EXPECT_EQ(PythonListing(scripts(), report.output), expected);
      EXPECT_EQ(report.verified, expected.size() - 1);
      EXPECT_EQ(report.damaged + report.skipped, lost.empty() ? 0u : 1u);
      // Junk before the first header is a span no entry claims: an entry may
      // have been lost there.
      const bool junk = std::string(damage.label) == "junk prepended";
      EXPECT_EQ(report.AllVerified(), lost.empty() && !junk);
      EXPECT_EQ(report.MayHaveLostEntries(), junk);

      std::string output;
      EXPECT_EQ(RunCommand("unzip -t " + Quote(report.output), &output), 0) << output;
      EXPECT_EQ(output.find("overlap"), std::string::npos) << output;
      if (have7z) {
        EXPECT_EQ(RunCommand("7z t " + Quote(report.output), &output), 0) << output;
      }
      EXPECT_TRUE(fs::exists(report.summary));
      if (std::string(damage.label) == "bytes flipped in text.txt") {
        ASSERT_FALSE(report.partial.empty());
        const Bytes saved = ReadBytes(fs::path(report.partial) / "text.txt");
        EXPECT_GE(saved.size(), 1000u);
        const Bytes text = Text(300000, 1);
        EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 1000, text.begin()));
      }
    }
  }
  EXPECT_GT(unsignedDescriptorCases, 0);
}

TEST_F(RecoveryWithTools, MoreEntriesThanTheEndRecordCanCountGetZip64Records) {
  const std::size_t count = 70000;
  Bytes archive;
  for (std::size_t i = 0; i < count; ++i) {
    EntrySpec layout;
    layout.name = "f" + std::to_string(i);
    layout.data = TextBytes(std::to_string(i));
    layout.method = 0;
    const Bytes entry = EntryBytes(layout);
    archive.insert(archive.end(), entry.begin(), entry.end());
  }
  const fs::path path = dir_.path() / "many.zip";
  WriteBytes(path, archive);
  fs::create_directories(dir_.path() / "out");
  const recover::ArchiveReport report = recover::RepairArchive(
      path.native(), SignatureOffsets(archive), (dir_.path() / "out").native());
  ASSERT_TRUE(report.error.empty()) << report.error;
  EXPECT_EQ(report.verified, count);
  const Bytes repaired = ReadBytes(report.output);
  const Bytes zip64End = {0x50, 0x4B, 6, 6};
  EXPECT_NE(std::search(repaired.begin(), repaired.end(), zip64End.begin(), zip64End.end()),
            repaired.end());
  const std::vector<std::string> listing = PythonListing(scripts(), report.output);
  ASSERT_EQ(listing.size(), count + 1);
  EXPECT_EQ(listing.back(), "testzip None");
  std::string output;
  EXPECT_EQ(RunCommand("unzip -tq " + Quote(report.output), &output), 0) << output.substr(0, 500);
}

TEST_F(RecoveryWithTools, VerifiedEntriesLoseTheOddFlagsAndVersionsOfTheirHeaders) {
  // Flags for strong encryption (6), masked names (13) and an unknown bit (15)
  // and a version no reader supports, on data that is plain deflate.
  EntrySpec layout;
  layout.name = "odd.txt";
  layout.data = TextBytes("plain data behind a garbled header\n");
  layout.flags = 0x0040 | 0x2000 | 0x8000 | kUtf8Flag;
  Bytes archive = EntryBytes(layout);
  archive[4] = 0x3F;  // version needed 6.3
  const fs::path path = dir_.path() / "odd.zip";
  WriteBytes(path, archive);
  fs::create_directories(dir_.path() / "out");
  const recover::ArchiveReport report =
      recover::RepairArchive(path.native(), {0}, (dir_.path() / "out").native());
  ASSERT_EQ(report.verified, 1u) << report.error;
  const Bytes repaired = ReadBytes(report.output);
  EXPECT_EQ(repaired[4] | repaired[5] << 8, 20);
  EXPECT_EQ(repaired[6] | repaired[7] << 8, kUtf8Flag);
  std::string output;
  EXPECT_EQ(RunCommand("unzip -t " + Quote(report.output), &output), 0) << output;
  EXPECT_EQ(PythonListing(scripts(), report.output).back(), "testzip None");
}

TEST_F(RecoveryWithTools, ExtractionEqualsUnzipAndMarksDamagedEntries) {
  int toolIndex = 0;
  for (const Tool& tool : kTools) {
    const std::string key = std::to_string(toolIndex++);
    const Bytes original = Build(tool, key);
    if (original.empty()) continue;
    SCOPED_TRACE(tool.label);
    const fs::path work = dir_.path() / ("extract-" + key);
    fs::create_directories(work / "out");
    fs::create_directories(work / "unzip");
    const fs::path archive = work / "archive.zip";
    WriteBytes(archive, original);
    {
      SourceGuard guard(archive);
      const recover::ArchiveReport report =
          recover::ExtractArchive(archive.native(), SignatureOffsets(CutCentralDirectory(original)),
                                  (work / "out").native());
      ASSERT_TRUE(report.error.empty()) << report.error;
      EXPECT_TRUE(report.AllVerified());
      std::string output;
      ASSERT_EQ(RunCommand("unzip -qq " + Quote(archive) + " -d " + Quote(work / "unzip"), &output),
                0)
          << output;
      EXPECT_EQ(Tree(report.output), Tree(work / "unzip"));
      // Without extra time fields unzip takes the DOS time too.
      if (tool.unicodeName) {
        EXPECT_EQ(fs::last_write_time(fs::path(report.output) / "text.txt"),
                  fs::last_write_time(work / "unzip" / "text.txt"));
      }
    }
    const Bytes damaged = FlipInText(original);
    WriteBytes(archive, damaged);
    SourceGuard guard(archive);
    const recover::ArchiveReport report = recover::ExtractArchive(
        archive.native(), SignatureOffsets(damaged), (work / "out").native());
    ASSERT_TRUE(report.error.empty()) << report.error;
    EXPECT_EQ(fs::path(report.output), work / "out" / "archive (2)");
    EXPECT_EQ(report.damaged, 1u);
    std::map<std::string, std::string> expected = Tree(work / "unzip");
    std::map<std::string, std::string> got = Tree(report.output);
    ASSERT_EQ(got.count("text.txt.partial"), 1u);
    EXPECT_GE(got["text.txt.partial"].size(), 1000u);
    EXPECT_EQ(got["text.txt.partial"].substr(0, 1000), expected["text.txt"].substr(0, 1000));
    got.erase("text.txt.partial");
    expected.erase("text.txt");
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
