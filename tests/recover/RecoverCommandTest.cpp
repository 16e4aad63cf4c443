// `ziprepair repair` and `ziprepair extract` run as processes, with the scan
// engines choosing the entries.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "RealTools.h"
#include "RecoverFixtures.h"
#include "ZiprepairCommand.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(item.path(), root).string();
    const Bytes b = item.is_directory() ? TextBytes("<folder>") : ReadBytes(item.path());
    tree[rel] = std::string(b.begin(), b.end());
  }
  return tree;
}

class RecoverCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "python3"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const fs::path src = dir_.path() / "src";
    fs::create_directories(src / "docs" / "empty");
    Bytes text;
    for (int i = 0; text.size() < 200000; ++i) {
      const std::string line = "line " + std::to_string(i) + "\n";
      text.insert(text.end(), line.begin(), line.end());
    }
    WriteBytes(src / "docs" / "text.txt", text);
    WriteBytes(src / "noise.bin", NoiseBytes(50000, 2));
    WriteBytes(src / "empty.txt", {});
    std::string output;
    ASSERT_EQ(
        RunCommand("cd " + Quote(src) + " && zip -r -q - . | cat > " + Quote(zipPath()), &output),
        0)
        << output;
    fs::create_directories(out());
  }
  fs::path zipPath() const { return dir_.path() / "streamed.zip"; }
  fs::path out() const { return dir_.path() / "out"; }

  // The archive with its central directory cut off.
  fs::path CutArchive() {
    Bytes bytes = ReadBytes(zipPath());
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
      if (bytes[i] == 0x50 && bytes[i + 1] == 0x4B && bytes[i + 2] == 1 && bytes[i + 3] == 2) {
        bytes.resize(i);
        break;
      }
    }
    const fs::path cut = dir_.path() / "cut.zip";
    WriteBytes(cut, bytes);
    return cut;
  }

  TempDir dir_;
};

TEST_F(RecoverCommand, RepairAndExtractOfAnArchiveWithoutCentralDirectory) {
  const fs::path cut = CutArchive();
  const Bytes before = ReadBytes(cut);
  struct stat st;
  stat(cut.c_str(), &st);

  const ZiprepairResult repair = Ziprepair("repair -o " + Quote(out()) + " " + Quote(cut));
  EXPECT_EQ(repair.status, 0) << repair.output;
  std::string output;
  EXPECT_EQ(RunCommand("unzip -t " + Quote(out() / "cut_repaired.zip"), &output), 0) << output;
  if (HaveTool("7z")) {
    EXPECT_EQ(RunCommand("7z t " + Quote(out() / "cut_repaired.zip"), &output), 0) << output;
  }

  const ZiprepairResult extract = Ziprepair("extract --output=" + Quote(out()) + " " + Quote(cut));
  EXPECT_EQ(extract.status, 0) << extract.output;
  fs::create_directories(dir_.path() / "unzipped");
  ASSERT_EQ(RunCommand("unzip -qq " + Quote(zipPath()) + " -d " + Quote(dir_.path() / "unzipped"),
                       &output),
            0)
      << output;
  EXPECT_EQ(Tree(out() / "cut"), Tree(dir_.path() / "unzipped"));

  struct stat after;
  stat(cut.c_str(), &after);
  EXPECT_EQ(ReadBytes(cut), before);
  EXPECT_EQ(after.st_mtim.tv_sec, st.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
}

TEST_F(RecoverCommand, DamageGivesStatusOneAndTheJsonSaysWhere) {
  Bytes bytes = ReadBytes(CutArchive());
  const std::string name = "docs/text.txt";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  bytes[at - bytes.begin() + name.size() + 28 + 5000] ^= 0xFF;  // inside its deflate data
  const fs::path damaged = dir_.path() / "damaged.zip";
  WriteBytes(damaged, bytes);

  for (const char* command : {"repair", "extract"}) {
    SCOPED_TRACE(command);
    const ZiprepairResult r =
        Ziprepair(std::string(command) + " --json --in-place-folder " + Quote(damaged));
    EXPECT_EQ(r.status, 1) << r.output;
    WriteBytes(dir_.path() / "result.json", TextBytes(r.output));
    std::string summary;
    ASSERT_EQ(
        RunCommand("python3 -c 'import json,sys; a=json.load(open(sys.argv[1]))[\"archives\"][0];"
                   " print(a[\"ok\"], a[\"verified\"], a[\"damaged\"], "
                   "[e[\"name\"] for e in a[\"entries\"] if e[\"state\"]==\"damaged\"])' " +
                       Quote(dir_.path() / "result.json"),
                   &summary),
        0)
        << summary << r.output;
    EXPECT_EQ(summary, "False 4 1 ['docs/text.txt']\n");
  }
  EXPECT_TRUE(fs::exists(dir_.path() / "damaged_repaired.zip"));
  EXPECT_TRUE(fs::exists(dir_.path() / "damaged_partial" / "docs" / "text.txt"));
  EXPECT_TRUE(fs::exists(dir_.path() / "damaged" / "docs" / "text.txt.partial"));
  std::string output;
  EXPECT_EQ(RunCommand("unzip -t " + Quote(dir_.path() / "damaged_repaired.zip"), &output), 0)
      << output;
}

TEST_F(RecoverCommand, WrongCommandLinesWriteNothing) {
  const std::string archive = Quote(zipPath());
  const std::string outDir = Quote(out());
  const char* const lines[] = {
      "repair",
      "extract -o",
      "repair --mode fast ",
      "extract --frobnicate ",
      "repair --in-place-folder -o ",
  };
  const std::string operands[] = {"", "", archive, archive, outDir + " " + archive};
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    const ZiprepairResult r = Ziprepair(lines[i] + operands[i]);
    EXPECT_EQ(r.status, 2) << lines[i] << "\n" << r.output;
  }
  EXPECT_TRUE(fs::is_empty(out()));
  EXPECT_FALSE(fs::exists(dir_.path() / "streamed_repaired.zip"));
}

