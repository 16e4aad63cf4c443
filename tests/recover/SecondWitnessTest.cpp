// What an archive holds besides its entries' bytes comes back: split sets
// read as one archive, the central directory's attributes, comments and
// extra fields kept by repair, and extraction's times and modes as unzip
// gives them. Archives are made by the real tools and damaged in code.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RealTools.h"
#include "RecoverFixtures.h"
#include "recover/Recovery.h"

namespace fs = std::filesystem;

namespace {

// Per entry, what zipinfo and Python's ZipInfo show besides the data; and
// the archive comment. One line each, keyed by name.
const char kFields[] = R"(
import sys, zipfile, struct
z = zipfile.ZipFile(sys.argv[1])
def without_zip64(extra):
    out, i = b"", 0
    while i + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, i)
        if tag != 1: out += extra[i:i + 4 + size]
        i += 4 + size
    return out
print("archive-comment", z.comment.hex())
raw = open(sys.argv[1], "rb").read()
for i in z.infolist():
    n, e = struct.unpack_from("<HH", raw, i.header_offset + 26)
    local = raw[i.header_offset + 30 + n:i.header_offset + 30 + n + e]
    print(i.filename, i.create_system, i.create_version, oct(i.external_attr >> 16),
          hex(i.external_attr & 0xFFFF), i.internal_attr, i.comment.hex(),
          without_zip64(i.extra).hex(), without_zip64(local).hex())
)";

// Where the central directory and each entry's data start, for damage made
// in code.
const char kLayout[] = R"(
import sys, zipfile, struct
z = zipfile.ZipFile(sys.argv[1])
raw = open(sys.argv[1], "rb").read()
print("directory", z.start_dir)
for i in z.infolist():
    n, e = struct.unpack_from("<HH", raw, i.header_offset + 26)
    print(i.filename, i.header_offset, i.header_offset + 30 + n + e, i.compress_size)
)";

// The span of every entry in the joined bytes of a set (the parts given in
// order, each of the part size but the last), from its central directory:
// from its header to the next header or the directory.
const char kSpans[] = R"(
import sys, struct
size = int(sys.argv[1])
raw = b"".join(open(p, "rb").read() for p in sys.argv[2:])
end = raw.rfind(b"PK\x05\x06")
disk, entries, cd_size, cd_offset = struct.unpack_from("<6xH2xHII", raw, end)
at = disk * size + cd_offset
starts = []
for _ in range(entries):
    n, e, c, d = struct.unpack_from("<28xHHHH", raw, at)
    offset, = struct.unpack_from("<I", raw, at + 42)
    starts.append((d * size + offset, raw[at + 46:at + 46 + n].decode()))
    at += 46 + n + e + c
starts.sort()
for k, (start, name) in enumerate(starts):
    stop = starts[k + 1][0] if k + 1 < len(starts) else disk * size + cd_offset
    print(name, start, stop)
)";

// An archive of entries with modes, comments and times, written by Python.
const char kPythonWriter[] = R"(
import sys, zipfile, time
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.comment = b"made by python"
    for name, mode, text in (("run.sh", 0o755, "#!/bin/sh\n"), ("nums.txt", 0o600, "1\n" * 30000),
                             ("dir/", 0o750, ""), ("dir/a.txt", 0o644, "a\n")):
        info = zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8))
        info.create_system = 3
        info.external_attr = ((0o40000 if name.endswith("/") else 0o100000) | mode) << 16
        info.comment = ("about " + name).encode()
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, text)
)";

std::string Shell(const std::string& command) {
  std::string output;
  const int status = RunCommand(command, &output);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return output;
}

std::map<std::string, std::string> Lines(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) lines[line.substr(0, space)] = line.substr(space + 1);
  }
  return lines;
}

// Writes a tree with a script, a private file, a nested folder and a link.
void MakeTree(const fs::path& src) {
  fs::create_directories(src / "sub");
  WriteBytes(src / "run.sh", TextBytes("#!/bin/sh\necho hi\n"));
  std::string nums;
  for (int i = 0; i < 20000; ++i) nums += std::to_string(i) + "\n";
  WriteBytes(src / "nums.txt", TextBytes(nums));
  WriteBytes(src / "sub" / "a.txt", TextBytes("text\n"));
  WriteBytes(src / "setid", TextBytes("x\n"));
  fs::create_symlink("sub/a.txt", src / "link");
  chmod((src / "run.sh").c_str(), 0755);
  chmod((src / "nums.txt").c_str(), 0600);
  chmod((src / "setid").c_str(), 04755);
  chmod((src / "sub").c_str(), 0750);
  // Odd seconds, which a DOS time cannot hold.
  Shell("touch -h -d '2021-03-04 05:06:07' " + Quote(src / "run.sh") + " " +
        Quote(src / "nums.txt") + " " + Quote(src / "sub" / "a.txt") + " " + Quote(src / "setid") +
        " && touch -d "
        "'2020-01-02 03:04:05' " +
        Quote(src / "sub"));
}

