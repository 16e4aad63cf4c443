// An output file drops what follows a prefix it holds, whether that prefix
// ends in what it still buffers or in what it wrote out, and writes on from
// there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecoverFixtures.h"
#include "recover/FolderHandle.h"
#include "recover/OutputFile.h"

namespace {

TEST(OutputFile, KeepFirstDropsWhatFollowsWhereverThePrefixEnds) {
  // Pieces below 64 KiB are buffered, larger ones written out at once.
  constexpr std::size_t kSmall = 1000;
  constexpr std::size_t kLarge = 200 * 1024;
  struct Step {
    std::size_t write;  // bytes written, or
    std::int64_t keep;  // with write 0: the length kept
    bool kept;          // what KeepFirst says
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"inside the buffer",
       {{kSmall, 0, true}, {kSmall, 0, true}, {0, 1500, true}, {kSmall, 0, true}}},
      {"inside what was written out",
       {{kLarge, 0, true},
        {kSmall, 0, true},
        {0, 5000, true},
        {kSmall, 0, true},
        {kLarge, 0, true}}},
      {"where the buffer starts",
       {{kLarge, 0, true},
        {kSmall, 0, true},
        {0, static_cast<std::int64_t>(kLarge), true},
        {kSmall, 0, true}}},
      {"at the end, and nothing",
       {{kSmall, 0, true},
        {0, static_cast<std::int64_t>(kSmall), true},
        {0, 0, true},
        {kLarge, 0, true}}},
      {"past the end",
       {{kLarge, 0, true},
        {kSmall, 0, true},
        {0, static_cast<std::int64_t>(kLarge + kSmall + 1), false},
        {kSmall, 0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    recover::FolderHandle folder;
    std::string error;
    ASSERT_TRUE(folder.OpenNamed(dir.path().native(), &error)) << error;
    recover::OutputFile file;
    file.Create(folder);
    Bytes expected;
    std::uint8_t next = 0;
    for (const Step& step : c.steps) {
      if (step.write > 0) {
        Bytes piece(step.write);
        for (auto& b : piece) b = next++;
        file.Write(piece.data(), piece.size());
        expected.insert(expected.end(), piece.begin(), piece.end());
      } else {
        const auto length = static_cast<std::uint64_t>(step.keep);
        EXPECT_EQ(file.KeepFirst(length), step.kept);
        if (step.kept) expected.resize(static_cast<std::size_t>(length));
      }
      EXPECT_EQ(file.Written(), expected.size());
    }
    file.Commit([](unsigned) { return std::string("out.bin"); });
    EXPECT_TRUE(ReadBytes(dir.path() / "out.bin") == expected);
  }
}

}  // namespace