TEST_F(RecoverCommand, EveryArchiveIsHandledAndAFailureCounts) {
  const fs::path cut = CutArchive();
  const ZiprepairResult r =
      Ziprepair("extract --mode advanced -o " + Quote(out()) + " " + Quote(cut) + " " +
                Quote(dir_.path() / "missing.zip") + " " + Quote(zipPath()));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("missing.zip"), std::string::npos) << r.output;
  // Advanced Mode's scan passes over entries with both sizes 0.
  EXPECT_EQ(ReadBytes(out() / "cut" / "docs" / "text.txt"),
            ReadBytes(dir_.path() / "src" / "docs" / "text.txt"));
  EXPECT_EQ(ReadBytes(out() / "streamed" / "noise.bin"),
            ReadBytes(dir_.path() / "src" / "noise.bin"));
}

// A source that is not a regular file would block or has no bytes to give.
TEST_F(RecoverCommand, SourcesThatAreNotFilesFailAtOnce) {
  const fs::path fifo = dir_.path() / "fifo.zip";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {
      {fifo, "it is a pipe (FIFO), not a regular file"},
      {"/dev/zero", "it is a device, not a regular file"},
      {dir_.path() / "src", "it is a folder, not a file"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"repair", "extract", "list"}) {
      const ZiprepairResult r = Ziprepair(std::string(command) + " " + Quote(c.path));
      EXPECT_EQ(r.status, 1) << command << " " << c.path << "\n" << r.output;
      EXPECT_NE(r.output.find(c.reason), std::string::npos) << command << "\n" << r.output;
    }
  }
}

bool HoldsTemporaryFile(const fs::path& folder) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().compare(0, 5, ".qzr-") == 0) return true;
  }
  return false;
}

