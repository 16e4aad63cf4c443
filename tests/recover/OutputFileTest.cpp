// An output file drops what follows a prefix it holds, whether that prefix
// ends in what it still buffers or in what it wrote out, and writes on from
// there; it writes over bytes it holds wherever they are, and on after its
// last byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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

TEST(OutputFile, OverwriteChangesHeldBytesWhereverTheyAre) {
  constexpr std::size_t kSmall = 1000;
  constexpr std::size_t kLarge = 200 * 1024;
  struct Case {
    const char* what;
    std::vector<std::size_t> writes;  // written before, in pieces
    std::size_t at, size;             // then written over
    bool deferred;                    // made only at commit
  };
  const Case cases[] = {
      {"in the buffer", {kSmall, kSmall}, 1500, 300, false},
      {"in what was written out", {kLarge, kSmall}, 10, 30, false},
      {"across both", {kLarge, kSmall}, kLarge - 5, 10, false},
      {"up to the last byte", {kLarge, kSmall}, kLarge + kSmall - 30, 30, false},
      {"in a file not yet made", {kSmall}, 0, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    recover::FolderHandle folder;
    std::string error;
    ASSERT_TRUE(folder.OpenNamed(dir.path().native(), &error)) << error;
    recover::OutputFile file;
    if (c.deferred) {
      file.Defer(folder);
    } else {
      file.Create(folder);
    }
    Bytes expected;
    for (std::size_t size : c.writes) {
      const Bytes piece = NoiseBytes(size, static_cast<std::uint32_t>(expected.size()));
      file.Write(piece.data(), piece.size());
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    const Bytes over = NoiseBytes(c.size, 99);
    file.Overwrite(c.at, over.data(), over.size());
    std::copy(over.begin(), over.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.at));
    // Later bytes follow the last, not the bytes written over.
    const Bytes tail = NoiseBytes(kSmall, 7);
    file.Write(tail.data(), tail.size());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(file.Written(), expected.size());
    file.Commit([](unsigned) { return std::string("out.bin"); });
    EXPECT_TRUE(ReadBytes(dir.path() / "out.bin") == expected);
  }
}

TEST(OutputFile, OverwriteRefusesBytesNotWritten) {
  TempDir dir;
  recover::FolderHandle folder;
  std::string error;
  ASSERT_TRUE(folder.OpenNamed(dir.path().native(), &error)) << error;
  recover::OutputFile file;
  file.Create(folder);
  const Bytes piece = NoiseBytes(100, 1);
  file.Write(piece.data(), piece.size());
  EXPECT_THROW(file.Overwrite(90, piece.data(), 11), recover::WriteError);
  EXPECT_THROW(file.Overwrite(101, piece.data(), 0), recover::WriteError);
  file.Overwrite(90, piece.data(), 10);
  EXPECT_EQ(file.Written(), 100u);
}

}  // namespace