class SecondWitness : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "python3"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    WriteBytes(dir_.path() / "fields.py", TextBytes(kFields));
    WriteBytes(dir_.path() / "layout.py", TextBytes(kLayout));
    WriteBytes(dir_.path() / "pywriter.py", TextBytes(kPythonWriter));
    WriteBytes(dir_.path() / "spans.py", TextBytes(kSpans));
  }
  std::string Script(const char* name) const { return "python3 " + Quote(dir_.path() / name); }
  fs::path Out(const std::string& name) {
    const fs::path out = dir_.path() / name;
    fs::create_directories(out);
    return out;
  }
  TempDir dir_;
};

// Info-ZIP with and without its extra fields, Python, bsdtar and 7-Zip; each
// archive intact, with one entry's data damaged, with that entry's local
// signature zeroed, with the central directory cut off, and with a central
// directory that lies about offsets.
TEST_F(SecondWitness, RepairKeepsWhatTheCentralDirectorySaysOfEveryEntryThatCameBack) {
  const fs::path src = dir_.path() / "src";
  MakeTree(src);
  struct Writer {
    const char* label;
    std::string command;  // {out} is the archive
    const char* tool;
  };
  const std::string zipSrc = "cd " + Quote(src) + " && ";
  const Writer writers[] = {
      {"infozip",
       zipSrc + "zip -q -r -y {out} run.sh nums.txt sub link setid && "
                "printf 'about run\\n' | zip -q -c {out} run.sh && "
                "echo 'archive comment' | zip -q -z {out}",
       "zip"},
      {"infozip-X",
       zipSrc + "zip -q -X -r -y {out} run.sh nums.txt sub link && "
                "echo 'archive comment' | zip -q -z {out}",
       "zip"},
      {"python", Script("pywriter.py") + " {out}", "python3"},
      {"bsdtar", zipSrc + "bsdtar --format zip -cf {out} run.sh nums.txt sub link", "bsdtar"},
      {"7z", zipSrc + "7z a -tzip -bd {out} run.sh nums.txt sub >/dev/null", "7z"},
  };
  enum class Damage { kNone, kData, kSignature, kDirectoryCut, kLyingDirectory };
  const struct {
    Damage damage;
    const char* label;
  } damages[] = {{Damage::kNone, "intact"},
                 {Damage::kData, "data"},
                 {Damage::kSignature, "signature"},
                 {Damage::kDirectoryCut, "cut"},
                 {Damage::kLyingDirectory, "lying"}};
  for (const Writer& writer : writers) {
    if (!HaveTool(writer.tool)) continue;
    const fs::path original = dir_.path() / (std::string(writer.label) + ".zip");
    std::string command = writer.command;
    command.replace(command.find("{out}"), 5, Quote(original));
    Shell(command);
    const auto before = Lines(Shell(Script("fields.py") + " " + Quote(original)));
    const auto layout = Lines(Shell(Script("layout.py") + " " + Quote(original)));
    const std::size_t directory = std::stoull(layout.at("directory"));
    std::istringstream nums(layout.at("nums.txt"));
    std::size_t numsHeader = 0, numsData = 0, numsSize = 0;
    nums >> numsHeader >> numsData >> numsSize;

    for (const auto& d : damages) {
      SCOPED_TRACE(std::string(writer.label) + ", " + d.label);
      Bytes bytes = ReadBytes(original);
      switch (d.damage) {
        case Damage::kNone:
          break;
        case Damage::kData:
          for (std::size_t i = 0; i < numsSize / 4; ++i) bytes[numsData + numsSize / 4 + i] ^= 0x5A;
          break;
        case Damage::kSignature:
          bytes[numsHeader] = 0;
          break;
        case Damage::kDirectoryCut:
          bytes.resize(directory);
          break;
        case Damage::kLyingDirectory:
          // Every record points 7 bytes past its header and names another.
          for (std::size_t at = directory; at + 46 < bytes.size(); ++at) {
            if (bytes[at] != 'P' || bytes[at + 1] != 'K' || bytes[at + 2] != 1 ||
                bytes[at + 3] != 2)
              continue;
            bytes[at + 42] = static_cast<std::uint8_t>(bytes[at + 42] + 7);
            bytes[at + 46] ^= 0x20;
          }
          break;
      }
      const fs::path damaged = dir_.path() / (std::string(writer.label) + "-" + d.label + ".zip");
      WriteBytes(damaged, bytes);
      const recover::ArchiveReport report = recover::RepairArchive(
          damaged.native(), {}, Out(std::string("r-") + writer.label + d.label).native());
      ASSERT_FALSE(report.output.empty()) << report.error;
      const auto after = Lines(Shell(Script("fields.py") + " " + Quote(report.output)));
      std::set<std::string> verified;
      for (const recover::EntryReport& e : report.entries) {
        if (e.state == recover::EntryState::kVerified) verified.insert(e.name);
      }
      // Nothing the local data proves is lost, whatever the directory says.
      for (const auto& [name, fields] : before) {
        if (name == "archive-comment") continue;
        if (d.damage == Damage::kData && name == "nums.txt") continue;
        EXPECT_TRUE(verified.count(name)) << name;
      }
      const bool witnessed =
          d.damage != Damage::kDirectoryCut && d.damage != Damage::kLyingDirectory;
      if (witnessed) {
        EXPECT_EQ(after.at("archive-comment"), before.at("archive-comment"));
      }
      for (const std::string& name : verified) {
        ASSERT_TRUE(before.count(name)) << name;
        ASSERT_TRUE(after.count(name)) << name;
        if (witnessed) {
          EXPECT_EQ(after.at(name), before.at(name)) << name;
        } else {
          // Only the local extra field (the last column) is the entry's own.
          const std::string& a = after.at(name);
          const std::string& b = before.at(name);
          EXPECT_EQ(a.substr(a.rfind(' ')), b.substr(b.rfind(' '))) << name;
        }
      }
    }
  }
}

