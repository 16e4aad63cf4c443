// Intact archives, as real tools write them in every shape they have: the
// recovery stage gives every entry back, byte for byte, and meets no budget.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "RealTools.h"
#include "RecoverFixtures.h"
#include "recover/Recovery.h"

namespace fs = std::filesystem;

namespace {

void MakeTree(const fs::path& root) {
  fs::create_directories(root / "dir" / "sub");
  fs::create_directories(root / "dir" / "emptydir");
  WriteBytes(root / "text.txt", Text(300000, 1));
  WriteBytes(root / "noise.bin", NoiseBytes(70000, 3));
  WriteBytes(root / "empty.txt", {});
  WriteBytes(root / "dir" / "sub" / "nested.txt", Text(20000, 7));
}

// Python's writer: sys.argv = src out mode, mode one of stored, deflated,
// zip64 (forced on every entry), streamed and streamed-stored (to a pipe:
// sizes and CRC-32 only in data descriptors).
const char kPythonWriter[] = R"(
import os, sys, zipfile
src, out, mode = sys.argv[1], sys.argv[2], sys.argv[3]
method = zipfile.ZIP_STORED if mode.endswith("stored") else zipfile.ZIP_DEFLATED
target = sys.stdout.buffer if mode.startswith("streamed") else out
with zipfile.ZipFile(target, "w", method) as z:
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        rel = os.path.relpath(folder, src)
        if rel != ".":
            z.write(folder, rel + "/")
        for f in sorted(files):
            path = os.path.join(folder, f)
            info = zipfile.ZipInfo.from_file(path, os.path.normpath(os.path.join(rel, f)))
            info.compress_type = method
            with open(path, "rb") as data, z.open(info, "w", force_zip64=(mode == "zip64")) as d:
                d.write(data.read())
)";

// A stored archive of 20,000 small files, for the tree of the nested case.
const char kInnerWriter[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for i in range(20000):
        z.writestr("inner/f%05d.txt" % i, "file %d\n" % i)
)";

struct Tool {
  const char* label;
  const char* needs;
  std::string (*command)(const fs::path& src, const fs::path& out, const fs::path& scripts);
};

std::string Python(const fs::path& src, const fs::path& out, const fs::path& scripts,
                   const char* mode) {
  const std::string run =
      "python3 " + Quote(scripts / "writer.py") + " " + Quote(src) + " " + Quote(out) + " " + mode;
  return std::string(mode).rfind("streamed", 0) == 0 ? run + " | cat > " + Quote(out) : run;
}

const Tool kTools[] = {
    {"Python stored", "python3",
     [](const fs::path& s, const fs::path& o, const fs::path& p) {
       return Python(s, o, p, "stored");
     }},
    {"Python deflated", "python3",
     [](const fs::path& s, const fs::path& o, const fs::path& p) {
       return Python(s, o, p, "deflated");
     }},
    {"Python ZIP64", "python3",
     [](const fs::path& s, const fs::path& o, const fs::path& p) {
       return Python(s, o, p, "zip64");
     }},
    {"Python streamed", "python3",
     [](const fs::path& s, const fs::path& o, const fs::path& p) {
       return Python(s, o, p, "streamed");
     }},
    {"Info-ZIP", "zip",
     [](const fs::path& s, const fs::path& o, const fs::path&) {
       return "cd " + Quote(s) + " && zip -r -q " + Quote(o) + " .";
     }},
    {"Info-ZIP streamed", "zip",
     [](const fs::path& s, const fs::path& o, const fs::path&) {
       return "cd " + Quote(s) + " && zip -r -q - . | cat > " + Quote(o);
     }},
    {"Info-ZIP -fz", "zip",
     [](const fs::path& s, const fs::path& o, const fs::path&) {
       return "cd " + Quote(s) + " && zip -fz -r -q " + Quote(o) + " .";
     }},
    {"Info-ZIP -0", "zip",
     [](const fs::path& s, const fs::path& o, const fs::path&) {
       return "cd " + Quote(s) + " && zip -0 -r -q " + Quote(o) + " .";
     }},
    {"7-Zip", "7z",
     [](const fs::path& s, const fs::path& o, const fs::path&) {
       return "cd " + Quote(s) + " && 7z a -tzip -bd " + Quote(o) + " . >/dev/null";
     }},
    {"bsdtar", "bsdtar",
     [](const fs::path& s, const fs::path& o, const fs::path&) {
       return "cd " + Quote(s) + " && bsdtar --format zip -cf " + Quote(o) + " .";
     }},
    {"jar", "jar",
     [](const fs::path& s, const fs::path& o, const fs::path&) {
       return "cd " + Quote(s) + " && jar cfM " + Quote(o) + " .";
     }},
    {"Info-ZIP streamed, stored, holding a stored zip of 20,000 files", "zip",
     [](const fs::path& s, const fs::path& o, const fs::path& p) {
       return "python3 " + Quote(p / "inner.py") + " " + Quote(s / "nested.zip") + " && cd " +
              Quote(s) + " && zip -0 -r -q - . | cat > " + Quote(o);
     }},
    {"Python streamed, stored, holding a stored zip of 20,000 files", "python3",
     [](const fs::path& s, const fs::path& o, const fs::path& p) {
       return "python3 " + Quote(p / "inner.py") + " " + Quote(s / "nested.zip") + " && " +
              Python(s, o, p, "streamed-stored");
     }},
};

TEST(IntactArchives, EveryEntryComesBackVerifiedAndByteExactInBothOutputs) {
  TempDir dir;
  WriteBytes(dir.path() / "writer.py", TextBytes(kPythonWriter));
  WriteBytes(dir.path() / "inner.py", TextBytes(kInnerWriter));
  int index = 0;
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.label);
    if (!HaveTool(tool.needs) || !HaveTool("python3")) {
      std::printf("skipped: %s (%s is not installed)\n", tool.label, tool.needs);
      continue;
    }
    const std::string key = std::to_string(index++);
    const fs::path src = dir.path() / ("src" + key);
    const fs::path archive = dir.path() / ("a" + key + ".zip");
    MakeTree(src);
    std::string output;
    ASSERT_EQ(RunCommand(tool.command(src, archive, dir.path()), &output), 0) << output;

    const fs::path extractTo = dir.path() / ("x" + key);
    const fs::path repairTo = dir.path() / ("r" + key);
    fs::create_directories(extractTo);
    fs::create_directories(repairTo);
    const recover::ArchiveReport extracted =
        recover::ExtractArchive(archive.native(), {}, extractTo.native());
    EXPECT_TRUE(extracted.AllVerified()) << extracted.error;
    EXPECT_EQ(extracted.skipped, 0u);
    EXPECT_TRUE(Tree(extractTo / ("a" + key)) == Tree(src));

    const recover::ArchiveReport repaired =
        recover::RepairArchive(archive.native(), {}, repairTo.native());
    EXPECT_TRUE(repaired.AllVerified()) << repaired.error;
    EXPECT_EQ(repaired.skipped, 0u);
    EXPECT_EQ(repaired.verified, extracted.verified);
    for (const recover::EntryReport& e : repaired.entries) {
      EXPECT_EQ(e.state, recover::EntryState::kVerified) << e.name << ": " << e.reason;
    }
    if (HaveTool("unzip")) {
      EXPECT_EQ(RunCommand("unzip -tqq " + Quote(repaired.output), &output), 0) << output;
    }
    fs::remove_all(src);
    fs::remove_all(extractTo);
    fs::remove_all(repairTo);
  }
}

}  // namespace