// Stopped while a file is half written, by any of the usual requests, the
// run removes that file and says in its report that it stopped.
TEST_F(RecoverCommand, StopSignalsRemoveTheUnfinishedFileAndReportTheStop) {
  // One stored entry of 1 GiB, a hole on disk: long enough to be caught midway.
  const std::string name = "big.bin";
  const std::uint32_t size = 1u << 30;
  Bytes header = {0x50, 0x4B, 3, 4, 10, 0, 0, 0, 0, 0, 0, 0x60, 0x21, 0x5A, 0, 0, 0, 0};
  for (int k = 0; k < 2; ++k) {
    for (int b = 0; b < 4; ++b) header.push_back(static_cast<std::uint8_t>(size >> (8 * b)));
  }
  header.insert(header.end(), {static_cast<std::uint8_t>(name.size()), 0, 0, 0});
  header.insert(header.end(), name.begin(), name.end());
  const fs::path big = dir_.path() / "big.zip";
  WriteBytes(big, header);
  fs::resize_file(big, header.size() + size);

  for (int stop : {SIGINT, SIGTERM, SIGHUP}) {
    for (const std::string command : {"repair", "extract"}) {
      SCOPED_TRACE(command + " " + std::to_string(stop));
      const fs::path dest = out() / (command + std::to_string(stop));
      fs::create_directories(dest);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        freopen("/dev/null", "w", stdout);
        execl(ZIPREPAIR_EXE, "ziprepair", command.c_str(), "--quiet", "-o", dest.c_str(),
              big.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!HoldsTemporaryFile(dest) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_TRUE(HoldsTemporaryFile(dest));
      kill(child, stop);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_FALSE(HoldsTemporaryFile(dest));
      const Bytes report = ReadBytes(dest / ("big_" + command + "-report.txt"));
      EXPECT_NE(std::string(report.begin(), report.end()).find("Stopped before the end"),
                std::string::npos);
    }
  }
}

// The JSON stays UTF-8 and names the real files when the paths are not UTF-8;
// the terminal gets names escaped.
TEST_F(RecoverCommand, JsonAndTerminalStayHonestWithHostileNamesAndPaths) {
  const fs::path odd = out() / "caf\xE9";
  fs::create_directories(odd);
  const ZiprepairResult json =
      Ziprepair("extract --json -o " + Quote(odd) + " " + Quote(zipPath()));
  EXPECT_EQ(json.status, 0) << json.output;
  WriteBytes(dir_.path() / "result.json", TextBytes(json.output));
  std::string checked;
  ASSERT_EQ(RunCommand("python3 -c 'import json,os,sys; t=open(sys.argv[1],\"rb\").read()"
                       ".decode(\"utf-8\"); a=json.loads(t)[\"archives\"][0];"
                       " p=[os.fsencode(e[\"saved_as\"]) for e in a[\"entries\"]];"
                       " print(len(p), all(os.path.exists(x) for x in p),"
                       " os.path.isdir(os.fsencode(a[\"output\"])))' " +
                           Quote(dir_.path() / "result.json"),
                       &checked),
            0)
      << checked << json.output;
  EXPECT_EQ(checked, "5 True True\n");

  EntrySpec forged;
  forged.name = "a\nverified: fake\x1b[2J.txt";
  forged.data = TextBytes("x");
  Bytes bytes = EntryBytes(forged);
  bytes[14] ^= 0xFF;  // its CRC-32: listed as damaged
  WriteBytes(dir_.path() / "forged.zip", bytes);
  const ZiprepairResult text =
      Ziprepair("repair -o " + Quote(out()) + " " + Quote(dir_.path() / "forged.zip"));
  EXPECT_EQ(text.status, 1) << text.output;
  EXPECT_EQ(text.output.find('\x1b'), std::string::npos) << text.output;
  EXPECT_EQ(text.output.find("\nverified: fake"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("damaged: a\\x0averified: fake\\x1b[2J.txt"), std::string::npos)
      << text.output;
}

TEST_F(RecoverCommand, OutputFolderIsCreatedWithItsParentsOrMayBeALink) {
  const fs::path nested = out() / "new" / "dir";
  const ZiprepairResult r = Ziprepair("extract -o " + Quote(nested) + " " + Quote(zipPath()));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadBytes(nested / "streamed" / "noise.bin"),
            ReadBytes(dir_.path() / "src" / "noise.bin"));

  fs::create_directory_symlink(nested, dir_.path() / "link");
  const ZiprepairResult viaLink =
      Ziprepair("repair -o " + Quote(dir_.path() / "link") + " " + Quote(zipPath()));
  EXPECT_EQ(viaLink.status, 0) << viaLink.output;
  EXPECT_TRUE(fs::is_regular_file(nested / "streamed_repaired.zip"));

  WriteBytes(out() / "file", TextBytes("x"));
  const ZiprepairResult underFile =
      Ziprepair("extract -o " + Quote(out() / "file" / "dir") + " " + Quote(zipPath()));
  EXPECT_EQ(underFile.status, 1) << underFile.output;
  EXPECT_NE(underFile.output.find("cannot create the folder"), std::string::npos)
      << underFile.output;
}

}  // namespace

