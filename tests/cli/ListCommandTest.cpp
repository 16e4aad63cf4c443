// Runs the real ziprepair program on archives written by the test and checks
// what it prints and how it exits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/StoredZip.h"

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class ListCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "ziprepair-list-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern + "/";
  }

  void TearDown() override {
    for (const std::string& file : files_) {
      std::remove(file.c_str());
    }
    rmdir(dir_.c_str());
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + name;
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }

  std::string Slurp(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
  }

  Outcome Run(const std::vector<std::string>& args) {
    const std::string outPath = dir_ + "stdout";
    const std::string errPath = dir_ + "stderr";
    files_.push_back(outPath);
    files_.push_back(errPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv = {const_cast<char*>(ZIPREPAIR_EXE)};
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    Outcome outcome;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ZIPREPAIR_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    int wstatus = 0;
    if (spawned == 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
      outcome.status = WEXITSTATUS(wstatus);
    }
    outcome.out = Slurp(outPath);
    outcome.err = Slurp(errPath);
    return outcome;
  }

  std::string dir_;
  std::vector<std::string> files_;
};

// 2012-03-05 14:15:30
constexpr std::uint16_t kDate = (32 << 9) | (3 << 5) | 5;
constexpr std::uint16_t kTime = (14 << 11) | (15 << 5) | (30 / 2);

const std::vector<testzip::Entry> kEntries = {
    {"a/b.txt", "twelve bytes", kTime, kDate},
    {"caf\xE9 \"q\".txt", std::string(300, 'x'), kTime, kDate},
};

TEST_F(ListCommandTest, JsonListsEntriesInBothModes) {
  const std::string zip = Write("two.zip", testzip::Build(kEntries, true));
  const std::string date = "Monday, March 05, 2012 02:15:30 PM ";
  const std::size_t secondHeader = testzip::kLocalHeaderSize + 7 + 12;
  const struct {
    const char* mode;
    std::string entries;
  } cases[] = {
      {"standard", R"({"name":"a/b.txt","compressed_size":12,"uncompressed_size":12},)"
                   "{\"name\":\"caf\xC3\xA9 \\\"q\\\".txt\",\"compressed_size\":300,"
                   R"("uncompressed_size":300})"},
      {"advanced",
       R"({"name":"a\\b.txt","compressed_size":12,"uncompressed_size":12,"date_time":")" + date +
           R"(","data_offset":37},)" + "{\"name\":\"caf\xC3\xA9 \\\"q\\\".txt\"," +
           R"("compressed_size":300,"uncompressed_size":300,"date_time":")" + date +
           R"(","data_offset":)" + std::to_string(secondHeader + testzip::kLocalHeaderSize + 12) +
           "}"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run({"list", "--mode", c.mode, "--format", "json", zip});
    EXPECT_EQ(outcome.status, 0) << c.mode << outcome.err;
    EXPECT_EQ(outcome.out, R"({"archives":[{"path":")" + zip + R"(","mode":")" + c.mode +
                               R"(","ok":true,"entries":[)" + c.entries + "]}]}\n");
    EXPECT_EQ(outcome.err, "") << c.mode;
  }
}

TEST_F(ListCommandTest, DamagedArchiveWithoutCentralDirectoryIsStillListed) {
  std::string bytes = testzip::Build(kEntries, false);
  bytes.resize(bytes.size() - 100);  // the second entry's data is cut short
  const std::string zip = Write("cut.zip", bytes);
  const Outcome outcome = Run({"list", "--format", "tsv", zip});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "archive\tname\tcompressed_size\tuncompressed_size\n" + zip +
                             "\ta/b.txt\t12\t12\n" + zip + "\tcaf\xC3\xA9 \"q\".txt\t300\t300\n");
}