// A link is made only where its target stays inside the output; any other
// is a file holding the target, and the report says so.
TEST_F(SecondWitness, ExtractionGivesTheModesAndTimesUnzipGives) {
  const fs::path src = dir_.path() / "src";
  MakeTree(src);
  fs::create_symlink("../../outside", src / "sub" / "climbs");
  fs::create_symlink("/etc/passwd", src / "absolute");
  const fs::path archive = dir_.path() / "modes.zip";
  Shell("cd " + Quote(src) +
        " && zip -q -r -y ../modes.zip run.sh nums.txt sub setid link absolute");
  const fs::path ours = Out("ours");
  const recover::ArchiveReport report =
      recover::ExtractArchive(archive.native(), {}, ours.native());
  ASSERT_TRUE(report.AllVerified()) << report.error;
  const fs::path theirs = Out("theirs");
  Shell("unzip -q " + Quote(archive) + " -d " + Quote(theirs));
  for (const char* name : {"run.sh", "nums.txt", "sub", "sub/a.txt", "setid"}) {
    struct stat a {
    }, b{};
    ASSERT_EQ(lstat((ours / "modes" / name).c_str(), &a), 0) << name;
    ASSERT_EQ(lstat((theirs / name).c_str(), &b), 0) << name;
    EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777) << name;
    EXPECT_EQ(a.st_mtime, b.st_mtime) << name;
  }
  EXPECT_EQ(fs::read_symlink(ours / "modes" / "link"), "sub/a.txt");
  for (const char* name : {"sub/climbs", "absolute"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ours / "modes" / name))) << name;
    EXPECT_EQ(Tree(ours / "modes").at(name), fs::read_symlink(src / name).string()) << name;
    bool noted = false;
    for (const std::string& note : report.notes) noted = noted || note.find(name) == 0;
    EXPECT_TRUE(noted) << name;
  }
}