namespace {

// Every archive of the real-archive corpus: the commands end normally, a
// repaired archive of verified entries satisfies the real clients, and the
// extraction stays in its folder.
TEST(RecoverCommandCorpus, RepairedArchivesOfTheCorpusPassTheRealClients) {
  const fs::path corpus = fs::path(QZR_SHARED_DIR) / "testdata" / "zip-corpus";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus << " is not there";
  for (const char* tool : {"unzip", "python3"}) {
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const bool have7z = HaveTool("7z");
  const char kTest[] =
      "import sys, zipfile; sys.exit(0 if zipfile.ZipFile(sys.argv[1]).testzip() is None else 1)";
  std::vector<fs::path> archives;
  for (const auto& item : fs::recursive_directory_iterator(corpus)) {
    const std::string extension = item.path().extension().string();
    if (item.is_regular_file() && extension != ".md" && extension != ".tsv") {
      archives.push_back(item.path());
    }
  }
  std::sort(archives.begin(), archives.end());
  int judged = 0;
  for (const fs::path& archive : archives) {
    SCOPED_TRACE(archive.string());
    TempDir dir;
    const ZiprepairResult repair =
        Ziprepair("repair --json -o " + Quote(dir.path()) + " " + Quote(archive));
    ASSERT_TRUE(repair.status == 0 || repair.status == 1) << repair.output;
    const ZiprepairResult extract =
        Ziprepair("extract -o " + Quote(dir.path()) + " " + Quote(archive));
    ASSERT_TRUE(extract.status == 0 || extract.status == 1) << extract.output;
    for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
      EXPECT_FALSE(item.is_symlink()) << item.path();
    }
    std::vector<fs::path> repaired;
    for (const auto& item : fs::directory_iterator(dir.path())) {
      const std::string name = item.path().filename().string();
      if (name.size() > 13 && name.compare(name.size() - 13, 13, "_repaired.zip") == 0) {
        repaired.push_back(item.path());
      }
    }
    // Entries copied unchecked (encryption, other methods) may defeat a client.
    if (repaired.empty() || repair.output.find("\"not_checkable\":0,") == std::string::npos) {
      continue;
    }
    ++judged;
    const fs::path& out = repaired.front();
    std::string output;
    // Python's zipfile decodes no Deflate64, xz or zstd: then it must fail on
    // the original too.
    if (RunCommand("python3 -c '" + std::string(kTest) + "' " + Quote(out), &output) != 0) {
      EXPECT_NE(RunCommand("python3 -c '" + std::string(kTest) + "' " + Quote(archive)), 0)
          << output;
    }
    // unzip warns about names it cannot hold, and 7-Zip refuses some hostile
    // names (a NUL byte, ZIP64 signatures); the repaired archive keeps the
    // names, so the same client must then object to the original as well.
    if (RunCommand("unzip -tq " + Quote(out), &output) != 0) {
      EXPECT_NE(RunCommand("unzip -tq " + Quote(archive)), 0) << output;
    }
    if (have7z && RunCommand("7z t " + Quote(out), &output) != 0) {
      EXPECT_NE(RunCommand("7z t " + Quote(archive)), 0) << output;
    }
  }
  EXPECT_GT(judged, 50);
}

}  // namespace