TEST_F(ListCommandTest, EachArchiveReportsItsOwnFailure) {
  const std::string zip = Write("good.zip", testzip::Build(kEntries, true));
  const std::string noHeader = Write("text.zip", "no local header in here at all");
  const std::string missing = dir_ + "missing.zip";
  const Outcome outcome = Run({"list", "--format", "json", "--quiet", missing, zip, noHeader});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(
      outcome.out.rfind(
          R"({"archives":[{"path":")" + missing + R"(","mode":"standard","ok":false,"error":")", 0),
      0u)
      << outcome.out;
  // The system's reason for the missing file is passed on.
  EXPECT_NE(outcome.out.find(std::strerror(ENOENT)), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find(R"({"path":")" + zip + R"(","mode":"standard","ok":true,)"),
            std::string::npos);
  EXPECT_NE(
      outcome.out.find(R"({"path":")" + noHeader + R"(","mode":"standard","ok":false,"error":")"),
      std::string::npos);

  // The signature scan reads a file without headers to its end: a success.
  const Outcome advanced = Run({"list", "--mode", "advanced", "--format", "json", noHeader});
  EXPECT_EQ(advanced.status, 0);
  EXPECT_EQ(advanced.out, R"({"archives":[{"path":")" + noHeader +
                              R"(","mode":"advanced","ok":true,"entries":[]}]}
)");

  const Outcome table = Run({"list", missing});
  EXPECT_EQ(table.status, 1);
  EXPECT_EQ(table.out.rfind(missing + " (Standard Mode)\nRecovery process aborted: ", 0), 0u)
      << table.out;
}

TEST_F(ListCommandTest, TableShowsRowsAndCount) {
  const std::string zip = Write("two.zip", testzip::Build(kEntries, true));
  const Outcome outcome = Run({"list", "--mode", "advanced", zip});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, zip +
                             " (Advanced Mode)\n"
                             "FILENAME      COMPRESSED_SIZE  UNCOMPRESSED_SIZE  DATE TIME\n"
                             "a\\b.txt                    12                 12  "
                             "Monday, March 05, 2012 02:15:30 PM \n"
                             "caf\xC3\xA9 \"q\".txt              300                300  "
                             "Monday, March 05, 2012 02:15:30 PM \n"
                             "Total number of files found: 2\n");
}

TEST_F(ListCommandTest, AMissingPartOfASetIsNamedInEveryFormat) {
  std::vector<testzip::Entry> entries;
  for (int i = 0; i < 6; ++i)
    entries.push_back({"f" + std::to_string(i), std::string(200, 'a' + i)});
  const std::string whole = testzip::Build(entries, true);
  const std::size_t part = (whole.size() + 2) / 3;
  const std::string first = Write("v.zip.001", whole.substr(0, part));
  Write("v.zip.003", whole.substr(2 * part));
  const std::string note = "part v.zip.002 is missing";
  const struct {
    const char* format;
    bool onStderr;
  } cases[] = {{"table", false}, {"json", false}, {"tsv", true}};
  for (const auto& c : cases) {
    const Outcome outcome = Run({"list", "--format", c.format, first});
    EXPECT_EQ(outcome.status, 0) << c.format << outcome.err;
    EXPECT_NE((c.onStderr ? outcome.err : outcome.out).find(note), std::string::npos)
        << c.format << "\n"
        << outcome.out << outcome.err;
    EXPECT_EQ((c.onStderr ? outcome.out : outcome.err).find(note), std::string::npos) << c.format;
  }
  // The whole set lists no note.
  Write("v.zip.002", whole.substr(part, part));
  EXPECT_EQ(Run({"list", first}).out.find("note:"), std::string::npos);
}

TEST_F(ListCommandTest, WrongCommandLinesExitWithUsage) {
  const std::string zip = Write("two.zip", testzip::Build(kEntries, true));
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", zip},
      {"list"},
      {"list", "--mode", "fast", zip},
      {"list", "--format", "xml", zip},
      {"list", "--quiet=1", zip},
      {"list", zip, "--format"},
      {"list", "--verbose", zip},
  };
  for (const auto& args : cases) {
    const Outcome outcome = Run(args);
    const std::string shown = args.empty() ? "(none)" : args.back();
    EXPECT_EQ(outcome.status, 2) << shown;
    EXPECT_EQ(outcome.out, "") << shown;
    EXPECT_NE(outcome.err.find("usage: ziprepair"), std::string::npos) << shown;
  }
  const Outcome help = Run({"list", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: ziprepair list", 0), 0u);
}

}  // namespace