// zip -s sets of six parts and byte-split volumes, whole, with a part
// missing and with a part cut: one archive whatever part is chosen, and a
// lost part costs only the entries whose bytes it held.
TEST_F(SecondWitness, SplitSetsReadAsOneArchive) {
  const fs::path src = dir_.path() / "data";
  fs::create_directories(src);
  for (int i = 0; i < 6; ++i) {
    WriteBytes(src / ("f" + std::to_string(i) + ".bin"), NoiseBytes(40000 + 7000 * i, 10 + i));
  }
  std::string text;
  for (int i = 0; i < 8000; ++i) text += "line " + std::to_string(i) + "\n";
  WriteBytes(src / "t.txt", TextBytes(text));
  const fs::path whole = dir_.path() / "whole.zip";
  Shell("cd " + Quote(src) + " && zip -q -r " + Quote(whole) + " . && zip -q -s 64k -r " +
        Quote(dir_.path() / "sp.zip") + " .");
  // Byte-split volumes of the unsplit archive.
  std::string volParts;
  const Bytes all = ReadBytes(whole);
  for (std::size_t part = 0, at = 0; at < all.size(); ++part, at += 100000) {
    const std::size_t end = std::min(all.size(), at + 100000);
    const fs::path volume = dir_.path() / ("vol.zip.00" + std::to_string(part + 1));
    volParts += " " + Quote(volume);
    WriteBytes(volume, Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                             all.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  const std::map<std::string, std::string> expected = Tree(src);

  // Each entry's span in the joined bytes, from the set's own directory.
  std::string spParts;
  for (int i = 1; i <= 5; ++i) spParts += " " + Quote(dir_.path() / ("sp.z0" + std::to_string(i)));
  spParts += " " + Quote(dir_.path() / "sp.zip");
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> spans[2];
  for (int kind = 0; kind < 2; ++kind) {
    const std::string listing =
        Shell(Script("spans.py") + (kind == 0 ? " 65536" + spParts : " 100000" + volParts));
    std::istringstream in(listing);
    std::string name;
    std::uint64_t start = 0, stop = 0;
    while (in >> name >> start >> stop) spans[kind][name] = {start, stop};
  }
  ASSERT_EQ(spans[0].size(), expected.size());
  ASSERT_EQ(spans[1].size(), expected.size());

  enum class Loss { kNone, kMissing, kCut };
  constexpr std::uint64_t kCutTo = 1000;
  const struct {
    const char* label;
    const char* chosen;
    Loss loss;
    const char* lostPart;
    std::uint64_t partSize;
    int lostIndex;  // from 0
  } cases[] = {
      {"split, last part chosen", "sp.zip", Loss::kNone, nullptr, 65536, 0},
      {"split, middle part chosen", "sp.z03", Loss::kNone, nullptr, 65536, 0},
      {"volumes", "vol.zip.002", Loss::kNone, nullptr, 100000, 0},
      {"split, part missing", "sp.zip", Loss::kMissing, "sp.z02", 65536, 1},
      {"split, part cut", "sp.z01", Loss::kCut, "sp.z03", 65536, 2},
      {"volumes, part missing", "vol.zip.001", Loss::kMissing, "vol.zip.002", 100000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool split = std::string(c.chosen).rfind("sp.", 0) == 0;
    const fs::path set = Out(std::string("set-") + std::to_string(&c - cases));
    for (const auto& file : fs::directory_iterator(dir_.path())) {
      const std::string name = file.path().filename().string();
      if (name.rfind("sp.", 0) == 0 || name.rfind("vol.", 0) == 0) {
        fs::copy_file(file.path(), set / name);
      }
    }
    if (c.loss == Loss::kMissing) fs::remove(set / c.lostPart);
    if (c.loss == Loss::kCut) fs::resize_file(set / c.lostPart, kCutTo);
    const fs::path out = Out(std::string("out-") + std::to_string(&c - cases));
    const recover::ArchiveReport report =
        recover::ExtractArchive((set / c.chosen).native(), {}, out.native());
    ASSERT_TRUE(report.error.empty()) << report.error;
    const std::map<std::string, std::string> got = Tree(out / (split ? "sp" : "vol"));
    if (c.loss == Loss::kNone) {
      EXPECT_TRUE(report.AllVerified());
      EXPECT_EQ(got, expected);
      EXPECT_TRUE(report.notes.empty());
      continue;
    }
    // Entries wholly outside the lost bytes come back exact; every other is
    // named, with the part, in the report.
    const std::uint64_t lostFrom = c.lostIndex * c.partSize + (c.loss == Loss::kCut ? kCutTo : 0);
    const std::uint64_t lostTo = (c.lostIndex + 1) * c.partSize;
    EXPECT_FALSE(report.AllVerified());
    ASSERT_EQ(report.notes.size(), 1u);
    const std::string& note = report.notes[0];
    EXPECT_NE(note.find(c.lostPart), std::string::npos) << note;
    std::size_t kept = 0, lost = 0;
    for (const auto& [name, content] : expected) {
      const auto [start, stop] = spans[split ? 0 : 1].at(name);
      if (stop <= lostFrom || start >= lostTo) {
        EXPECT_EQ(got.count(name) ? got.at(name) : "(missing)", content) << name;
        ++kept;
      } else {
        EXPECT_EQ(got.count(name), 0u) << name;
        EXPECT_NE(note.find(name), std::string::npos) << name << ": " << note;
        ++lost;
      }
    }
    EXPECT_GT(kept, 0u);
    EXPECT_GT(lost, 0u);
  }

  // Repair of a set writes one ordinary archive.
  const fs::path repaired = Out("repaired");
  const recover::ArchiveReport report =
      recover::RepairArchive((dir_.path() / "sp.z02").native(), {}, repaired.native());
  ASSERT_TRUE(report.AllVerified()) << report.error;
  EXPECT_EQ(fs::path(report.output).filename(), "sp_repaired.zip");
  Shell("unzip -tq " + Quote(report.output));
  Shell("unzip -q " + Quote(report.output) + " -d " + Quote(repaired / "x"));
  EXPECT_EQ(Tree(repaired / "x"), expected);
}

}  // namespace
